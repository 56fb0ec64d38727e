/*
 * Implements the framework window on GLFW: it creates the window and its OpenGL context, turns
 * GLFW's input callbacks into the framework's core events, and switches between windowed and
 * full-screen modes. GLFW is initialised on the first setup and terminated at process exit. A
 * registry of live windows lets the callbacks and the current-context queries map a GLFW handle
 * back to its object and ignore handles whose object has closed. Each callback goes through enter,
 * which makes the window the main loop's current one and its context current before any event is
 * sent. A printable key press is held as pending until the character callback supplies its
 * character, or until the next key event or ofAppGLFWWindowFlushInput sends its fallback character
 * instead.
 */
#include "ofAppGLFWWindow.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>

#include "ofConstants.h"
#include "ofLog.h"
#include "ofMainLoop.h"

namespace {
// Never destroyed: windows held by other statics are closed during the process's exit, after this
// file's statics would be gone.
std::set<ofAppGLFWWindow*>& liveWindows() {
    // Holds a window from successful creation until close; enter and currentContextWindow test
    // membership before trusting a user pointer.
    static auto* windows = new std::set<ofAppGLFWWindow*>;
    return *windows;
}

// Set once glfwInit succeeds and cleared by the exit handler just before glfwTerminate; close and
// currentContextWindow test it so that no GLFW call follows termination.
bool glfwRunning = false;
// Counter for context ids: the first window gets 1, so 0 stays free to mean that no window is
// current.
int lastContextId = 0;

// While a window is being made, GLFW's errors are kept for the one message that says why it failed;
// at any other time each is logged.
bool keepingGlfwErrors = false;
std::string keptGlfwError;

// Installed as GLFW's error callback; while errors are kept, only the last description survives,
// because each one overwrites the one before.
void onGlfwError(int code, const char* description) {
    if (keepingGlfwErrors) {
        keptGlfwError = description;
    } else {
        ofLogError("ofAppGLFWWindow") << "GLFW error " << code << ": " << description;
    }
}

// Scoped switch: from construction to destruction, errors are kept instead of logged, and
// constructing it also drops anything left from before.
class GlfwErrorKeeper {
public:
    GlfwErrorKeeper() {
        keepingGlfwErrors = true;
        keptGlfwError.clear();
    }
    // The kept text is left as it is; the next keeper's constructor clears it.
    ~GlfwErrorKeeper() { keepingGlfwErrors = false; }
    GlfwErrorKeeper(const GlfwErrorKeeper&) = delete;
    GlfwErrorKeeper& operator=(const GlfwErrorKeeper&) = delete;

