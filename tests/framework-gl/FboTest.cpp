/*
 * Checks the framework's offscreen images against a live GL context. Each test allocates images,
 * draws into them between begin and end, then reads pixels or GL state back to compare them. Two
 * helpers snapshot the current matrices and viewport, so a test can compare GL state before and
 * after a begin/end pair. The tests cover the orientation of read-back and redrawn images,
 * multisample resolving, rejected sizes, default settings, the state that end puts back, begin
 * without screen setup, and float accumulation.
 */
#include <string>
#include <vector>

#include "HiddenWindow.h"
#include "PixelReadback.h"

namespace {
// Clears to opaque black and fills the 10 by 5 block at the image origin in red. With the default
// screen setup at begin, that block is the top-left corner, which tests probe at (2, 2) and
// compare against a black pixel lower down.
void drawRedCornerInto(ofFbo& fbo) {
    fbo.begin();
    ofClear(0, 0, 0, 255);
    ofSetColor(255, 0, 0);
    ofDrawRectangle(0, 0, 10, 5);
    fbo.end();
}

// Reads a 4 by 4 GL matrix as 16 floats, so two snapshots compare element by element with vector
// equality.
std::vector<float> matrix(GLenum which) {
    std::vector<float> m(16);
    glGetFloatv(which, m.data());
    return m;
}

// Snapshot of the current GL viewport as x, y, width, height.
std::vector<int> viewport() {
    std::vector<int> v(4);
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}
} // namespace

using Fbo = HiddenWindowTest;

TEST_F(Fbo, ScreenSetUpHasTopLeftOriginAndItsTextureDrawsBackUpright) {
    ofFbo image, copy;
    image.allocate(40, 30);
    copy.allocate(40, 30);
    drawRedCornerInto(image);
    ofPixels pixels;
    image.readToPixels(pixels);
    EXPECT_EQ(rgba(pixels, 2, 2), rgba(255, 0, 0, 255)) << "row 0 of the image is its top";
    // Row 27 of 30 lies near the bottom, far outside the 5-row red block, so it is black only if
    // rows are not flipped between drawing and readback.
    EXPECT_EQ(rgba(pixels, 2, 27), rgba(0, 0, 0, 255));

    copy.begin();
    ofClear(0, 0, 0, 255);
    // A white tint, so the texture is drawn in its own colours rather than multiplied by another
    // colour.
    ofSetColor(255);
    image.draw(0, 0);
    // Scales the 40 by 30 image into the 20 by 15 rectangle at (20, 15), so the red block becomes
    // 5 by 2.5 pixels starting at (20, 15). The probe at (21, 16) falls inside it; (21, 28) and
    // (27, 16) fall outside it.
    image.draw(20, 15, 20, 15);
    copy.end();
    copy.readToPixels(pixels);
    EXPECT_EQ(rgba(pixels, 2, 2), rgba(255, 0, 0, 255)) << "drawn back at (0, 0) the image is upright";
    EXPECT_EQ(rgba(pixels, 2, 27), rgba(0, 0, 0, 255));
    EXPECT_EQ(rgba(pixels, 21, 16), rgba(255, 0, 0, 255)) << "drawn into a rectangle, at half size";
    EXPECT_EQ(rgba(pixels, 21, 28), rgba(0, 0, 0, 255));
    EXPECT_EQ(rgba(pixels, 27, 16), rgba(0, 0, 0, 255));
}

TEST_F(Fbo, AMultisampledImageIsResolvedBeforeItsTextureIsUsed) {
    // Four samples, or fewer if that is all the driver offers. Zero would mean no multisampling at
    // all, so the test stops instead of testing a plain image.
    const int samples = std::min(4, ofFbo::maxSamples());
    ASSERT_GT(samples, 0);
    ofFbo image;
    image.allocate(40, 30, GL_RGBA8, samples);
    ASSERT_TRUE(image.isAllocated());
    drawRedCornerInto(image);
    ofPixels pixels;
    // Reads through the texture rather than the image, so the red shows only if the multisampled
    // buffer was resolved into the texture when drawing ended.
    image.getTexture().readToPixels(pixels);
    EXPECT_EQ(rgba(pixels, 2, 2), rgba(255, 0, 0, 255));
    EXPECT_EQ(rgba(pixels, 20, 20), rgba(0, 0, 0, 255));
}

TEST_F(Fbo, AnEmptySizeIsReportedAndLeavesTheImageUnallocated) {
    // Zero in either dimension, both zero, and a negative width are all expected to be rejected.
    const std::vector<std::pair<int, int>> sizes = {{0, 10}, {10, 0}, {0, 0}, {-3, 5}};
    for (const auto& size : sizes) {
        ofFbo image;
        // A valid 8 by 8 allocation comes first, so the check also shows that a failed
        // reallocation leaves the image unallocated rather than keeping its old buffer.
        image.allocate(8, 8);
        // The error goes to standard error, and gtest's internal capture collects it for the
        // string search below.
        testing::internal::CaptureStderr();
        image.allocate(size.first, size.second, GL_RGBA8);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[error] ofFbo: width and height have to be more than 0"), std::string::npos) << log;
        EXPECT_FALSE(image.isAllocated()) << size.first << " x " << size.second;
        // A begin/end pair on the unallocated image must leave no GL error flag set.
        image.begin();
        image.end();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "beginning an unallocated image is harmless";
    }
}

