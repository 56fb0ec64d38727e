// The text field: its layout, caret placement, keys, and the commit on Enter and on a press in another field.
#include "GuiWindow.h"
#include "ofConstants.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofxKPPanel.h"
#include "ofxKPTextInput.h"

namespace {

// Counts a string parameter's change notifications and keeps the last value, so tests can check
// that only commits notify.
struct Notifications {
    int calls = 0;
    std::string last;
    void onChange(std::string& v) {
        ++calls;
        last = v;
    }
};

class TextInputTest : public GuiWindowTest {
protected:
    void SetUp() override {
        GuiWindowTest::SetUp();
        ip.set("IP", "192.168.0.10");
        port.set("Port", "10940");
        status.set("", "connected.");
        // The unnamed, non-serializable status becomes a read-only line with no prefix and no
        // value box.
        status.setSerializable(false);
        group.setName("URG Controller");
        group.add(status, ip, port);
        // The controls follow the group's order: status, IP, then port.
        panel.buildFromGroup(group, "", 10, 10);
        w().app().widgets.push_back(&panel);
        // Draws the panel once, since a field not drawn in this or the previous frame takes no
        // press.
        w().frame();
        statusInput = dynamic_cast<ofxKPTextInput*>(panel.getControl(0));
        ipInput = dynamic_cast<ofxKPTextInput*>(panel.getControl(1));
        portInput = dynamic_cast<ofxKPTextInput*>(panel.getControl(2));
        ASSERT_TRUE(statusInput && ipInput && portInput);
        // The listeners come after the build, so building the panel counts no notifications.
        ip.addListener(&ipChanges, &Notifications::onChange);
        port.addListener(&portChanges, &Notifications::onChange);
    }
    void TearDown() override {
        ip.removeListener(&ipChanges, &Notifications::onChange);
        port.removeListener(&portChanges, &Notifications::onChange);
        GuiWindowTest::TearDown();
    }

    // A press d pixels right of the field's left edge, half-way down.
    bool pressAt(ofxKPTextInput* input, float d) {
        const ofRectangle r = input->getShape();
        const bool handled = w().press(r.x + d, r.y + r.height / 2);
        w().release(r.x + d, r.y + r.height / 2);
        return handled;
    }

    void type(const std::string& text) {
        // Sends each character as a separate key press.
        for (char c : text) w().key(c);
    }

