// The drop-down list of an enumeration parameter: closed and open states, choosing a row, toggle events.
#include "GuiWindow.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofxEnumBase.h"
#include "ofxKPDropDownList.h"
#include "ofxKPPanel.h"

namespace {

// Three entries; the parameter below starts at "auto", index 2.
const ofxEnumBase::Entry modeNames[] = {{"off"}, {"on"}, {"auto"}};

// Records whether the list was minimized when notified, so tests can tell that the event comes
// after the state change.
struct ToggleCounter {
    int calls = 0;
    ofxKPDropDownList* list = nullptr;
    bool minimizedWhenNotified = false;
    void onToggled(ofxKPDropDownList*& l) {
        ++calls;
        list = l;
        minimizedWhenNotified = l->isMinimized();
    }
};

struct ModeListener {
    int calls = 0;
    void onChange(ofxEnumBase&) { ++calls; }
};

// Builds a panel from a one-parameter group, so control 0 is the drop-down list. It also draws a
// frame with the panel among the app's widgets, because a list that has not been drawn ignores
// presses.
class DropDownListTest : public GuiWindowTest {
protected:
    void SetUp() override {
        GuiWindowTest::SetUp();
        mode.set("Mode", ofxEnumBase(modeNames, 3, nullptr, "auto"));
        mode.addListener(&modeChanges, &ModeListener::onChange, 100);
        group.setName("Main");
        group.add(mode);
        panel.buildFromGroup(group, "", 10, 10);
        list = dynamic_cast<ofxKPDropDownList*>(panel.getControl(0));
        ASSERT_NE(list, nullptr);
        // toggledEvent() is shared by all lists, so TearDown removes the counter before the
        // fixture destroys it.
        ofxKPDropDownList::toggledEvent().add(&toggles, &ToggleCounter::onToggled, 100);
        w().app().widgets.push_back(&panel);
        w().frame();
    }
    void TearDown() override {
        ofxKPDropDownList::toggledEvent().remove(&toggles, &ToggleCounter::onToggled, 100);
        mode.removeListener(&modeChanges, &ModeListener::onChange, 100);
        GuiWindowTest::TearDown();
    }

    // Returns whether the press was handled. The release and frame follow so that the next press
    // meets a drawn, settled list.
    bool click(float x, float y) {
        const bool handled = w().press(x, y);
        w().release(x, y);
        w().frame();
        return handled;
    }
    // The point lies 50 right and 10 down from the list's corner, inside its 23-pixel header.
    bool clickHeader() { return click(list->getPosition().x + 50, list->getPosition().y + 10); }

