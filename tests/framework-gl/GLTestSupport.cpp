/*
 * Helpers shared by the GL tests: hidden test windows, closing windows through the main loop, a
 * fixture that gives each test a window, and "r g b a" strings for pixel comparisons.
 */
#include "GLTestSupport.h"

std::shared_ptr<ofAppBaseWindow> makeTestWindow(int width, int height, std::shared_ptr<ofAppBaseWindow> shareWith) {
    ofGLFWWindowSettings settings;
    settings.setSize(width, height);
    settings.visible = false;
    settings.shareContextWith = std::move(shareWith);
    return ofCreateWindow(settings);
}

void closeAllWindows() {
    auto loop = ofGetMainLoop();
    // Marks every window for closing, then runs the loop, which processes those requests and
    // releases the windows.
    for (const auto& window : loop->getWindows()) window->setWindowShouldClose();
    loop->loop();
}

void GLTest::SetUp() {
    window = makeTestWindow();
    ASSERT_NE(window, nullptr) << "no window: is DISPLAY set (run under scripts/with-xvfb)?";
}

void GLTest::TearDown() {
    window.reset();
    closeAllWindows();
}

std::string rgba(int r, int g, int b, int a) {
    return std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " + std::to_string(a);
}

std::string rgba(const ofPixels& pixels, int x, int y) {
    const ofColor c = pixels.getColor(x, y);
    return rgba(c.r, c.g, c.b, c.a);
}
