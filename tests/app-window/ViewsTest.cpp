// The scan view's matrix and zoom, the warped texture view and the editor's drawing, under a display.
#include "HiddenWindow.h"
#include "HomoTexUI.h"
#include "HomoUI.h"
#include "TempDataFolder.h"
#include "URGViewerUI.h"

#include "kpFrame.h"
#include "ofMain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Makes the scan view's protected parameters and scan image reachable from the tests.
class ScanView : public URGViewerUI {
public:
    ScanView() : URGViewerUI(nullptr) {}
    using URGViewerUI::offset;
    using URGViewerUI::scale;
    using URGViewerUI::scanImage;
    using URGViewerUI::urgAngle;
};

class TextureView : public HomoTexUI {
public:
    using HomoTexUI::matrix;
    using HomoTexUI::texture;
};

class Editor : public HomoUI {
public:
    using HomoUI::points;
};

// Multiplies the point as a row vector, in openFrameworks' convention, with z at 0, and keeps only
// x and y.
ofVec2f mapThrough(const ofMatrix4x4& m, float x, float y) {
    const ofVec3f p = ofVec3f(x, y, 0) * m;
    return ofVec2f(p.x, p.y);
}

class Views : public HiddenWindowTest {
protected:
    Views() : HiddenWindowTest(1024, 768) {}
};

// Appending to the window's frame sizes the scan image to the whole window; with the angle 90 and
// offset 0.1 used here, the sensor sits at x = 512 and y = 384 + 0.1 * 384 = 422.4.
TEST_F(Views, TheScanViewTakesTheWindowsSizeWhenAppendedToItsFrame) {
    ScanView view;
    kpFrame::get(window)->addChild(&view, -1);
    EXPECT_EQ(view.scanImage.getWidth(), 1024);
    EXPECT_EQ(view.scanImage.getHeight(), 768);
    const ofVec2f origin = mapThrough(view.getViewMatrix(), 0, 0);
    EXPECT_NEAR(origin.x, 512, 1e-3);
    EXPECT_NEAR(origin.y, 422.4, 1e-3);
}

TEST_F(Views, TheViewMatrixPlacesTheSensorByAngleOffsetAndScale) {
    kpContainer parent;
    parent.setSize(ofVec2f(1024, 768));
    ScanView view;
    parent.addChild(&view, -1);
    struct Case {
        float angle, offset, scale;
        ofVec2f sensor, view;
    };
    // Worked example, angle 90 and scale 0.5: e is half the height, 384, and the origin moves down
    // by 0.1 * 384 to 422.4, while 1000 mm ahead is 500 pixels up, 422.4 - 500 = -77.6. At angle
    // 0, e is half the width, 512: the origin moves left by 51.2 to 460.8, and forward points
    // right, to 960.8.
    const Case cases[] = {
        {90, 0.1f, 0.5f, {0, 0}, {512, 422.4f}},    // origin behind the centre, e = 384
        {90, 0.1f, 0.5f, {1000, 0}, {512, -77.6f}}, // straight ahead: up the view
        {90, 0.1f, 0.5f, {0, 1000}, {12, 422.4f}},  // the 90 degree direction: to the left
        {0, 0.1f, 0.5f, {0, 0}, {460.8f, 384}},     // e = 512, forward points right
        {0, 0.1f, 0.5f, {1000, 0}, {960.8f, 384}},
        {180, 0.1f, 1, {0, 0}, {563.2f, 384}},
        {270, 0.2f, 2, {0, 0}, {512, 307.2f}},
        {45, 0, 0.5f, {0, 0}, {512, 384}}, // no offset: at the centre for any angle
        {200, 0, 2, {0, 0}, {512, 384}},
    };
    for (const Case& c : cases) {
        view.urgAngle.set(c.angle);
        view.offset.set(c.offset);
        view.setScale(c.scale);
        const ofVec2f got = mapThrough(view.getViewMatrix(), c.sensor.x, c.sensor.y);
        EXPECT_NEAR(got.x, c.view.x, 1e-2) << "angle " << c.angle << " sensor " << c.sensor.x << "," << c.sensor.y;
        EXPECT_NEAR(got.y, c.view.y, 1e-2) << "angle " << c.angle << " sensor " << c.sensor.x << "," << c.sensor.y;
    }
}