    // Takes what GLFW said since the last take: ": " and its last description, or nothing when it said
    // nothing. Each failure is told with its own reason, never with one an earlier message told.
    std::string takeReason() {
        // A kept description "abc" yields ": abc", which callers append directly to their log
        // message.
        const std::string reason = keptGlfwError.empty() ? std::string() : ": " + keptGlfwError;
        keptGlfwError.clear();
        return reason;
    }
};

// GLFW is initialised with the first window and stays so until the process exits: opening and closing the
// display connection for every window is slow and, under Xvfb, now and then refused.
bool initialiseGlfw(GlfwErrorKeeper& errors) {
    // Returning early for later windows also keeps the exit handler from being registered twice.
    if (glfwRunning) return true;
    // Registered before glfwInit, so an initialisation failure is itself kept for the message
    // below.
    glfwSetErrorCallback(onGlfwError);
    if (!glfwInit()) {
        ofLogError("ofAppGLFWWindow") << "GLFW could not be initialised, so no window can open" << errors.takeReason();
        return false;
    }
    glfwRunning = true;
    // A lambda without captures converts to the plain function pointer that atexit takes; the flag
    // is cleared first, so a close that runs during exit skips its GLFW calls.
    std::atexit([] {
        glfwRunning = false;
        glfwTerminate();
    });
    return true;
}

// Maps the thread's current GL context back to its window object; null when GLFW is not running,
// no context is current, or the context's window has closed.
ofAppGLFWWindow* currentContextWindow() {
    if (!glfwRunning) return nullptr;
    GLFWwindow* context = glfwGetCurrentContext();
    if (!context) return nullptr;
    auto* window = static_cast<ofAppGLFWWindow*>(glfwGetWindowUserPointer(context));
    // The user pointer is checked against the live set, so a pointer to a closed window is never
    // returned.
    return liveWindows().count(window) ? window : nullptr;
}

// The framework's code of a key that makes no character; 0 for a printable key or one it has no code for.
int specialKeyCode(int key) {
    switch (key) {
    case GLFW_KEY_ESCAPE: return OF_KEY_ESC;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: return OF_KEY_RETURN;
    case GLFW_KEY_TAB: return OF_KEY_TAB;
    case GLFW_KEY_BACKSPACE: return OF_KEY_BACKSPACE;
    case GLFW_KEY_DELETE: return OF_KEY_DEL;
    case GLFW_KEY_INSERT: return OF_KEY_INSERT;
    case GLFW_KEY_LEFT: return OF_KEY_LEFT;
    case GLFW_KEY_UP: return OF_KEY_UP;
    case GLFW_KEY_RIGHT: return OF_KEY_RIGHT;
    case GLFW_KEY_DOWN: return OF_KEY_DOWN;
    case GLFW_KEY_PAGE_UP: return OF_KEY_PAGE_UP;
    case GLFW_KEY_PAGE_DOWN: return OF_KEY_PAGE_DOWN;
    case GLFW_KEY_HOME: return OF_KEY_HOME;
    case GLFW_KEY_END: return OF_KEY_END;
    case GLFW_KEY_LEFT_CONTROL: return OF_KEY_LEFT_CONTROL;
    case GLFW_KEY_RIGHT_CONTROL: return OF_KEY_RIGHT_CONTROL;
    case GLFW_KEY_LEFT_SHIFT: return OF_KEY_LEFT_SHIFT;
    case GLFW_KEY_RIGHT_SHIFT: return OF_KEY_RIGHT_SHIFT;
    case GLFW_KEY_LEFT_ALT: return OF_KEY_LEFT_ALT;
    case GLFW_KEY_RIGHT_ALT: return OF_KEY_RIGHT_ALT;
    case GLFW_KEY_LEFT_SUPER: return OF_KEY_LEFT_SUPER;
    case GLFW_KEY_RIGHT_SUPER: return OF_KEY_RIGHT_SUPER;
    default:
        // Maps by offset within the F1 to F12 block: GLFW_KEY_F5 gives OF_KEY_F1 + 4.
        if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12) return OF_KEY_F1 + (key - GLFW_KEY_F1);
        return 0;
    }
}

bool isPrintableKey(int key) {
    // Two ranges: the main block from space to GLFW_KEY_WORLD_2, and the keypad keys from KP_0 to
    // KP_EQUAL. KP_ENTER lies in the second range, but onKey handles it first as a special key.
    return (key >= GLFW_KEY_SPACE && key <= GLFW_KEY_WORLD_2) || (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_EQUAL);
}

// The character of a printable key when the window system gives none (Control held, for instance).
int fallbackCharacter(int key, int scancode, int mods) {
    int c = 0;
    // The first byte of the key's layout-specific name, when GLFW has one.
    if (const char* name = glfwGetKeyName(key, scancode)) c = static_cast<unsigned char>(name[0]);
    // Otherwise the GLFW key code itself, lowered; for keys in this range it equals the ASCII
    // character, so GLFW_KEY_A (65) becomes 'a'. Keypad keys fall outside this range and stay 0
    // here.
    if (c == 0 && key >= GLFW_KEY_SPACE && key <= GLFW_KEY_GRAVE_ACCENT) c = std::tolower(key);
    // Shift uppercases only letters; any other character is left as it is.
    if ((mods & GLFW_MOD_SHIFT) && c >= 'a' && c <= 'z') c = std::toupper(c);
    return c;
}

