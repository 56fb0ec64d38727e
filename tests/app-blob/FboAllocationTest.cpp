// Offscreen images sized from settings files: kept to the GL's limits, and left as they were when the GL
// cannot make the framebuffer.
#include "FboAllocation.h"

#include "HiddenWindow.h"

#include "ofGraphics.h"
#include "ofPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The test program's hidden window (set up with the blob renderer's tests) gives the GL context.
class FboAllocation : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(HiddenWindowEnvironment::window, nullptr)
            << "no window: is DISPLAY set (run under scripts/with-xvfb)?";
    }

    static int glLimit(GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }

    static ofFbo::Settings settings(int width, int height, GLint format = GL_RGBA8) {
        ofFbo::Settings s;
        s.width = width;
        s.height = height;
        s.internalformat = format;
        return s;
    }

    // Fills the image with opaque red, so that a later check can tell whether it was made again.
    static void fillRed(ofFbo& image) {
        image.begin();
        ofClear(255, 0, 0, 255);
        image.end();
    }

    static bool isRed(const ofFbo& image) {
        ofPixels pixels;
        image.readToPixels(pixels);
        return pixels.getWidth() > 0 && pixels.getColor(1, 1) == ofColor(255, 0, 0, 255);
    }

    std::string allocateCapturing(ofFbo& image, const ofFbo::Settings& s, bool& made) {
        testing::internal::CaptureStdout();
        made = allocateOrKeep(image, s, "Test Image");
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(FboAllocation, SidesAreCutToWhatTheGLReportsForTheTextureTargetAndRenderbuffers) {
    ofFbo::Settings rectangle = settings(1 << 20, 1 << 20);
    const int rectangleLimit = std::min(glLimit(GL_MAX_TEXTURE_SIZE), glLimit(GL_MAX_RECTANGLE_TEXTURE_SIZE));
    EXPECT_EQ(fittedToGL(rectangle).width, rectangleLimit);
    EXPECT_EQ(fittedToGL(rectangle).height, rectangleLimit);

    ofFbo::Settings multisampled = rectangle;
    multisampled.numSamples = 4;
    EXPECT_EQ(fittedToGL(multisampled).width, std::min(rectangleLimit, glLimit(GL_MAX_RENDERBUFFER_SIZE)));

    EXPECT_EQ(fittedToGL(settings(640, 480)).width, 640);
    EXPECT_EQ(fittedToGL(settings(640, 480)).height, 480);
}

TEST_F(FboAllocation, AWidthBeyondTheGLsLimitGivesAnImageAtTheLimit) {
    ofFbo image;
    bool made = false;
    const std::string console = allocateCapturing(image, settings(100000000, 8), made);
    EXPECT_TRUE(made) << console;
    EXPECT_TRUE(image.isAllocated());
    // The image's colour texture is of the rectangle target: the smaller of the GL's two texture limits.
    EXPECT_EQ(image.getWidth(), float(std::min(glLimit(GL_MAX_TEXTURE_SIZE), glLimit(GL_MAX_RECTANGLE_TEXTURE_SIZE))));
    EXPECT_EQ(image.getHeight(), 8.0f);
}

TEST_F(FboAllocation, AnEmptySizeLeavesTheImageUntouchedWithOneMessage) {
    ofFbo image;
    ASSERT_TRUE(allocateOrKeep(image, settings(64, 32), "Test Image"));
    fillRed(image);
    bool made = true;
    const std::string console = allocateCapturing(image, settings(0, 32), made);
    EXPECT_FALSE(made);
    EXPECT_EQ(console, "Test Image: no framebuffer of 0 x 32 can be made; it stays 64 x 32\n");
    EXPECT_EQ(image.getWidth(), 64.0f);
    EXPECT_TRUE(isRed(image)) << "the image in use is not made again";
}

TEST_F(FboAllocation, AnIncompleteFramebufferBringsThePreviousSizeBack) {
    ofFbo image;
    ASSERT_TRUE(allocateOrKeep(image, settings(64, 32), "Test Image"));
    // A depth format cannot be a colour attachment: the framebuffer is incomplete.
    bool made = true;
    const std::string console = allocateCapturing(image, settings(128, 128, GL_DEPTH_COMPONENT24), made);
    EXPECT_FALSE(made);
    EXPECT_NE(console.find("Test Image: no framebuffer of 128 x 128 can be made; it stays 64 x 32\n"),
              std::string::npos)
        << console;
    ASSERT_TRUE(image.isAllocated());
    EXPECT_EQ(image.getWidth(), 64.0f);
    EXPECT_EQ(image.getHeight(), 32.0f);
    fillRed(image);
    EXPECT_TRUE(isRed(image)) << "the image is usable again";
}

} // namespace
