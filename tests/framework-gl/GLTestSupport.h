#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ofMain.h"

// A small hidden window whose context is current; hidden windows draw only into offscreen images.
std::shared_ptr<ofAppBaseWindow> makeTestWindow(int width = 64, int height = 48,
                                                std::shared_ptr<ofAppBaseWindow> shareWith = nullptr);

// Closes every window of the main loop and lets the loop release them.
void closeAllWindows();

// Each test starts with a window and ends with none.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::shared_ptr<ofAppBaseWindow> window;
};

// The pixel's channels as "r g b a", for readable failures.
std::string rgba(const ofPixels& pixels, int x, int y);
std::string rgba(int r, int g, int b, int a);
