/*
 * Checks how window events reach listeners and the application. InputApp turns each callback into
 * a line in its journal, so a test can compare the whole sequence of calls as strings. The
 * WindowEvents fixture runs an InputApp on the hidden window; its tests call the window's notify
 * methods directly and compare journals. RealInput opens its own window instead, drives real
 * keyboard and mouse input with the xdotool command, and runs the main loop until the journal
 * stops growing. Its codes and coordinates are therefore those the window system delivers.
 */
#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "HiddenWindow.h"

namespace {
// Lines read "app <verb>" followed by the key, or by x,y and the button. Scroll amounts are
// truncated to int, so a scroll of -3.0 reads -3.
class InputApp : public ofBaseApp {
public:
    void keyPressed(int key) override { journal.push_back("app pressed " + std::to_string(key)); }
    void keyReleased(int key) override { journal.push_back("app released " + std::to_string(key)); }
    void mousePressed(int x, int y, int button) override {
        journal.push_back("app pressed " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(button));
    }
    void mouseDragged(int x, int y, int button) override {
        journal.push_back("app dragged " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(button));
    }
    void mouseReleased(int x, int y, int button) override {
        journal.push_back("app released " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(button));
    }
    void mouseMoved(int x, int y) override {
        journal.push_back("app moved " + std::to_string(x) + "," + std::to_string(y));
    }
    void mouseScrolled(int x, int y, float scrollX, float scrollY) override {
        journal.push_back("app scrolled " + std::to_string(x) + "," + std::to_string(y) + " " +
                          std::to_string(int(scrollX)) + " " + std::to_string(int(scrollY)));
    }
    void windowResized(int w, int h) override {
        journal.push_back("app resized " + std::to_string(w) + "x" + std::to_string(h));
    }
    // Only the first dropped file is recorded; at throws when the list is empty.
    void dragEvent(ofDragInfo info) override {
        journal.push_back("app dropped " + info.files.at(0) + " at " + std::to_string(int(info.position.x)));
    }
    std::vector<std::string> journal;
};

// A listener that records itself and reports the event handled when told to.
struct Listener {
    std::string name;
    // Not owned: it points at a vector held by the test, which must outlive the listener's
    // registration.
    std::vector<std::string>* journal;
    bool handles = false;
    bool onMouse(ofMouseEventArgs&) {
        journal->push_back(name);
        // Returning true marks the event handled, which stops it reaching later listeners and the
        // application.
        return handles;
    }
};

class WindowEvents : public HiddenWindowTest {
protected:
    void SetUp() override {
        // The base SetUp runs first because it provides window, to which ofRunApp attaches the
        // application.
        HiddenWindowTest::SetUp();
        app = std::make_shared<InputApp>();
        ofRunApp(window, app);
    }
    std::shared_ptr<InputApp> app;
};
} // namespace

