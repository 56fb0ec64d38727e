/*
 * Owns a list of entries, each holding a window, its application and the listener object that
 * forwards the window's events to that application. createWindow and run add entries, and loop()
 * repeats loopOnce until none remain. Each pass first turns a pending termination signal into a
 * close request on every window. It then closes each window that was asked to close, or makes it
 * current and updates and draws it, polls GLFW once and sleeps to the highest target frame rate.
 * Signals only set an atomic flag, so all closing happens on the loop's thread through the normal
 * close path.
 */
#include "ofMainLoop.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "ofAppGLFWWindow.h"
#include "ofLog.h"
#include "ofUtils.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace {

// Set by the signal handler, on whichever thread the signal arrives; read by the main loop's passes.
std::atomic<bool> closeRequestedBySignal{false};
// Touching a non-lock-free object from a signal handler is not async-signal-safe. This assert
// stops the build wherever the flag would need a lock.
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");

// Only records the request; the next loopOnce consumes it.
extern "C" void onTerminationSignal(int) {
    closeRequestedBySignal.store(true);
}

} // namespace

// Forwards a window's events to the callbacks of its application.
class ofMainLoop::AppListeners {
public:
    // Subscribes on construction and unsubscribes on destruction, so resetting the owning
    // unique_ptr detaches the application. Copying is deleted because a copy would unsubscribe
    // listeners registered under another object's this.
    AppListeners(ofCoreEvents& events, ofBaseApp& app) : events(events), app(app) { subscribe(true); }
    ~AppListeners() { subscribe(false); }
    AppListeners(const AppListeners&) = delete;
    AppListeners& operator=(const AppListeners&) = delete;

private:
    // add and remove are given the same object, method and order, so removal matches exactly what
    // was added.
    void subscribe(bool add) {
        const int order = OF_EVENT_ORDER_APP;
        auto bind = [&](auto& event, auto method) {
            if (add) {
                event.add(this, method, order);
            } else {
                event.remove(this, method, order);
            }
        };
        bind(events.setup, &AppListeners::onSetup);
        bind(events.update, &AppListeners::onUpdate);
        bind(events.draw, &AppListeners::onDraw);
        bind(events.exit, &AppListeners::onExit);
        bind(events.windowResized, &AppListeners::onWindowResized);
        bind(events.keyPressed, &AppListeners::onKeyPressed);
        bind(events.keyReleased, &AppListeners::onKeyReleased);
        bind(events.mouseMoved, &AppListeners::onMouseMoved);
        bind(events.mouseDragged, &AppListeners::onMouseDragged);
        bind(events.mousePressed, &AppListeners::onMousePressed);
        bind(events.mouseReleased, &AppListeners::onMouseReleased);
        bind(events.mouseScrolled, &AppListeners::onMouseScrolled);
        bind(events.mouseEntered, &AppListeners::onMouseEntered);
        bind(events.mouseExited, &AppListeners::onMouseExited);
        bind(events.fileDragEvent, &AppListeners::onFileDragged);
    }

    void onSetup(ofEventArgs&) { app.setup(); }
    void onUpdate(ofEventArgs&) { app.update(); }
    void onDraw(ofEventArgs&) { app.draw(); }
    void onExit(ofEventArgs&) { app.exit(); }
    void onWindowResized(ofResizeEventArgs& a) { app.windowResized(a.width, a.height); }
    void onKeyPressed(ofKeyEventArgs& a) { app.keyPressed(a.key); }
    void onKeyReleased(ofKeyEventArgs& a) { app.keyReleased(a.key); }
    // Mouse coordinates are truncated to int, so 10.7 becomes 10.
    void onMouseMoved(ofMouseEventArgs& a) { app.mouseMoved(int(a.x), int(a.y)); }
    void onMouseDragged(ofMouseEventArgs& a) { app.mouseDragged(int(a.x), int(a.y), a.button); }
    void onMousePressed(ofMouseEventArgs& a) { app.mousePressed(int(a.x), int(a.y), a.button); }
    void onMouseReleased(ofMouseEventArgs& a) { app.mouseReleased(int(a.x), int(a.y), a.button); }
    void onMouseScrolled(ofMouseEventArgs& a) { app.mouseScrolled(int(a.x), int(a.y), a.scrollX, a.scrollY); }
    void onMouseEntered(ofMouseEventArgs& a) { app.mouseEntered(int(a.x), int(a.y)); }
    void onMouseExited(ofMouseEventArgs& a) { app.mouseExited(int(a.x), int(a.y)); }
    void onFileDragged(ofDragInfo& a) { app.dragEvent(a); }

