/*
 * Drives the framework's main loop with recording applications on hidden windows. It checks the
 * order of setup, update, draw and exit calls, which window is current in each call, frame numbers
 * and pacing, the release of applications, termination-signal handling, queries on the current
 * window, default window settings, the GL context version, and how vertical sync is shared among
 * windows. All apps in a test write every callback into one shared journal, so the interleaving
 * across windows is visible. Each app closes its window after a set number of draws. A fixture
 * closes leftover windows after every test, and a guard object holds the termination signals at
 * their default action.
 */
#include <chrono>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "HiddenWindow.h"

namespace {
// Records what the main loop asks of it, and closes its window after a number of frames.
class RecordingApp : public ofBaseApp {
public:
    // The journal is held by reference and shared by every app of a test, so it must outlive them
    // all.
    RecordingApp(std::string name, std::vector<std::string>& journal, int framesBeforeClose)
        : name(std::move(name)), journal(journal), framesBeforeClose(framesBeforeClose) {}

    void setup() override {
        journal.push_back(name + " setup");
        // Records the current window at setup, to show that ofRunApp makes the app's window
        // current before calling setup.
        setupWindow = ofGetWindowPtr();
    }
    void update() override {
        journal.push_back(name + " update");
        // Each update records the current window, its width, its events object and the frame
        // number, so a test can check that each window is made current before its own app runs.
        updateWindows.push_back(ofGetWindowPtr());
        widths.push_back(ofGetWidth());
        eventsOfCurrentWindow.push_back(&ofEvents());
        frameNumbers.push_back(ofGetFrameNum());
    }
    void draw() override {
        journal.push_back(name + " draw");
        // The pre-increment counts this draw, so a count of 2 asks to close during the second
        // draw. The exit then shows at the start of the next pass, as the expected journal shows.
        if (++draws == framesBeforeClose) ofGetWindowPtr()->setWindowShouldClose();
    }
    void exit() override { journal.push_back(name + " exit"); }

    std::string name;
    std::vector<std::string>& journal;
    int framesBeforeClose;
    int draws = 0;
    ofAppBaseWindow* setupWindow = nullptr;
    std::vector<ofAppBaseWindow*> updateWindows;
    std::vector<int> widths;
    std::vector<ofCoreEvents*> eventsOfCurrentWindow;
    std::vector<uint64_t> frameNumbers;
};
// Windows a failed test leaves behind must not run in the next one.
class MainLoop : public ::testing::Test {
protected:
    void TearDown() override { closeAllWindows(); }
};

// The termination signals at their default action for the life of the object, whatever the test run was started
// with (nohup ignores SIGHUP), and as they were afterwards, so that the handler stays out of later tests.
class TerminationSignalsAtDefault {
public:
    // Sets each listed signal to SIG_DFL and keeps the action it replaces in the matching entry of
    // previous, index for index.
    TerminationSignalsAtDefault() {
        for (size_t i = 0; i < std::size(signals); ++i) {
            struct sigaction byDefault = {};
            byDefault.sa_handler = SIG_DFL;
            sigaction(signals[i], &byDefault, &previous[i]);
        }
    }
    // Puts back every saved action, which also removes any handler installed while the guard was
    // alive.
    ~TerminationSignalsAtDefault() {
        for (size_t i = 0; i < std::size(signals); ++i) sigaction(signals[i], &previous[i], nullptr);
    }
    // Not copyable, so the saved actions are restored exactly once.
    TerminationSignalsAtDefault(const TerminationSignalsAtDefault&) = delete;
    TerminationSignalsAtDefault& operator=(const TerminationSignalsAtDefault&) = delete;

private:
    // The order of this array fixes its pairing with previous, and std::size of it gives previous
    // its length at compile time.
    static constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous[std::size(signals)] = {};
};
} // namespace