// Right and middle buttons are remapped; left and any extra buttons pass through with GLFW's
// number.
int frameworkButton(int glfwButton) {
    switch (glfwButton) {
    case GLFW_MOUSE_BUTTON_RIGHT: return OF_MOUSE_BUTTON_RIGHT;
    case GLFW_MOUSE_BUTTON_MIDDLE: return OF_MOUSE_BUTTON_MIDDLE;
    default: return glfwButton;
    }
}
} // namespace

// Returns 0 when no live framework window owns the current context.
int ofGLCurrentContextId() {
    const ofAppGLFWWindow* window = currentContextWindow();
    return window ? window->getContextId() : 0;
}

int ofGLCurrentShareGroupId() {
    const ofAppGLFWWindow* window = currentContextWindow();
    return window ? window->getShareGroupId() : 0;
}

ofAppGLFWWindow::ofAppGLFWWindow() = default;

// close returns at once on a null handle, so destroying an already closed window does nothing
// more.
ofAppGLFWWindow::~ofAppGLFWWindow() {
    close();
}

bool ofAppGLFWWindow::setup(const ofGLFWWindowSettings& s) {
    settings = s;
    // Lives to the end of setup, so every GLFW error during creation is kept for the failure
    // messages instead of being logged on its own.
    GlfwErrorKeeper errors;
    if (!initialiseGlfw(errors)) return false;

    // GLFW hints persist across window creations, so hints left from an earlier window's setup are
    // reset first.
    glfwDefaultWindowHints();
    const int major = s.glVersionMajor, minor = s.glVersionMinor;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
    // Profiles exist from 3.2 on; the compatibility one keeps the fixed-function interface.
    if (major > 3 || (major == 3 && minor >= 2)) glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_COMPAT_PROFILE);
    glfwWindowHint(GLFW_SAMPLES, s.numSamples);
    glfwWindowHint(GLFW_DOUBLEBUFFER, s.doubleBuffering ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RED_BITS, s.redBits);
    glfwWindowHint(GLFW_GREEN_BITS, s.greenBits);
    glfwWindowHint(GLFW_BLUE_BITS, s.blueBits);
    glfwWindowHint(GLFW_ALPHA_BITS, s.alphaBits);
    glfwWindowHint(GLFW_DEPTH_BITS, s.depthBits);
    glfwWindowHint(GLFW_STENCIL_BITS, s.stencilBits);
    glfwWindowHint(GLFW_STEREO, s.stereo ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, s.decorated ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, s.resizable ? GLFW_TRUE : GLFW_FALSE);
    // Shown only once placed.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);

    GLFWwindow* share = nullptr;
    int sharedGroup = 0;
    // When sharing, the new context joins the other window's share group. If that window is
    // closed, share stays null and the context is created unshared.
    if (auto other = std::dynamic_pointer_cast<ofAppGLFWWindow>(s.shareContextWith)) {
        share = other->getGLFWWindow();
        sharedGroup = other->getShareGroupId();
        if (!share) ofLogError("ofAppGLFWWindow") << "the window to share the GL context with is closed";
    }

    window = glfwCreateWindow(s.getWidth(), s.getHeight(), s.title.c_str(), nullptr, share);
    // A refused multisampled window is retried once with no samples. The first failure's reason is
    // taken first, so a later error or warning does not show it twice.
    if (!window && s.numSamples > 0) {
        const std::string multisamplingRefused = errors.takeReason();
        glfwWindowHint(GLFW_SAMPLES, 0);
        window = glfwCreateWindow(s.getWidth(), s.getHeight(), s.title.c_str(), nullptr, share);
        if (window) {
            ofLogWarning("ofAppGLFWWindow") << "no window with " << s.numSamples << " samples per pixel"
                                            << multisamplingRefused << "; this one has no multisampling";
        }
    }
    if (!window) {
        ofLogError("ofAppGLFWWindow") << "could not create a " << s.getWidth() << " x " << s.getHeight()
                                      << " window with an OpenGL " << major << "." << minor << " context"
                                      << errors.takeReason();
        return false;
    }
    // Example: the first unshared window gets contextId 1 and shareGroupId 1, and a second window
    // sharing with it gets contextId 2 and shareGroupId 1.
    contextId = ++lastContextId;
    shareGroupId = share ? sharedGroup : contextId;
    // From here on the window counts as live: enter and the current-context queries accept it.
    liveWindows().insert(this);
    glfwSetWindowUserPointer(window, this);
    // GLEW loads entry points for the current context, so the context must be current before
    // glewInit.
    glfwMakeContextCurrent(window);

    // Lets GLEW load entry points that the driver's extension list does not advertise.
    glewExperimental = GL_TRUE;
    const GLenum glewStatus = glewInit();
    if (glewStatus != GLEW_OK) {
        // Without its entry points nothing can be drawn: the window is of no use.
        ofLogError("ofAppGLFWWindow") << "GLEW could not load the GL entry points, so the window is closed: "
                                      << reinterpret_cast<const char*>(glewGetErrorString(glewStatus));
        close();
        return false;
    }
    // GLEW's loader may leave an error behind that later checks would take for their own.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }

    // Input callbacks are connected only once the context has entry points and the window can be
    // kept.
    glfwSetKeyCallback(window, onKey);
    glfwSetCharCallback(window, onChar);
    glfwSetCursorPosCallback(window, onCursorPosition);
    glfwSetMouseButtonCallback(window, onMouseButton);
    glfwSetScrollCallback(window, onScroll);
    glfwSetCursorEnterCallback(window, onCursorEnter);
    glfwSetFramebufferSizeCallback(window, onFramebufferSize);
    glfwSetDropCallback(window, onDrop);

    if (s.isPositionSet()) glfwSetWindowPos(window, int(s.getPosition().x), int(s.getPosition().y));
    // The drawable size comes from the framebuffer, which on high-density displays can differ from
    // the window size requested.
    glfwGetFramebufferSize(window, &width, &height);
    // The initial windowed placement and size; both are refreshed each time full screen is
    // entered.
    glfwGetWindowPos(window, &windowedX, &windowedY);
    windowedWidth = s.getWidth();
    windowedHeight = s.getHeight();
    glRenderer.setupGraphicDefaults();
    glRenderer.startRender(width, height);
    // Applies the stored vertical-sync choice to the new context.
    applySwapInterval();

    if (s.visible) glfwShowWindow(window);
    // OF_GAME_MODE also goes full screen, and windowMode then records OF_FULLSCREEN.
    if (s.windowMode == OF_FULLSCREEN || s.windowMode == OF_GAME_MODE) setFullscreen(true);
    if (s.iconified) glfwIconifyWindow(window);
    return true;
}

