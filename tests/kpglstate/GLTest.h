#pragma once

#include <GL/glew.h>

#include <gtest/gtest.h>

// Tests in the program's one hidden 64 by 64 window, whose context is current; each test starts from
// GLTest::resetState and must leave no GL error behind.
class GLTest : public testing::Test {
public:
    static constexpr int size = 64;

    // Puts back the GL defaults the tests start from: the window's back buffer as target,
    // identity matrices, model-view mode, blending off with (GL_FUNC_ADD, GL_ONE, GL_ZERO),
    // white colour, black clear colour, no program; and clears.
    static void resetState();
    // Fills the rectangle (normalised device coordinates) with the current colour.
    static void fill(float left, float bottom, float right, float top);

protected:
    void SetUp() override;
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};
