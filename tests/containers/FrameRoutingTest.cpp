/*
 * Tests how a kpFrame is fetched per window and how it routes mouse events from the window's
 * ofCoreEvents to containers. Windows creates two hidden windows for the whole program. The
 * fixture puts a and b on the first window's frame and records frame and view events with
 * ContainerRecorder. A press goes to the topmost visible view under the pointer, and drags and
 * releases follow the pressed view. Moves produce entered and exited events, and a scroll goes to
 * the view under the pointer. A hidden frame routes nothing, and destroyed views are forgotten.
 * Each logged line gives the position in the receiving view's local coordinates, the button, and
 * the scroll amounts.
 */
#include "ContainerRecorder.h"
#include "HiddenWindow.h"

#include "kpContainer.h"
#include "kpFrame.h"
#include "kpFullContainer.h"

#include "ofMain.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const int windowWidth = 640;
const int windowHeight = 480;

// Two hidden windows for the whole program; their frames live as long.
class Windows : public testing::Environment {
public:
    void SetUp() override {
        first = makeHiddenWindow(windowWidth, windowHeight);
        second = makeHiddenWindow(320, 200, first);
    }

    static std::shared_ptr<ofAppBaseWindow> first;
    static std::shared_ptr<ofAppBaseWindow> second;
};

std::shared_ptr<ofAppBaseWindow> Windows::first;
std::shared_ptr<ofAppBaseWindow> Windows::second;

testing::Environment* const windows = testing::AddGlobalTestEnvironment(new Windows);

// Each test builds its views on the first window's frame; the views leave it when destroyed.
// Views: a at (100, 50) 200x100, b at (400, 300) 100x100.
class FrameRouting : public testing::Test {
protected:
    // The frame is shown again because a test may have hidden it. The log is cleared so that each
    // test starts with only the events it causes.
    void SetUp() override {
        frame = kpFrame::get(Windows::first);
        events = &Windows::first->events();
        a.setPosition(ofVec2f(100, 50));
        a.setSize(ofVec2f(200, 100));
        b.setPosition(ofVec2f(400, 300));
        b.setSize(ofVec2f(100, 100));
        frame->addChild(&a, -1);
        frame->addChild(&b, -1);
        frame->setVisible(true);
        log.watch(*frame, "frame");
        log.watch(a, "a");
        log.watch(b, "b");
        log.clear();
    }

    // Destroyed before the views, so the frame never sees a view of another test.
    ContainerRecorder log;
    kpContainer a;
    kpContainer b;
    kpFrame* frame = nullptr;
    ofCoreEvents* events = nullptr;
};

// Repeated calls for one window return the same frame, and each frame takes its window's size.
TEST(FrameRegistry, GivesOneFramePerWindowSizedLikeIt) {
    kpFrame* first = kpFrame::get(Windows::first);
    EXPECT_EQ(kpFrame::get(Windows::first), first);
    kpFrame* second = kpFrame::get(Windows::second);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->getSize(), ofVec2f(windowWidth, windowHeight));
    EXPECT_EQ(second->getSize(), ofVec2f(320, 200));
}

// get with no argument resolves to the main loop's current window.
TEST(FrameRegistry, GivesTheCurrentWindowsFrameForNoWindow) {
    kpFrame* current = kpFrame::get();
    EXPECT_EQ(kpFrame::get(), current);
    EXPECT_EQ(current, kpFrame::get(ofGetMainLoop()->getCurrentWindow()));
}

// The registry keeps no owning reference to a window. Once the window closes, the next get drops
// its frame, and that removal leaves the view without a parent.
TEST(FrameRegistry, KeepsNoWindowAliveAndDropsTheFrameOfAWindowThatWent) {
    std::shared_ptr<ofAppBaseWindow> window = makeHiddenWindow(100, 80, Windows::first);
    ASSERT_NE(window, nullptr);
    const std::weak_ptr<ofAppBaseWindow> watched = window;
    kpFullContainer view;
    kpFrame::get(window)->addChild(&view, -1);
    EXPECT_EQ(view.getSize(), ofVec2f(100, 80));

    window->setWindowShouldClose();
    window.reset();
    ofGetMainLoop()->loopOnce(); // closes it; the other windows stay
    EXPECT_TRUE(watched.expired()) << "the registry holds the window";
    kpFrame::get(Windows::first); // drops the frames of windows that went
    EXPECT_EQ(view.getParent(), nullptr);
}