// Returns null for a handle whose object is gone or closed, and each callback then drops its
// event. Otherwise the main loop's current window and the GL context are switched before the
// caller notifies anyone.
ofAppGLFWWindow* ofAppGLFWWindow::enter(GLFWwindow* w) {
    auto* self = static_cast<ofAppGLFWWindow*>(glfwGetWindowUserPointer(w));
    if (!self || !liveWindows().count(self)) return nullptr;
    ofGetMainLoop()->setCurrentWindow(self);
    self->makeCurrent();
    return self;
}

void ofAppGLFWWindow::update() {
    coreEvents.notifyUpdate();
}

void ofAppGLFWWindow::draw() {
    if (!window) return;
    // startRender gets the size last reported by the framebuffer callback.
    glRenderer.startRender(width, height);
    coreEvents.notifyDraw();
    // A draw listener may close the window, so the handle is checked again before swapping.
    if (!window) return;
    if (settings.doubleBuffering) {
        glfwSwapBuffers(window);
    } else {
        // When single-buffered, a flush submits the frame because there is nothing to swap.
        glFlush();
    }
}

void ofAppGLFWWindow::makeCurrent() {
    if (window && glfwGetCurrentContext() != window) glfwMakeContextCurrent(window);
}

bool ofAppGLFWWindow::getWindowShouldClose() {
    // A closed window always answers true.
    return !window || glfwWindowShouldClose(window);
}

void ofAppGLFWWindow::setWindowShouldClose() {
    if (window) glfwSetWindowShouldClose(window, GLFW_TRUE);
}