    ofParameter<std::string> ip, port, status;
    ofParameterGroup group;
    ofxKPPanel panel;
    ofxKPTextInput* statusInput = nullptr;
    ofxKPTextInput* ipInput = nullptr;
    ofxKPTextInput* portInput = nullptr;
    Notifications ipChanges, portChanges;
};

TEST_F(TextInputTest, ShowsNameSpaceAndValue) {
    // The prefix is the name plus a space; the unnamed status has an empty prefix and shows only
    // its value.
    EXPECT_EQ(ipInput->getPrefix(), "IP ");
    EXPECT_EQ(ipInput->getDisplayText(), "IP 192.168.0.10");
    EXPECT_EQ(statusInput->getPrefix(), "");
    EXPECT_EQ(statusInput->getDisplayText(), "connected.");
}

TEST_F(TextInputTest, ValueBoxStartsAfterThePrefix) {
    // Below the text, the grey field shows left of the value box and black inside it.
    const ofPixels pixels = w().capture(panel);
    const ofRectangle r = ipInput->getShape();
    const int y = int(r.y + r.height - 2);
    // The prefix "IP " is three characters wide, trunc(3 x 7.995) = 23, so column 22 is still grey
    // and column 23 is already inside the black value box.
    EXPECT_EQ(pixels.getColor(int(r.x) + 22, y), ofColor(128, 128, 128, 255));
    EXPECT_EQ(pixels.getColor(int(r.x) + 23, y), ofColor(0, 0, 0, 255));
    EXPECT_EQ(pixels.getColor(int(r.x) + 150, y), ofColor(0, 0, 0, 255));

    // Port: five characters of prefix, trunc(5 x 7.995) = 39.
    const ofRectangle p = portInput->getShape();
    EXPECT_EQ(pixels.getColor(int(p.x) + 38, int(p.y + p.height - 2)), ofColor(128, 128, 128, 255));
    EXPECT_EQ(pixels.getColor(int(p.x) + 39, int(p.y + p.height - 2)), ofColor(0, 0, 0, 255));

    // The status line is not serializable: no value box, grey across.
    const ofRectangle s = statusInput->getShape();
    // A read-only line draws no value box, so its lower edge is grey all the way.
    EXPECT_EQ(pixels.getColor(int(s.x) + 150, int(s.y + s.height - 2)), ofColor(128, 128, 128, 255));
}

TEST_F(TextInputTest, AReadOnlyLineLongerThanThePanelIsDrawnWholeOnItsOwnGround) {
    const ofRectangle panelBefore = panel.getShape();
    const ofRectangle ipBefore = ipInput->getShape();
    // Twenty-nine characters, more than the 200-pixel panel holds.
    status = "could not open ethernet port.";
    w().frame();
    const ofPixels pixels = w().capture(panel);

    // 29 characters of 8 pixels run past the panel's right edge; the line's grey ground goes with them, beneath
    // the text, so that it reads over anything beside the panel.
    const ofRectangle s = statusInput->getShape();
    // Padding plus 29 characters of 8 pixels marks where the text ends; it must lie at least 30
    // pixels beyond the panel's right edge.
    const int textEnd = int(s.x) + ofxBaseGui::textPadding + 29 * 8;
    ASSERT_GT(textEnd, int(panel.getShape().getRight()) + 30);
    // The row just under the line's top must be grey from its left edge to the text's end plus
    // padding.
    const int top = int(s.y) + 1;
    for (int x = int(s.x); x < textEnd + ofxBaseGui::textPadding; ++x) {
        ASSERT_EQ(pixels.getColor(x, top), ofColor(128, 128, 128, 255)) << "x " << x;
    }
    // The last character, the full stop, shows white on that grey.
    int light = 0;
    // Counts bright pixels in the last character's 8-pixel cell; at least four show that the full
    // stop is drawn.
    for (int x = textEnd - 8; x < textEnd; ++x)
        for (int y = int(s.y); y < int(s.getBottom()); ++y) light += pixels.getColor(x, y).r > 200;
    EXPECT_GE(light, 4);
    // Nothing else moves or grows.
    EXPECT_EQ(panel.getShape(), panelBefore);
    EXPECT_EQ(ipInput->getShape(), ipBefore);
    EXPECT_EQ(statusInput->getShape().width, ipBefore.width);
}

TEST_F(TextInputTest, PressPlacesTheCaretByCharacterCount) {
    // The prefix "IP " is 23 pixels; a press less than 23 + 10 right of the edge puts the caret at 0.
    const std::pair<float, size_t> cases[] = {
        {2, 0}, {32, 0}, {33, 1}, {39, 1}, {40, 2}, {33 + 86, 11}, {33 + 87, 12}, {190, 12},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(pressAt(ipInput, c.first));
        EXPECT_TRUE(ipInput->isEditing());
        EXPECT_EQ(ipInput->getCaret(), c.second) << "press at +" << c.first;
        w().frame();
    }
    // Placing the caret starts editing but commits nothing and sends no notification.
    EXPECT_EQ(ipChanges.calls, 0);
}

TEST_F(TextInputTest, KeysEditAtTheCaret) {
    // A press far to the right puts the caret at the end, 12.
    pressAt(ipInput, 190);
    w().key(OF_KEY_HOME);
    EXPECT_EQ(ipInput->getCaret(), 0u);
    w().key(OF_KEY_BACKSPACE); // nothing before the caret
    EXPECT_EQ(ipInput->getEditText(), "192.168.0.10");
    w().key(OF_KEY_END);
    w().key(OF_KEY_DEL); // nothing at the caret
    EXPECT_EQ(ipInput->getEditText(), "192.168.0.10");
    w().key(OF_KEY_BACKSPACE);
    w().key(OF_KEY_BACKSPACE);
    EXPECT_EQ(ipInput->getEditText(), "192.168.0.");
    w().key(OF_KEY_LEFT);
    w().key(OF_KEY_LEFT);
    type("X");
    // Two lefts from the end of the 10-character "192.168.0." leave the caret at 8; X goes in
    // there and the caret moves to 9.
    EXPECT_EQ(ipInput->getEditText(), "192.168.X0.");
    EXPECT_EQ(ipInput->getCaret(), 9u);
    w().key(OF_KEY_DEL);
    // Delete removes the character at the caret, the 0 after X, and leaves the caret where it was.
    EXPECT_EQ(ipInput->getEditText(), "192.168.X.");
    w().key(OF_KEY_RIGHT);
    w().key(OF_KEY_RIGHT); // already at the end
    EXPECT_EQ(ipInput->getCaret(), 10u);
    // Ignored keys: escape, tab, up, down, a modifier, a function key, a code beyond ASCII.
    for (int code :
         {int(OF_KEY_ESC), int(OF_KEY_TAB), int(OF_KEY_UP), int(OF_KEY_DOWN), int(OF_KEY_SHIFT), int(OF_KEY_F1), 200}) {
        w().key(code);
    }
    EXPECT_EQ(ipInput->getEditText(), "192.168.X.");
    EXPECT_EQ(ipInput->getCaret(), 10u);
    // Edits stay in the field's own text; the parameter changes only on commit.
    EXPECT_EQ(ip.get(), "192.168.0.10");
    EXPECT_EQ(ipChanges.calls, 0);
}

TEST_F(TextInputTest, LeftTwiceThenAKeyInsertsBeforeTheLastTwo) {
    ip = "abc";
    w().frame();
    pressAt(ipInput, 190);
    // Setting "abc" notified once, so the count is reset before the keys are tested.
    ipChanges.calls = 0;
    w().key(OF_KEY_LEFT);
    w().key(OF_KEY_LEFT);
    w().key('X');
    EXPECT_EQ(ipInput->getEditText(), "aXbc");
    EXPECT_EQ(ipInput->getCaret(), 2u);
}

TEST_F(TextInputTest, EnterCommitsAndNotifiesOnceEvenWithoutChange) {
    pressAt(ipInput, 190);
    w().key(OF_KEY_RETURN);
    EXPECT_FALSE(ipInput->isEditing());
    // Enter ends editing and notifies even though the text is unchanged.
    EXPECT_EQ(ipChanges.calls, 1);
    EXPECT_EQ(ip.get(), "192.168.0.10");

    w().frame();
    pressAt(ipInput, 190);
    w().key(OF_KEY_BACKSPACE);
    w().key('1');
    // Code 10, a line feed, commits just as Return does.
    w().key(10);
    EXPECT_EQ(ipChanges.calls, 2);
    EXPECT_EQ(ip.get(), "192.168.0.11");
    EXPECT_EQ(ipInput->getDisplayText(), "IP 192.168.0.11");
}

TEST_F(TextInputTest, KeysAlsoReachTheApplication) {
    pressAt(ipInput, 190);
    w().key('f');
    // The field does not swallow keys: the application receives them as well.
    ASSERT_EQ(w().app().keys.size(), 1u);
    EXPECT_EQ(w().app().keys[0], 'f');
}

TEST_F(TextInputTest, PressInAnotherFieldCommitsTheEditedOneFirst) {
    pressAt(ipInput, 190);
    type("9");
    w().frame();
    // The press on the port first commits the IP with the typed 9, then starts editing the port
    // with the caret at its end, which is why the 1 then lands after 10940.
    EXPECT_TRUE(pressAt(portInput, 190));
    EXPECT_FALSE(ipInput->isEditing());
    EXPECT_EQ(ip.get(), "192.168.0.109");
    EXPECT_EQ(ipChanges.calls, 1);
    EXPECT_TRUE(portInput->isEditing());
    EXPECT_EQ(portChanges.calls, 0);
    // Keys now go to the port only.
    type("1");
    EXPECT_EQ(portInput->getEditText(), "109401");
    EXPECT_EQ(ip.get(), "192.168.0.109");
}

TEST_F(TextInputTest, PressOutsideEveryFieldKeepsEditing) {
    pressAt(ipInput, 190);
    // A press that hits no field leaves the current edit open.
    w().press(400, 400);
    w().release(400, 400);
    EXPECT_TRUE(ipInput->isEditing());
    type("7");
    EXPECT_EQ(ipInput->getEditText(), "192.168.0.107");
}

TEST_F(TextInputTest, ReadOnlyFieldTakesThePressButNeverEdits) {
    pressAt(ipInput, 190);
    type("5");
    w().frame();
    // The read-only line reports the press as handled but never enters editing.
    EXPECT_TRUE(pressAt(statusInput, 50));
    EXPECT_FALSE(statusInput->isEditing());
    // It still ends the other field's editing.
    EXPECT_FALSE(ipInput->isEditing());
    EXPECT_EQ(ip.get(), "192.168.0.105");
    // With no field editing, the typed x goes nowhere and the status keeps its value.
    type("x");
    EXPECT_EQ(status.get(), "connected.");
}

TEST_F(TextInputTest, KeysWithoutEditingChangeNothing) {
    type("abc");
    w().key(OF_KEY_RETURN);
    EXPECT_EQ(ipChanges.calls, 0);
    EXPECT_FALSE(ipInput->isEditing());
}

TEST_F(TextInputTest, PressOnAFieldNotDrawnIsNotHandled) {
    const ofRectangle r = ipInput->getShape();
    ofMouseEventArgs outside(ofMouseEventArgs::Pressed, r.x - 5, r.y + 5);
    // A press outside the field's shape is not handled.
    EXPECT_FALSE(ipInput->mousePressed(outside));
    w().app().widgets.clear();
    // Two frames without the panel make the field count as not drawn, so even a press inside it is
    // refused.
    w().frame(2);
    ofMouseEventArgs inside(ofMouseEventArgs::Pressed, r.x + 50, r.y + 5);
    EXPECT_FALSE(ipInput->mousePressed(inside));
    EXPECT_FALSE(ipInput->isEditing());
}

TEST_F(TextInputTest, OutsideChangeWhileEditingKeepsTheEditText) {
    pressAt(ipInput, 190);
    type("3");
    // A change from outside while editing leaves the edit text alone, and the commit then
    // overwrites it.
    ip = "127.0.0.2";
    EXPECT_EQ(ipInput->getEditText(), "192.168.0.103");
    w().key(OF_KEY_RETURN);
    EXPECT_EQ(ip.get(), "192.168.0.103");
}

} // namespace

