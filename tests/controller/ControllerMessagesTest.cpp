// The lines that name the value at fault when a scanner cannot be used, beside the driver's own texts, which
// the controller prints on every attempt: a new line at once, the same again at most every 10 s.
#include "kpURGController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleCapture.h"
#include "NetworkWithoutInterfaces.h"
#include "RefusingPort.h"
#include "Scanner.h"
#include "SilentPort.h"

namespace {

// Runs the main thread's side until at least `times` lines of the console hold the part.
bool waitFor(const ConsoleCapture& console, kpURGController& controller, const std::string& part, int times,
             double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (console.count(part) < times) {
        if (std::chrono::steady_clock::now() > end) return false;
        controller.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A UTM-30LX (-135 to 135 degrees) on 127.0.0.1 at a free port.
class Simulator {
public:
    Simulator() {
        urgsim::ScannerOptions options;
        EXPECT_TRUE(urgsim::SensorModel::byName("UTM-30LX", options.model));
        scanner = std::make_unique<urgsim::Scanner>(options);
        std::string error;
        EXPECT_TRUE(scanner->start(error)) << error;
    }
    std::string port() const { return std::to_string(scanner->port()); }

private:
    std::unique_ptr<urgsim::Scanner> scanner;
};

// Time stands still for the advice lines, so that each comes once however slowly the attempts follow.
void stopAdviceClock(kpURGController& controller) {
    const auto now = AdviceThrottle::Clock::now();
    controller.setAdviceClock([now] { return now; });
}

void set(kpURGController& controller, const std::string& name, const std::string& value) {
    controller.getParameterGroup().get<std::string>(name).set(value);
}
void setRange(kpURGController& controller, float first, float last) {
    controller.getParameterGroup().get<float>("Min Degree").set(first);
    controller.getParameterGroup().get<float>("Max Degree").set(last);
}

// The ports a case may make, kept while it runs.
struct CasePorts {
    std::optional<RefusingPort> refusing;
    std::optional<SilentPort> silent;
};

struct OpenCase {
    const char* what;
    std::string host;
    std::function<std::string(CasePorts&)> port;
    // Tried in a network namespace of its own without interfaces, where no address has a route.
    bool withoutInterfaces;
    const char* systemText;
    std::string advice;
};

void PrintTo(const OpenCase& c, std::ostream* out) {
    *out << c.what;
}

std::string refusedPort(CasePorts& ports) {
    return std::to_string(ports.refusing.emplace().port());
}

std::string silentPort(CasePorts& ports) {
    return std::to_string(ports.silent.emplace().port());
}

} // namespace

class ControllerMessagesTest : public testing::TestWithParam<OpenCase> {};

TEST_P(ControllerMessagesTest, NamesTheHostAndPortTriedOncePerChange) {
    const OpenCase& c = GetParam();
    if (c.withoutInterfaces) {
        const std::string missing = enterNetworkWithoutInterfaces();
        if (!missing.empty()) GTEST_SKIP() << missing;
    }
    ConsoleCapture console;
    CasePorts ports;
    const std::string port = c.port(ports);
    const std::string tried = "URG at \"IP\" " + c.host + ", \"Port\" " + port + ": ";
    {
        kpURGController controller;
        stopAdviceClock(controller);
        set(controller, "IP", c.host);
        set(controller, "Port", port);
        controller.start();
        // The system's own text on every attempt, the advice once.
        ASSERT_TRUE(waitFor(console, controller, std::string("failed to open!!!") + c.systemText, 3, 60))
            << console.out();
        EXPECT_EQ(console.count(tried + c.advice), 1) << console.out();
        EXPECT_EQ(console.count(tried), 1) << console.out();
        EXPECT_GE(console.count(std::string("err: ") + c.systemText), 2) << console.out();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Open, ControllerMessagesTest,
    testing::Values(
        OpenCase{"PortNotANumber", "127.0.0.1", [](auto&) { return std::string("abc"); }, false, "invalid parameter.",
                 "\"Port\" reads as 0, no TCP port (1 to 65535): set it in the scanner's panel (default 10940)"},
        OpenCase{"PortTooLarge", "127.0.0.1", [](auto&) { return std::string("70000"); }, false, "invalid parameter.",
                 "\"Port\" reads as 70000, no TCP port"},
        OpenCase{"HostName", "scanner.local", [](auto&) { return std::string("10940"); }, false,
                 "could not open ethernet port.", "\"IP\" is no numeric IPv4 address (such as 192.168.0.10)"},
        OpenCase{"Refused", "127.0.0.1", refusedPort, false, "could not open ethernet port.",
                 "connection refused: nothing listens at that port there; check that \"Port\" is the scanner's "
                 "(10940 by default) and that \"IP\" is its address"},
        OpenCase{"NoRoute", "192.168.0.10", [](auto&) { return std::string("10940"); }, true,
                 "could not open ethernet port.",
                 "network unreachable: this machine has no address on that network (no route to it); give it one, "
                 "as root e.g. ip addr add 192.168.0.100/24 dev <interface facing the scanner>, or in the network "
                 "settings"},
        OpenCase{"NoAnswer", "127.0.0.1", silentPort, false, "could not open ethernet port.",
                 "no answer within 2 s: check that the scanner is on and has this address and that this machine "
                 "has an address on its network"}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.what); });

TEST(ControllerMessages, TheSameAdviceComesAgainEveryTenSecondsWithTheAttemptsSinceItLastCame) {
    ConsoleCapture console;
    const RefusingPort refusing;
    const std::string advice = "URG 0 at \"IP\" 127.0.0.1, \"Port\" " + std::to_string(refusing.port()) +
                               ": connection refused: nothing listens at that port there; check that \"Port\" is "
                               "the scanner's (10940 by default) and that \"IP\" is its address, not another "
                               "machine's";
    // The attempts come once a second; the advice's clock moves only when the test moves it.
    const auto start = AdviceThrottle::Clock::now();
    std::atomic<int> secondsPassed{0};
    kpURGController controller;
    controller.setWindowName("URG 0");
    controller.setAdviceClock([&] { return start + std::chrono::seconds(secondsPassed.load()); });
    set(controller, "IP", "127.0.0.1");
    set(controller, "Port", std::to_string(refusing.port()));
    controller.start();

    const std::string failed = "failed to open!!!could not open ethernet port.";
    const std::string attempted = "err: could not open ethernet port.";
    // The first attempt's advice at once; the next attempts within 10 s are held back.
    ASSERT_TRUE(waitFor(console, controller, attempted, 3)) << console.out();
    EXPECT_EQ(console.count(advice), 1) << console.out();
    secondsPassed = 9;
    ASSERT_TRUE(waitFor(console, controller, attempted, console.count(attempted) + 1)) << console.out();
    EXPECT_EQ(console.count(advice), 1) << console.out();

    // The first attempt 10 s after it gives the line again, counting every failed attempt after the first.
    secondsPassed = 10;
    ASSERT_TRUE(waitFor(console, controller, advice + " (", 1)) << console.out();
    const std::vector<std::string> lines = console.outLines();
    int attemptsBefore = 0;
    std::string again;
    for (const std::string& line : lines) {
        if (line.rfind(advice + " (", 0) == 0) {
            again = line;
            break;
        }
        attemptsBefore += line == failed;
    }
    EXPECT_EQ(again, advice + " (" + std::to_string(attemptsBefore - 1) + " failed attempts since the last such line)")
        << console.out();
    EXPECT_GE(attemptsBefore, 5) << console.out();

    // And then not again within the next 10 s.
    secondsPassed = 19;
    ASSERT_TRUE(waitFor(console, controller, attempted, console.count(attempted) + 2)) << console.out();
    EXPECT_EQ(console.count(advice), 2) << console.out();
}

TEST(ControllerMessages, ABusyScannerIsNamedAsHeldByAnotherClient) {
    ConsoleCapture console;
    Simulator simulator;
    kpURGController holder;
    holder.setWindowName("URG 0");
    stopAdviceClock(holder);
    set(holder, "IP", "127.0.0.1");
    set(holder, "Port", simulator.port());
    holder.start();
    ASSERT_TRUE(waitFor(console, holder, "opened!!!", 1)) << console.out();

    // Both on one address: the line names the window that was turned away.
    kpURGController second;
    second.setWindowName("URG 1");
    stopAdviceClock(second);
    set(second, "IP", "127.0.0.1");
    set(second, "Port", simulator.port());
    second.start();
    ASSERT_TRUE(waitFor(console, second, "failed to open!!!", 3)) << console.out();
    EXPECT_EQ(console.count("URG 1 at \"IP\" 127.0.0.1, \"Port\" " + simulator.port() +
                            ": the connection was closed at once: a scanner serves one client at a time"),
              1)
        << console.out();
    EXPECT_EQ(console.count("URG 0 at"), 0) << console.out();
}

struct RangeCase {
    const char* what;
    float first;
    float last;
    std::string advice;
};

void PrintTo(const RangeCase& c, std::ostream* out) {
    *out << c.what;
}

class ControllerRangeMessagesTest : public testing::TestWithParam<RangeCase> {};

TEST_P(ControllerRangeMessagesTest, NamesTheRangeAskedAndTheSensorsOncePerChange) {
    const RangeCase& c = GetParam();
    ConsoleCapture console;
    Simulator simulator;
    kpURGController controller;
    stopAdviceClock(controller);
    set(controller, "IP", "127.0.0.1");
    set(controller, "Port", simulator.port());
    setRange(controller, c.first, c.last);
    controller.start();
    // The scanner opens every second and refuses the range every time; the advice comes once.
    ASSERT_TRUE(waitFor(console, controller, "err: scanning parameter error.", 3)) << console.out();
    const std::string advice = "URG at \"IP\" 127.0.0.1, \"Port\" " + simulator.port() + ": " + c.advice;
    EXPECT_EQ(console.count(advice), 1) << console.out();

    // A range the sensor takes ends the messages; the same fault again, after scans were read, is new.
    setRange(controller, -90, 90);
    ASSERT_TRUE(waitFor(console, controller, "opened!!!", console.count("opened!!!") + 1)) << console.out();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (controller.frontPoints().empty() && std::chrono::steady_clock::now() < end) {
        controller.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(controller.frontPoints().empty()) << console.out();
    EXPECT_EQ(console.count(advice), 1) << console.out();
    setRange(controller, c.first, c.last);
    const int errors = console.count("err: scanning parameter error.");
    ASSERT_TRUE(waitFor(console, controller, "err: scanning parameter error.", errors + 2)) << console.out();
    EXPECT_EQ(console.count(advice), 2) << console.out();
}

INSTANTIATE_TEST_SUITE_P(
    Range, ControllerRangeMessagesTest,
    testing::Values(RangeCase{"Swapped", 90, -90,
                              "the scanning range \"Min Degree\" 90 to \"Max Degree\" -90 has its first degree above "
                              "its last; the sensor scans from -135 to 135 degrees: set \"Min Degree\" below \"Max "
                              "Degree\""},
                    RangeCase{"FirstFarOutOfRange", 500, 100,
                              "the scanning range \"Min Degree\" 500 to \"Max Degree\" 100 (taken as 135 to 100: each "
                              "bound is kept within -135 to 135 on its own) has its first degree above its last"}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.what); });