// Fetches the frame of its window twice during its set-up, as the scanner window does.
class FrameFetchingApp : public ofBaseApp {
public:
    // setup runs inside ofRunApp while this window is current, so both calls should resolve to the
    // second window's frame.
    void setup() override {
        first = kpFrame::get();
        second = kpFrame::get(nullptr);
    }
    kpFrame* first = nullptr;
    kpFrame* second = nullptr;
};

TEST(FrameRegistry, GivesTheSameFrameTwiceDuringAWindowsSetUp) {
    auto app = std::make_shared<FrameFetchingApp>();
    ofRunApp(Windows::second, app);
    ASSERT_NE(app->first, nullptr);
    EXPECT_EQ(app->second, app->first);
    EXPECT_EQ(app->first, kpFrame::get(Windows::second));
    EXPECT_NE(app->first, kpFrame::get(Windows::first));
}

// The frame sits at the window origin, so its local coordinates are window coordinates, and the
// button number passes through.
TEST_F(FrameRouting, APressOverNoVisibleViewGoesToTheFrameAtTheWindowPosition) {
    a.setVisible(false);
    events->notifyMousePressed(150, 80, 0);
    events->notifyMousePressed(5, 6, 2);
    EXPECT_EQ(log.lines, (Lines{"frame pressed 150,80 b0 s0,0", "frame pressed 5,6 b2 s0,0"}));
}

// After the press at (150, 80), a keeps every drag and the release in its own coordinates: (450,
// 350) - (100, 50) = (350, 300), and (10, 10) - (100, 50) = (-90, -40).
TEST_F(FrameRouting, DragAndReleaseFollowThePressedViewBeyondItsRectangle) {
    events->notifyMousePressed(150, 80, 1);
    events->notifyMouseDragged(450, 350, 1); // over b
    events->notifyMouseDragged(10, 10, 1);   // over the bare frame
    events->notifyMouseReleased(450, 350, 1);
    EXPECT_EQ(log.lines, (Lines{"a pressed 50,30 b1 s0,0", "a dragged 350,300 b1 s0,0", "a dragged -90,-40 b1 s0,0",
                                "a released 350,300 b1 s0,0"}));
}

// The release does not clear the pressed view: a later drag still goes to b, at (120, 60) - (400,
// 300) = (-280, -240).
TEST_F(FrameRouting, ADragAfterTheReleaseStillGoesToTheViewPressedLast) {
    events->notifyMousePressed(410, 310, 0);
    events->notifyMouseReleased(410, 310, 0);
    log.clear();
    events->notifyMouseDragged(120, 60, 0);
    EXPECT_EQ(log.lines, (Lines{"b dragged -280,-240 b0 s0,0"}));
}

// The first move onto a view gives entered, then moved; further moves give only moved. Leaving a
// for the bare frame gives a's exit in a's coordinates before the frame's own entered.
TEST_F(FrameRouting, MovesNotifyEnterOnceAndExitWhenLeavingForTheFrame) {
    events->notifyMouseMoved(5, 5); // hovering the bare frame first
    log.clear();
    events->notifyMouseMoved(110, 60);
    events->notifyMouseMoved(120, 70);
    EXPECT_EQ(log.lines, (Lines{"a entered 10,10 b0 s0,0", "a moved 10,10 b0 s0,0", "a moved 20,20 b0 s0,0"}));

    log.clear();
    events->notifyMouseMoved(20, 30);
    EXPECT_EQ(log.lines,
              (Lines{"a exited -80,-20 b0 s0,0", "frame entered 20,30 b0 s0,0", "frame moved 20,30 b0 s0,0"}));

    log.clear();
    events->notifyMouseMoved(420, 320); // from the frame onto b: the frame holds b, so no exit
    EXPECT_EQ(log.lines, (Lines{"b entered 20,20 b0 s0,0", "b moved 20,20 b0 s0,0"}));
}

