#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "ofMain.h"

// Settings of a hidden window with a GL 2.1 compatibility context, as the program asks for; callers may
// change them further (title, samples) before making the window.
ofGLFWWindowSettings hiddenWindowSettings(int width, int height);

// A hidden window whose context is current; hidden windows draw only into offscreen images.
std::shared_ptr<ofAppBaseWindow> makeHiddenWindow(int width = 64, int height = 48,
                                                  std::shared_ptr<ofAppBaseWindow> shareWith = nullptr);
std::shared_ptr<ofAppBaseWindow> makeHiddenWindow(const ofGLFWWindowSettings& settings);

// Closes every window of the main loop and lets the loop release them.
void closeAllWindows();

// One hidden window for the whole test program; null when there is no display.
class HiddenWindowEnvironment : public testing::Environment {
public:
    HiddenWindowEnvironment(int width, int height);
    explicit HiddenWindowEnvironment(ofGLFWWindowSettings settings);
    void SetUp() override;
    void TearDown() override;

    static std::shared_ptr<ofAppBaseWindow> window;

private:
    ofGLFWWindowSettings settings;
};

// Each test starts with a hidden window of its own and ends with none.
class HiddenWindowTest : public testing::Test {
protected:
    explicit HiddenWindowTest(int width = 64, int height = 48);
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<ofAppBaseWindow> window;

private:
    int width;
    int height;
};