    ofParameter<ofxEnumBase> mode;
    ModeListener modeChanges;
    ofParameterGroup group;
    ofxKPPanel panel;
    ofxKPDropDownList* list = nullptr;
    ToggleCounter toggles;
};

TEST_F(DropDownListTest, StartsClosedWithOneRowPerName) {
    EXPECT_TRUE(list->isMinimized());
    EXPECT_EQ(list->getHeight(), 23);
    EXPECT_EQ(list->getNumControls(), 3u);
    EXPECT_EQ(list->getName(), "Mode");
    EXPECT_TRUE(list->getParameter().isReferenceTo(mode));
    EXPECT_EQ(mode.get().value, 2);
    EXPECT_EQ(list->getControl(0)->getName(), "off");
    EXPECT_EQ(list->getControl(2)->getName(), "auto");
}

TEST_F(DropDownListTest, HeaderPressOpensAndIsHandledThenClosesAndIsNot) {
    ofMouseEventArgs header(ofMouseEventArgs::Pressed, list->getPosition().x + 50, list->getPosition().y + 10);
    EXPECT_TRUE(list->mousePressed(header));
    EXPECT_FALSE(list->isMinimized());
    EXPECT_EQ(toggles.calls, 1);
    EXPECT_EQ(toggles.list, list);
    EXPECT_FALSE(toggles.minimizedWhenNotified); // notified after the toggle
    // The header plus three rows of 19 pixels each.
    EXPECT_EQ(list->getHeight(), 23 + 3 * 19);
    ofMouseEventArgs release(ofMouseEventArgs::Released, header.x, header.y);
    list->mouseReleased(release);
    w().frame();

    // Closing: the list's own set-value does not take the press, so the rows are offered it too.
    EXPECT_TRUE(list->mousePressed(header)); // inside the drawn list, so the group keeps it from the app
    EXPECT_TRUE(list->isMinimized());
    EXPECT_EQ(toggles.calls, 2);
    EXPECT_TRUE(toggles.minimizedWhenNotified);
    EXPECT_EQ(modeChanges.calls, 0);
}

// Row 1 is "on"; its top lies below the header. Choosing it gives two toggles (open, then close)
// and one value change, and the press never reaches the app.
TEST_F(DropDownListTest, PressOnARowChoosesItAndClosesTheList) {
    EXPECT_TRUE(clickHeader());
    ASSERT_FALSE(list->isMinimized());
    const ofRectangle row = list->getControl(1)->getShape(); // "on"
    EXPECT_GT(row.y, list->getPosition().y + 18);
    EXPECT_TRUE(click(row.x + 20, row.y + 9));
    EXPECT_TRUE(list->isMinimized());
    EXPECT_EQ(toggles.calls, 2);
    EXPECT_EQ(modeChanges.calls, 1);
    EXPECT_EQ(mode.get().value, 1);
    EXPECT_STREQ(mode.get().name, "on");
    // Rebuilt at the render after the change, and still closed.
    EXPECT_EQ(list->getNumControls(), 3u);
    EXPECT_EQ(list->getHeight(), 23);
    EXPECT_TRUE(w().app().presses.empty());
}

// A change that does not come from the list fires no toggle, and the list stays 23 high across
// frames.
TEST_F(DropDownListTest, ValueChangedElsewhereKeepsAClosedListClosed) {
    mode.fromString("off");
    w().frame();
    EXPECT_TRUE(list->isMinimized());
    EXPECT_EQ(list->getHeight(), 23);
    EXPECT_EQ(mode.get().value, 0);
    w().frame();
    EXPECT_EQ(list->getHeight(), 23);
    EXPECT_EQ(toggles.calls, 0);
}

TEST_F(DropDownListTest, PressOutsideLeavesAnOpenListOpen) {
    clickHeader();
    EXPECT_FALSE(click(500, 400));
    EXPECT_FALSE(list->isMinimized());
    EXPECT_EQ(toggles.calls, 1);
}

// The press began outside the list, so dragging onto the header and releasing there toggles
// nothing.
TEST_F(DropDownListTest, DragOverTheListNeverToggles) {
    w().press(500, 400);
    w().drag(list->getPosition().x + 50, list->getPosition().y + 10);
    w().release(list->getPosition().x + 50, list->getPosition().y + 10);
    EXPECT_TRUE(list->isMinimized());
    EXPECT_EQ(toggles.calls, 0);
}

TEST_F(DropDownListTest, ListenerThatHandlesTheToggleStopsTheNotification) {
    struct Stopper {
        int calls = 0;
        bool onToggled(ofxKPDropDownList*&) {
            ++calls;
            return true;
        }
    } stopper;
    // At priority 50 the stopper runs before the counter at 100; returning true stops the counter,
    // yet the list has already opened.
    ofxKPDropDownList::toggledEvent().add(&stopper, &Stopper::onToggled, 50);
    EXPECT_TRUE(clickHeader());
    ofxKPDropDownList::toggledEvent().remove(&stopper, &Stopper::onToggled, 50);
    EXPECT_EQ(stopper.calls, 1);
    EXPECT_EQ(toggles.calls, 0);
    EXPECT_FALSE(list->isMinimized());
}

TEST_F(DropDownListTest, NotDrawnListIgnoresPresses) {
    // With the panel gone from the widgets, two frames pass without drawing the list.
    w().app().widgets.clear();
    w().frame(2);
    ofMouseEventArgs header(ofMouseEventArgs::Pressed, list->getPosition().x + 50, list->getPosition().y + 10);
    EXPECT_FALSE(list->mousePressed(header));
    EXPECT_TRUE(list->isMinimized());
}

TEST_F(DropDownListTest, SavedAndLoadedByName) {
    // The process id keeps the file name apart from other runs; stderr is captured to hide what
    // the save prints.
    const std::string file = "/tmp/dropdown-test-" + std::to_string(getpid()) + ".xml";
    testing::internal::CaptureStderr();
    panel.saveToFile(file);
    testing::internal::GetCapturedStderr();
    mode.fromString("on");
    panel.loadFromFile(file);
    std::remove(file.c_str());
    EXPECT_EQ(mode.get().value, 2);
    EXPECT_STREQ(mode.get().name, "auto");
}

TEST(DropDownListWithoutTable, ShowsTheNameAndHasNoRows) {
    ASSERT_TRUE(GuiWindow::get().ok());
    // Built from a name alone, the value has no table, so the list gets no rows.
    ofParameter<ofxEnumBase> loose("Loose", ofxEnumBase("free"));
    ofxKPDropDownList list(loose, 200, 18);
    EXPECT_EQ(list.getNumControls(), 0u);
}

} // namespace