// inner sits at (120, 80) in the window, so (125, 85) is (5, 5) locally. Moving inward gives no
// exit for a, because a holds inner. Moving back out gives inner an exit at (-15, -25) and gives a
// a new entered.
TEST_F(FrameRouting, NestedViewsTakeCoordinatesOfTheirOwnAndMovingInwardsLeavesNothing) {
    kpContainer inner;
    inner.setPosition(ofVec2f(20, 30)); // at (120, 80) in the window
    inner.setSize(ofVec2f(40, 40));
    a.addChild(&inner, -1);
    log.watch(inner, "inner");
    events->notifyMouseMoved(105, 55);
    log.clear();

    events->notifyMouseMoved(125, 85);
    EXPECT_EQ(log.lines, (Lines{"inner entered 5,5 b0 s0,0", "inner moved 5,5 b0 s0,0"}));
    log.clear();
    events->notifyMouseMoved(105, 55);
    EXPECT_EQ(log.lines, (Lines{"inner exited -15,-25 b0 s0,0", "a entered 5,5 b0 s0,0", "a moved 5,5 b0 s0,0"}));
    log.clear();
    events->notifyMousePressed(130, 90, 0);
    EXPECT_EQ(log.lines, (Lines{"inner pressed 10,10 b0 s0,0"}));
    a.removeChild(&inner);
}

// upper was added later, so it is topmost and alone receives the moves. Hiding it hands the hover
// to lower with an exit and an entered. Both are removed because they belong to this test only.
TEST_F(FrameRouting, OfTwoOverlappingViewsTheTopmostVisibleOneIsHovered) {
    kpContainer lower, upper;
    for (kpContainer* view : {&lower, &upper}) {
        view->setPosition(ofVec2f(10, 400));
        view->setSize(ofVec2f(50, 50));
        frame->addChild(view, -1);
    }
    log.watch(lower, "lower");
    log.watch(upper, "upper");
    events->notifyMouseMoved(20, 410);
    log.clear();
    events->notifyMouseMoved(21, 411);
    EXPECT_EQ(log.lines, (Lines{"upper moved 11,11 b0 s0,0"}));

    log.clear();
    upper.setVisible(false);
    events->notifyMouseMoved(22, 412);
    EXPECT_EQ(log.lines,
              (Lines{"upper exited 12,12 b0 s0,0", "lower entered 12,12 b0 s0,0", "lower moved 12,12 b0 s0,0"}));
    frame->removeChild(&lower);
    frame->removeChild(&upper);
}

// The scroll goes to b at (50, 50) with its amounts. Afterwards the drag still goes to a, and the
// move gives no entered, so neither the pressed nor the hovered view changed.
TEST_F(FrameRouting, AScrollGoesToTheViewUnderThePointerAndChangesNoState) {
    events->notifyMousePressed(150, 80, 0); // pressed: a
    events->notifyMouseMoved(150, 80);      // hovered: a
    log.clear();
    events->notifyMouseScrolled(450, 350, 1.5f, -2);
    EXPECT_EQ(log.lines, (Lines{"b scrolled 50,50 b0 s1.5,-2"}));

    log.clear();
    events->notifyMouseDragged(160, 90, 0);
    events->notifyMouseMoved(161, 91);
    EXPECT_EQ(log.lines, (Lines{"a dragged 60,40 b0 s0,0", "a moved 61,41 b0 s0,0"}));
}

