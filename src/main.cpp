#include "ofApp.h"
#include "ofxURGApp.h"

#include "ofAppRunner.h"
#include "ofUtils.h"
#include "ofWindowSettings.h"

#include <cstdio>
#include <memory>
#include <vector>

// One window per scanner (the first argument gives their number, 1 without it), then the compositor, all
// sharing the first window's GL context so the compositor can draw every scanner's blob image.
int main(int argc, char* argv[]) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // captured output keeps the order of printf and log lines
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

    const int count = argc > 1 ? ofToInt(argv[1]) : 1;
    std::vector<std::shared_ptr<ofxURGApp>> apps;
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<ofAppBaseWindow> window = ofCreateWindow(settings);
        auto app = std::make_shared<ofxURGApp>(i);
        if (i == 0) settings.shareContextWith = window;
        apps.push_back(app);
        ofRunApp(window, app);
    }

    auto compositor = std::make_shared<ofApp>(apps);
    std::shared_ptr<ofAppBaseWindow> compositorWindow = ofCreateWindow(settings);
    ofRunApp(compositorWindow, compositor);

    ofRunMainLoop();
    apps.clear();
    compositor.reset();
    compositorWindow.reset();
    return 0;
}