namespace {

TEST_F(TextInputTest, PressInAFieldOfAnotherWindowCommitsTooAndKeysStayPerWindow) {
    ofParameter<std::string> otherIp("IP", "127.0.0.1");
    ofParameterGroup otherGroup("URG Controller", otherIp);
    ofxKPPanel otherPanel;
    ofxKPTextInput* otherInput = nullptr;
    // The second panel is built inside inOtherWindow, so it is set up while that window's events
    // are current.
    w().inOtherWindow([&](ofCoreEvents&) {
        otherPanel.buildFromGroup(otherGroup, "", 10, 10);
        return 0;
    });
    otherInput = dynamic_cast<ofxKPTextInput*>(otherPanel.getControl(0));
    ASSERT_NE(otherInput, nullptr);
    w().otherApp().widgets.push_back(&otherPanel);
    w().frame();

    pressAt(ipInput, 190);
    type("8");
    const ofRectangle r = otherInput->getShape();
    // The press goes through the other window's events, 190 pixels into its field and 9 down.
    EXPECT_TRUE(w().inOtherWindow([&](ofCoreEvents& events) {
        const bool handled = events.notifyMousePressed(int(r.x + 190), int(r.y + 9), 0);
        events.notifyMouseReleased(int(r.x + 190), int(r.y + 9), 0);
        return handled;
    }));
    EXPECT_FALSE(ipInput->isEditing());
    EXPECT_EQ(ip.get(), "192.168.0.108");
    EXPECT_TRUE(otherInput->isEditing());

    // Keys of the first window no longer edit anything; those of the second edit its field.
    type("1");
    EXPECT_EQ(otherInput->getEditText(), "127.0.0.1");
    w().inOtherWindow([&](ofCoreEvents& events) { return events.notifyKeyPressed('2'); });
    EXPECT_EQ(otherInput->getEditText(), "127.0.0.12");
    w().inOtherWindow([&](ofCoreEvents& events) { return events.notifyKeyPressed(OF_KEY_RETURN); });
    EXPECT_EQ(otherIp.get(), "127.0.0.12");
}

} // namespace

namespace {

TEST_F(TextInputTest, AValueLongerThanTheFieldHoldsIsShownEditedAndWrittenCutAt255Characters) {
    // A value of 100000 characters, far more than the field holds.
    const std::string loaded(100000, '1');
    ip.set(loaded);
    w().frame();
    // Only the first 255 characters are shown, while the parameter keeps the whole value.
    EXPECT_EQ(ipInput->getDisplayText(), "IP " + std::string(255, '1'));
    EXPECT_EQ(ip.get(), loaded) << "the parameter keeps the text until the field commits";

    pressAt(ipInput, 190);
    ASSERT_TRUE(ipInput->isEditing());
    EXPECT_EQ(ipInput->getEditText(), std::string(255, '1'));
    w().key(OF_KEY_END);
    type("2");
    // At 255 characters the field takes no more input.
    EXPECT_EQ(ipInput->getEditText().size(), 255u) << "a full field takes no more characters";
    w().key(OF_KEY_BACKSPACE);
    // After the backspace there are 254 characters; "2" makes 255 and "3" is refused, so the
    // commit writes 254 ones and a 2.
    type("23");
    w().key(OF_KEY_RETURN);
    EXPECT_EQ(ip.get(), std::string(254, '1') + "2");
}

} // namespace