TEST_F(WindowEvents, ListenersRunByPriorityAroundTheApplicationAndAHandledEventStops) {
    struct Case {
        bool beforeHandles;
        bool afterHandles;
        std::vector<std::string> expected;
    };
    // A listener before the application that handles the press stops both the application and the
    // after listener. One after the application that handles it changes nothing, since everything
    // else has already run.
    const std::vector<Case> cases = {
        {false, false, {"before", "app pressed 5,6 0", "after"}},
        {true, false, {"before"}},
        {false, true, {"before", "app pressed 5,6 0", "after"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> journal;
        Listener before{"before", &journal, c.beforeHandles};
        Listener after{"after", &journal, c.afterHandles};
        // Registered in the reverse of their expected order, so the order seen comes from the
        // priorities alone.
        ofAddListener(window->events().mousePressed, &after, &Listener::onMouse, OF_EVENT_ORDER_AFTER_APP);
        ofAddListener(window->events().mousePressed, &before, &Listener::onMouse, OF_EVENT_ORDER_BEFORE_APP);
        app->journal.clear();
        window->events().notifyMousePressed(5, 6, 0);
        // The application's callback writes into its own journal; merge it in order of notification.
        std::vector<std::string> merged;
        // The before listener always runs first, so its entry leads; the merge needs journal to be
        // non-empty, and at throws otherwise.
        merged.push_back(journal.at(0));
        merged.insert(merged.end(), app->journal.begin(), app->journal.end());
        merged.insert(merged.end(), journal.begin() + 1, journal.end());
        EXPECT_EQ(merged, c.expected) << "before handles: " << c.beforeHandles;
        // Removal names the same object, method and priority as the registration. The listeners
        // live only for this iteration, so leaving them registered would leave the event with
        // dangling pointers.
        ofRemoveListener(window->events().mousePressed, &after, &Listener::onMouse, OF_EVENT_ORDER_AFTER_APP);
        ofRemoveListener(window->events().mousePressed, &before, &Listener::onMouse, OF_EVENT_ORDER_BEFORE_APP);
    }
}

TEST_F(WindowEvents, MouseEventsCarryPositionButtonTypeAndScrollAmounts) {
    std::vector<ofMouseEventArgs> seen;
    struct Recorder {
        std::vector<ofMouseEventArgs>* seen;
        void on(ofMouseEventArgs& a) { seen->push_back(a); }
    } recorder{&seen};
    auto& e = window->events();
    // One recorder on seven events, all after the application, so seen keeps the notification
    // order and types[i] matches seen[i].
    for (auto* event : {&e.mousePressed, &e.mouseDragged, &e.mouseReleased, &e.mouseMoved, &e.mouseScrolled,
                        &e.mouseEntered, &e.mouseExited})
        ofAddListener(*event, &recorder, &Recorder::on, OF_EVENT_ORDER_AFTER_APP);
    e.notifyMousePressed(10, 20, 2);
    e.notifyMouseDragged(11, 21, 2);
    e.notifyMouseReleased(12, 22, 2);
    e.notifyMouseMoved(13, 23);
    e.notifyMouseScrolled(14, 24, 0, -3);
    e.notifyMouseEntered(1, 2);
    e.notifyMouseExited(3, 4);
    ASSERT_EQ(seen.size(), 7u);
    const ofMouseEventArgs::Type types[] = {
        ofMouseEventArgs::Pressed,  ofMouseEventArgs::Dragged, ofMouseEventArgs::Released, ofMouseEventArgs::Moved,
        ofMouseEventArgs::Scrolled, ofMouseEventArgs::Entered, ofMouseEventArgs::Exited};
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].type, types[i]) << i;
    EXPECT_EQ(seen[0].x, 10);
    EXPECT_EQ(seen[0].y, 20);
    EXPECT_EQ(seen[0].button, 2);
    EXPECT_EQ(seen[4].scrollY, -3);
    EXPECT_EQ(seen[4].scrollX, 0);
    // Events other than scrolls carry scroll amounts of zero.
    EXPECT_EQ(seen[3].scrollY, 0);
    // InputApp defines no entered or exited callback, so only five of the seven events leave a
    // line in its journal.
    EXPECT_EQ(app->journal,
              (std::vector<std::string>{"app pressed 10,20 2", "app dragged 11,21 2", "app released 12,22 2",
                                        "app moved 13,23", "app scrolled 14,24 0 -3"}));
}

TEST_F(WindowEvents, ResizeAndFileDropReachTheApplication) {
    window->events().notifyWindowResized(1280, 720);
    ofDragInfo info;
    info.files = {"/tmp/scan.xml"};
    // Only position.x is recorded, as the int 120.
    info.position = ofVec2f(120, 45);
    window->events().notifyDragEvent(info);
    EXPECT_EQ(app->journal, (std::vector<std::string>{"app resized 1280x720", "app dropped /tmp/scan.xml at 120"}));
}

