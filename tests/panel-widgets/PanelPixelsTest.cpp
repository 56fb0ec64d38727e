// A scanner-like panel with every kind of control, drawn offscreen in the states an operator brings it to,
// compared pixel for pixel with reference pictures (pictures/ beside this file). A difference writes the
// picture drawn to the build's tests folder as <name>-drawn.ppm. URGCALIB_WRITE_PICTURES=1 writes the
// references from the pictures drawn instead, after a deliberate change of the look.
#include "Pictures.h"
#include "SamplePanelTest.h"
#include "ofFbo.h"
#include "ofGraphics.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofUtils.h"
#include "ofxEnumBase.h"
#include "ofxGuiGroup.h"
#include "ofxKPDropDownLabel.h"
#include "ofxKPDropDownList.h"
#include "ofxKPPanel.h"
#include "ofxKPTextInput.h"
#include "ofxSlider.h"
#include "ofxToggle.h"

#include <cstdlib>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

// The panel (at x 10, 200 wide) with its border and a margin.
constexpr int pictureWidth = 216;

std::string referencePath(const std::string& name) {
    const char* dir = std::getenv("URGCALIB_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/tests/panel-widgets/pictures/" + name + ".ppm";
}

class PanelPixelsTest : public SamplePanelTest {
protected:
    // Presses and releases at a point of a control, with the panel drawn in the frame before.
    void click(std::size_t control, float dx, float dy) {
        const ofRectangle shape = panel.getControl(control)->getShape();
        w().app().widgets.push_back(&panel);
        w().frame();
        w().press(shape.x + dx, shape.y + dy);
        w().release(shape.x + dx, shape.y + dy);
        w().app().widgets.clear();
    }

    // The panel drawn over a mid-grey ground, after `before` has set the drawing state it is found in; the
    // picture ends a few pixels below the panel.
    ofPixels draw(
        const std::function<void()>& before = [] {}, int width = pictureWidth) {
        ofFbo fbo;
        fbo.allocate(width, int(panel.getShape().getBottom()) + 6, GL_RGBA);
        fbo.begin();
        ofClear(90, 90, 110, 255);
        before();
        panel.draw();
        fbo.end();
        ofPixels pixels;
        fbo.getTexture().readToPixels(pixels);
        return pixels;
    }

    // Draws while the text caret's blink is in the given half of its period (it shows in the second).
    // A drawing that keeps missing its half (a starved machine) fails after a deadline instead of waiting on.
    ofPixels drawWithCaret(bool shown) {
        const uint64_t deadline = ofGetElapsedTimeMillis() + 30000;
        while (ofGetElapsedTimeMillis() < deadline) {
            const uint64_t phase = ofGetElapsedTimeMillis() % 500;
            if (shown ? phase > 260 && phase < 420 : phase > 10 && phase < 170) {
                const ofPixels pixels = draw();
                const uint64_t after = ofGetElapsedTimeMillis() % 500;
                if ((after > 250) == shown && after >= phase) {
                    return pixels;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "no drawing fell within the caret's " << (shown ? "shown" : "hidden")
                      << " half of its blink in 30 s";
        return {};
    }

    void expectReference(const ofPixels& drawn, const std::string& name) {
        const char* write = std::getenv("URGCALIB_WRITE_PICTURES");
        if (write && std::string(write) == "1") {
            writePpm(drawn, referencePath(name));
            return;
        }
        const ofPixels reference = readPpm(referencePath(name));
        ASSERT_TRUE(reference.isAllocated()) << "no reference picture " << referencePath(name);
        ASSERT_EQ(reference.getWidth(), drawn.getWidth()) << name;
        ASSERT_EQ(reference.getHeight(), drawn.getHeight()) << name;
        int differing = 0;
        int firstX = -1, firstY = -1;
        for (int y = 0; y < drawn.getHeight(); ++y) {
            for (int x = 0; x < drawn.getWidth(); ++x) {
                const ofColor c = drawn.getColor(x, y);
                if (ofColor(c.r, c.g, c.b, 255) != reference.getColor(x, y)) {
                    if (differing++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
                }
            }
        }
        if (differing > 0) {
            writePpm(drawn, buildTestsPath(name + "-drawn.ppm"));
        }
        EXPECT_EQ(differing, 0) << name << ": first difference at (" << firstX << ", " << firstY << "), drawn "
                                << drawn.getColor(firstX, firstY) << ", reference "
                                << reference.getColor(firstX, firstY);
    }
};

TEST_F(PanelPixelsTest, AsBuilt) {
    expectReference(draw(), "panel-built");
    // Drawn again from what the first draw prepared.
    expectReference(draw(), "panel-built");
}

TEST_F(PanelPixelsTest, FoundWithoutBlendingInAnotherColour) {
    // The frame and header are drawn in the state the panel finds; the rest with alpha blending.
    const auto found = [] {
        ofEnableBlendMode(OF_BLENDMODE_DISABLED);
        ofNoFill();
        ofSetColor(11, 22, 33, 44);
    };
    expectReference(draw(found), "panel-found-unblended");
    expectReference(draw(found), "panel-found-unblended");
}

TEST_F(PanelPixelsTest, ListOpenAndAddressEdited) {
    click(9, 50, 10);
    click(1, 60, 9);
    w().key('7');
    expectReference(drawWithCaret(false), "panel-editing");
    expectReference(drawWithCaret(true), "panel-editing-caret");
}

TEST_F(PanelPixelsTest, ValuesChangedAndGroupsCollapsed) {
    // The slider pressed and dragged, the toggles flipped, the vector and the sub-group collapsed.
    const ofRectangle slider = panel.getControl(2)->getShape();
    w().app().widgets.push_back(&panel);
    w().frame();
    w().press(slider.x + 100, slider.y + 9);
    w().drag(slider.x + 160, slider.y + 9);
    w().app().widgets.clear();
    expectReference(draw(), "panel-slider-pressed");
    w().release(slider.x + 160, slider.y + 9);
    click(4, 8, 9);
    click(5, 8, 9);
    const ofRectangle vector = panel.getControl(6)->getShape();
    click(6, vector.width - 5, 5);
    const ofRectangle sub = panel.getControl(10)->getShape();
    click(10, sub.width - 5, 5);
    scale = 0.75f;
    expectReference(draw(), "panel-changed-collapsed");
}

// Controls the application draws on their own find its blend mode and colour: their backgrounds, and the
// drop-down's arrow, are drawn in those.
TEST_F(PanelPixelsTest, ControlsDrawnOnTheirOwnWithoutBlendingInAnotherColour) {
    ofxSlider<int> slider(median);
    ofxToggle toggle(on);
    ofxKPTextInput input(ip, 200, 18);
    ofxKPDropDownList list(mode, 200, 18);
    ofxKPDropDownLabel label;
    label.setup("auto", 200, 18);
    ofxGuiGroup group;
    group.setup("Group");
    group.add(off);
    ofxBaseGui* const controls[] = {&slider, &toggle, &input, &list, &label, &group};
    float y = 10;
    for (ofxBaseGui* control : controls) {
        control->setPosition(10, y);
        y += control->getHeight() + 4;
    }
    ofFbo fbo;
    fbo.allocate(pictureWidth, int(y) + 6, GL_RGBA);
    fbo.begin();
    ofClear(90, 90, 110, 255);
    ofEnableBlendMode(OF_BLENDMODE_DISABLED);
    ofSetColor(200, 40, 40, 128);
    for (int pass = 0; pass < 2; ++pass) {
        for (ofxBaseGui* control : controls) {
            control->draw();
        }
    }
    fbo.end();
    ofPixels pixels;
    fbo.getTexture().readToPixels(pixels);
    expectReference(pixels, "controls-found-unblended");
}

TEST_F(PanelPixelsTest, MovedPanelIsTheSamePictureMoved) {
    const ofPixels before = draw([] {}, pictureWidth + 30);
    // Stretched with nearest filtering, an icon's texel borders fall on other pixels at another fraction of
    // a pixel; its own test checks it wherever it lies.
    const auto aroundIcon = [](ofRectangle box) {
        return ofRectangle(box.x - 1, box.y - 1, box.width + 2, box.height + 2);
    };
    const ofRectangle loadBox = aroundIcon(panel.getLoadBox()), saveBox = aroundIcon(panel.getSaveBox());
    panel.setPosition(40, 50);
    const ofPixels after = draw([] {}, pictureWidth + 30);
    int differing = 0;
    ASSERT_EQ(after.getHeight(), before.getHeight() + 40);
    for (int y = 0; y < before.getHeight(); ++y) {
        for (int x = 0; x < before.getWidth() - 30; ++x) {
            if (loadBox.inside(x + 0.5f, y + 0.5f) || saveBox.inside(x + 0.5f, y + 0.5f)) {
                continue;
            }
            differing += after.getColor(x + 30, y + 40) != before.getColor(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

} // namespace
