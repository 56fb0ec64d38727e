// The controller against hostile settings, failures inside its thread and parameter changes that arrive while
// it opens, with the in-process scanner simulator on 127.0.0.1.
#include "kpURGController.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AllocationFault.h"
#include "ConsoleCapture.h"
#include "Scanner.h"
#include "SocketAddress.h"

namespace {

using Clock = std::chrono::steady_clock;

long millisSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The default room's walls and a pillar, nothing moving and no noise: every scan is the same.
urgsim::Scene stillRoom() {
    urgsim::Scene scene = urgsim::Scene::defaultRoom();
    urgsim::RoundObject pillar;
    pillar.radius = 200;
    pillar.path = {{1500, 400}};
    scene.objects = {pillar};
    scene.noise = 0;
    return scene;
}

// A UTM-30LX (1081 steps, 25 ms a scan, 60 m) on 127.0.0.1.
class Simulator {
public:
    explicit Simulator(const urgsim::Scene& scene = urgsim::Scene::defaultRoom()) {
        urgsim::ScannerOptions options;
        options.scene = scene;
        EXPECT_TRUE(urgsim::SensorModel::byName("UTM-30LX", options.model));
        options.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            servingThread = std::this_thread::get_id();
            if (line.find(" connected") != std::string::npos) ++connectionCount;
        };
        scanner = std::make_unique<urgsim::Scanner>(options);
        std::string error;
        started = scanner->start(error);
        EXPECT_TRUE(started) << error;
    }

    int port() const { return scanner->port(); }
    long scansSent() const { return scanner->scansSent(); }
    int connections() {
        std::lock_guard<std::mutex> lock(mutex);
        return connectionCount;
    }
    std::thread::id thread() {
        std::lock_guard<std::mutex> lock(mutex);
        return servingThread;
    }

    bool started = false;

private:
    std::mutex mutex;
    int connectionCount = 0;
    std::thread::id servingThread;
    std::unique_ptr<urgsim::Scanner> scanner;
};

// A link between the controller and a scanner that holds back the scanner's reply to the first request
// starting with the given command, as a slow link would, and tells when it does. Everything else passes at
// once, in both directions; one client at a time.
class SlowLink {
public:
    SlowLink(int scannerPort, std::string command, long holdMillis)
        : scannerPort(scannerPort), command(std::move(command)), holdMillis(holdMillis) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopbackAddress(0);
        ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        listenPort = boundPort(listener);
        thread = std::thread([this] { run(); });
    }
    ~SlowLink() {
        stopping = true;
        thread.join();
        ::close(listener);
    }

    int port() const { return listenPort; }

    // True once the request has passed and its reply is being held.
    bool waitUntilHolding(long timeoutMillis) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMillis), [this] { return holding; });
    }