void ofAppGLFWWindow::close() {
    if (!window) return;
    // Erased before destruction, so enter drops any callback that arrives for it from here on.
    liveWindows().erase(this);
    // After GLFW's termination at exit the window is gone already.
    if (glfwRunning) {
        // Releases the context first, so the thread is not left current on a destroyed window.
        if (glfwGetCurrentContext() == window) glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(window);
    }
    // Null marks the window closed; the other methods test it before calling GLFW.
    window = nullptr;
}

ofVec2f ofAppGLFWWindow::getWindowPosition() {
    int x = 0, y = 0;
    if (window) glfwGetWindowPos(window, &x, &y);
    return ofVec2f(float(x), float(y));
}

ofVec2f ofAppGLFWWindow::getScreenSize() {
    if (!window) return ofVec2f();
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    if (count == 0) return ofVec2f();
    // The monitor index is clamped into range: a settings.monitor of 5 with two monitors reads
    // monitor 1.
    const GLFWvidmode* mode = glfwGetVideoMode(monitors[std::clamp(settings.monitor, 0, count - 1)]);
    return mode ? ofVec2f(float(mode->width), float(mode->height)) : ofVec2f();
}

void ofAppGLFWWindow::setWindowTitle(const std::string& title) {
    // Kept in settings even while closed.
    settings.title = title;
    if (window) glfwSetWindowTitle(window, title.c_str());
}

void ofAppGLFWWindow::setWindowPosition(int x, int y) {
    if (window) glfwSetWindowPos(window, x, y);
}

void ofAppGLFWWindow::setWindowShape(int w, int h) {
    if (window) glfwSetWindowSize(window, w, h);
}

void ofAppGLFWWindow::setFullscreen(bool fullscreen) {
    if (!window) return;
    // Any mode other than OF_WINDOW counts as full screen; asking for the current state does
    // nothing.
    const bool isFullscreen = windowMode != OF_WINDOW;
    if (fullscreen == isFullscreen) return;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    if (fullscreen) {
        if (count == 0) {
            ofLogError("ofAppGLFWWindow") << "no monitor to go full screen on";
            return;
        }
        // The windowed placement is saved before leaving it and restored when full screen ends.
        glfwGetWindowPos(window, &windowedX, &windowedY);
        glfwGetWindowSize(window, &windowedWidth, &windowedHeight);
        if (settings.multiMonitorFullScreen) {
            // A borderless window over the bounding box of every monitor.
            int left = 0, top = 0, right = 0, bottom = 0;
            // Example: monitors at (0, 0) with 1920 x 1080 and at (1920, 0) with 1280 x 1024 give
            // left 0, top 0, right 3200, bottom 1080.
            for (int i = 0; i < count; ++i) {
                int x = 0, y = 0;
                glfwGetMonitorPos(monitors[i], &x, &y);
                const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
                if (!mode) continue;
                if (i == 0) {
                    left = x, top = y, right = x + mode->width, bottom = y + mode->height;
                } else {
                    left = std::min(left, x), top = std::min(top, y);
                    right = std::max(right, x + mode->width), bottom = std::max(bottom, y + mode->height);
                }
            }
            glfwSetWindowAttrib(window, GLFW_DECORATED, GLFW_FALSE);
            glfwSetWindowPos(window, left, top);
            glfwSetWindowSize(window, right - left, bottom - top);
        } else {
            // Full screen on the chosen, clamped monitor at its current video mode and refresh
            // rate.
            GLFWmonitor* monitor = monitors[std::clamp(settings.monitor, 0, count - 1)];
            const GLFWvidmode* mode = glfwGetVideoMode(monitor);
            glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
        }
        windowMode = OF_FULLSCREEN;
    } else {
        if (settings.multiMonitorFullScreen) {
            // Decoration is restored from the settings, not from the state before full screen.
            glfwSetWindowAttrib(window, GLFW_DECORATED, settings.decorated ? GLFW_TRUE : GLFW_FALSE);
            glfwSetWindowPos(window, windowedX, windowedY);
            glfwSetWindowSize(window, windowedWidth, windowedHeight);
        } else {
            // A null monitor returns the window to windowed mode at the saved placement; the
            // refresh rate is ignored in that case.
            glfwSetWindowMonitor(window, nullptr, windowedX, windowedY, windowedWidth, windowedHeight, 0);
        }
        windowMode = OF_WINDOW;
    }
}