    ofCoreEvents& events;
    ofBaseApp& app;
};

ofMainLoop::ofMainLoop() = default;
ofMainLoop::~ofMainLoop() = default;

// GLFW settings are copied whole. GL or plain settings fill only their base part of default GLFW
// settings, so the GLFW-specific fields keep their defaults. A failed setup returns null and adds
// no entry.
std::shared_ptr<ofAppBaseWindow> ofMainLoop::createWindow(const ofWindowSettings& settings) {
    ofGLFWWindowSettings glfwSettings;
    if (auto* given = dynamic_cast<const ofGLFWWindowSettings*>(&settings)) {
        glfwSettings = *given;
    } else if (auto* gl = dynamic_cast<const ofGLWindowSettings*>(&settings)) {
        static_cast<ofGLWindowSettings&>(glfwSettings) = *gl;
    } else {
        static_cast<ofWindowSettings&>(glfwSettings) = settings;
    }
    auto window = std::make_shared<ofAppGLFWWindow>();
    if (!window->setup(glfwSettings)) return nullptr;
    Entry entry;
    entry.window = window;
    entries.push_back(std::move(entry));
    setCurrentWindow(window);
    return window;
}

// Reuses the window's entry, or appends one for a window not made by createWindow. The old
// listeners are reset before the application is replaced, so the previous application's
// subscriptions are gone before it can be released. A null app leaves the window with no
// listeners.
void ofMainLoop::run(const std::shared_ptr<ofAppBaseWindow>& window, const std::shared_ptr<ofBaseApp>& app) {
    if (!window) {
        ofLogError("ofMainLoop") << "run(): no window to run the application in";
        return;
    }
    Entry* entry = nullptr;
    for (auto& e : entries)
        if (e.window == window) entry = &e;
    if (!entry) {
        Entry added;
        added.window = window;
        entries.push_back(std::move(added));
        entry = &entries.back();
    }
    entry->listeners.reset();
    entry->app = app;
    if (app) entry->listeners = std::make_unique<AppListeners>(window->events(), *app);
    setCurrentWindow(window);
    window->makeCurrent();
    window->events().notifySetup();
}

void ofMainLoop::setCurrentWindow(const std::shared_ptr<ofAppBaseWindow>& window) {
    currentWindow = window;
}

// A window that is not in entries leaves currentWindow unchanged.
void ofMainLoop::setCurrentWindow(ofAppBaseWindow* window) {
    if (currentWindow.get() == window) return;
    for (const auto& e : entries) {
        if (e.window.get() == window) {
            currentWindow = e.window;
            return;
        }
    }
}

std::vector<std::shared_ptr<ofAppBaseWindow>> ofMainLoop::getWindows() const {
    std::vector<std::shared_ptr<ofAppBaseWindow>> windows;
    for (const auto& e : entries) windows.push_back(e.window);
    return windows;
}

// Null when the current window has no entry or no application.
std::shared_ptr<ofBaseApp> ofMainLoop::getCurrentApp() const {
    for (const auto& e : entries)
        if (e.window == currentWindow) return e.app;
    return nullptr;
}

// The steps run in this order: make the window current, notify exit, drop the listeners so no
// later event reaches the application, release the application, erase the entry, then close the
// window. If the closed window was current, the first remaining window becomes current, or null if
// none remain.
void ofMainLoop::closeWindow(size_t index) {
    Entry& entry = entries[index];
    setCurrentWindow(entry.window);
    entry.window->makeCurrent();
    entry.window->events().notifyExit();
    entry.listeners.reset();
    // The application goes first, while its window's context can still release its GL objects.
    entry.app.reset();
    // Copied before erase, because entry refers into the vector and erase invalidates it.
    std::shared_ptr<ofAppBaseWindow> window = entry.window;
    entries.erase(entries.begin() + std::ptrdiff_t(index));
    if (currentWindow == window) currentWindow = entries.empty() ? nullptr : entries.front().window;
    window->close();
}