TEST_F(Views, TheScanViewFollowsItsParentsResize) {
    kpContainer parent;
    parent.setSize(ofVec2f(1024, 768));
    ScanView view;
    parent.addChild(&view, -1);
    // Resizing the parent alone, without re-adding the view, must resize the scan image and move
    // the origin.
    parent.setSize(ofVec2f(800, 600));
    EXPECT_EQ(view.scanImage.getWidth(), 800);
    EXPECT_EQ(view.scanImage.getHeight(), 600);
    const ofVec2f origin = mapThrough(view.getViewMatrix(), 0, 0);
    EXPECT_NEAR(origin.x, 400, 1e-3);
    EXPECT_NEAR(origin.y, 330, 1e-3); // 300 + 0.1 * 300
}

TEST_F(Views, SetScaleClampsToTheRangeOfScale) {
    ScanView view;
    struct Case {
        float value, scale;
    };
    // The cases show the range: 5 becomes 2, 0.05 becomes 0.1, and both ends are kept as given.
    for (const Case& c : {Case{5, 2}, Case{0.05f, 0.1f}, Case{0.525f, 0.525f}, Case{2, 2}, Case{0.1f, 0.1f}}) {
        view.setScale(c.value);
        EXPECT_FLOAT_EQ(view.getScale(), c.scale) << c.value;
    }
}

TEST_F(Views, HandEditedViewValuesAreUsedWithinTheirRanges) {
    kpContainer parent;
    parent.setSize(ofVec2f(1024, 768));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float angle, offset, scale; // as a settings file holds them
        float usedAngle, usedOffset, usedScale;
    };
    // A value from a hand-edited file is used clamped, or replaced when it is NaN or infinite. For
    // example, scale 1e30 is used as 2, -3 as 0.1 and NaN as 0.5; angle 1e9 is used as 360 and
    // -inf as 90; offset 50 is used as 1 and NaN as 0.1.
    const Case cases[] = {
        {90, 0.1f, 1e30f, 90, 0.1f, 2},      {90, 0.1f, -3, 90, 0.1f, 0.1f},     {90, 0.1f, nan, 90, 0.1f, 0.5f},
        {1e9f, 0.1f, 0.5f, 360, 0.1f, 0.5f}, {-inf, 0.1f, 0.5f, 90, 0.1f, 0.5f}, {90, 50, 0.5f, 90, 1, 0.5f},
        {90, nan, 0.5f, 90, 0.1f, 0.5f},
    };
    for (const Case& c : cases) {
        // A fresh pair for each case, both children of the same parent so they share its size;
        // "used" gets the expected values through the normal setters.
        ScanView used;
        parent.addChild(&used, -1);
        used.urgAngle.set(c.usedAngle);
        used.offset.set(c.usedOffset);
        used.setScale(c.usedScale);
        ScanView view;
        parent.addChild(&view, -1);
        view.urgAngle.set(c.angle);
        view.offset.set(c.offset);
        // Setting scale directly skips setScale's clamp, the way a settings file being loaded
        // would.
        view.scale.set(c.scale);
        for (const ofVec2f sensor : {ofVec2f(0, 0), ofVec2f(1000, 0), ofVec2f(0, 1000)}) {
            const ofVec2f got = mapThrough(view.getViewMatrix(), sensor.x, sensor.y);
            const ofVec2f expected = mapThrough(used.getViewMatrix(), sensor.x, sensor.y);
            EXPECT_NEAR(got.x, expected.x, 1e-3) << c.angle << " " << c.offset << " " << c.scale;
            EXPECT_NEAR(got.y, expected.y, 1e-3) << c.angle << " " << c.offset << " " << c.scale;
        }
        // NaN never equals itself, so a NaN case is accepted through isnan.
        EXPECT_TRUE(view.scale.get() == c.scale || std::isnan(c.scale)) << "the stored value changes only when saved";
    }
}

// Draws the view's content into a 512 by 512 image over a grey ground and reads it back.
template <class View>
ofPixels drawn(View& view, std::function<void()> before = {}) {
    ofFbo image;
    image.allocate(512, 512, GL_RGBA8);
    // Passing true to begin sets up the screen for the 512 by 512 image, so the view draws in
    // image pixels; the optional callback runs after the clear and before the content.
    image.begin(true);
    ofClear(50, 50, 50, 255);
    if (before) before();
    view.drawContent();
    image.end();
    ofPixels pixels;
    image.readToPixels(pixels);
    return pixels;
}

