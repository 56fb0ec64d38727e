// A panel with every kind of control, drawn offscreen: colours where the layout puts them, and a picture
// (panel-picture.ppm in the build's tests folder) to look at.
#include "Pictures.h"
#include "SamplePanelTest.h"

namespace {

using PanelPictureTest = SamplePanelTest;

TEST_F(PanelPictureTest, EveryControlDrawnWhereTheLayoutPutsIt) {
    // With the drop-down list open and the address being edited, to show those states too.
    w().app().widgets.push_back(&panel);
    w().frame();
    const ofRectangle list = panel.getControl(9)->getShape();
    w().press(list.x + 50, list.y + 10);
    w().release(list.x + 50, list.y + 10);
    const ofRectangle field = panel.getControl(1)->getShape();
    w().press(field.x + 60, field.y + 9);
    w().release(field.x + 60, field.y + 9);
    w().app().widgets.clear();
    w().frame();

    const ofPixels pixels = w().capture(panel, 240, int(panel.getHeight()) + 30);
    writePpm(pixels, buildTestsPath("panel-picture.ppm"));

    // The header: grey 64 at alpha 180 over the ground (90, 90, 110).
    const ofColor header = pixels.getColor(12, 12);
    EXPECT_NEAR(header.r, (64 * 180 + 90 * 75) / 255, 2);
    EXPECT_NEAR(header.b, (64 * 180 + 110 * 75) / 255, 2);
    // White header text somewhere along the name "Main".
    bool text = false;
    for (int x = 14; x < 14 + 32; ++x)
        for (int y = 12; y < 26; ++y) text = text || pixels.getColor(x, y) == ofColor(255, 255, 255, 255);
    EXPECT_TRUE(text);
    // The icons: opaque white pixels inside the load and save boxes.
    for (const ofRectangle& box : {panel.getLoadBox(), panel.getSaveBox()}) {
        int white = 0;
        for (int x = int(box.x); x < int(box.getRight()); ++x)
            for (int y = int(box.y); y < int(box.getBottom()); ++y)
                white += pixels.getColor(x, y) == ofColor(255, 255, 255, 255);
        EXPECT_GT(white, 20) << box.x;
    }
    // The Median slider's bar: (5 - 1) / 20 of the width filled with grey 128, the rest black.
    const ofRectangle slider = panel.getControl(2)->getShape();
    const int y = int(slider.getBottom()) - 2;
    EXPECT_EQ(pixels.getColor(int(slider.x) + 3, y), ofColor(128, 128, 128, 255));
    EXPECT_EQ(pixels.getColor(int(slider.x) + 150, y), ofColor(0, 0, 0, 255));
}

} // namespace