void ofMainLoop::closeWindowsOnTerminationSignals() {
    // Zero-initialised so that the flags and any platform fields start cleared. The empty mask
    // blocks no extra signals while the handler runs.
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls of other threads go on as if nothing happened. Every later signal is caught too: a
    // closed terminal sends two hang-ups (the shell's and the kernel's), and one that met the default action
    // would cut the shutdown short, leaving the scanners streaming and the shared image behind. A shutdown
    // that hangs still ends with SIGKILL.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
    // The end of the terminal or ssh session that runs the program, unless it was started to outlive it
    // (nohup).
    struct sigaction hangUp = {};
    // The current disposition is read first; if reading it fails, SIGHUP is left as it is.
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
}

// Reads without clearing the flag; only loopOnce's exchange clears it.
bool ofMainLoop::terminationSignalPending() {
    return closeRequestedBySignal.load();
}

// Every window that waits for the display in its swap adds a refresh to the pass: only the last window that
// asks for vertical sync waits.
void ofMainLoop::paceOneWindowPerPass() {
    // The last GLFW window in entry order with vertical sync on is chosen, and windows of other
    // kinds are skipped in both loops. If none has vertical sync, no window paces.
    ofAppGLFWWindow* pacer = nullptr;
    for (const auto& e : entries) {
        auto* window = dynamic_cast<ofAppGLFWWindow*>(e.window.get());
        if (window && window->getVerticalSync()) pacer = window;
    }
    for (const auto& e : entries) {
        if (auto* window = dynamic_cast<ofAppGLFWWindow*>(e.window.get())) window->setPacesPass(window == pacer);
    }
}

void ofMainLoop::loopOnce() {
    // exchange reads and clears in one step, so a signal that arrives during this pass stays set
    // for the next pass rather than being lost.
    if (closeRequestedBySignal.exchange(false)) {
        for (const auto& e : entries) e.window->setWindowShouldClose();
    }
    paceOneWindowPerPass();
    // i advances only when the window stays, because closeWindow erases slot i and the next entry
    // moves into it. The window is held by value so it outlives that erase.
    for (size_t i = 0; i < entries.size();) {
        const std::shared_ptr<ofAppBaseWindow> window = entries[i].window;
        if (window->getWindowShouldClose()) {
            closeWindow(i);
            continue;
        }
        setCurrentWindow(window);
        window->makeCurrent();
        window->update();
        window->draw();
        ++i;
    }
    // Polling is skipped once the last window has closed.
    if (!entries.empty()) {
        glfwPollEvents();
        ofAppGLFWWindowFlushInput();
    }
    waitForNextFrame();
}

// Sleeps until one interval after the last scheduled pass, using the highest target rate over all
// windows; with no windows, or a rate of 0, it never sleeps. For example, at rate 60 the interval
// is 16666 µs. With lastPassMicros at 1000000 and now at 1010000, it sleeps 6666 µs and records
// 1016666. A pass that overruns resets the schedule to now.
void ofMainLoop::waitForNextFrame() {
    float rate = 0;
    for (const auto& e : entries) rate = std::max(rate, e.window->events().getTargetFrameRate());
    const uint64_t now = ofGetElapsedTimeMicros();
    // lastPassMicros of 0 marks the first pass, which does not sleep.
    if (rate > 0 && lastPassMicros != 0) {
        const uint64_t interval = uint64_t(1e6 / rate);
        const uint64_t due = lastPassMicros + interval;
        if (due > now) {
            std::this_thread::sleep_for(std::chrono::microseconds(due - now));
            // Late passes do not pile up a debt of short frames.
            lastPassMicros = due;
            return;
        }
    }
    lastPassMicros = now;
}

// Once every window is closed, clears the current window and resets the schedule, so a later
// loop() starts without sleeping.
int ofMainLoop::loop() {
    while (!entries.empty()) loopOnce();
    currentWindow.reset();
    lastPassMicros = 0;
    return 0;
}

// A function-local static, so it is created on the first call with thread-safe initialisation, and
// every caller shares the one instance.
std::shared_ptr<ofMainLoop> ofGetMainLoop() {
    static std::shared_ptr<ofMainLoop> mainLoop = std::make_shared<ofMainLoop>();
    return mainLoop;
}
