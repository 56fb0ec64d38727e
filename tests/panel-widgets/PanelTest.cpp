// The settings panel in a real window: controls built by type, mouse routing (header drag, the load and
// save icons, presses reaching the application), and saving and loading through the icons.
#include "GuiWindow.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofxKPDropDownList.h"
#include "ofxKPPanel.h"
#include "ofxKPROISlider.h"
#include "ofxKPTextInput.h"
#include "ofxSlider.h"
#include "ofxColorSlider.h"
#include "ofxEnumBase.h"
#include "ofxToggle.h"
#include "ofxVecSlider.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <typeinfo>
#include <unistd.h>

namespace {

// Reads the whole file into a string; a file that was never written reads as empty, which the icon
// test uses to show that nothing was saved.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Adds the process id and the test's name to the path, so that concurrent runs and separate tests
// never share a settings file.
std::string temporaryFile(const char* name) {
    return std::string("/tmp/panel-test-") + std::to_string(getpid()) + "-" + name + ".xml";
}

class PanelTest : public GuiWindowTest {
protected:
    void SetUp() override {
        GuiWindowTest::SetUp();
        file = temporaryFile(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Deletes any file left under this name, so that every test starts with nothing saved.
        std::remove(file.c_str());

        count.set("Count", 5, 0, 10);
        gain.set("Gain", 0.5f, 0, 1);
        enabled.set("Enabled", false);
        ip.set("IP", "192.168.0.10");
        // The minimum rectangle is all zeros and the maximum all ones, so each of the four sliders
        // the panel builds for it runs from 0 to 1.
        roi.set("ROI", ofRectangle(0, 0, 1, 1), ofRectangle(0, 0, 0, 0), ofRectangle(1, 1, 1, 1));
        depth.set("Depth", 2.5);
        inner.set("Inner", 3, 0, 9);
        sub.setName("Sub");
        sub.add(inner);
        main.setName("Main");
        // The order of the members fixes the order of the controls: Count is control 0 and the
        // nested group Sub is control 5.
        main.add(count, gain, enabled, ip, roi, sub);
    }
    void TearDown() override {
        // Deletes the file that the save icon or saveToFile may have written.
        std::remove(file.c_str());
        GuiWindowTest::TearDown();
    }

    // A panel at (10, 10) drawn in the last frame.
    void buildAndShow(ofxKPPanel& panel) {
        panel.buildFromGroup(main, file, 10, 10);
        // The panel is only drawn once it is in the application's widgets, and the frame after it
        // is what lets it take presses: a panel left out of two frames lets them through.
        w().app().widgets.push_back(&panel);
        w().frame();
    }

    std::string file;
    ofParameter<int> count;
    ofParameter<float> gain;
    ofParameter<bool> enabled;
    ofParameter<std::string> ip;
    ofParameter<ofRectangle> roi;
    ofParameter<double> depth;
    ofParameter<int> inner;
    ofParameterGroup sub;
    ofParameterGroup main;
};

TEST_F(PanelTest, BuildsOneControlPerMemberByType) {
    ofxKPPanel panel;
    panel.buildFromGroup(main, file, 10, 10);
    // One control for each of the six members of Main; the nested group counts as one control.
    ASSERT_EQ(panel.getNumControls(), 6u);
    EXPECT_NE(dynamic_cast<ofxSlider<int>*>(panel.getControl(0)), nullptr);
    EXPECT_NE(dynamic_cast<ofxSlider<float>*>(panel.getControl(1)), nullptr);
    EXPECT_NE(dynamic_cast<ofxToggle*>(panel.getControl(2)), nullptr);
    EXPECT_NE(dynamic_cast<ofxKPTextInput*>(panel.getControl(3)), nullptr);
    EXPECT_NE(dynamic_cast<ofxKPROISlider*>(panel.getControl(4)), nullptr);
    auto* nested = dynamic_cast<ofxKPGuiGroup*>(panel.getControl(5));
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->getNumControls(), 1u);
    EXPECT_NE(dynamic_cast<ofxSlider<int>*>(nested->getControl(0)), nullptr);
    // The nested group is handed the panel's settings file name along with its controls.
    EXPECT_EQ(nested->getFileName(), file);

