/*
 * Tests the renderer's state and primitives by drawing into a cleared 40 by 30 offscreen image and
 * reading the pixels back. It covers blend modes against their formulas, the alpha blending
 * switches, the default style, push and pop of style and matrix, filled and outlined shapes,
 * bitmap text layout, the text mesh with its font texture, the texture edge switch and the
 * background colour. Blend results are compared channel by channel against formulas in the 0 to 1
 * range. Shape checks list pixels that must and must not be lit, where lit means a nonzero red
 * channel.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "HiddenWindow.h"
#include "PixelReadback.h"

namespace {
// Draws into a fresh 40 by 30 image cleared to the given colour and reads it back.
ofPixels drawn(const std::function<void()>& drawing, ofColor background = ofColor(0, 0, 0, 255)) {
    ofFbo image;
    image.allocate(40, 30, GL_RGBA8);
    image.begin();
    // The background argument lets a blend test start from a known destination colour.
    ofClear(background);
    drawing();
    image.end();
    ofPixels pixels;
    image.readToPixels(pixels);
    return pixels;
}

bool lit(const ofPixels& p, int x, int y) {
    return p.getColor(x, y).r > 0;
}
} // namespace

using Renderer = HiddenWindowTest;

TEST_F(Renderer, BlendModesCombineWithTheFrameworksFactors) {
    const ofColor destination(100, 150, 200, 255);
    const ofColor source(200, 100, 50, 128);
    // Source alpha as a fraction, 128/255 ≈ 0.502, used by the expected formulas.
    const float sa = 128 / 255.f;
    struct Case {
        ofBlendMode mode;
        std::function<float(float s, float d)> rgb;
    };
    // Each formula gives a channel in the 0 to 1 range from source s and destination d. For ALPHA
    // red, 200/255 × 0.502 + 100/255 × 0.498 ≈ 0.589, or about 150 of 255.
    const std::vector<Case> cases = {
        {OF_BLENDMODE_DISABLED, [](float s, float) { return s; }},
        {OF_BLENDMODE_ALPHA, [&](float s, float d) { return s * sa + d * (1 - sa); }},
        {OF_BLENDMODE_ADD, [&](float s, float d) { return std::min(1.f, s * sa + d); }},
        {OF_BLENDMODE_SUBTRACT, [&](float s, float d) { return std::max(0.f, d - s * sa); }},
        {OF_BLENDMODE_MULTIPLY, [&](float s, float d) { return s * d + d * (1 - sa); }},
        {OF_BLENDMODE_SCREEN, [](float s, float d) { return s * (1 - d) + d; }},
    };
    for (const Case& c : cases) {
        const ofPixels pixels = drawn(
            [&] {
                ofEnableBlendMode(c.mode);
                // The style must record the mode just set.
                EXPECT_EQ(ofGetStyle().blendingMode, c.mode);
                ofSetColor(source);
                ofDrawRectangle(0, 0, 40, 30);
            },
            destination);
        const ofColor got = pixels.getColor(20, 15);
        for (int channel = 0; channel < 3; ++channel) {
            // Multiplying by 255 goes back to 8-bit values, and the 1.5 tolerance covers rounding
            // in the 8-bit image.
            const float expected = c.rgb(source[channel] / 255.f, destination[channel] / 255.f) * 255;
            EXPECT_NEAR(got[channel], expected, 1.5) << "mode " << c.mode << " channel " << channel;
        }
    }
}

TEST_F(Renderer, AlphaBlendingSwitchesAreModesOneAndZero) {
    ofDisableAlphaBlending();
    EXPECT_EQ(ofGetStyle().blendingMode, OF_BLENDMODE_DISABLED);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    ofEnableAlphaBlending();
    EXPECT_EQ(ofGetStyle().blendingMode, OF_BLENDMODE_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(Renderer, TheDefaultStyleIsOpaqueWhiteFilledAlphaBlended) {
    const ofStyle style = ofGetStyle();
    EXPECT_EQ(style.color, ofColor(255, 255, 255, 255));
    EXPECT_TRUE(style.bFill);
    EXPECT_EQ(style.blendingMode, OF_BLENDMODE_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(Renderer, PopStyleRestoresColourFillResolutionBlendAndLineWidth) {
    // These are the values the pop must restore, in GL (colour, line width, blending) as well as
    // in the style fields.
    ofSetColor(1, 2, 3, 4);
    ofNoFill();
    ofSetCircleResolution(90);
    ofSetLineWidth(2);
    ofEnableBlendMode(OF_BLENDMODE_ADD);
    ofPushStyle();
    ofSetColor(200, 200, 200);
    ofFill();
    ofSetCircleResolution(12);
    ofSetLineWidth(5);
    ofDisableAlphaBlending();
    ofPopStyle();
    const ofStyle style = ofGetStyle();
    EXPECT_EQ(style.color, ofColor(1, 2, 3, 4));
    EXPECT_FALSE(style.bFill);
    EXPECT_EQ(style.circleResolution, 90);
    EXPECT_EQ(style.lineWidth, 2);
    EXPECT_EQ(style.blendingMode, OF_BLENDMODE_ADD);
    GLfloat color[4], lineWidth = 0;
    glGetFloatv(GL_CURRENT_COLOR, color);
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    // Blue must be 3 of 255 in GL's float colour, within half a step.
    EXPECT_NEAR(color[2] * 255, 3, 0.5);
    EXPECT_EQ(lineWidth, 2);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(Renderer, ShapesAreFilledOrOutlinedInTheCurrentGLColour) {
    struct Case {
        std::string name;
        std::function<void()> draw;
        std::vector<std::pair<int, int>> inked, blank;
    };
    // Pixels in each inked list must have nonzero red, and pixels in each blank list must have
    // zero red.
    const std::vector<Case> cases = {
        {"filled rectangle",
         [] { ofDrawRectangle(10, 5, 10, 10); },
         {{10, 5}, {15, 10}, {19, 14}},
         {{20, 10}, {9, 10}}},
        {"outlined rectangle",
         [] {
             ofNoFill();
             // Half-pixel coordinates centre the one-pixel outline on columns 10 and 20, so both
             // edges light whole pixels while the inside at (15, 10) stays blank.
             ofDrawRectangle(10.5f, 5.5f, 10, 10);
         },
         {{10, 10}, {20, 10}},
         {{15, 10}}},
        {"filled circle", [] { ofDrawCircle(20, 15, 8); }, {{20, 15}, {26, 15}}, {{20, 5}, {13, 8}}},
        {"outlined circle",
         [] {
             ofNoFill();
             // No inked pixels are listed; only the empty centre is checked.
             ofDrawCircle(20, 15, 8);
         },
         {},
         {{20, 15}}},
        {"triangle", [] { ofDrawTriangle(0, 0, 30, 0, 0, 20); }, {{2, 2}}, {{28, 18}}},
        {"line", [] { ofDrawLine(0, 10.5f, 40, 10.5f); }, {{5, 10}, {35, 10}}, {{5, 12}}},
        {"direct GL colour",
         [] {
             glColor3f(1, 0, 0);
             ofDrawRectangle(0, 0, 5, 5);
         },
         {{2, 2}},
         {{8, 8}}},
    };
    for (const Case& c : cases) {
        const ofPixels pixels = drawn([&] {
            // Push and pop around each case, so ofNoFill in one case does not carry into the next.
            ofPushStyle();
            ofSetColor(255, 0, 0);
            c.draw();
            ofPopStyle();
        });
        for (auto p : c.inked)
            EXPECT_TRUE(lit(pixels, p.first, p.second)) << c.name << " at " << p.first << "," << p.second;
        for (auto p : c.blank)
            EXPECT_FALSE(lit(pixels, p.first, p.second)) << c.name << " at " << p.first << "," << p.second;
    }
}

TEST_F(Renderer, PushAndPopOfTheMatrixAndTransforms) {
    const ofPixels pixels = drawn([] {
        ofSetColor(255, 0, 0);
        ofPushMatrix();
        ofTranslate(20, 10);
        ofScale(2, 2);
        // Translate, then scale: the 5 by 5 rectangle covers 20 to 30 by 10 to 20, so (29, 19) is
        // lit and (31, 21) is not.
        ofDrawRectangle(0, 0, 5, 5);
        ofPopMatrix();
        // After the pop only this translation applies, which puts the 3 by 3 rectangle at y 25 to
        // 28. So (1, 26) is lit and (1, 1) stays blank.
        ofMultMatrix(ofMatrix4x4::newTranslationMatrix(0, 25, 0));
        ofDrawRectangle(0, 0, 3, 3);
    });
    EXPECT_TRUE(lit(pixels, 29, 19));
    EXPECT_FALSE(lit(pixels, 31, 21));
    EXPECT_TRUE(lit(pixels, 1, 26));
    EXPECT_FALSE(lit(pixels, 1, 1));
}

TEST_F(Renderer, BitmapTextIsEightPixelsPerCharacterWithItsBaselineAtY) {
    // Bounding box of the pixels with nonzero green, as left, right, top, bottom. It starts empty,
    // with left and top at 1000 and right and bottom at -1.
    const auto box = [](const ofPixels& p) {
        int left = 1000, right = -1, top = 1000, bottom = -1;
        for (int y = 0; y < p.getHeight(); ++y)
            for (int x = 0; x < p.getWidth(); ++x)
                if (p.getColor(x, y).g > 0) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        return std::vector<int>{left, right, top, bottom};
    };
    const ofPixels one = drawn([] {
        glColor3f(0, 1, 0);
        ofDrawBitmapString("H", 4, 20);
    });
    const auto h = box(one);
    EXPECT_GE(h[0], 4);
    EXPECT_LT(h[1], 12) << "one glyph stays within its 8 pixels";
    EXPECT_EQ(h[3], 19) << "a letter without descender ends on the row above the baseline";
    EXPECT_GE(h[2], 8) << "and rises no more than the font's ascent";
    EXPECT_EQ(one.getColor(h[0] + 1, 15).r, 0) << "drawn in the current colour";

    const ofPixels three = drawn([] {
        glColor3f(0, 1, 0);
        ofDrawBitmapString("HHH", 4, 20);
    });
    const auto hhh = box(three);
    EXPECT_EQ(hhh[0], h[0]);
    // Glyphs advance 8 pixels each, so the third H starts 2 × 8 = 16 further right, and so does
    // its rightmost pixel.
    EXPECT_EQ(hhh[1], h[1] + 16) << "the third glyph sits 16 pixels further right";

    const ofPixels moved = drawn([] {
        glColor3f(0, 1, 0);
        ofTranslate(10, 5);
        ofScale(2, 2);
        // Under translate (10, 5) and scale 2, the anchor (2, 7.5) maps to (14, 20). That is 10
        // right of the unscaled case on the same baseline, so the box moves 10 and keeps bottom
        // row 19 and its width.
        ofDrawBitmapString("H", 2, 7.5f);
    });
    const auto m = box(moved);
    EXPECT_EQ(m[0] - h[0], 10) << "the anchor follows the matrices";
    EXPECT_EQ(m[3], 19);
    EXPECT_EQ(m[1] - m[0], h[1] - h[0]) << "the glyphs are not scaled";
}

TEST_F(Renderer, TheTextMeshAndFontTextureServeWidgetsThatDrawTextThemselves) {
    // Three visible glyphs, with no vertices for the space: 3 × 2 triangles × 3 vertices = 18.
    const ofMesh mesh = ofBitmapStringGetMesh("ab c", 10, 20);
    EXPECT_EQ(mesh.getNumVertices(), 18u) << "two triangles per visible glyph";
    const ofTexture& font = ofBitmapStringGetTextureRef();
    ASSERT_TRUE(font.isAllocated());
    for (const ofVec2f& t : mesh.getTexCoords()) {
        EXPECT_LE(t.x, font.getWidth());
        EXPECT_LE(t.y, font.getHeight());
    }
    float maxX = 0;
    for (const ofVec3f& v : mesh.getVertices()) maxX = std::max(maxX, v.x);
    // The fourth character cell ends at 10 + 4 × 8 = 42. A maximum past 34 shows that the last
    // glyph sits in the fourth cell, so the space still advanced the pen.
    EXPECT_LE(maxX, 10 + 4 * 8.f);
    EXPECT_GT(maxX, 10 + 3 * 8.f);
    const ofRectangle bounds = ofBitmapStringGetBoundingBox("abc\nde", 0, 20);
    // The width of the longer line, 3 characters × 8 = 24. Two lines make the box taller than one
    // line height.
    EXPECT_EQ(bounds.getWidth(), 24);
    EXPECT_GT(bounds.getHeight(), ofBitmapFont::getLineHeight());

    const ofPixels pixels = drawn([&] {
        glColor3f(1, 1, 1);
        // Binds the font texture by hand and draws the mesh itself; the mesh's texture coordinates
        // lie within the texture's size, as checked above.
        font.bind();
        ofBitmapStringGetMesh("W", 5, 20).draw();
        font.unbind();
    });
    bool any = false;
    // Any lit pixel in the W's 8 by 12 cell above the baseline is enough.
    for (int x = 5; x < 13; ++x)
        for (int y = 8; y < 20; ++y) any = any || lit(pixels, x, y);
    EXPECT_TRUE(any);
}

TEST_F(Renderer, TheTextureEdgeHackIsOnAtStartAndCanBeSwitched) {
    EXPECT_TRUE(ofIsTextureEdgeHackEnabled());
    ofDisableTextureEdgeHack();
    EXPECT_FALSE(ofIsTextureEdgeHackEnabled());
    ofEnableTextureEdgeHack();
    EXPECT_TRUE(ofIsTextureEdgeHackEnabled());
}

TEST_F(Renderer, BackgroundClearsAndIsKeptInTheStyle) {
    const ofPixels pixels = drawn([] { ofBackground(64, 64, 64, 255); });
    EXPECT_EQ(rgba(pixels, 3, 3), rgba(64, 64, 64, 255));
    EXPECT_EQ(ofGetBackgroundColor(), ofColor(60, 60, 60, 255)) << "an image's style ends with the image";
    // Called outside any image, so this background colour stays in the style afterwards.
    ofBackground(64, 64, 64, 255);
    EXPECT_EQ(ofGetBackgroundColor(), ofColor(64, 64, 64, 255));
}