void ofAppGLFWWindow::toggleFullscreen() {
    // From OF_WINDOW this goes full screen; from any other mode it comes back.
    setFullscreen(windowMode == OF_WINDOW);
}

void ofAppGLFWWindow::setVerticalSync(bool enabled) {
    verticalSync = enabled;
    applySwapInterval();
}

void ofAppGLFWWindow::setPacesPass(bool paces) {
    pacesPass = paces;
    applySwapInterval();
}

void ofAppGLFWWindow::applySwapInterval() {
    // The interval is 1 only when vertical sync is on and pacesPass is true; either one off gives
    // 0.
    const int interval = verticalSync && pacesPass ? 1 : 0;
    // Callers store their flag before this early return, and setup applies the stored flags to a
    // new context.
    if (!window || interval == swapInterval) return;
    // glfwSwapInterval acts on the current context, so this window's context is made current for
    // the call and the caller's context is restored afterwards.
    GLFWwindow* previous = glfwGetCurrentContext();
    glfwMakeContextCurrent(window);
    glfwSwapInterval(interval);
    if (previous != window) glfwMakeContextCurrent(previous);
    swapInterval = interval;
}

ofVec2f ofAppGLFWWindow::cursorPosition() const {
    double x = 0, y = 0;
    if (window) glfwGetCursorPos(window, &x, &y);
    return ofVec2f(float(x), float(y));
}

void ofAppGLFWWindow::flushPendingKey() {
    if (!pendingKey.active) return;
    // Copied and cleared before notifying, so further key handling started by a listener cannot
    // send it twice.
    const PendingKey key = pendingKey;
    pendingKey.active = false;
    // A key with no fallback character is dropped: no press event is sent and nothing is recorded
    // for its release.
    if (key.fallbackKey == 0) return;
    // Recorded per scancode so the release reports the same code as the press, even if modifiers
    // changed in between.
    pressedPrintableKeys[key.scancode] = key.fallbackKey;
    coreEvents.notifyKeyPressed(key.fallbackKey, key.glfwKey, key.scancode, 0, key.isRepeat);
}

// Sends each pending key whose character never arrived. It walks a copy and re-checks membership,
// because a listener can close windows and change the live set.
void ofAppGLFWWindowFlushInput() {
    const std::set<ofAppGLFWWindow*> windows = liveWindows();
    for (ofAppGLFWWindow* window : windows) {
        if (!liveWindows().count(window) || !window->pendingKey.active) continue;
        if (ofAppGLFWWindow* self = ofAppGLFWWindow::enter(window->window)) self->flushPendingKey();
    }
}

void ofAppGLFWWindow::onKey(GLFWwindow* w, int key, int scancode, int action, int mods) {
    ofAppGLFWWindow* self = enter(w);
    if (!self) return;
    // Any new key event first settles a pending one, which then falls back to its own computed
    // character.
    self->flushPendingKey();
    // Special keys are sent at once with no character, for presses and repeats alike.
    if (const int code = specialKeyCode(key)) {
        if (action == GLFW_RELEASE) {
            self->coreEvents.notifyKeyReleased(code, key, scancode);
        } else {
            self->coreEvents.notifyKeyPressed(code, key, scancode, 0, action == GLFW_REPEAT);
        }
        return;
    }
    // Keys that are neither special nor printable send nothing.
    if (!isPrintableKey(key)) return;
    if (action == GLFW_RELEASE) {
        auto held = self->pressedPrintableKeys.find(scancode);
        // The release uses the code its press sent; when no press was recorded, it recomputes the
        // fallback character.
        const int code =
            held != self->pressedPrintableKeys.end() ? held->second : fallbackCharacter(key, scancode, mods);
        if (held != self->pressedPrintableKeys.end()) self->pressedPrintableKeys.erase(held);
        if (code != 0) self->coreEvents.notifyKeyReleased(code, key, scancode, uint32_t(code));
        return;
    }
    // The character arrives in the character callback right after this one; it becomes the key code.
    self->pendingKey.active = true;
    self->pendingKey.glfwKey = key;
    self->pendingKey.scancode = scancode;
    // Computed now, while mods are those of this press, for use if no character follows.
    self->pendingKey.fallbackKey = fallbackCharacter(key, scancode, mods);
    self->pendingKey.isRepeat = action == GLFW_REPEAT;
}

