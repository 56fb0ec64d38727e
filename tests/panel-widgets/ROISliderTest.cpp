// The rectangle slider keeps its four sliders and the rectangle equal both ways, notifying the rectangle's
// other listeners once per change.
#include "GuiWindow.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofXml.h"
#include "ofxKPPanel.h"
#include "ofxKPROISlider.h"
#include "ofxSlider.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

// Counts the rectangle's change notifications and keeps the last value, so the tests can check
// that one change means exactly one call.
struct RectangleListener {
    int calls = 0;
    ofRectangle last;
    void onChange(ofRectangle& r) {
        ++calls;
        last = r;
    }
};

class ROISliderTest : public GuiWindowTest {
protected:
    void SetUp() override {
        GuiWindowTest::SetUp();
        // Minimum all zeros and maximum all ones give each of the four sliders the range 0 to 1.
        roi.set("ROI", ofRectangle(0, 0, 1, 1), ofRectangle(0, 0, 0, 0), ofRectangle(1, 1, 1, 1));
        roi.addListener(&listener, &RectangleListener::onChange, 100);
        // A stand-alone rectangle slider, 200 by 18 pixels, outside any panel.
        slider = std::make_unique<ofxKPROISlider>(roi, 200, 18);
        sliders = &slider->getParameter(); // the rectangle, as the enclosing group sees it
    }
    void TearDown() override {
        // The slider goes before the listener is removed, at the end of each test.
        slider.reset();
        roi.removeListener(&listener, &RectangleListener::onChange, 100);
        GuiWindowTest::TearDown();
    }

    // The float parameter of the i-th sub-slider (x, y, width, height); the cast assumes that each
    // control is an ofxSlider<float>.
    ofParameter<float>& field(size_t i) {
        return dynamic_cast<ofxSlider<float>*>(slider->getControl(i))->getParameter().cast<float>();
    }

    ofParameter<ofRectangle> roi;
    RectangleListener listener;
    std::unique_ptr<ofxKPROISlider> slider;
    ofAbstractParameter* sliders = nullptr;
};

TEST_F(ROISliderTest, FourSlidersBelowAHeaderNamedLikeTheRectangle) {
    EXPECT_EQ(slider->getName(), "ROI");
    EXPECT_TRUE(sliders->isReferenceTo(roi));
    ASSERT_EQ(slider->getNumControls(), 4u);
    const char* names[] = {"x", "y", "width", "height"};
    const float values[] = {0, 0, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(field(i).getName(), names[i]);
        EXPECT_EQ(field(i).get(), values[i]) << names[i];
        EXPECT_EQ(field(i).getMin(), 0.f);
        EXPECT_EQ(field(i).getMax(), 1.f);
    }
}

TEST_F(ROISliderTest, SliderChangesTheRectangleAndNotifiesOnce) {
    // Setting the width slider rewrites only the width of the rectangle and reaches the listener
    // once, not again through the way back to the sliders.
    field(2).set(0.5f);
    EXPECT_EQ(roi.get(), ofRectangle(0, 0, 0.5f, 1));
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(field(0).get(), 0.f);
    EXPECT_EQ(field(1).get(), 0.f);
    EXPECT_EQ(field(3).get(), 1.f);
}

TEST_F(ROISliderTest, DraggingTheWidthSliderInAWindow) {
    w().app().widgets.push_back(slider.get());
    // Outside a panel nothing routes the mouse to the slider, so it registers its own mouse
    // events.
    slider->registerMouseEvents();
    slider->setPosition(10, 10);
    w().frame();
    const ofRectangle r = slider->getControl(2)->getShape();
    // The press lands 10 pixels into the width slider and the drag ends half-way across, which
    // sets width to 0.5 of the 0 to 1 range.
    w().press(r.x + 10, r.y + 5);
    w().drag(r.x + r.width / 2, r.y + 5);
    w().release(r.x + r.width / 2, r.y + 5);
    EXPECT_FLOAT_EQ(roi.get().width, 0.5f);
    EXPECT_EQ(roi.get().x, 0.f);
    EXPECT_EQ(roi.get().height, 1.f);
    EXPECT_EQ(listener.calls, 2); // the press, then the drag
}

TEST_F(ROISliderTest, OutsideChangeMovesTheSlidersAndNotifiesOnce) {
    // A change made straight on the rectangle moves all four sliders and still notifies once.
    roi.set(ofRectangle(0.1f, 0.2f, 0.5f, 0.6f));
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(field(0).get(), 0.1f);
    EXPECT_EQ(field(1).get(), 0.2f);
    EXPECT_EQ(field(2).get(), 0.5f);
    EXPECT_EQ(field(3).get(), 0.6f);
    EXPECT_EQ(roi.get(), ofRectangle(0.1f, 0.2f, 0.5f, 0.6f));
}

TEST_F(ROISliderTest, ValueOutsideTheRangeIsKept) {
    // x = 2 is above the slider's maximum of 1, yet neither the slider nor the rectangle clamps
    // it.
    roi.set(ofRectangle(2, 0, 1, 1));
    EXPECT_EQ(field(0).get(), 2.f);
    EXPECT_EQ(roi.get().x, 2.f);
}

TEST_F(ROISliderTest, LoadingASettingsFileMovesTheSlidersOnce) {
    const std::string file = "/tmp/roi-slider-test-" + std::to_string(getpid()) + ".xml";
    // The ROI is written as x, y, a zero, width and height inside a Homography group.
    std::ofstream(file) << "<Homography>\n\t<ROI>0.1, 0.2, 0, 0.5, 0.6</ROI>\n</Homography>\n";
    ofParameterGroup homography("Homography", roi);
    ofxKPPanel panel;
    panel.buildFromGroup(homography, file, 10, 10);
    panel.loadFromFile(file);
    std::remove(file.c_str());
    EXPECT_EQ(roi.get(), ofRectangle(0.1f, 0.2f, 0.5f, 0.6f));
    // Loading sets the whole rectangle with one notification, not one per slider.
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(field(0).get(), 0.1f);
    EXPECT_EQ(field(3).get(), 0.6f);
    auto* inPanel = dynamic_cast<ofxKPROISlider*>(panel.getControl(0));
    ASSERT_NE(inPanel, nullptr);
    EXPECT_EQ(dynamic_cast<ofxSlider<float>*>(inPanel->getControl(3))->getParameter().cast<float>().get(), 0.6f);
}

TEST_F(ROISliderTest, DestroyedSliderNoLongerListens) {
    slider.reset();
    roi.set(ofRectangle(0.3f, 0.3f, 0.3f, 0.3f));
    // Once the slider is destroyed the rectangle still notifies its other listener once, and no
    // slider is left updating.
    EXPECT_EQ(listener.calls, 1);
}

} // namespace
