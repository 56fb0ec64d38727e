// Every control draws its text with alpha blending in its text colour, and leaves the drawing colour, blend
// mode and fill as it found them, whatever they were: the application's own drawing goes on after the panel.
#include "GuiWindow.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofxColorSlider.h"
#include "ofxEnumBase.h"
#include "ofxGuiGroup.h"
#include "ofxKPDropDownLabel.h"
#include "ofxKPDropDownList.h"
#include "ofxKPPanel.h"
#include "ofxKPROISlider.h"
#include "ofxKPTextInput.h"
#include "ofxSlider.h"
#include "ofxToggle.h"
#include "ofxVecSlider.h"

#include <functional>
#include <memory>
#include <string>

namespace {

const ofxEnumBase::Entry modeNames[] = {{"off"}, {"on"}};

struct Found {
    ofBlendMode blendMode;
    bool fill;
};

const Found foundStates[] = {
    {OF_BLENDMODE_DISABLED, false},
    {OF_BLENDMODE_ADD, true},
    {OF_BLENDMODE_ALPHA, true},
};

class RenderStateTest : public GuiWindowTest {
protected:
    void SetUp() override {
        GuiWindowTest::SetUp();
        count.set("Count", 5, 0, 10);
        on.set("On", true);
        where.set("Where", ofVec2f(1, 2), ofVec2f(0, 0), ofVec2f(10, 10));
        tint.set("Tint", ofColor(10, 20, 30, 255));
        ip.set("IP", "127.0.0.1");
        roi.set("ROI", ofRectangle(0, 0, 1, 1), ofRectangle(0, 0, 0, 0), ofRectangle(1, 1, 1, 1));
        mode.set("Mode", ofxEnumBase(modeNames, 2, nullptr, "on"));
        main.setName("Main");
        main.add(count, on, where, tint, ip, roi, mode);
    }

    // Draws the widget twice (its drawing generated, then as prepared) from each found state and checks
    // that it is found again afterwards.
    void expectStateKept(ofxBaseGui& widget, const std::string& what) {
        for (const Found& found : foundStates) {
            const ofColor colour(11, 22, 33, 44);
            ofEnableBlendMode(found.blendMode);
            if (found.fill) {
                ofFill();
            } else {
                ofNoFill();
            }
            ofSetColor(colour);
            // Straight into the window: an offscreen image would put the style back itself.
            widget.draw();
            widget.draw();
            const ofStyle after = ofGetStyle();
            EXPECT_EQ(after.blendingMode, found.blendMode) << what;
            EXPECT_EQ(after.bFill, found.fill) << what;
            EXPECT_EQ(after.color, colour) << what;
        }
        ofEnableAlphaBlending();
        ofFill();
        ofSetColor(255);
    }

    ofParameter<int> count;
    ofParameter<bool> on;
    ofParameter<ofVec2f> where;
    ofParameter<ofColor> tint;
    ofParameter<std::string> ip;
    ofParameter<ofRectangle> roi;
    ofParameter<ofxEnumBase> mode;
    ofParameterGroup main;
};

TEST_F(RenderStateTest, EveryControlLeavesColourBlendModeAndFill) {
    const std::function<std::unique_ptr<ofxBaseGui>()> makers[] = {
        [&] { return std::make_unique<ofxSlider<int>>(count); },
        [&] { return std::make_unique<ofxToggle>(on); },
        [&] { return std::make_unique<ofxVecSlider_<ofVec2f>>(where); },
        [&] { return std::make_unique<ofxColorSlider_<unsigned char>>(tint); },
        [&] { return std::make_unique<ofxKPTextInput>(ip, 200, 18); },
        [&] { return std::make_unique<ofxKPROISlider>(roi, 200, 18); },
        [&] { return std::make_unique<ofxKPDropDownList>(mode, 200, 18); },
        [&] {
            auto label = std::make_unique<ofxKPDropDownLabel>();
            label->setup("auto", 200, 18);
            return label;
        },
        [&] {
            auto group = std::make_unique<ofxGuiGroup>();
            group->setup("Group");
            group->add(on);
            return group;
        },
        [&] {
            auto panel = std::make_unique<ofxKPPanel>();
            panel->buildFromGroup(main, "", 10, 10);
            return panel;
        },
    };
    for (const auto& make : makers) {
        std::unique_ptr<ofxBaseGui> widget = make();
        widget->setPosition(10, 10);
        expectStateKept(*widget, widget->getName());
    }
}

// The caret is drawn filled, inside the text's state, whatever the fill was.
TEST_F(RenderStateTest, EditedTextInputLeavesFillAsFound) {
    ofxKPTextInput input(ip, 200, 18);
    input.setPosition(10, 10);
    w().app().widgets.push_back(&input);
    w().frame();
    // A field is always in a group, which hands it the press.
    ofMouseEventArgs press(ofMouseEventArgs::Pressed, 150, 15);
    ASSERT_TRUE(input.mousePressed(press));
    ASSERT_TRUE(input.isEditing());
    // The caret blinks every 250 ms: draw over a whole period, so that it is drawn at least once.
    const uint64_t start = ofGetElapsedTimeMillis();
    while (ofGetElapsedTimeMillis() - start < 520) {
        expectStateKept(input, "editing");
    }
    input.commit();
}

} // namespace