private:
    static bool pass(int from, int to) {
        char buffer[65536];
        const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
        return got > 0 && ::send(to, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) == got;
    }

    void run() {
        while (!stopping) {
            pollfd waiting{listener, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) continue;
            const int client = ::accept(listener, nullptr, nullptr);
            const int scanner = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in address = loopbackAddress(scannerPort);
            if (::connect(scanner, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                relay(client, scanner);
            ::close(scanner);
            ::close(client);
        }
    }

    void relay(int client, int scanner) {
        std::string requests;
        Clock::time_point holdUntil = Clock::now();
        while (!stopping) {
            const bool held = Clock::now() < holdUntil;
            pollfd fds[2] = {{client, POLLIN, 0}, {scanner, static_cast<short>(held ? 0 : POLLIN), 0}};
            if (::poll(fds, 2, 5) < 0) return;
            if (fds[0].revents) {
                char buffer[4096];
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0 || ::send(scanner, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) return;
                if (!heldOnce) {
                    requests.append(buffer, static_cast<std::size_t>(got));
                    if (requests.find("\n" + command) != std::string::npos || requests.rfind(command, 0) == 0) {
                        heldOnce = true;
                        holdUntil = Clock::now() + std::chrono::milliseconds(holdMillis);
                        std::lock_guard<std::mutex> lock(mutex);
                        holding = true;
                        changed.notify_all();
                    }
                }
            }
            if (fds[1].revents && !pass(scanner, client)) return;
        }
    }

    const int scannerPort;
    const std::string command;
    const long holdMillis;
    int listener = -1;
    int listenPort = 0;
    std::atomic<bool> stopping{false};
    bool heldOnce = false;
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    std::thread thread;
};

std::string status(kpURGController& controller) {
    return controller.getParameterGroup().getString(0).get();
}

void pointAt(kpURGController& controller, int port) {
    controller.getParameterGroup().get<std::string>("IP").set("127.0.0.1");
    controller.getParameterGroup().get<std::string>("Port").set(std::to_string(port));
}

bool connected(kpURGController& controller) {
    return status(controller) == "connected." && !controller.frontPoints().empty();
}

// Runs the main thread's side, one update every 5 ms, until the condition holds or the time is up.
bool updateUntil(const std::vector<kpURGController*>& controllers, const std::function<bool()>& condition,
                 long timeoutMillis) {
    const Clock::time_point start = Clock::now();
    while (millisSince(start) < timeoutMillis) {
        for (kpURGController* controller : controllers) controller->update();
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
bool updateUntil(kpURGController& controller, const std::function<bool()>& condition, long timeoutMillis) {
    return updateUntil(std::vector<kpURGController*>{&controller}, condition, timeoutMillis);
}

// Long beside a connect on loopback: only a connection that never comes takes it.
constexpr long connectTimeout = 15000;

// A value that a settings file may hold, and the in-range value the thread must work with instead.
struct HostileValue {
    const char* parameter;
    bool isInt;
    double hostile;
    double used;
    // "BG Range" 0 makes every point stand in front of the background, so the slope threshold decides alone.
    bool slopeDecides;
};

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

const HostileValue hostileValues[] = {
    {"Median", true, 2000000001, 15, false},   {"BG Range", true, 2000000000, 100, false},
    {"BG Range", true, -5, 0, false},          {"BG Thick", true, 2000000000, 100, false},
    {"BG Thick", true, -2000000000, 0, false}, {"Slope Inverse", false, nan, 0.3, true},
    {"Slope Inverse", false, inf, 0.3, true},  {"Slope Inverse", false, 1e30, 2.5, true},
    {"Slope Inverse", false, -1, 0, true},     {"Min Degree", false, nan, -135, false},
    {"Min Degree", false, -1e9, -135, false},  {"Max Degree", false, inf, 135, false},
    {"Max Degree", false, 1e9, 135, false},
};

void setValue(kpURGController& controller, const HostileValue& value, double number) {
    ofParameterGroup& group = controller.getParameterGroup();
    if (value.slopeDecides) group.get<int>("BG Range").set(0);
    if (value.isInt)
        group.get<int>(value.parameter).set(static_cast<int>(number));
    else
        group.get<float>(value.parameter).set(static_cast<float>(number));
}

bool holdsHostileValue(kpURGController& controller, const HostileValue& value) {
    ofParameterGroup& group = controller.getParameterGroup();
    if (value.isInt) return group.get<int>(value.parameter).get() == static_cast<int>(value.hostile);
    const float stored = group.get<float>(value.parameter).get();
    return std::isnan(value.hostile) ? std::isnan(stored) : stored == static_cast<float>(value.hostile);
}

// Both controllers of a case see the same still room, so once both have learned their background their scans
// agree exactly when the hostile value is used as its in-range value. "BG Calc" is raised from the start: the
// thread lowers it when the first background is learned.
struct HostileCase {
    const HostileValue& value;
    Simulator hostileScanner{stillRoom()};
    Simulator usedScanner{stillRoom()};
    kpURGController hostile;
    kpURGController used;

    explicit HostileCase(const HostileValue& value) : value(value) {
        pointAt(hostile, hostileScanner.port());
        pointAt(used, usedScanner.port());
        setValue(hostile, value, value.hostile);
        setValue(used, value, value.used);
        for (kpURGController* controller : {&hostile, &used})
            controller->getParameterGroup().get<bool>("BG Calc").set(true);
        hostile.start();
        used.start();
    }
};

} // namespace

TEST(ControllerHardeningTest, OutOfRangeAndNonFiniteValuesAreUsedAsTheirInRangeValues) {
    std::vector<std::unique_ptr<HostileCase>> cases;
    std::vector<kpURGController*> controllers;
    for (const HostileValue& value : hostileValues) {
        cases.push_back(std::make_unique<HostileCase>(value));
        controllers.push_back(&cases.back()->hostile);
        controllers.push_back(&cases.back()->used);
    }
    const auto learned = [](kpURGController* c) { return !c->getParameterGroup().get<bool>("BG Calc").get(); };
    ASSERT_TRUE(updateUntil(
        controllers, [&] { return std::all_of(controllers.begin(), controllers.end(), learned); }, connectTimeout))
        << "a background is learned from 41 scans";
    // The scan that completes a background is filtered with it, but the one before it may still be taken to the
    // front after "BG Calc" is seen lowered: the second scan taken from then on is filtered.
    std::vector<const ofVec2f*> fronts;
    for (kpURGController* c : controllers) fronts.push_back(c->frontPoints().data());
    std::vector<int> taken(controllers.size(), 0);
    const auto twoScansTakenByEach = [&] {
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            const ofVec2f* front = controllers[i]->frontPoints().data();
            if (front != fronts[i]) ++taken[i];
            fronts[i] = front;
        }
        return std::all_of(taken.begin(), taken.end(), [](int count) { return count >= 2; });
    };
    ASSERT_TRUE(updateUntil(controllers, twoScansTakenByEach, connectTimeout));

    for (const auto& hostileCase : cases) {
        const HostileValue& value = hostileCase->value;
        SCOPED_TRACE(std::string(value.parameter) + " " + std::to_string(value.hostile));
        EXPECT_TRUE(connected(hostileCase->used));
        EXPECT_TRUE(connected(hostileCase->hostile)) << "status: " << status(hostileCase->hostile);
        EXPECT_EQ(hostileCase->hostile.frontPoints().size(), 1081u);
        EXPECT_TRUE(hostileCase->hostile.frontPoints() == hostileCase->used.frontPoints());
        EXPECT_TRUE(holdsHostileValue(hostileCase->hostile, value)) << "the stored value changes only when saved";
    }
    // Learning again takes 41 more scans: a thread that still reads scans sets "BG Calc" back to false.
    for (const auto& hostileCase : cases) hostileCase->hostile.getParameterGroup().get<bool>("BG Calc").set(true);
    updateUntil(
        controllers,
        [&] {
            return std::none_of(cases.begin(), cases.end(), [](const std::unique_ptr<HostileCase>& c) {
                return c->hostile.getParameterGroup().get<bool>("BG Calc").get();
            });
        },
        connectTimeout);
    for (const auto& hostileCase : cases) {
        EXPECT_FALSE(hostileCase->hostile.getParameterGroup().get<bool>("BG Calc").get())
            << hostileCase->value.parameter << " " << hostileCase->value.hostile << ": no scan is processed any more";
    }
    // All threads end their last pause together.
    for (kpURGController* controller : controllers) controller->stopThread();
}

TEST(ControllerHardeningTest, TheScanViewGetsTheRangeInUse) {
    kpURGController controller;
    ofParameterGroup& group = controller.getParameterGroup();
    group.get<float>("Min Degree").set(std::numeric_limits<float>::quiet_NaN());
    group.get<float>("Max Degree").set(1e9f);
    EXPECT_EQ(controller.getMinDegree(), -135.0f);
    EXPECT_EQ(controller.getMaxDegree(), 135.0f);
    group.get<float>("Min Degree").set(-1e9f);
    group.get<float>("Max Degree").set(std::numeric_limits<float>::infinity());
    EXPECT_EQ(controller.getMinDegree(), -135.0f);
    EXPECT_EQ(controller.getMaxDegree(), 135.0f);
}

TEST(ControllerHardeningTest, AnAddressLongerThanATextFieldIsCutThere) {
    kpURGController controller;
    const std::string address = "127.0.0.1" + std::string(100000, '0');
    controller.getParameterGroup().get<std::string>("IP").set(address);
    EXPECT_EQ(controller.getAddress(), address.substr(0, 255));
    EXPECT_EQ(controller.getParameterGroup().get<std::string>("IP").get(), address);
}

TEST(ControllerHardeningTest, AnExceptionInTheThreadIsReportedAndTheThreadConnectsAgain) {
    Simulator simulator;
    ASSERT_TRUE(simulator.started);
    ConsoleCapture console;
    kpURGController controller;
    pointAt(controller, simulator.port());
    controller.start();
    ASSERT_TRUE(updateUntil(
        controller, [&] { return connected(controller); }, connectTimeout));
    // While the first background is learned every scan is copied into the history: the next copy fails.
    AllocationFault::arm({std::this_thread::get_id(), simulator.thread()});
    const bool reported = updateUntil(
        controller, [&] { return status(controller) == "acquisition failed: std::bad_alloc"; }, 2000);
    AllocationFault::disarm();
    EXPECT_TRUE(reported) << "status: " << status(controller);
    EXPECT_TRUE(controller.frontPoints().empty());
    EXPECT_TRUE(updateUntil(
        controller, [&] { return connected(controller); }, connectTimeout));
    EXPECT_EQ(simulator.connections(), 2);
    EXPECT_NE(console.out().find("clear data\nerr: acquisition failed: std::bad_alloc\n"), std::string::npos)
        << console.out();
}

// The thread reads the address, then opens; a change that arrives while the open is under way must still
// make it connect to the new address.
TEST(ControllerHardeningTest, AnAddressChangeDuringASlowOpenIsNotLost) {
    Simulator first;
    Simulator second;
    ASSERT_TRUE(first.started && second.started);
    SlowLink slowLink(first.port(), "PP", 500);
    kpURGController controller;
    pointAt(controller, slowLink.port());
    controller.start();
    ASSERT_TRUE(slowLink.waitUntilHolding(connectTimeout));
    pointAt(controller, second.port());

    EXPECT_TRUE(updateUntil(
        controller, [&] { return second.connections() == 1 && connected(controller); }, 4000))
        << "status: " << status(controller);
    EXPECT_EQ(first.connections(), 1);
}

// The thread reads the range, then starts scanning; a change that arrives while the start is under way must
// still be applied once it has rested.
TEST(ControllerHardeningTest, ARangeChangeDuringASlowStartIsNotLost) {
    Simulator simulator;
    ASSERT_TRUE(simulator.started);
    SlowLink slowLink(simulator.port(), "MD", 500);
    kpURGController controller;
    pointAt(controller, slowLink.port());
    controller.start();
    ASSERT_TRUE(slowLink.waitUntilHolding(connectTimeout));
    controller.getParameterGroup().get<float>("Min Degree").set(-90.0f);
    controller.getParameterGroup().get<float>("Max Degree").set(90.0f);

    // 4 steps a degree: -360 ... 360.
    EXPECT_TRUE(updateUntil(
        controller, [&] { return connected(controller) && controller.frontPoints().size() == 721u; }, 3000))
        << "points: " << controller.frontPoints().size();
    EXPECT_EQ(simulator.connections(), 1);
}