    // Top to bottom, one under the other below the header.
    EXPECT_EQ(panel.getShape(), ofRectangle(10, 10, 200, panel.getHeight()));
    // The panel sits at y 10 and its header is 23 pixels high, which is also a collapsed group's
    // height, so the first control starts at 10 + 23 = 33.
    EXPECT_EQ(panel.getControl(0)->getPosition().y, 33);
    // Each control starts one pixel below the bottom of the one above it.
    for (size_t i = 1; i < panel.getNumControls(); ++i) {
        const ofxBaseGui* above = panel.getControl(i - 1);
        EXPECT_EQ(panel.getControl(i)->getPosition().y, above->getPosition().y + above->getHeight() + 1) << i;
    }
    // The nested group's controls fit 98 % of the panel's width, right-aligned.
    EXPECT_FLOAT_EQ(nested->getControl(0)->getWidth(), 196);
    // The panel is 200 wide, so 98 % gives 196, and aligning to the panel's right edge at 210 puts
    // the left edge at 210 - 196 = 14.
    EXPECT_FLOAT_EQ(nested->getControl(0)->getPosition().x, 14);
    EXPECT_EQ(panel.getName(), "Main");
}

TEST_F(PanelTest, VectorsColoursAndEnumerationsGetTheirControls) {
    static const ofxEnumBase::Entry names[] = {{"a"}, {"b"}};
    ofParameter<ofVec2f> v2("v2", ofVec2f());
    ofParameter<ofVec3f> v3("v3", ofVec3f());
    ofParameter<ofVec4f> v4("v4", ofVec4f());
    ofParameter<ofColor> c("c", ofColor());
    ofParameter<ofShortColor> sc("sc", ofShortColor());
    ofParameter<ofFloatColor> fc("fc", ofFloatColor());
    // Two named entries, with "b" selected.
    ofParameter<ofxEnumBase> e("e", ofxEnumBase(names, 2, nullptr, "b"));
    ofParameterGroup all("All", v2, v3, v4, c, sc, fc, e);
    ofxKPPanel panel;
    panel.buildFromGroup(all, file, 10, 10);
    ASSERT_EQ(panel.getNumControls(), 7u);
    EXPECT_NE(dynamic_cast<ofxVecSlider_<ofVec2f>*>(panel.getControl(0)), nullptr);
    EXPECT_NE(dynamic_cast<ofxVecSlider_<ofVec3f>*>(panel.getControl(1)), nullptr);
    EXPECT_NE(dynamic_cast<ofxVecSlider_<ofVec4f>*>(panel.getControl(2)), nullptr);
    EXPECT_NE(dynamic_cast<ofxColorSlider_<unsigned char>*>(panel.getControl(3)), nullptr);
    EXPECT_NE(dynamic_cast<ofxColorSlider_<unsigned short>*>(panel.getControl(4)), nullptr);
    EXPECT_NE(dynamic_cast<ofxColorSlider_<float>*>(panel.getControl(5)), nullptr);
    auto* list = dynamic_cast<ofxKPDropDownList*>(panel.getControl(6));
    ASSERT_NE(list, nullptr);
    // The drop-down list for the enumeration starts collapsed and has the panel as its parent.
    EXPECT_TRUE(list->isMinimized());
    EXPECT_EQ(list->getParent(), &panel);
    // The panel's group is the given group itself, not what the controls contributed.
    EXPECT_TRUE(panel.getParameter().isReferenceTo(all));
}

TEST_F(PanelTest, MemberWithoutControlWarnsAndIsStillSaved) {
    // A double gets no control from the builder, but it is still in the group that the panel saves
    // and loads.
    main.add(depth);
    ofxKPPanel panel;
    testing::internal::CaptureStdout();
    panel.buildFromGroup(main, file, 10, 10);
    const std::string out = testing::internal::GetCapturedStdout();
    // The warning names the parameter's type through typeid, so the expected text is built the
    // same way.
    EXPECT_NE(out.find(std::string("[warning] ofxBaseGroup; no control for parameter of type ") +
                       typeid(ofParameter<double>).name()),
              std::string::npos)
        << out;
    // The double is skipped, so the count stays at the six controls of the fixture's group.
    EXPECT_EQ(panel.getNumControls(), 6u);

    // Keeps whatever the save prints to stderr out of the test's output.
    testing::internal::CaptureStderr();
    panel.saveToFile(file);
    testing::internal::GetCapturedStderr();
    // Depth is written one tab deep, as a direct child of Main, even though it has no control.
    EXPECT_NE(readFile(file).find("\t<Depth>2.5</Depth>\n"), std::string::npos) << readFile(file);
    // Clearing the value first shows that the load, and not the old value, brings back 2.5.
    depth = 0;
    panel.loadFromFile(file);
    EXPECT_EQ(depth.get(), 2.5);
}

TEST_F(PanelTest, HeaderDragMovesThePanelWithItsControls) {
    ofxKPPanel panel;
    buildAndShow(panel);
    const ofVec3f control = panel.getControl(0)->getPosition();

    // The point (110, 20) lies in the header, which spans y 10 to 33, so the press starts a drag
    // and the panel takes it.
    EXPECT_TRUE(w().press(10 + 100, 10 + 10));
    EXPECT_TRUE(panel.isDragging());
    // A drag to (140, 60) is a move of (30, 40), which takes the panel from (10, 10) to (40, 50)
    // and moves every control by the same amount.
    EXPECT_TRUE(w().drag(10 + 130, 10 + 50));
    EXPECT_EQ(panel.getPosition(), ofVec3f(40, 50, 0));
    EXPECT_EQ(panel.getControl(0)->getPosition(), control + ofVec3f(30, 40, 0));
    EXPECT_EQ(panel.getControl(5)->getPosition().x, 40);
    auto* nested = dynamic_cast<ofxGuiGroup*>(panel.getControl(5));
    // The nested control stays 4 pixels right of its group, 40 + 4 = 44, as it was at 10 + 4
    // before the move.
    EXPECT_FLOAT_EQ(nested->getControl(0)->getPosition().x, 44);
    w().release(10 + 130, 10 + 50);
    EXPECT_FALSE(panel.isDragging());
    // The application saw none of it.
    EXPECT_TRUE(w().app().presses.empty());
    EXPECT_TRUE(w().app().drags.empty());
    EXPECT_TRUE(w().app().releases.empty());
    // After the release, drags no longer move it.
    w().frame();
    w().drag(300, 300);
    EXPECT_EQ(panel.getPosition(), ofVec3f(40, 50, 0));
}

TEST_F(PanelTest, PressBelowTheHeaderReachesTheControlUnderThePointer) {
    ofxKPPanel panel;
    buildAndShow(panel);
    // The "Count" slider covers y 33 to 51; x 110 is half-way across it.
    EXPECT_TRUE(w().press(10 + 100, 10 + 30));
    // A press below the header goes to the control under it and does not start a header drag.
    EXPECT_FALSE(panel.isDragging());
    // Half-way across a 0 to 10 slider gives 5, the value Count already held.
    EXPECT_EQ(count.get(), 5);
    w().drag(10 + 200, 10 + 30);
    // Dragging to x 210, the slider's right end, sets the maximum, 10.
    EXPECT_EQ(count.get(), 10);
    // A drag that began on a control never moves the panel.
    EXPECT_EQ(panel.getPosition(), ofVec3f(10, 10, 0));
    w().release(10 + 200, 10 + 30);
    EXPECT_TRUE(w().app().presses.empty());
}

TEST_F(PanelTest, IconBoxesSitAtTheRightEndOfTheHeader) {
    ofxKPPanel panel;
    buildAndShow(panel);
    // The load box starts 170.75 pixels into the header and is 10.125 wide and 9 high, 4.5 below
    // the header's top.
    EXPECT_FLOAT_EQ(panel.getLoadBox().x, 10 + 170.75f);
    EXPECT_FLOAT_EQ(panel.getLoadBox().y, 10 + 4.5f);
    EXPECT_FLOAT_EQ(panel.getLoadBox().width, 10.125f);
    EXPECT_FLOAT_EQ(panel.getLoadBox().height, 9);
    // The save box follows the load box with a 5-pixel gap: 170.75 + 10.125 + 5 = 185.875.
    EXPECT_FLOAT_EQ(panel.getSaveBox().x, 10 + 185.875f);
}

// Counts load and save notifications and keeps the sender of the last one, so a test can check
// that the panel passes itself.
struct IconCounter {
    int loads = 0;
    int saves = 0;
    const void* sender = nullptr;
    void onLoad(const void* s) {
        ++loads;
        sender = s;
    }
    void onSave(const void* s) {
        ++saves;
        sender = s;
    }
};

TEST_F(PanelTest, IconsSaveAndLoadThePanelFile) {
    ofxKPPanel panel;
    buildAndShow(panel);
    IconCounter counter;
    // Listeners are added at priority 100, and the removal at the end must give the same priority.
    panel.loadPressed.add(&counter, &IconCounter::onLoad, 100);
    panel.savePressed.add(&counter, &IconCounter::onSave, 100);

    // Between the icons: neither, but the press is the panel's.
    EXPECT_TRUE(w().press(10 + 183, 10 + 8));
    w().release(10 + 183, 10 + 8);
    EXPECT_EQ(counter.loads + counter.saves, 0);
    // Nothing was saved, so the file does not exist and reads as empty.
    EXPECT_TRUE(readFile(file).empty());

    testing::internal::CaptureStderr();
    // x 190 is inside the save box; the capture keeps the save's stderr output out of the test
    // log.
    EXPECT_TRUE(w().press(10 + 190, 10 + 8));
    testing::internal::GetCapturedStderr();
    w().release(10 + 190, 10 + 8);
    EXPECT_EQ(counter.saves, 1);
    EXPECT_EQ(counter.sender, &panel);
    const std::string saved = readFile(file);
    // rfind with position 0 finds a match only at the very start, so this checks that the file
    // begins with Main and then Count.
    EXPECT_EQ(saved.rfind("<Main>\n\t<Count>5</Count>\n", 0), 0u) << saved;
    // The rectangle (0, 0, 1, 1) is written as five numbers: x, y, a zero, then width and height.
    EXPECT_NE(saved.find("\t<ROI>0, 0, 0, 1, 1</ROI>\n"), std::string::npos) << saved;
    // A nested group gets its own element, with its members one tab deeper.
    EXPECT_NE(saved.find("\t<Sub>\n\t\t<Inner>3</Inner>\n\t</Sub>\n"), std::string::npos) << saved;

    count = 1;
    ip = "127.0.0.2";
    w().frame();
    // x 175 is inside the load box; the load must undo the two changes made after the save.
    EXPECT_TRUE(w().press(10 + 175, 10 + 8));
    w().release(10 + 175, 10 + 8);
    EXPECT_EQ(counter.loads, 1);
    EXPECT_EQ(count.get(), 5);
    EXPECT_EQ(ip.get(), "192.168.0.10");
    EXPECT_TRUE(w().app().presses.empty());
    // Removal needs the same object, method and priority as the add.
    panel.loadPressed.remove(&counter, &IconCounter::onLoad, 100);
    panel.savePressed.remove(&counter, &IconCounter::onSave, 100);
}

TEST_F(PanelTest, PressOnAnIconAlsoStartsAHeaderDrag) {
    ofxKPPanel panel;
    buildAndShow(panel);
    testing::internal::CaptureStderr();
    // The press at x 190 triggers a save into the file, so stderr is captured here too.
    w().press(10 + 190, 10 + 8);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(panel.isDragging());
    w().drag(10 + 200, 10 + 18);
    // The drag adds (10, 10) to the press point, so the panel moves from (10, 10) to (20, 20).
    EXPECT_EQ(panel.getPosition(), ofVec3f(20, 20, 0));
    w().release(10 + 200, 10 + 18);
}

TEST_F(PanelTest, PanelNotDrawnLetsPressesThroughToTheApplication) {
    ofxKPPanel panel;
    buildAndShow(panel);
    // Takes the panel out of the drawn widgets; two frames without it mean it was drawn in neither
    // the last nor the one before.
    w().app().widgets.clear();
    w().frame(2);
    EXPECT_FALSE(w().press(10 + 100, 10 + 10));
    EXPECT_FALSE(panel.isDragging());
    ASSERT_EQ(w().app().presses.size(), 1u);
    // The application receives the press with its window coordinate x 110 unchanged.
    EXPECT_EQ(w().app().presses[0].x, 110);
    w().release(10 + 100, 10 + 10);

    // Drawn only in the frame before the last one is still drawn "this or the previous frame".
    w().app().widgets.push_back(&panel);
    w().frame();
    w().app().widgets.clear();
    w().frame();
    EXPECT_FALSE(w().press(10 + 100, 10 + 10));
    w().release(10 + 100, 10 + 10);
    w().app().widgets.push_back(&panel);
    w().frame();
    // After a frame in which the panel is drawn, a press in its header is the panel's once more.
    EXPECT_TRUE(w().press(10 + 100, 10 + 10));
    w().release(10 + 100, 10 + 10);
}

TEST_F(PanelTest, PressOutsideThePanelReachesTheApplication) {
    ofxKPPanel panel;
    buildAndShow(panel);
    // (400, 300) is right of the panel, which ends at x 210, so the press goes to the application.
    EXPECT_FALSE(w().press(400, 300));
    EXPECT_EQ(w().app().presses.size(), 1u);
    w().release(400, 300);
}

TEST_F(PanelTest, NestedGroupCollapsesFromTheRightEndOfItsHeader) {
    ofxKPPanel panel;
    buildAndShow(panel);
    auto* nested = dynamic_cast<ofxGuiGroup*>(panel.getControl(5));
    const ofRectangle shape = nested->getShape();
    const float panelHeight = panel.getHeight();
    // Six pixels in from the right end and nine down from the top of the nested group's header is
    // the collapse spot.
    EXPECT_TRUE(w().press(shape.getRight() - 6, shape.y + 9));
    w().release(shape.getRight() - 6, shape.y + 9);
    EXPECT_TRUE(nested->isMinimized());
    // Collapsed, the group keeps only its 23-pixel header, and the panel's height shrinks with it.
    EXPECT_EQ(nested->getHeight(), 23);
    EXPECT_LT(panel.getHeight(), panelHeight);
    // A new frame before the second press, so the group can take it again and expand.
    w().frame();
    EXPECT_TRUE(w().press(shape.getRight() - 6, shape.y + 9));
    w().release(shape.getRight() - 6, shape.y + 9);
    EXPECT_FALSE(nested->isMinimized());
}

} // namespace
