#pragma once

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <memory>

class ofAppBaseWindow;

// A hidden 64 by 64 framework window with a compatibility context, current while it lives,
// and helpers to draw into its back buffer.
class GLTestWindow {
public:
    static constexpr int size = 64;

    GLTestWindow();
    ~GLTestWindow();
    GLTestWindow(const GLTestWindow&) = delete;
    GLTestWindow& operator=(const GLTestWindow&) = delete;

    // Puts back the GL defaults the tests start from: the window's back buffer as target,
    // identity matrices, model-view mode, blending off with (GL_FUNC_ADD, GL_ONE, GL_ZERO),
    // white colour, black clear colour, no program; and clears.
    static void resetState();
    // Fills the rectangle (normalised device coordinates) with the current colour.
    static void fill(float left, float bottom, float right, float top);

private:
    std::shared_ptr<ofAppBaseWindow> _window;
};

// Tests with the window current; each test starts from GLTestWindow::resetState and must
// leave no GL error behind.
class GLTest : public testing::Test {
protected:
    static void SetUpTestSuite() { window = new GLTestWindow; }
    static void TearDownTestSuite() {
        delete window;
        window = nullptr;
    }
    void SetUp() override { GLTestWindow::resetState(); }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

private:
    static GLTestWindow* window;
};
