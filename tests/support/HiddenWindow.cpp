/*
 * Hidden windows are made through the main loop from GLFW settings that always have visible off.
 * HiddenWindowEnvironment keeps one static window from its SetUp to its TearDown. HiddenWindowTest
 * makes a window per test and closes every window of the loop when the test ends.
 */
#include "HiddenWindow.h"

ofGLFWWindowSettings hiddenWindowSettings(int width, int height) {
    ofGLFWWindowSettings settings;
    settings.setSize(width, height);
    settings.setGLVersion(2, 1);
    settings.visible = false;
    return settings;
}

std::shared_ptr<ofAppBaseWindow> makeHiddenWindow(int width, int height, std::shared_ptr<ofAppBaseWindow> shareWith) {
    ofGLFWWindowSettings settings = hiddenWindowSettings(width, height);
    settings.shareContextWith = std::move(shareWith);
    return makeHiddenWindow(settings);
}

std::shared_ptr<ofAppBaseWindow> makeHiddenWindow(const ofGLFWWindowSettings& settings) {
    ofGLFWWindowSettings hidden = settings;
    // Visible is forced off again, even when the caller's settings turned it on.
    hidden.visible = false;
    return ofCreateWindow(hidden);
}

void closeAllWindows() {
    auto loop = ofGetMainLoop();
    for (const auto& window : loop->getWindows()) window->setWindowShouldClose();
    // Running the loop after marking the windows lets it act on the close requests.
    loop->loop();
}

// Null until the environment's SetUp runs, and again after its TearDown.
std::shared_ptr<ofAppBaseWindow> HiddenWindowEnvironment::window;

HiddenWindowEnvironment::HiddenWindowEnvironment(int width, int height)
    : HiddenWindowEnvironment(hiddenWindowSettings(width, height)) {}

HiddenWindowEnvironment::HiddenWindowEnvironment(ofGLFWWindowSettings settings) : settings(std::move(settings)) {}

void HiddenWindowEnvironment::SetUp() {
    window = makeHiddenWindow(settings);
}

void HiddenWindowEnvironment::TearDown() {
    window.reset();
}

HiddenWindowTest::HiddenWindowTest(int width, int height) : width(width), height(height) {}

void HiddenWindowTest::SetUp() {
    window = makeHiddenWindow(width, height);
    // A failing assertion in SetUp ends the test before its body runs.
    ASSERT_NE(window, nullptr) << "no window: is DISPLAY set (run under scripts/with-xvfb)?";
}

void HiddenWindowTest::TearDown() {
    // The fixture drops its own share first, so it does not keep the window alive once the loop
    // releases it.
    window.reset();
    closeAllWindows();
}
