// The load and save icons of the panel header, pixel by pixel against their pictures: in the images, and as
// drawn (stretched with nearest filtering into their boxes).
#include "GuiWindow.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofxKPPanel.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using Picture = std::vector<std::string>;

// Top row first: # an opaque white pixel, . a transparent one.
const Picture loadPicture = {
    "...###...", "..#...#.#", ".#.....##", "......###", "###......", "##.....#.", "#.#...#..", "...###...",
};
const Picture savePicture = {
    "########.", "#.#..#.#.", "#.#..#.#.", "#.####.#.", "#......#.", "#.####.#.", "#.#..#.#.", "########.",
};

// Opens the shared icon images to the test.
class IconPanel : public ofxKPPanel {
public:
    static const ofImage& load() { return loadIcon; }
    static const ofImage& save() { return saveIcon; }
};

// The texel a pixel centre samples along one axis of a box, or -1 when the centre lies too near a texel
// border (or the box's edge) for the rasteriser's rounding to be certain.
int sampledTexel(int pixel, float boxStart, float boxSize, int texels) {
    const double t = (pixel + 0.5 - boxStart) / boxSize * texels;
    const double nearestBorder = std::round(t);
    if (std::abs(t - nearestBorder) < 0.05 || t < 0 || t > texels) {
        return -1;
    }
    return int(std::floor(t));
}

class PanelIconsTest : public GuiWindowTest {
protected:
    void SetUp() override {
        GuiWindowTest::SetUp();
        gain.set("Gain", 0.5f, 0, 1);
        group.setName("Main");
        group.add(gain);
        panel.buildFromGroup(group, "", 10, 10);
    }

    ofParameter<float> gain;
    ofParameterGroup group;
    IconPanel panel;
};

TEST_F(PanelIconsTest, ImagesHoldThePictures) {
    const struct {
        const ofImage& image;
        const Picture& picture;
        const char* name;
    } icons[] = {{IconPanel::load(), loadPicture, "load"}, {IconPanel::save(), savePicture, "save"}};
    for (const auto& icon : icons) {
        ASSERT_EQ(icon.image.getWidth(), 9) << icon.name;
        ASSERT_EQ(icon.image.getHeight(), 8) << icon.name;
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 9; ++column) {
                const bool set = icon.picture[row][column] == '#';
                EXPECT_EQ(icon.image.getColor(column, row), ofColor(255, 255, 255, set ? 255 : 0))
                    << icon.name << " icon, row " << row << ", column " << column;
            }
        }
    }
}

TEST_F(PanelIconsTest, DrawnIconsShowThePicturesInTheirBoxes) {
    const ofPixels pixels = w().capture(panel, 240, 80);
    // The header beside the icons, where no text lies.
    const ofColor header = pixels.getColor(150, 14);
    ASSERT_NE(header, ofColor(255, 255, 255, 255));
    const struct {
        ofRectangle box;
        const Picture& picture;
        const char* name;
    } icons[] = {{panel.getLoadBox(), loadPicture, "load"}, {panel.getSaveBox(), savePicture, "save"}};
    for (const auto& icon : icons) {
        int checked = 0;
        for (int y = int(icon.box.y) - 1; y <= int(icon.box.getBottom()) + 1; ++y) {
            const int row = sampledTexel(y, icon.box.y, icon.box.height, 8);
            for (int x = int(icon.box.x) - 1; x <= int(icon.box.getRight()) + 1; ++x) {
                const int column = sampledTexel(x, icon.box.x, icon.box.width, 9);
                if (row < 0 || column < 0) {
                    continue;
                }
                const bool set = icon.picture[row][column] == '#';
                EXPECT_EQ(pixels.getColor(x, y), set ? ofColor(255, 255, 255, 255) : header)
                    << icon.name << " icon, pixel (" << x << ", " << y << "), texel row " << row << ", column "
                    << column;
                ++checked;
            }
        }
        // Nearly all of the 10 x 9 pixels of each box are unambiguous.
        EXPECT_GE(checked, 70) << icon.name;
    }
}

} // namespace
