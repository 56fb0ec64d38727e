// The controller against the in-process scanner simulator on 127.0.0.1.
#include "kpURGController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleCapture.h"
#include "RefusingPort.h"
#include "Scanner.h"

namespace {

using Clock = std::chrono::steady_clock;

long millisSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A scanner of the model (by default a UTM-30LX: 1081 steps, 25 ms a scan, 60 m) in the default room, with the
// given faults; what it logs is kept with the time it was logged.
class Simulator {
public:
    explicit Simulator(const std::string& faults = "", const std::string& address = "127.0.0.1", int port = 0,
                       const urgsim::Scene& scene = urgsim::Scene::defaultRoom(), const char* model = "UTM-30LX") {
        urgsim::ScannerOptions options;
        options.scene = scene;
        options.address = address;
        options.port = port;
        EXPECT_TRUE(urgsim::SensorModel::byName(model, options.model)) << model;
        std::string error;
        if (!faults.empty()) {
            EXPECT_TRUE(urgsim::FaultPlan::parse(faults, options.faults, error)) << error;
        }
        options.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
            times.push_back(Clock::now());
        };
        scanner = std::make_unique<urgsim::Scanner>(options);
        started = scanner->start(error);
        EXPECT_TRUE(started) << error;
    }

    int port() const { return scanner->port(); }
    long scansSent() const { return scanner->scansSent(); }
    void endSilence() { scanner->endSilence(); }

    int countLines(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }
    int connections() { return countLines(" connected"); }
    // When the nth line (from 1) holding the part was logged; the far future when there is none.
    Clock::time_point when(const std::string& part, int nth) {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(part) != std::string::npos && --nth == 0) return times[i];
        return Clock::time_point::max();
    }

    bool started = false;

private:
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<Clock::time_point> times;
    std::unique_ptr<urgsim::Scanner> scanner;
};

std::string status(kpURGController& controller) {
    return controller.getParameterGroup().getString(0).get();
}

void pointAt(kpURGController& controller, const std::string& address, int port) {
    controller.getParameterGroup().get<std::string>("IP").set(address);
    controller.getParameterGroup().get<std::string>("Port").set(std::to_string(port));
}