// While the frame is hidden, presses, moves and scrolls reach no view. The earlier press on a is
// forgotten too, so the drag and release after showing the frame again log nothing.
TEST_F(FrameRouting, AHiddenFrameRoutesNothingAndForgetsThePress) {
    events->notifyMousePressed(150, 80, 0);
    frame->setVisible(false);
    log.clear();
    events->notifyMousePressed(150, 80, 0);
    events->notifyMouseMoved(420, 320);
    events->notifyMouseScrolled(420, 320, 0, 1);
    frame->setVisible(true);
    events->notifyMouseDragged(150, 80, 0);
    events->notifyMouseReleased(150, 80, 0);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// A file drop prints its position to standard output and produces no container event.
TEST_F(FrameRouting, PrintsTheDropPositionOfFiles) {
    ofDragInfo info;
    info.files.push_back("/tmp/scan.xml");
    info.position = ofVec2f(120, 45);
    testing::internal::CaptureStdout();
    events->notifyDragEvent(info);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "drag_info.position = 120, 45\n");
    EXPECT_TRUE(log.lines.empty());
}

// A view destroyed while pressed or hovered, with a new view made in the same memory: a frame
// that kept the old pointer would route to the newcomer.
TEST_F(FrameRouting, ForgetsThePressedAndHoveredViewsWhenTheyAreDestroyed) {
    // The storage is reused, so newcomer gets the address that gone had.
    alignas(kpContainer) unsigned char room[sizeof(kpContainer)];
    kpContainer* gone = new (room) kpContainer;
    gone->setPosition(ofVec2f(10, 400));
    gone->setSize(ofVec2f(50, 50));
    frame->addChild(gone, -1);
    events->notifyMousePressed(20, 410, 0);
    events->notifyMouseMoved(20, 410);
    // Destroying gone fires its destroyed event, which must clear the frame's pressed and hovered
    // references to it.
    gone->~kpContainer();

    kpContainer* newcomer = new (room) kpContainer;
    {
        ContainerRecorder newcomerLog;
        newcomerLog.watch(*newcomer, "newcomer");
        log.clear();
        events->notifyMouseDragged(30, 420, 0);
        events->notifyMouseReleased(30, 420, 0);
        events->notifyMouseMoved(5, 5); // would notify an exit to the hovered view
        EXPECT_TRUE(newcomerLog.lines.empty()) << newcomerLog.lines.front();
        // The move to (5, 5) gives no exit line, because no hovered view is remembered; only the
        // frame's own entered and moved appear.
        EXPECT_EQ(log.lines, (Lines{"frame entered 5,5 b0 s0,0", "frame moved 5,5 b0 s0,0"}));
    }
    newcomer->~kpContainer();
}

// The frame takes the window's new size and passes it to each full container. The frame's line
// comes first because it was watched before the children subscribed.
TEST(FrameSize, FollowsTheWindowAndPassesItsSizeToFullContainers) {
    kpFrame* frame = kpFrame::get(Windows::second);
    ContainerRecorder log;
    log.watch(*frame, "frame"); // before the children subscribe to the frame's resized event
    kpFullContainer first, second;
    frame->addChild(&first, -1);
    frame->addChild(&second, -1);
    log.watch(first, "first");
    log.watch(second, "second");
    log.clear();

    Windows::second->setWindowShape(1280, 720);
    // The window system reports the new size through the events the main loop polls. The
    // pointer may come to lie over the grown window too: only the sizes count here.
    Lines sizes;
    // Polls up to 200 iterations; the list is rebuilt from the whole log each pass, so it ends as
    // the full set of resized lines seen so far.
    for (int i = 0; i < 200 && sizes.size() < 3; ++i) {
        ofGetMainLoop()->loopOnce();
        sizes.clear();
        for (const std::string& line : log.lines) {
            if (line.find("resized") != std::string::npos) {
                sizes.push_back(line);
            }
        }
    }
    EXPECT_EQ(sizes, (Lines{"frame resized 1280x720", "first resized 1280x720", "second resized 1280x720"}));
    EXPECT_EQ(frame->getSize(), ofVec2f(1280, 720));
    EXPECT_EQ(first.getSize(), ofVec2f(1280, 720));
    EXPECT_EQ(second.getSize(), ofVec2f(1280, 720));
}

} // namespace