TEST_F(Views, TheWarpedTextureFillsTheUnitSquareThroughItsMatrix) {
    ofFbo red;
    red.allocate(4, 4, GL_RGBA8);
    red.begin(true);
    ofClear(255, 0, 0, 255);
    red.end();

    TextureView view;
    // With no matrix and no texture set, the view draws nothing over the grey ground.
    const ofPixels before = drawn(view);
    EXPECT_EQ(before.getColor(0, 0), ofColor(50, 50, 50, 255));

    // The scale matrix maps the unit square to 400 by 300 pixels: (1, 1) and (398, 298) fall
    // inside it, while (402, 150) and (200, 302) fall just outside.
    view.setMatrixAndTexture(ofMatrix4x4::newScaleMatrix(400, 300, 1), &red.getTexture());
    const ofPixels scaled = drawn(view);
    EXPECT_EQ(scaled.getColor(1, 1), ofColor(255, 0, 0, 255));
    EXPECT_EQ(scaled.getColor(398, 298), ofColor(255, 0, 0, 255));
    EXPECT_EQ(scaled.getColor(402, 150), ofColor(50, 50, 50, 255));
    EXPECT_EQ(scaled.getColor(200, 302), ofColor(50, 50, 50, 255));

    ofFbo other;
    other.allocate(4, 4, GL_RGBA8);
    // Passing back the view's own matrix with another texture keeps the matrix and replaces only
    // the texture pointer.
    view.setMatrixAndTexture(view.matrix, &other.getTexture());
    EXPECT_EQ(view.matrix, ofMatrix4x4::newScaleMatrix(400, 300, 1));
    EXPECT_EQ(view.texture, &other.getTexture());
}

TEST_F(Views, TheWarpedTextureViewLeavesTheMatrixAsItWas) {
    TextureView view;
    float seen[2][16];
    ofFbo image;
    image.allocate(8, 8, GL_RGBA8);
    image.begin(true);
    glGetFloatv(GL_MODELVIEW_MATRIX, seen[0]);
    view.drawContent();
    view.setMatrixAndTexture(ofMatrix4x4::newScaleMatrix(3, 3, 1), &image.getTexture());
    glGetFloatv(GL_MODELVIEW_MATRIX, seen[1]);
    image.end();
    // All 16 entries must match, so neither drawing nor setting a matrix and texture leaves any
    // change on the modelview matrix.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(seen[0][i], seen[1][i]);
}

TEST_F(Views, TheEditorDrawsItsQuadrilateralAndGridInBlue) {
    TempDataFolder data;
    Editor editor;
    // The half-pixel coordinates put each edge on a pixel centre; the quadrilateral is 320 pixels
    // wide, so a tenth across is 100.5 + 32, pixel 132, and the middle is 260.5, pixel 260.
    editor.points = {{100.5f, 100.5f}, {420.5f, 100.5f}, {420.5f, 420.5f}, {100.5f, 420.5f}};
    editor.computeHomography();
    const ofPixels pixels = drawn(editor);
    const ofColor blue(0, 0, 255, 255);
    EXPECT_EQ(pixels.getColor(260, 100), blue); // top edge
    EXPECT_EQ(pixels.getColor(420, 300), blue); // right edge
    EXPECT_EQ(pixels.getColor(132, 250), blue); // first vertical grid line, a tenth across
    EXPECT_EQ(pixels.getColor(250, 260), blue); // middle horizontal grid line
    EXPECT_EQ(pixels.getColor(260, 250), blue); // middle vertical grid line
    // Pixel 115 lies between the left edge at 100 and the first grid line at 132, so it stays
    // grey.
    EXPECT_EQ(pixels.getColor(115, 250), ofColor(50, 50, 50, 255));
    EXPECT_EQ(pixels.getColor(150, 100), blue); // the point's circle crosses the edge at 50 mm
    EXPECT_EQ(pixels.getColor(100, 150), blue);

    Editor hidden;
    hidden.points = editor.points;
    hidden.computeHomography();
    // Turning off the editor's first boolean parameter removes the grid line at (132, 250).
    hidden.getParameters().getBool(0).set(false);
    EXPECT_EQ(drawn(hidden).getColor(132, 250), ofColor(50, 50, 50, 255));
}

} // namespace