TEST_F(Fbo, SettingsStartWithTheFrameworkDefaults) {
    const ofFbo::Settings s;
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
    EXPECT_EQ(s.numColorbuffers, 1);
    EXPECT_TRUE(s.colorFormats.empty());
    EXPECT_FALSE(s.useDepth);
    EXPECT_FALSE(s.useStencil);
    EXPECT_FALSE(s.depthStencilAsTexture);
    EXPECT_EQ(s.textureTarget, GLenum(GL_TEXTURE_RECTANGLE_ARB));
    EXPECT_EQ(s.internalformat, GL_RGBA);
    EXPECT_EQ(s.wrapModeHorizontal, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(s.wrapModeVertical, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(s.minFilter, GL_LINEAR);
    EXPECT_EQ(s.maxFilter, GL_LINEAR);
    EXPECT_EQ(s.numSamples, 0);

    ofFbo image;
    ofFbo::Settings withDepth = s;
    withDepth.width = 16;
    withDepth.height = 8;
    withDepth.useDepth = true;
    withDepth.useStencil = true;
    // Only one colour format is listed, so the single colour buffer uses GL_RGB8 instead of the
    // internalformat default, as the internal format check below expects.
    withDepth.colorFormats = {GL_RGB8};
    image.allocate(withDepth);
    ASSERT_TRUE(image.isAllocated());
    EXPECT_EQ(image.getWidth(), 16);
    EXPECT_EQ(image.getHeight(), 8);
    EXPECT_EQ(image.getTexture().getTextureData().textureTarget, GL_TEXTURE_RECTANGLE_ARB);
    EXPECT_EQ(image.getTexture().getTextureData().glInternalFormat, GL_RGB8);
    // A nonzero texture name shows that a GL texture object was created for the colour buffer.
    EXPECT_NE(image.getTexture().getTextureData().textureID, 0u);
}

TEST_F(Fbo, EndPutsBackTheTargetViewportMatricesAndStyle) {
    ofFbo outer, inner;
    outer.allocate(40, 30);
    inner.allocate(20, 10);
    // Changes the modelview, colour, fill and blend mode before any image is begun, so each of
    // them can be compared after the final end.
    glTranslatef(3, 4, 0);
    ofSetColor(10, 20, 30);
    ofNoFill();
    ofEnableBlendMode(OF_BLENDMODE_ADD);
    const auto modelview = matrix(GL_MODELVIEW_MATRIX), projection = matrix(GL_PROJECTION_MATRIX);
    const auto view = viewport();

    outer.begin();
    GLint bound = 0;
    // Reads the draw framebuffer binding straight from GL, to confirm that begin bound this
    // image's framebuffer.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), outer.getId());
    EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 40, 30}));
    ofSetColor(200, 0, 0);
    ofFill();
    ofEnableBlendMode(OF_BLENDMODE_SCREEN);
    // Everything changed inside the outer image, this translate included, must be gone after the
    // outer end.
    glTranslatef(7, 7, 0);
    inner.begin();
    EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 20, 10}));
    // The nested end rebinds the outer framebuffer and its 40 by 30 viewport, not the window's, so
    // begin/end pairs behave like a stack.
    inner.end();
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), outer.getId()) << "the inner end goes back to the outer image";
    EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 40, 30}));
    outer.end();

    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    // Zero is the default framebuffer, which belongs to the window.
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), modelview);
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), projection);
    EXPECT_EQ(viewport(), view);
    const ofStyle style = ofGetStyle();
    EXPECT_EQ(style.color, ofColor(10, 20, 30));
    EXPECT_FALSE(style.bFill);
    EXPECT_EQ(style.blendingMode, OF_BLENDMODE_ADD);
    GLfloat color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    // Checks the GL current colour as well as the style: red must be 10 of 255, within half a
    // step.
    EXPECT_NEAR(color[0] * 255, 10, 0.5);
    GLint destination = 0;
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    // Additive blending uses GL_ONE as the destination factor, so this shows the ADD mode's GL
    // state came back, not only the style field.
    EXPECT_EQ(destination, GL_ONE);
}

TEST_F(Fbo, BeginWithoutScreenSetUpKeepsTheMatricesAndViewport) {
    ofFbo image;
    image.allocate(40, 30);
    glTranslatef(5, 6, 0);
    const auto modelview = matrix(GL_MODELVIEW_MATRIX), projection = matrix(GL_PROJECTION_MATRIX);
    const auto view = viewport();
    // begin(false) binds the image without loading its own projection, modelview or viewport, so
    // all three snapshots must be unchanged.
    image.begin(false);
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), modelview);
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), projection);
    EXPECT_EQ(viewport(), view);
    image.end();
}

TEST_F(Fbo, AFloatImageAccumulatesBeyondOne) {
    ofFbo::Settings s;
    s.width = 8;
    s.height = 8;
    // 32-bit float storage does not clamp at 1, unlike an 8-bit format.
    s.internalformat = GL_RGBA32F;
    ofFbo image;
    image.allocate(s);
    image.begin();
    ofClear(0, 0, 0, 255);
    ofEnableBlendMode(OF_BLENDMODE_ADD);
    // Colour set directly in GL. With additive blending, two full-size covers sum to 0.75 + 0.75 =
    // 1.5 at every pixel, which the float readback must show exactly.
    glColor4f(0.75f, 0.75f, 0.75f, 1);
    ofDrawRectangle(0, 0, 8, 8);
    ofDrawRectangle(0, 0, 8, 8);
    image.end();
    ofFloatPixels pixels;
    image.readToPixels(pixels);
    EXPECT_FLOAT_EQ(pixels.getColor(4, 4).r, 1.5f);
}
