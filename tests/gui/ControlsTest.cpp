// The GUI addon's controls and group in a real window: values from the pointer, layout, collapsing,
// two-way vector and colour sliders, and listening to the window before the application.
#include "GuiWindow.h"
#include "ofParameter.h"
#include "ofxColorSlider.h"
#include "ofxGuiGroup.h"
#include "ofxSlider.h"
#include "ofxToggle.h"
#include "ofxVecSlider.h"

namespace {

class ControlsTest : public GuiWindowTest {
protected:
    // Puts the control into the drawn set and runs a frame.
    void show(ofxBaseGui& widget) {
        // Only the address is stored, so the widget must outlive its place in the drawn set; each
        // test here keeps its widgets local until it ends.
        w().app().widgets.push_back(&widget);
        w().frame();
    }
};

// The slider spans x 20 to 220 and the range -1 to 3. x = 70 is a quarter in, giving -1 + 0.25 × 4
// = 0, and x = 170 gives -1 + 0.75 × 4 = 2. Drags past either end clamp to 3 and -1.
TEST_F(ControlsTest, FloatSliderFollowsThePointerWithinItsRange) {
    ofParameter<float> gain("Gain", 0.5f, -1, 3);
    ofxSlider<float> slider(gain, 200, 18);
    slider.setPosition(20, 20);
    show(slider);
    EXPECT_TRUE(w().press(20 + 50, 25));
    EXPECT_FLOAT_EQ(gain.get(), 0);
    EXPECT_TRUE(w().drag(20 + 150, 300)); // anywhere vertically once pressed
    EXPECT_FLOAT_EQ(gain.get(), 2);
    w().drag(500, 25);
    EXPECT_FLOAT_EQ(gain.get(), 3);
    w().drag(0, 25);
    EXPECT_FLOAT_EQ(gain.get(), -1);
    EXPECT_TRUE(w().release(0, 25));
    // After the release the slider no longer takes drags and the value stays put.
    EXPECT_FALSE(w().drag(20 + 150, 25));
    EXPECT_FLOAT_EQ(gain.get(), -1);
    // Every press fell on the slider, so none reached the application.
    EXPECT_TRUE(w().app().presses.empty());
}

TEST_F(ControlsTest, IntSliderAndPressesOutside) {
    ofParameter<int> count("Count", 5, 0, 10);
    ofxSlider<int> slider(count, 200, 18);
    slider.setPosition(20, 20);
    show(slider);
    // y = 60 lies below the slider's 20 to 38, so the press is not taken and goes to the
    // application instead.
    EXPECT_FALSE(w().press(20 + 50, 60));
    EXPECT_EQ(count.get(), 5);
    EXPECT_EQ(w().app().presses.size(), 1u);
    w().release(20 + 50, 60);
    // x = 121 is 101 of 200 pixels in, giving 0.505 × 10 = 5.05, and x = 219 gives 9.95. Both are
    // cut down, to 5 and 9, not rounded.
    EXPECT_TRUE(w().press(20 + 101, 25));
    EXPECT_EQ(count.get(), 5);
    w().release(20 + 101, 25);
    EXPECT_TRUE(w().press(20 + 199, 25));
    EXPECT_EQ(count.get(), 9);
    w().release(20 + 199, 25);
}

TEST_F(ControlsTest, ToggleFlipsOnEachPressInside) {
    ofParameter<bool> on("On", false);
    ofxToggle toggle(on, 200, 18);
    toggle.setPosition(20, 20);
    show(toggle);
    EXPECT_TRUE(w().press(30, 25));
    w().release(30, 25);
    EXPECT_TRUE(on.get());
    EXPECT_TRUE(w().press(180, 25));
    w().release(180, 25);
    EXPECT_FALSE(on.get());
    // y = 45 is below the toggle, so nothing flips.
    EXPECT_FALSE(w().press(180, 45));
    w().release(180, 45);
    EXPECT_FALSE(on.get());
}

TEST_F(ControlsTest, ControlNotDrawnTakesNoPress) {
    ofParameter<bool> on("On", false);
    ofxToggle toggle(on, 200, 18);
    toggle.setPosition(20, 20);
    // A control never drawn takes no press. After one drawn frame and two frames without it in the
    // drawn set, it takes none again, and both presses reach the application.
    EXPECT_FALSE(w().press(30, 25)); // never drawn
    w().release(30, 25);
    show(toggle);
    w().app().widgets.clear();
    w().frame(2);
    EXPECT_FALSE(w().press(30, 25));
    w().release(30, 25);
    EXPECT_FALSE(on.get());
    EXPECT_EQ(w().app().presses.size(), 2u);
}

TEST_F(ControlsTest, GroupStacksControlsAndHandsThemTheMouse) {
    ofParameter<int> a("A", 0, 0, 100);
    ofParameter<bool> b("B", false);
    ofxGuiGroup group;
    group.setup("Group", "file.xml", 10, 10);
    // An empty group is just its 22-pixel header.
    EXPECT_EQ(group.getHeight(), 22);
    group.add(std::make_unique<ofxSlider<int>>(a, 200, 18));
    group.add(b);
    // Controls stack below the header with one pixel between: the first sits at y = 10 + 22 + 1 =
    // 33. Each 18-pixel control adds 19, so the second sits at 52 and the height grows to 60.
    EXPECT_EQ(group.getControl(0)->getPosition(), ofVec3f(10, 33, 0));
    EXPECT_EQ(group.getControl(1)->getPosition(), ofVec3f(10, 52, 0));
    EXPECT_EQ(group.getHeight(), 22 + 19 + 19);
    EXPECT_EQ(group.getControl(1)->getWidth(), 200);
    // The group's parameter is a parameter group named after it, holding the controls' parameters
    // in add order; the second refers to b itself.
    ofParameterGroup& parameters = static_cast<ofParameterGroup&>(group.getParameter());
    EXPECT_EQ(parameters.getName(), "Group");
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_TRUE(parameters.get(1).isReferenceTo(b));

    show(group);
    // One listener, the group's: a press on the toggle flips it once.
    EXPECT_TRUE(w().press(100, 55));
    w().release(100, 55);
    EXPECT_TRUE(b.get());
    EXPECT_TRUE(w().press(10 + 150, 40));
    w().release(10 + 150, 40);
    EXPECT_EQ(a.get(), 75);
    // The header is the group's too.
    EXPECT_TRUE(w().press(50, 15));
    w().release(50, 15);
    EXPECT_TRUE(w().app().presses.empty());

    group.setPosition(30, 40);
    // Moving the group moves its controls by the same offset: the toggle goes from (10, 52) to
    // (30, 82).
    EXPECT_EQ(group.getControl(1)->getPosition(), ofVec3f(30, 82, 0));

    // Clearing removes the controls and their parameters, returns to the header height and empties
    // the parameter group's name.
    group.clear();
    EXPECT_EQ(group.getNumControls(), 0u);
    EXPECT_EQ(group.getHeight(), 22);
    EXPECT_EQ(parameters.size(), 0u);
    EXPECT_EQ(parameters.getName(), "");
}

TEST_F(ControlsTest, SubGroupTakesTheFileNameAndFitsItsControls) {
    ofParameter<float> x("X", 0, 0, 1);
    ofxGuiGroup outer;
    outer.setup("Outer", "panel.xml", 0, 0);
    auto inner = std::make_unique<ofxGuiGroup>();
    inner->setup("Inner", "", 0, 0);
    inner->add(std::make_unique<ofxSlider<float>>(x, 200, 18));
    ofxGuiGroup* innerPtr = inner.get();
    outer.add(std::move(inner));
    // A sub-group with no file name of its own takes its parent's on add, and records the parent.
    EXPECT_EQ(innerPtr->getFileName(), "panel.xml");
    EXPECT_EQ(innerPtr->getParent(), &outer);
    // Its controls are inset by 4: the 200-wide slider becomes 196 wide at x = 4.
    EXPECT_FLOAT_EQ(innerPtr->getControl(0)->getWidth(), 196);
    EXPECT_FLOAT_EQ(innerPtr->getControl(0)->getPosition().x, 4);
}

TEST_F(ControlsTest, MinimizeAndMaximizeChangeTheHeightAndTellTheParent) {
    ofParameter<float> x("X", 0, 0, 1), y("Y", 0, 0, 1);
    ofxGuiGroup outer;
    outer.setup("Outer", "", 0, 0);
    auto inner = std::make_unique<ofxGuiGroup>();
    inner->setup("Inner", "", 0, 0);
    inner->add(std::make_unique<ofxSlider<float>>(x, 200, 18));
    inner->add(std::make_unique<ofxSlider<float>>(y, 200, 18));
    ofxGuiGroup* innerPtr = inner.get();
    outer.add(std::move(inner));
    ofParameter<bool> after("After", false);
    outer.add(after);
    const float below = outer.getControl(1)->getPosition().y;

    // Minimized, the inner group shrinks to 23, and the outer group moves the next control up by
    // 37 (38 - 1). Maximizing adds back 38 for the two 19-pixel sliders.
    innerPtr->minimize();
    EXPECT_TRUE(innerPtr->isMinimized());
    EXPECT_EQ(innerPtr->getHeight(), 23);
    EXPECT_EQ(outer.getControl(1)->getPosition().y, below - 38 + 1);
    innerPtr->maximize();
    EXPECT_FALSE(innerPtr->isMinimized());
    EXPECT_EQ(innerPtr->getHeight(), 23 + 38);
}

TEST_F(ControlsTest, VectorSliderAndVectorFollowEachOther) {
    ofParameter<ofVec2f> pos("Pos", ofVec2f(10, 20), ofVec2f(0, 0), ofVec2f(100, 200));
    int notified = 0;
    struct Counter {
        int* n;
        void onChange(ofVec2f&) { ++*n; }
    } counter{&notified};
    // The priority, 100, must be repeated in removeListener for the listener to be found.
    pos.addListener(&counter, &Counter::onChange, 100);
    ofxVecSlider_<ofVec2f> slider(pos, 200, 18);
    // One float slider per component, named x, y and so on, with each range taken from that
    // component of the parameter's minimum and maximum.
    ASSERT_EQ(slider.getNumControls(), 2u);
    EXPECT_EQ(slider.getName(), "Pos");
    ofParameter<float>& sx = slider.getControl(0)->getParameter().cast<float>();
    ofParameter<float>& sy = slider.getControl(1)->getParameter().cast<float>();
    EXPECT_EQ(sx.getName(), "x");
    EXPECT_EQ(sy.get(), 20);
    EXPECT_EQ(sy.getMax(), 200);

    // A change in a component slider writes back into pos and notifies pos's listeners once. A
    // change of pos updates both component sliders and notifies once more.
    sy.set(150);
    EXPECT_EQ(pos.get(), ofVec2f(10, 150));
    EXPECT_EQ(notified, 1);
    pos.set(ofVec2f(1, 2));
    EXPECT_EQ(sx.get(), 1);
    EXPECT_EQ(sy.get(), 2);
    EXPECT_EQ(notified, 2);
    pos.removeListener(&counter, &Counter::onChange, 100);

    ofParameter<ofVec4f> v4("V4", ofVec4f(1, 2, 3, 4));
    ofxVecSlider_<ofVec4f> four(v4, 200, 18);
    EXPECT_EQ(four.getNumControls(), 4u);
    // Four components give four sliders, the last named w.
    EXPECT_EQ(four.getControl(3)->getName(), "w");
}

TEST_F(ControlsTest, ColorSlidersRunOverTheChannelRange) {
    ofParameter<ofColor> tint("Tint", ofColor(255, 128, 0, 255));
    // One slider per channel, r, g, b and a, each with a maximum of the channel type's full value:
    // 255 here, 1.0 for float colours and 65535 for short ones.
    ofxColorSlider_<unsigned char> slider(tint, 200, 18);
    ASSERT_EQ(slider.getNumControls(), 4u);
    ofParameter<unsigned char>& g = slider.getControl(1)->getParameter().cast<unsigned char>();
    EXPECT_EQ(slider.getControl(1)->getName(), "g");
    EXPECT_EQ(g.get(), 128);
    EXPECT_EQ(g.getMax(), 255);
    // Channel and colour follow each other both ways: green set to 7 shows in tint, and a new tint
    // shows in the alpha slider.
    g.set(7);
    EXPECT_EQ(tint.get(), ofColor(255, 7, 0, 255));
    tint.set(ofColor(1, 2, 3, 4));
    EXPECT_EQ(slider.getControl(3)->getParameter().cast<unsigned char>().get(), 4);

    ofParameter<ofFloatColor> soft("Soft", ofFloatColor(1, 0.5f, 0, 1));
    ofxColorSlider_<float> floats(soft, 200, 18);
    EXPECT_EQ(floats.getControl(0)->getParameter().cast<float>().getMax(), 1.f);
    ofParameter<ofShortColor> deep("Deep", ofShortColor(65535, 0, 0, 65535));
    ofxColorSlider_<unsigned short> shorts(deep, 200, 18);
    EXPECT_EQ(shorts.getControl(0)->getParameter().cast<unsigned short>().getMax(), 65535);
}

// A second registration adds no second listener: one press flips the toggle once, where two
// listeners would flip it back. A single unregister then stops it, and the next press goes to the
// application.
TEST_F(ControlsTest, RegisteringTwiceListensOnce) {
    ofParameter<bool> on("On", false);
    ofxToggle toggle(on, 200, 18);
    toggle.setPosition(20, 20);
    toggle.registerMouseEvents();
    toggle.registerMouseEvents();
    show(toggle);
    w().press(30, 25);
    w().release(30, 25);
    EXPECT_TRUE(on.get());
    toggle.unregisterMouseEvents();
    w().press(30, 25);
    w().release(30, 25);
    EXPECT_TRUE(on.get());
    EXPECT_EQ(w().app().presses.size(), 1u);
}

} // namespace
