#include "ScannerCount.h"
#include "ofApp.h"
#include "ofxURGApp.h"

#include "ofAppRunner.h"
#include "ofMainLoop.h"
#include "ofWindowSettings.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A window that cannot be opened (no display, no GL) ends the program with a failure, once the windows
// opened before it are closed the normal way; the framework has said why.
int endForWantOfAWindow() {
    for (const std::shared_ptr<ofAppBaseWindow>& window : ofGetMainLoop()->getWindows()) window->setWindowShouldClose();
    ofRunMainLoop();
    return 1;
}

} // namespace

// One window per scanner (the first argument gives their number, 1 without it), then the compositor, all
// sharing the first window's GL context so the compositor can draw every scanner's blob image.
int main(int argc, char* argv[]) {
    // The console is a log: once nothing reads it (the reader of a pipe has ended, the terminal is closed), its
    // lines are dropped and the program goes on.
    std::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // captured output keeps the order of printf and log lines
    const ScannerCount scanners = readScannerCount(argc, argv);
    if (scanners.helpAsked) {
        std::fputs(usageLine().c_str(), stdout);
        return 0;
    }
    for (const std::string& notice : scanners.notices) std::fprintf(stderr, "%s\n", notice.c_str());
    if (!scanners.refusal.empty()) {
        std::fputs(scanners.refusal.c_str(), stderr);
        return 2;
    }

    ofGLFWWindowSettings settings;
    settings.setSize(1024, 768);
    settings.title = "";
    settings.windowMode = OF_WINDOW;
    settings.setGLVersion(2, 1);
    settings.numSamples = 4;
    settings.doubleBuffering = true;
    settings.redBits = 8;
    settings.greenBits = 8;
    settings.blueBits = 8;
    settings.alphaBits = 8;
    settings.depthBits = 24;
    settings.stencilBits = 0;
    settings.stereo = false;
    settings.visible = true;
    settings.iconified = false;
    settings.decorated = true;
    settings.resizable = true;
    settings.monitor = 0;
    settings.multiMonitorFullScreen = false;

    std::printf("OpenGL Version: %d.%d\n", settings.glVersionMajor, settings.glVersionMinor);

    // SIGINT, SIGTERM and SIGHUP (a closed terminal), however many, end the program as closing its windows does:
    // scanners stopped, image withdrawn.
    ofCloseWindowsOnTerminationSignals();

    // A termination signal stops the start-up between two windows; the main loop's first pass then closes
    // the windows that are open.
    std::vector<std::shared_ptr<ofxURGApp>> apps;
    for (int i = 0; i < scanners.count && !ofTerminationSignalPending(); ++i) {
        std::shared_ptr<ofAppBaseWindow> window = ofCreateWindow(settings);
        if (!window) return endForWantOfAWindow();
        auto app = std::make_shared<ofxURGApp>(i);
        if (i == 0) settings.shareContextWith = window;
        apps.push_back(app);
        ofRunApp(window, app);
    }

    std::shared_ptr<ofApp> compositor;
    std::shared_ptr<ofAppBaseWindow> compositorWindow;
    if (!ofTerminationSignalPending()) {
        compositor = std::make_shared<ofApp>(apps);
        compositorWindow = ofCreateWindow(settings);
        if (!compositorWindow) return endForWantOfAWindow();
        ofRunApp(compositorWindow, compositor);
    }

    ofRunMainLoop();
    // Every scanner thread is asked to stop before the first is joined, so that their last pauses pass
    // together rather than one after the other.
    for (const std::shared_ptr<ofxURGApp>& app : apps) app->controller.stopThread();
    apps.clear();
    compositor.reset();
    compositorWindow.reset();
    return 0;
}
