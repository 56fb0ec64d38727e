// The drop-down list's header as drawn in a panel: the name and value text where the header puts it, the
// arrow's size and place, and the frame around the arrow while the list is open.
#include "GuiWindow.h"
#include "ofBitmapFont.h"
#include "ofFbo.h"
#include "ofGraphics.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofxEnumBase.h"
#include "ofxKPDropDownList.h"
#include "ofxKPPanel.h"

#include <string>
#include <vector>

namespace {

const ofxEnumBase::Entry modeNames[] = {{"off"}, {"on"}, {"auto"}};
const ofColor white(255, 255, 255, 255);

// The text alone, white on an opaque ground of the header's colour, with its baseline at (x, y).
ofPixels textPicture(const std::string& text, float x, float y, const ofColor& ground, int width, int height) {
    ofFbo fbo;
    fbo.allocate(width, height, GL_RGBA);
    fbo.begin();
    ofClear(ground.r, ground.g, ground.b, 255);
    ofEnableAlphaBlending();
    ofSetColor(white);
    const ofTexture& font = ofBitmapStringGetTextureRef();
    font.bind();
    ofBitmapStringGetMesh(text, x, y).draw();
    font.unbind();
    fbo.end();
    ofPixels pixels;
    fbo.getTexture().readToPixels(pixels);
    return pixels;
}

class DropDownPictureTest : public GuiWindowTest {
protected:
    void SetUp() override {
        GuiWindowTest::SetUp();
        mode.set("Mode", ofxEnumBase(modeNames, 3, nullptr, "auto"));
        group.setName("Main");
        group.add(mode);
        panel.buildFromGroup(group, "", 10, 10);
        list = dynamic_cast<ofxKPDropDownList*>(panel.getControl(0));
        ASSERT_NE(list, nullptr);
        // Below the panel's header, its spacings and one pixel: the closed list is the header row alone.
        ASSERT_EQ(list->getShape(), ofRectangle(10, 33, 200, 23));
    }

    ofPixels capture() { return w().capture(panel, 240, 200); }

    // The header text as the font draws it, from list x + 4 to the arrow, baseline at list y + 3 + 9 + 4.
    void expectHeaderText(const std::string& text) {
        const ofPixels pixels = capture();
        const ofColor header = pixels.getColor(12, 35);
        const ofPixels expected = textPicture(text, 14, 49, header, 240, 200);
        int textPixels = 0;
        for (int y = 34; y < 52; ++y) {
            for (int x = 11; x < 190; ++x) {
                ASSERT_EQ(pixels.getColor(x, y), expected.getColor(x, y))
                    << text << ": pixel (" << x << ", " << y << ")";
                textPixels += expected.getColor(x, y) != header;
            }
        }
        EXPECT_GT(textPixels, 30) << text;
    }

    ofParameter<ofxEnumBase> mode;
    ofParameterGroup group;
    ofxKPPanel panel;
    ofxKPDropDownList* list = nullptr;
};

TEST_F(DropDownPictureTest, HeaderShowsNameAndValue) {
    expectHeaderText("Mode: auto");
}

TEST_F(DropDownPictureTest, HeaderShowsNullForAnUnknownName) {
    expectHeaderText("Mode: auto");
    // A name that is not in the table leaves the value without a name; the drawn header follows.
    mode.fromString("auto ");
    expectHeaderText("Mode: (Null)");
}

TEST_F(DropDownPictureTest, ArrowIsEightWideAndSixHighAtTheRightOfTheHeader) {
    const ofPixels pixels = capture();
    const ofColor header = pixels.getColor(150, 36);
    // The triangle (197.5, 43.5), (205.5, 43.5), (201.5, 49.5): rows of pixel centres strictly inside it.
    // Row 43 lies on its top edge and row 46's ends on its slanted edges; those are left to the rasteriser.
    const struct { int y, first, last; } rows[] = {{44, 198, 204}, {45, 199, 203}, {47, 200, 202}, {48, 201, 201}};
    for (const auto& row : rows) {
        for (int x = 194; x <= 209; ++x) {
            const bool inside = x >= row.first && x <= row.last;
            EXPECT_EQ(pixels.getColor(x, row.y), inside ? white : header) << "pixel (" << x << ", " << row.y << ")";
        }
    }
    for (int x = 194; x <= 209; ++x) {
        EXPECT_EQ(pixels.getColor(x, 41), header) << "above the arrow, x " << x;
        EXPECT_EQ(pixels.getColor(x, 50), header) << "below the arrow, x " << x;
    }
    for (int y = 41; y <= 50; ++y) {
        EXPECT_EQ(pixels.getColor(196, y), header) << "left of the arrow, y " << y;
        EXPECT_EQ(pixels.getColor(207, y), header) << "right of the arrow, y " << y;
    }
}

TEST_F(DropDownPictureTest, OpenListFramesTheArrowWithASixteenPixelSquare) {
    w().app().widgets.push_back(&panel);
    w().frame();
    w().press(60, 40);
    w().release(60, 40);
    w().app().widgets.clear();
    ASSERT_FALSE(list->isMinimized());
    const ofPixels pixels = capture();
    // The outline (193.5, 37.5) to (209.5, 53.5): its lines run through pixel centres.
    for (int i = 194; i < 209; ++i) {
        EXPECT_EQ(pixels.getColor(i, 37), white) << "top, x " << i;
        EXPECT_EQ(pixels.getColor(i, 53), white) << "bottom, x " << i;
    }
    for (int i = 38; i < 53; ++i) {
        EXPECT_EQ(pixels.getColor(193, i), white) << "left, y " << i;
        EXPECT_EQ(pixels.getColor(209, i), white) << "right, y " << i;
    }
    EXPECT_NE(pixels.getColor(195, 39), white);
    EXPECT_NE(pixels.getColor(207, 51), white);
}

} // namespace
