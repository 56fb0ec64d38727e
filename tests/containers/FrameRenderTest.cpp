/*
 * Pixel tests for kpFrame: a hidden window's frame is rendered into an offscreen FBO the size of
 * the window and read back. Painter fills its own area with a flat colour in local coordinates, so
 * the colour of each pixel shows where and whether a container was drawn. The tests cover nesting
 * offsets, the exact edge pixels, skipped hidden and zero-area containers, drawing order, full
 * containers covering the whole window, and the GL state left behind by render.
 */
#include "kpContainer.h"
#include "kpFrame.h"
#include "kpFullContainer.h"

#include "HiddenWindow.h"

#include "ofMain.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const int width = 160;
const int height = 120;

// Registered during static initialization, so the hidden window exists before any test fetches its
// frame.
testing::Environment* const window = testing::AddGlobalTestEnvironment(new HiddenWindowEnvironment(width, height));

// Fills its whole area with one colour and counts the per-frame calls.
class Painter : public kpContainer {
public:
    // The position places the painter within its parent; glRectf draws from (0, 0), so render must
    // already have translated to that position.
    Painter(float x, float y, float w, float h, ofColor colour) : colour(colour) {
        setPosition(ofVec2f(x, y));
        setSize(ofVec2f(w, h));
    }
    void update() override { ++updates; }
    void drawContent() override {
        glColor4ub(colour.r, colour.g, colour.b, colour.a);
        glRectf(0, 0, getWidth(), getHeight());
    }
    ofColor colour;
    int updates = 0;
};

class FrameRender : public testing::Test {
protected:
    // The FBO has the window's size, so pixel coordinates equal window coordinates.
    void SetUp() override {
        frame = kpFrame::get(HiddenWindowEnvironment::window);
        image.allocate(width, height, GL_RGBA);
    }

    // Renders the frame into the image over a white ground and reads it back.
    ofPixels renderIntoImage() {
        image.begin();
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        frame->render();
        image.end();
        ofPixels pixels;
        image.readToPixels(pixels);
        return pixels;
    }

    kpFrame* frame = nullptr;
    ofFbo image;
};

const ofColor white(255, 255, 255, 255);
const ofColor red(255, 0, 0, 255);
const ofColor green(0, 255, 0, 255);
const ofColor blue(0, 0, 255, 255);

// outer covers x 10..109 and y 20..69. inner sits at outer plus (30, 10), covering x 40..59 and y
// 30..49. The painters are locals, and a destroyed child leaves its parent's list, so the shared
// frame starts the next test without them.
TEST_F(FrameRender, DrawsEachVisibleContainerAtItsPlaceUnderItsParent) {
    Painter outer(10, 20, 100, 50, red);
    Painter inner(30, 10, 20, 20, green); // at (40, 30) in the window
    Painter hidden(120, 80, 30, 30, blue);
    Painter flat(0, 100, 0, 10, blue);
    frame->addChild(&outer, -1);
    outer.addChild(&inner, -1);
    frame->addChild(&hidden, -1);
    frame->addChild(&flat, -1);
    hidden.setVisible(false);

    const ofPixels pixels = renderIntoImage();
    EXPECT_EQ(pixels.getColor(5, 5), white);
    EXPECT_EQ(pixels.getColor(10, 20), red);  // the outer view's top-left pixel
    EXPECT_EQ(pixels.getColor(109, 69), red); // and its bottom-right one
    EXPECT_EQ(pixels.getColor(110, 70), white);
    EXPECT_EQ(pixels.getColor(40, 30), green);
    EXPECT_EQ(pixels.getColor(59, 49), green);
    EXPECT_EQ(pixels.getColor(60, 50), red);
    EXPECT_EQ(pixels.getColor(130, 90), white); // hidden
    EXPECT_EQ(outer.updates, 1);
    EXPECT_EQ(inner.updates, 1);
    EXPECT_EQ(hidden.updates, 0);
    EXPECT_EQ(flat.updates, 0);
}

// fill is sized to the frame, so both window corners turn blue. top is added later and draws over
// fill at (55, 55).
TEST_F(FrameRender, DrawsLaterChildrenOnTopAndFullContainersOverTheWholeWindow) {
    class Fill : public kpFullContainer {
    public:
        void drawContent() override {
            glColor4ub(0, 0, 255, 255);
            glRectf(0, 0, getWidth(), getHeight());
        }
    } fill;
    Painter top(50, 50, 10, 10, red);
    frame->addChild(&fill, -1);
    frame->addChild(&top, -1);

    const ofPixels pixels = renderIntoImage();
    EXPECT_EQ(pixels.getColor(0, 0), blue);
    EXPECT_EQ(pixels.getColor(width - 1, height - 1), blue);
    EXPECT_EQ(pixels.getColor(55, 55), red);

    // Adding fill again moves it to the top, so its blue now covers the red square.
    frame->addChild(&fill, -1); // now on top
    EXPECT_EQ(renderIntoImage().getColor(55, 55), blue);
}

// Sets a distinct clear colour, current colour and modelview translation, and leaves GL_TEXTURE as
// the current mode, then checks that render restores each of them.
TEST_F(FrameRender, LeavesClearColourColourMatrixModeAndMatricesAsTheyWere) {
    Painter view(10, 10, 20, 20, red);
    frame->addChild(&view, -1);
    image.begin();
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    glColor4f(0.5f, 0.25f, 0.125f, 0.75f);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(3, 4, 0);
    float modelviewBefore[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelviewBefore);
    glMatrixMode(GL_TEXTURE);

    frame->render();

    // These are read before image.end, so the values are the ones render left, not ones the FBO
    // unbinding could reset.
    float clear[4], colour[4], modelview[16];
    GLint mode = 0;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    image.end();

    EXPECT_EQ(mode, GL_TEXTURE);
    const float clearBefore[4] = {0.25f, 0.5f, 0.75f, 1};
    const float colourBefore[4] = {0.5f, 0.25f, 0.125f, 0.75f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(clear[i], clearBefore[i]) << i;
        EXPECT_FLOAT_EQ(colour[i], colourBefore[i]) << i;
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(modelview[i], modelviewBefore[i]) << i;
    }
}

} // namespace
