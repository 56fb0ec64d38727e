#pragma once

#include <memory>
#include <vector>

#include "ofAppBaseWindow.h"
#include "ofBaseApp.h"
#include "ofWindowSettings.h"

// Drives every window: each pass calls update and draw of every window in turn with its context current,
// polls the window system's events and waits for the next frame of the highest target frame rate.
class ofMainLoop {
public:
    ofMainLoop();
    ~ofMainLoop();
    ofMainLoop(const ofMainLoop&) = delete;
    ofMainLoop& operator=(const ofMainLoop&) = delete;

    // The new window becomes the current one. Null (after an error report) when it cannot be made.
    std::shared_ptr<ofAppBaseWindow> createWindow(const ofWindowSettings& settings);
    // Binds the application to the window (subscribing its callbacks at OF_EVENT_ORDER_APP) and runs its
    // set-up at once, with the window current.
    void run(const std::shared_ptr<ofAppBaseWindow>& window, const std::shared_ptr<ofBaseApp>& app);
    // Runs passes until every window is closed; then releases the applications. Returns 0.
    int loop();
    // From now on SIGINT, SIGTERM and SIGHUP (unless ignored, as under nohup), any number of them, ask every window to
    // close, as their close buttons do, at the start of the next pass (or of the first one, for a signal that comes
    // before the loop runs): the loop then ends the normal way, with every application released in order.
    static void closeWindowsOnTerminationSignals();
    // True from such a signal until the next pass has asked the windows to close: a start-up that opens
    // many windows stops opening them.
    static bool terminationSignalPending();
    // One pass. A window asked to close is closed instead: its exit event is notified, its application
    // released and the window destroyed.
    void loopOnce();

    const std::shared_ptr<ofAppBaseWindow>& getCurrentWindow() const { return currentWindow; }
    void setCurrentWindow(const std::shared_ptr<ofAppBaseWindow>& window);
    void setCurrentWindow(ofAppBaseWindow* window);
    std::shared_ptr<ofBaseApp> getCurrentApp() const;
    size_t getNumWindows() const { return entries.size(); }
    std::vector<std::shared_ptr<ofAppBaseWindow>> getWindows() const;

private:
    class AppListeners;
    struct Entry {
        std::shared_ptr<ofAppBaseWindow> window;
        std::shared_ptr<ofBaseApp> app;
        std::unique_ptr<AppListeners> listeners;
    };
    void closeWindow(size_t index);
    void paceOneWindowPerPass();
    void waitForNextFrame();

    std::vector<Entry> entries;
    std::shared_ptr<ofAppBaseWindow> currentWindow;
    uint64_t lastPassMicros = 0;
};

std::shared_ptr<ofMainLoop> ofGetMainLoop();