void ofAppGLFWWindow::onChar(GLFWwindow* w, unsigned int codepoint) {
    ofAppGLFWWindow* self = enter(w);
    // A character that arrives without a pending key press is dropped.
    if (!self || !self->pendingKey.active) return;
    const PendingKey key = self->pendingKey;
    self->pendingKey.active = false;
    // The typed character becomes the key code, so with Shift held the letter a is pressed as 'A'.
    self->pressedPrintableKeys[key.scancode] = int(codepoint);
    self->coreEvents.notifyKeyPressed(int(codepoint), key.glfwKey, key.scancode, codepoint, key.isRepeat);
}

void ofAppGLFWWindow::onCursorPosition(GLFWwindow* w, double x, double y) {
    ofAppGLFWWindow* self = enter(w);
    if (!self) return;
    // A move with any button held is a drag, reported with the most recently pressed button.
    if (self->buttonsDown > 0) {
        self->coreEvents.notifyMouseDragged(int(x), int(y), self->lastPressedButton);
    } else {
        self->coreEvents.notifyMouseMoved(int(x), int(y));
    }
}

void ofAppGLFWWindow::onMouseButton(GLFWwindow* w, int button, int action, int) {
    ofAppGLFWWindow* self = enter(w);
    if (!self) return;
    // Button events carry no coordinates, so the cursor position is read when the callback runs.
    const ofVec2f p = self->cursorPosition();
    const int b = frameworkButton(button);
    if (action == GLFW_PRESS) {
        ++self->buttonsDown;
        self->lastPressedButton = b;
        self->coreEvents.notifyMousePressed(int(p.x), int(p.y), b);
    } else {
        // Clamped at 0, so a release whose press was not seen does not leave the next press
        // uncounted.
        self->buttonsDown = std::max(0, self->buttonsDown - 1);
        self->coreEvents.notifyMouseReleased(int(p.x), int(p.y), b);
    }
}

void ofAppGLFWWindow::onScroll(GLFWwindow* w, double scrollX, double scrollY) {
    ofAppGLFWWindow* self = enter(w);
    if (!self) return;
    const ofVec2f p = self->cursorPosition();
    self->coreEvents.notifyMouseScrolled(int(p.x), int(p.y), float(scrollX), float(scrollY));
}

void ofAppGLFWWindow::onCursorEnter(GLFWwindow* w, int entered) {
    ofAppGLFWWindow* self = enter(w);
    if (!self) return;
    const ofVec2f p = self->cursorPosition();
    if (entered) {
        self->coreEvents.notifyMouseEntered(int(p.x), int(p.y));
    } else {
        self->coreEvents.notifyMouseExited(int(p.x), int(p.y));
    }
}

void ofAppGLFWWindow::onFramebufferSize(GLFWwindow* w, int newWidth, int newHeight) {
    ofAppGLFWWindow* self = enter(w);
    if (!self) return;
    // Stores the framebuffer size that draw passes to startRender, before telling listeners about
    // it.
    self->width = newWidth;
    self->height = newHeight;
    self->coreEvents.notifyWindowResized(newWidth, newHeight);
}

void ofAppGLFWWindow::onDrop(GLFWwindow* w, int count, const char** paths) {
    ofAppGLFWWindow* self = enter(w);
    if (!self) return;
    ofDragInfo info;
    // The paths are copied into the info, because GLFW's strings last only for the duration of the
    // callback.
    for (int i = 0; i < count; ++i) info.files.emplace_back(paths[i]);
    info.position = self->cursorPosition();
    self->coreEvents.notifyDragEvent(info);
}