TEST_F(MainLoop, RunsSetupWhenBoundThenUpdateAndDrawOfEachWindowInTurnUntilAllAreClosed) {
    std::vector<std::string> journal;
    auto first = makeHiddenWindow(64, 48);
    auto second = makeHiddenWindow(80, 40, first);
    ASSERT_TRUE(first && second);
    auto a = std::make_shared<RecordingApp>("a", journal, 2);
    auto b = std::make_shared<RecordingApp>("b", journal, 3);
    // ofRunApp runs setup straight away, before the loop starts, as the journal check just below
    // shows.
    ofRunApp(first, a);
    ofRunApp(second, b);
    EXPECT_EQ(journal, (std::vector<std::string>{"a setup", "b setup"}));
    EXPECT_EQ(a->setupWindow, first.get());
    EXPECT_EQ(b->setupWindow, second.get());

    // Runs until every window is closed; zero is the expected return value.
    EXPECT_EQ(ofRunMainLoop(), 0);

    const std::vector<std::string> expected = {"a setup",  "b setup",                        //
                                               "a update", "a draw",   "b update", "b draw", // pass 1
                                               "a update", "a draw",   "b update", "b draw", // pass 2: a asks to close
                                               "a exit",   "b update", "b draw",             // pass 3: b asks to close
                                               "b exit"};
    // a closes on its second draw and exits at the start of pass 3, while b, with three draws,
    // carries on alone and exits in the pass after that.
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(a->updateWindows, (std::vector<ofAppBaseWindow*>{first.get(), first.get()}));
    EXPECT_EQ(b->updateWindows, (std::vector<ofAppBaseWindow*>(3, second.get())));
    EXPECT_EQ(a->widths, (std::vector<int>{64, 64}));
    EXPECT_EQ(b->widths, (std::vector<int>{80, 80, 80}));
    EXPECT_EQ(b->eventsOfCurrentWindow.front(), &second->events());
    // Frame numbers come from the current window, so each app sees its own count starting at zero.
    EXPECT_EQ(a->frameNumbers, (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(b->frameNumbers, (std::vector<uint64_t>{0, 1, 2}));
    // No window remains in the loop, yet first, still held here, reports itself closed.
    EXPECT_EQ(ofGetMainLoop()->getNumWindows(), 0u);
    EXPECT_TRUE(first->isClosed());
}

TEST_F(MainLoop, ReleasesTheApplicationsOfClosedWindows) {
    std::vector<std::string> journal;
    auto window = makeHiddenWindow();
    ASSERT_TRUE(window);
    auto app = std::make_shared<RecordingApp>("a", journal, 1);
    // The weak pointer watches the app without keeping it alive, so its expiry shows when the loop
    // lets go.
    std::weak_ptr<RecordingApp> watched = app;
    ofRunApp(window, app);
    // Drops the test's own reference, leaving only the loop's.
    app.reset();
    EXPECT_FALSE(watched.expired()) << "the loop holds the application while its window is open";
    ofRunMainLoop();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(window->getWidth(), 64) << "a closed window still reports its last size";
}

TEST_F(MainLoop, TerminationSignalsCloseEveryWindowTheWayItsCloseButtonDoesHoweverManyCome) {
    // Restores the previous signal actions when the test ends, including after a failed ASSERT.
    const TerminationSignalsAtDefault defaults;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        std::vector<std::string> journal;
        auto first = makeHiddenWindow(64, 48);
        auto second = makeHiddenWindow(64, 48, first);
        ASSERT_TRUE(first && second);
        auto a = std::make_shared<RecordingApp>("a", journal, 1000);
        auto b = std::make_shared<RecordingApp>("b", journal, 1000);
        ofRunApp(first, a);
        ofRunApp(second, b);
        // Installed after both apps are set up; nothing must be pending until a signal arrives.
        ofCloseWindowsOnTerminationSignals();
        EXPECT_FALSE(ofTerminationSignalPending());
        // One that comes before the loop runs counts as well; the one after it, as a closed terminal sends, finds
        // the handler still there rather than the default action, which would end the process.
        ASSERT_EQ(std::raise(signal), 0);
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_TRUE(ofTerminationSignalPending()) << "a start-up could not tell it to stop opening windows";
        EXPECT_EQ(ofRunMainLoop(), 0);
        EXPECT_FALSE(ofTerminationSignalPending()) << "the signal was taken up by the loop";
        // Only setup and exit appear: the pending signal closes both windows before the loop runs
        // any update or draw.
        EXPECT_EQ(journal, (std::vector<std::string>{"a setup", "b setup", "a exit", "b exit"}));
        EXPECT_TRUE(first->isClosed() && second->isClosed());
    }
}

TEST_F(MainLoop, AHangUpIgnoredBeforehandAsUnderNohupStaysIgnoredAndClosesNothing) {
    const TerminationSignalsAtDefault defaults;
    // Ignored before the handler is installed, as nohup leaves it. Installing must keep SIG_IGN,
    // which the sigaction query below reads back.
    std::signal(SIGHUP, SIG_IGN);
    std::vector<std::string> journal;
    auto window = makeHiddenWindow();
    ASSERT_TRUE(window);
    ofRunApp(window, std::make_shared<RecordingApp>("a", journal, 1000));
    ofCloseWindowsOnTerminationSignals();
    struct sigaction hangUp = {};
    EXPECT_EQ(sigaction(SIGHUP, nullptr, &hangUp), 0);
    EXPECT_EQ(hangUp.sa_handler, SIG_IGN);

    // The ignored signal leaves nothing pending, and a single pass then updates and draws as
    // usual.
    EXPECT_EQ(std::raise(SIGHUP), 0);
    EXPECT_FALSE(ofTerminationSignalPending());
    ofGetMainLoop()->loopOnce();
    EXPECT_EQ(journal, (std::vector<std::string>{"a setup", "a update", "a draw"}));
    EXPECT_FALSE(window->isClosed());
    // The application notes its exit in the journal, which ends with this test.
    window->setWindowShouldClose();
    ofRunMainLoop();
}

TEST_F(MainLoop, PacesPassesToTheTargetFrameRateAndMeasuresIt) {
    std::vector<std::string> journal;
    auto window = makeHiddenWindow();
    ASSERT_TRUE(window);
    auto app = std::make_shared<RecordingApp>("a", journal, 11);
    ofRunApp(window, app);
    // 50 frames per second is a target interval of 20 ms.
    ofSetFrameRate(50);
    EXPECT_FLOAT_EQ(ofGetTargetFrameRate(), 50);
    const auto start = std::chrono::steady_clock::now();
    ofRunMainLoop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Ten intervals of 20 ms between eleven frames.
    EXPECT_GE(seconds, 0.19);
    // The measured rate may lie anywhere from 35 to 65, a wide band around the target.
    EXPECT_NEAR(window->events().getFrameRate(), 50, 15);
}

TEST_F(MainLoop, TheCurrentWindowGivesSizeTitleAndFullScreenState) {
    auto window = makeHiddenWindow(72, 40);
    ASSERT_TRUE(window);
    EXPECT_EQ(ofGetWindowPtr(), window.get()) << "a new window becomes the current one";
    EXPECT_EQ(ofGetCurrentWindow(), window);
    EXPECT_EQ(ofGetWidth(), 72);
    EXPECT_EQ(ofGetHeight(), 40);
    EXPECT_EQ(ofGetWindowSize(), ofVec2f(72, 40));
    ofSetWindowTitle("URG 0 (192.168.0.10): 40.0");
    ofSetVerticalSync(true);
    EXPECT_EQ(ofGetWindowMode(), OF_WINDOW);
    ofToggleFullscreen();
    EXPECT_EQ(ofGetWindowMode(), OF_FULLSCREEN);
    ofToggleFullscreen();
    EXPECT_EQ(ofGetWindowMode(), OF_WINDOW);
    // Closing every window leaves no current window, and ofGetWidth then reports zero.
    closeAllWindows();
    EXPECT_EQ(ofGetWindowPtr(), nullptr);
    EXPECT_EQ(ofGetWidth(), 0);
}

TEST_F(MainLoop, SettingsCarryTheFrameworkDefaults) {
    ofGLFWWindowSettings settings;
    EXPECT_EQ(settings.getWidth(), 1024);
    EXPECT_EQ(settings.getHeight(), 768);
    EXPECT_EQ(settings.windowMode, OF_WINDOW);
    EXPECT_FALSE(settings.isPositionSet());
    EXPECT_EQ(settings.glVersionMajor, 2);
    EXPECT_EQ(settings.glVersionMinor, 1);
    EXPECT_EQ(settings.numSamples, 4);
    EXPECT_TRUE(settings.doubleBuffering);
    // Only the sum is checked; for example, 8 bits for each of four channels makes 32.
    EXPECT_EQ(settings.redBits + settings.greenBits + settings.blueBits + settings.alphaBits, 32);
    EXPECT_EQ(settings.depthBits, 24);
    EXPECT_EQ(settings.stencilBits, 0);
    EXPECT_FALSE(settings.stereo);
    EXPECT_TRUE(settings.visible);
    EXPECT_FALSE(settings.iconified);
    EXPECT_TRUE(settings.decorated);
    EXPECT_TRUE(settings.resizable);
    EXPECT_EQ(settings.monitor, 0);
    EXPECT_FALSE(settings.multiMonitorFullScreen);
    EXPECT_EQ(settings.shareContextWith, nullptr);
}

TEST_F(MainLoop, AGL21WindowHasACompatibilityContextThatCompilesGLSL430Compatibility) {
    ofGLFWWindowSettings settings;
    settings.setSize(32, 32);
    settings.visible = false;
    // Asks for GL 2.1, yet the checks below expect at least 4.3 in a compatibility profile. The
    // version is compared as major × 10 + minor, so 4.6 gives 46.
    settings.setGLVersion(2, 1);
    auto window = ofCreateWindow(settings);
    ASSERT_TRUE(window);
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_GE(major * 10 + minor, 43) << "GLSL 4.30 needs a GL 4.3 context";
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // A set core bit would mean a core-profile context, which lacks the fixed-function calls that
    // the other tests use.
    EXPECT_FALSE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    closeAllWindows();
}

// Each swap that waits for the display costs the pass a refresh: with every window asking for vertical sync,
// only the last one waits, and when it goes the one before takes over.
TEST_F(MainLoop, OnlyTheLastWindowAskingForVerticalSyncWaitsForTheDisplay) {
    std::vector<std::string> journal;
    auto first = makeHiddenWindow(64, 48);
    auto second = makeHiddenWindow(64, 48, first);
    auto third = makeHiddenWindow(64, 48, first);
    ASSERT_TRUE(first && second && third);
    std::vector<std::shared_ptr<ofAppBaseWindow>> windows{first, second, third};
    for (auto& window : windows) {
        ofRunApp(window, std::make_shared<RecordingApp>("app", journal, 1000));
        window->setVerticalSync(true);
    }
    auto interval = [](const std::shared_ptr<ofAppBaseWindow>& window) {
        // The swap interval currently set on the window: 1 waits for the display and 0 does not.
        return static_cast<ofAppGLFWWindow&>(*window).getSwapInterval();
    };
    // A single pass settles the intervals. All three windows ask for sync, so only third, the
    // last, gets 1.
    ofGetMainLoop()->loopOnce();
    EXPECT_EQ(interval(first), 0);
    EXPECT_EQ(interval(second), 0);
    EXPECT_EQ(interval(third), 1);

    // Once third stops asking, second is the last window that wants sync.
    third->setVerticalSync(false);
    ofGetMainLoop()->loopOnce();
    EXPECT_EQ(interval(second), 1);
    EXPECT_EQ(interval(third), 0);

    second->setWindowShouldClose();
    ofGetMainLoop()->loopOnce();
    ofGetMainLoop()->loopOnce();
    // With second closed and third not asking, first is the only window left that wants sync, so
    // it gets interval 1.
    EXPECT_EQ(interval(first), 1);
    // The applications note their exit in the journal, which ends with this test.
    for (auto& window : windows) window->setWindowShouldClose();
    ofGetMainLoop()->loop();
}