TEST_F(WindowEvents, AResizeOfTheWindowIsReportedWithItsNewSize) {
    // The new size may not apply at once. The loop runs at most 200 passes with 2 ms pauses until
    // the width reads 1280, and the last journal line must then be the resize report.
    ofSetWindowShape(1280, 720);
    for (int i = 0; i < 200 && window->getWidth() != 1280; ++i) {
        ofGetMainLoop()->loopOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(ofGetWindowSize(), ofVec2f(1280, 720));
    ASSERT_FALSE(app->journal.empty());
    EXPECT_EQ(app->journal.back(), "app resized 1280x720");
}

TEST_F(WindowEvents, ModifierKeysAreReportedWithTheirCommonCodeFirst) {
    struct Case {
        int key;
        int common;
    };
    // Left and right variants share one common code, 768 for control and 2304 for shift. Each
    // press and release is reported twice, common code first, then the key's own. A plain letter
    // gives one press with its character code, 97 for 'a'.
    const Case cases[] = {
        {OF_KEY_LEFT_CONTROL, 768}, {OF_KEY_RIGHT_CONTROL, 768}, {OF_KEY_LEFT_SHIFT, 2304}, {OF_KEY_RIGHT_SHIFT, 2304}};
    for (const Case& c : cases) {
        app->journal.clear();
        window->events().notifyKeyPressed(c.key);
        window->events().notifyKeyReleased(c.key);
        EXPECT_EQ(app->journal, (std::vector<std::string>{"app pressed " + std::to_string(c.common),
                                                          "app pressed " + std::to_string(c.key),
                                                          "app released " + std::to_string(c.common),
                                                          "app released " + std::to_string(c.key)}));
    }
    app->journal.clear();
    window->events().notifyKeyPressed('a');
    EXPECT_EQ(app->journal, (std::vector<std::string>{"app pressed 97"}));
}

TEST_F(WindowEvents, EachWindowHasItsOwnEventsAndOfEventsFollowsTheCurrentWindow) {
    // other shares window's context but has its own event set; ofEvents() returns the set of
    // whichever window the main loop holds current.
    auto other = makeHiddenWindow(32, 32, window);
    ASSERT_TRUE(other);
    EXPECT_NE(&other->events(), &window->events());
    ofGetMainLoop()->setCurrentWindow(window);
    EXPECT_EQ(&ofEvents(), &window->events());
    ofGetMainLoop()->setCurrentWindow(other);
    EXPECT_EQ(&ofEvents(), &other->events());
    app->journal.clear();
    other->events().notifyKeyPressed('x');
    // The application was attached to window only, so a key on other does not reach it.
    EXPECT_TRUE(app->journal.empty()) << "an application hears only its own window";
}

TEST_F(WindowEvents, AHeldReferenceToTheCurrentEventsEndsWithItsWindow) {
    auto other = makeHiddenWindow(32, 32, window);
    ASSERT_TRUE(other);
    ofGetMainLoop()->setCurrentWindow(other);
    // Taken while other is current, held refers to other's events. After the window is closed, the
    // test's reference dropped and one loop pass run, get returns nullptr rather than a dangling
    // address.
    const ofCurrentEventsRef held;
    EXPECT_EQ(held.get(), &other->events());
    other->setWindowShouldClose();
    other.reset();
    ofGetMainLoop()->loopOnce();
    EXPECT_EQ(held.get(), nullptr) << "the window has gone, and its events with it";
    ofGetMainLoop()->setCurrentWindow(window);
    EXPECT_EQ(ofCurrentEventsRef().get(), &window->events());
}

// Real keyboard and mouse input through the X server, as a user gives it.
class RealInput : public ::testing::Test {
protected:
    void SetUp() override {
        ofGLFWWindowSettings settings;
        settings.setSize(200, 150);
        // Placed at the screen origin so the coordinates given to xdotool match the window pixels
        // the tests expect, as mousemove 40 30 giving a press at 40,30.
        settings.setPosition(ofVec2f(0, 0));
        window = ofCreateWindow(settings);
        ASSERT_TRUE(window);
        app = std::make_shared<InputApp>();
        ofRunApp(window, app);
        pump();
        // Keys go to the focused window, or to the one under the pointer.
        xdotool("mousemove 100 75");
    }
    void TearDown() override {
        // The test's reference is dropped before closeAllWindows runs.
        window.reset();
        closeAllWindows();
    }
    // Lets the X server deliver what xdotool sent: passes until nothing new arrived for a while.
    void pump() {
        size_t seen = app->journal.size();
        // At most 400 passes of about 5 ms each. quiet counts consecutive passes that added no
        // journal line, and 20 of them end the wait: if the last event lands on pass 10, the loop
        // ends after pass 30.
        for (int pass = 0, quiet = 0; pass < 400 && quiet < 20; ++pass) {
            ofGetMainLoop()->loopOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            quiet = app->journal.size() == seen ? quiet + 1 : 0;
            seen = app->journal.size();
        }
    }
    void xdotool(const std::string& arguments) {
        // A failed ASSERT here returns from xdotool only, skipping pump; the test body carries on
        // with the failure recorded.
        ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
        pump();
    }
    std::shared_ptr<ofAppBaseWindow> window;
    std::shared_ptr<InputApp> app;
};

TEST_F(RealInput, KeysArriveWithTheFrameworksCodes) {
    app->journal.clear();
    xdotool("key a");
    xdotool("key shift+a");
    xdotool("key ctrl+c");
    xdotool("key F1 F5 Left Up Right Down Prior Next Home End BackSpace Delete Return KP_Enter");
    xdotool("keydown Control_L");
    xdotool("keyup Control_L");
    std::vector<std::string> pressed;
    for (const auto& line : app->journal)
        if (line.rfind("app pressed ", 0) == 0) pressed.push_back(line.substr(12));
    // Control held: the letter still comes as its character, after Control's two codes.
    const std::vector<std::string> expected = {"97",  "2304", "2305", "65",  "768", "769", "99",  "257",
                                               "261", "356",  "357",  "358", "359", "360", "361", "362",
                                               "363", "8",    "127",  "13",  "13",  "768", "769"};
    EXPECT_EQ(pressed, expected);
    // The keyup of Control_L reports the common code and then the key's own, so 769 comes last.
    EXPECT_EQ(app->journal.back(), "app released 769");
}

TEST_F(RealInput, AHeldKeyRepeatsAsPresses) {
    app->journal.clear();
    // Holding b for a second lets the X server's key repeat send several presses. More than two
    // are required, and the release must come last.
    ASSERT_EQ(std::system("xdotool keydown b && sleep 1 && xdotool keyup b"), 0);
    pump();
    const auto presses = std::count(app->journal.begin(), app->journal.end(), "app pressed 98");
    EXPECT_GT(presses, 2);
    EXPECT_EQ(app->journal.back(), "app released 98");
}

TEST_F(RealInput, MouseButtonsMovesAndWheelArriveInWindowPixels) {
    app->journal.clear();
    xdotool("mousemove 40 30");
    xdotool("mousedown 1");
    xdotool("mousemove 50 35");
    xdotool("mouseup 1");
    xdotool("click 3");
    xdotool("click 4");
    std::vector<std::string> wanted;
    for (const auto& line : app->journal)
        if (line.find("moved") == std::string::npos) wanted.push_back(line);
    // xdotool button 1 arrives as button 0 and button 3 as 2, and the move while 1 is held arrives
    // as a drag. Button 4 arrives as a scroll of 1 in y at the pointer position, with no press or
    // release line.
    EXPECT_EQ(wanted,
              (std::vector<std::string>{"app pressed 40,30 0", "app dragged 50,35 0", "app released 50,35 0",
                                        "app pressed 50,35 2", "app released 50,35 2", "app scrolled 50,35 0 1"}));
}