// Runs the main thread's side, one update every 5 ms, until the condition holds or the time is up.
bool updateUntil(kpURGController& controller, const std::function<bool()>& condition, long timeoutMillis) {
    const Clock::time_point start = Clock::now();
    while (millisSince(start) < timeoutMillis) {
        controller.update();
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int farPoints(kpURGController& controller) {
    const auto& points = controller.frontPoints();
    return static_cast<int>(std::count_if(points.begin(), points.end(),
                                          [](const ofVec2f& p) { return std::abs(p.length() - 60000.0f) < 1.0f; }));
}

bool connected(kpURGController& controller) {
    return status(controller) == "connected." && !controller.frontPoints().empty();
}

int countOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// Position of the first line equal to line at or after from; -1 when absent.
long find(const std::vector<std::string>& lines, const std::string& line, long from = 0) {
    for (long i = std::max(from, 0L); i < static_cast<long>(lines.size()); ++i)
        if (lines[static_cast<std::size_t>(i)] == line) return i;
    return -1;
}

// The lines that begin with the prefix, in order.
std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

// Long beside a connect on loopback: only a connection that never comes takes it.
constexpr long connectTimeout = 15000;

} // namespace

// A controller and the simulated scanner it is pointed at; the console is captured from the start.
class ControllerNetTest : public testing::Test {
protected:
    // Starts a simulator with the faults, scene and model, and the controller's thread pointed at it.
    void start(const std::string& faults = "", const urgsim::Scene& scene = urgsim::Scene::defaultRoom(),
               const char* model = "UTM-30LX") {
        simulator = std::make_unique<Simulator>(faults, "127.0.0.1", 0, scene, model);
        ASSERT_TRUE(simulator->started);
        pointAt(controller, "127.0.0.1", simulator->port());
        controller.start();
    }
    // As start, then waits until the first scan is published.
    void connect(const std::string& faults = "", const urgsim::Scene& scene = urgsim::Scene::defaultRoom(),
                 const char* model = "UTM-30LX") {
        ASSERT_NO_FATAL_FAILURE(start(faults, scene, model));
        ASSERT_TRUE(updateUntil(
            controller, [&] { return connected(controller); }, connectTimeout));
    }

    ConsoleCapture console;
    std::unique_ptr<Simulator> simulator;
    kpURGController controller; // stopped before the simulator goes
};

TEST_F(ControllerNetTest, ConnectsAndPublishesFilteredScansWithTheSensorLimits) {
    ASSERT_NO_FATAL_FAILURE(start());
    controller.start(); // already running: no second thread

    ASSERT_TRUE(updateUntil(
        controller, [&] { return connected(controller); }, connectTimeout));
    EXPECT_EQ(controller.frontPoints().size(), 1081u);
    EXPECT_EQ(controller.getSensorMinDegree(), -135.0f);
    EXPECT_EQ(controller.getSensorMaxDegree(), 135.0f);
    EXPECT_EQ(controller.getMaxDistance(), 60000.0f);
    // Every point lies in the room (x -800 ... 4000, y -2500 ... 2500, with 3 mm of noise), or was pushed
    // out to the maximum distance.
    for (const ofVec2f& point : controller.frontPoints()) {
        const bool inRoom = point.x > -830 && point.x < 4030 && std::abs(point.y) < 2530;
        EXPECT_TRUE(inRoom || std::abs(point.length() - 60000.0f) < 1.0f) << point.x << ", " << point.y;
    }
    const std::vector<std::string> lines = console.outLines();
    EXPECT_EQ(countOf(lines, "opened!!!"), 1);
    EXPECT_EQ(simulator->connections(), 1);
}

TEST_F(ControllerNetTest, BackgroundCalcLearnsFromFortyOneScansAndResetsItself) {
    ASSERT_NO_FATAL_FAILURE(connect());
    // Let the first background, learned on its own, complete.
    ASSERT_TRUE(updateUntil(
        controller, [&] { return simulator->scansSent() > 50; }, 15000));

    ofParameter<bool>& calc = controller.getParameterGroup().get<bool>("BG Calc");
    calc.set(true);
    const long before = simulator->scansSent();
    ASSERT_TRUE(updateUntil(
        controller, [&] { return !calc.get(); }, 15000));
    const long scans = simulator->scansSent() - before;
    // Counted as the scanner sends them: fewer only by the scans sent but still unread when the calc began,
    // which a loaded machine leaves; a background learned from a handful of scans shows.
    EXPECT_GE(scans, 30) << "a background needs 41 scans";
    EXPECT_LT(scans, 80) << "learned once, not twice"; // the scans sent while the thread lags come on top
}

TEST_F(ControllerNetTest, SlopeFilterActsOnceFortyOneScansAreLearned) {
    // The default room's walker is in front of the learned walls: the steep edges of its outline are pushed
    // out to the maximum distance, but only once a background exists.
    ASSERT_NO_FATAL_FAILURE(start());
    long lastScanWithoutFarPoints = 0;
    long firstScanWithFarPoints = -1;
    ASSERT_TRUE(updateUntil(
        controller,
        [&] {
            const long sent = simulator->scansSent();
            const auto& points = controller.frontPoints();
            const bool far = std::any_of(points.begin(), points.end(),
                                         [](const ofVec2f& p) { return std::abs(p.length() - 60000.0f) < 1.0f; });
            if (far && firstScanWithFarPoints < 0) firstScanWithFarPoints = sent;
            if (!far && !points.empty()) lastScanWithoutFarPoints = sent;
            return far;
        },
        15000));
    // The simulator's count runs ahead of the published scan, so a far point seen at count 40 or less would
    // come from a scan before the 41st.
    EXPECT_GT(firstScanWithFarPoints, 40);
    EXPECT_GT(lastScanWithoutFarPoints, 30) << "scans were published while the background was learned";
}

TEST_F(ControllerNetTest, BackgroundShapeChangeRebuildsTheLimitWithoutLearningAgain) {
    // An empty room with one wall that the rays ahead meet at a grazing angle: its points are steep to the
    // sensor, so they are kept only because they lie on the background.
    urgsim::Scene scene = urgsim::Scene::defaultRoom();
    scene.objects.clear();
    scene.walls.push_back({{300, -200}, {3500, 100}});
    ASSERT_NO_FATAL_FAILURE(start("", scene));
    ASSERT_TRUE(updateUntil(
        controller, [&] { return connected(controller) && simulator->scansSent() > 45; }, 15000));
    EXPECT_LT(farPoints(controller), 5);

    // "BG Range" 0: every limit is the largest value minus "BG Thick", the whole scan is in front of it.
    controller.getParameterGroup().get<int>("BG Range").set(0);
    const long changedAt = simulator->scansSent();
    ASSERT_TRUE(updateUntil(
        controller, [&] { return farPoints(controller) > 20; }, 15000));
    // Learning again would take 41 scans; what a loaded machine reads late comes on top of the few scans a rebuild
    // takes.
    EXPECT_LE(simulator->scansSent() - changedAt, 30) << "rebuilt from the learned median, not learned again";

    controller.getParameterGroup().get<int>("BG Range").set(15);
    const long restoredAt = simulator->scansSent();
    ASSERT_TRUE(updateUntil(
        controller, [&] { return farPoints(controller) < 5; }, 15000));
    EXPECT_LE(simulator->scansSent() - restoredAt, 30);
}

TEST_F(ControllerNetTest, PanelEditsWhileScanningReachTheThreadSafely) {
    ASSERT_NO_FATAL_FAILURE(connect());

    ofParameterGroup& group = controller.getParameterGroup();
    const Clock::time_point start = Clock::now();
    for (int turn = 0; millisSince(start) < 600; ++turn) {
        group.get<int>("Median").set(1 + turn % 15);
        group.get<float>("Slope Inverse").set(0.1f * static_cast<float>(turn % 25));
        group.get<int>("BG Thick").set(turn % 100);
        group.get<int>("BG Range").set(turn % 30);
        if (turn % 20 == 0) group.get<bool>("BG Calc").set(true);
        controller.update();
        EXPECT_EQ(group.get<int>("Median").get() % 2, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(updateUntil(
        controller, [&] { return !group.get<bool>("BG Calc").get(); }, 15000));
    EXPECT_TRUE(connected(controller));
    EXPECT_EQ(simulator->connections(), 1);
}

TEST_F(ControllerNetTest, FourNoResponsesThenAGoodScanKeepTheConnectionAndTheCountStartsAgain) {
    // Two silences, each ended by the test when the controller has counted the time-outs it needs: four in the
    // first (from scan 10), one in the second (from scan 12, after two good scans). The slow model's reads time
    // out after 16 scan periods, 1.6 s: the time the test has to end a silence before the next time-out.
    ASSERT_NO_FATAL_FAILURE(
        connect("silence@10/600000ms,silence@12/600000ms", urgsim::Scene::defaultRoom(), "URG-04LX-UG01"));
    ASSERT_TRUE(updateUntil(
        controller, [&] { return console.count("error_cnt = 4") > 0; }, 30000))
        << console.out();
    simulator->endSilence();
    // A count that went on would reach 5 and then leave the connection.
    ASSERT_TRUE(updateUntil(
        controller, [&] { return console.count("error_cnt = 1") == 2 || console.count("clear data") > 0; }, 30000))
        << console.out();
    simulator->endSilence();
    // Every scan before the silence was taken long ago: the next one to reach the front is read after it.
    const ofVec2f* beforeTheEnd = controller.frontPoints().data();
    ASSERT_TRUE(updateUntil(
        controller, [&] { return controller.frontPoints().data() != beforeTheEnd && connected(controller); }, 15000));

    const std::vector<std::string> lines = console.outLines();
    EXPECT_EQ(linesStartingWith(lines, "error_cnt"),
              (std::vector<std::string>{"error_cnt = 1", "error_cnt = 2", "error_cnt = 3", "error_cnt = 4",
                                        "error_cnt = 1"}));
    EXPECT_EQ(find(lines, "clear data"), -1);
    EXPECT_EQ(countOf(lines, "opened!!!"), 1);
    EXPECT_EQ(simulator->connections(), 1);
}

TEST_F(ControllerNetTest, SixChecksumErrorsInARowReconnectAfterOneSecond) {
    ASSERT_NO_FATAL_FAILURE(connect("checksum@10/6"));

    ASSERT_TRUE(updateUntil(
        controller, [&] { return status(controller) == "checksum error."; }, 15000));
    EXPECT_TRUE(controller.frontPoints().empty()) << "the window gets an empty scan";
    ASSERT_TRUE(updateUntil(
        controller, [&] { return connected(controller); }, 15000));
    // Both ends seen by the simulator: the fault begins before the controller reads the first bad scan, and the
    // second connection comes after the controller's pause, so however late either is noticed, the time between
    // holds the pause.
    const auto faultToReconnect = simulator->when(" connected", 2) - simulator->when("fault: checksum", 1);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(faultToReconnect).count(), 995)
        << "one second's pause before the reconnect";
    EXPECT_EQ(simulator->connections(), 2);

    const std::vector<std::string> lines = console.outLines();
    long at = find(lines, "opened!!!");
    ASSERT_GE(at, 0);
    for (int count = 1; count <= 5; ++count) {
        at = find(lines, "error_cnt = " + std::to_string(count), at);
        ASSERT_GE(at, 0) << count;
    }
    EXPECT_EQ(lines[static_cast<std::size_t>(at) + 1], "clear data");
    EXPECT_EQ(lines[static_cast<std::size_t>(at) + 2], "err: checksum error.");
    EXPECT_EQ(find(lines, "error_cnt = 6"), -1);
    EXPECT_GT(find(lines, "opened!!!", at), at);
}

TEST_F(ControllerNetTest, RangeChangesWithin200MillisecondsRestartTheScannerOnce) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_EQ(controller.frontPoints().size(), 1081u);

    std::set<std::size_t> sizes;
    auto watch = [&] {
        sizes.insert(controller.frontPoints().size());
        return false;
    };
    ofParameter<float>& minDegree = controller.getParameterGroup().get<float>("Min Degree");
    minDegree.set(-100.0f); // 941 steps
    updateUntil(controller, watch, 50);
    minDegree.set(-90.0f); // 901 steps
    updateUntil(controller, watch, 50);
    // Taken before the change, so that a late look at the clock cannot shorten the time measured.
    const Clock::time_point lastChange = Clock::now();
    minDegree.set(-80.0f); // 861 steps
    ASSERT_TRUE(updateUntil(
        controller, [&] { return controller.frontPoints().size() == 861u; }, 15000));
    EXPECT_GE(millisSince(lastChange), 200);
    updateUntil(controller, watch, 300);
    EXPECT_EQ(sizes, (std::set<std::size_t>{1081u, 861u})) << "no restart for the intermediate bounds";
    EXPECT_EQ(simulator->connections(), 1) << "a range change restarts the measurement, not the connection";
    EXPECT_EQ(status(controller), "connected.");
}

struct AddressChange {
    const char* name;
    bool changeHost; // else the port
};

class ControllerAddressTest : public testing::TestWithParam<AddressChange> {};

TEST_P(ControllerAddressTest, ChangedAddressReconnectsToTheNewScanner) {
    Simulator first;
    ASSERT_TRUE(first.started);
    // The whole of 127.0.0.0/8 is loopback: a second scanner on 127.0.0.2 can share the first one's port.
    Simulator second("", GetParam().changeHost ? "127.0.0.2" : "127.0.0.1", GetParam().changeHost ? first.port() : 0);
    ASSERT_TRUE(second.started);
    kpURGController controller;
    pointAt(controller, "127.0.0.1", first.port());
    controller.start();
    ASSERT_TRUE(updateUntil(
        controller, [&] { return connected(controller); }, connectTimeout));
    EXPECT_EQ(second.connections(), 0);

    const Clock::time_point change = Clock::now();
    if (GetParam().changeHost)
        controller.getParameterGroup().get<std::string>("IP").set("127.0.0.2");
    else
        controller.getParameterGroup().get<std::string>("Port").set(std::to_string(second.port()));
    ASSERT_TRUE(updateUntil(
        controller, [&] { return second.scansSent() > 0 && connected(controller); }, 15000));
    EXPECT_GE(millisSince(change), 900) << "the new address is opened after the pause";
    EXPECT_EQ(second.connections(), 1);
    EXPECT_EQ(first.connections(), 1);
    EXPECT_EQ(first.countLines("client") - first.connections(), 1) << "the first connection was closed";
}

INSTANTIATE_TEST_SUITE_P(Parameters, ControllerAddressTest,
                         testing::Values(AddressChange{"IP", true}, AddressChange{"Port", false}),
                         [](const testing::TestParamInfo<AddressChange>& info) { return info.param.name; });

TEST_F(ControllerNetTest, FrontPointsStayUnchangedBetweenUpdatesWhileTheThreadPublishes) {
    ASSERT_NO_FATAL_FAILURE(connect());

    for (int round = 0; round < 5; ++round) {
        controller.update();
        const std::vector<ofVec2f> copy = controller.frontPoints();
        const ofVec2f* storage = controller.frontPoints().data();
        const long before = simulator->scansSent();
        const Clock::time_point waitStart = Clock::now();
        while (simulator->scansSent() - before < 3 && millisSince(waitStart) < 15000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Beside the three scans, time for the thread to take them in.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_GE(simulator->scansSent() - before, 3) << "the thread published meanwhile";
        EXPECT_EQ(controller.frontPoints().data(), storage);
        EXPECT_TRUE(controller.frontPoints() == copy) << "round " << round;
    }
}

TEST_F(ControllerNetTest, UnreachableScannerIsRetriedAndTheControllerDestroyedWithinThePause) {
    const RefusingPort refusing;
    auto controller = std::make_unique<kpURGController>();
    pointAt(*controller, "127.0.0.1", refusing.port());
    controller->start();
    ASSERT_TRUE(updateUntil(
        *controller, [&] { return !status(*controller).empty(); }, 15000));
    EXPECT_EQ(status(*controller), "could not open ethernet port.");
    EXPECT_TRUE(controller->frontPoints().empty());

    const Clock::time_point start = Clock::now();
    controller.reset();
    // One refused open attempt plus the 1 s pause, and what a loaded machine adds; a second pause shows.
    EXPECT_LT(millisSince(start), 2500) << "one refused open attempt plus the 1 s pause";

    const std::vector<std::string> lines = console.outLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "failed to open!!!could not open ethernet port.");
    EXPECT_EQ(countOf(lines, "clear data"), countOf(lines, "failed to open!!!could not open ethernet port."));
}
