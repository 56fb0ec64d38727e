// The lines that name the value at fault when a scanner cannot be used: printed once per change beside the
// driver's own texts, which the controller keeps printing on every attempt.
#include "kpURGController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "ConsoleCapture.h"
#include "RefusingPort.h"
#include "Scanner.h"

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

void set(kpURGController& controller, const std::string& name, const std::string& value) {
    controller.getParameterGroup().get<std::string>(name).set(value);
}
void setRange(kpURGController& controller, float first, float last) {
    controller.getParameterGroup().get<float>("Min Degree").set(first);
    controller.getParameterGroup().get<float>("Max Degree").set(last);
}

struct OpenCase {
    const char* what;
    std::string host;
    // Gives the port text; may make a port that refuses connections, which the case keeps while it runs.
    std::function<std::string(std::optional<RefusingPort>&)> port;
    const char* systemText;
    std::string advice;
};

void PrintTo(const OpenCase& c, std::ostream* out) {
    *out << c.what;
}

std::string refusedPort(std::optional<RefusingPort>& refusing) {
    return std::to_string(refusing.emplace().port());
}

} // namespace

class ControllerMessagesTest : public testing::TestWithParam<OpenCase> {};

TEST_P(ControllerMessagesTest, NamesTheHostAndPortTriedOncePerChange) {
    const OpenCase& c = GetParam();
    ConsoleCapture console;
    std::optional<RefusingPort> refusing;
    const std::string port = c.port(refusing);
    const std::string tried = "URG at \"IP\" " + c.host + ", \"Port\" " + port + ": ";
    {
        kpURGController controller;
        set(controller, "IP", c.host);
        set(controller, "Port", port);
        controller.start();
        // The system's own text on every attempt, the advice once.
        ASSERT_TRUE(waitFor(console, controller, std::string("failed to open!!!") + c.systemText, 3)) << console.out();
        EXPECT_EQ(console.count(tried + c.advice), 1) << console.out();
        EXPECT_EQ(console.count(tried), 1) << console.out();
        EXPECT_GE(console.count(std::string("err: ") + c.systemText), 2) << console.out();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Open, ControllerMessagesTest,
    testing::Values(
        OpenCase{"PortNotANumber", "127.0.0.1", [](auto&) { return std::string("abc"); }, "invalid parameter.",
                 "\"Port\" reads as 0, no TCP port (1 to 65535): set it in the scanner's panel (default 10940)"},
        OpenCase{"PortTooLarge", "127.0.0.1", [](auto&) { return std::string("70000"); }, "invalid parameter.",
                 "\"Port\" reads as 70000, no TCP port"},
        OpenCase{"HostName", "scanner.local", [](auto&) { return std::string("10940"); },
                 "could not open ethernet port.", "\"IP\" is no numeric IPv4 address (such as 192.168.0.10)"},
        OpenCase{"NothingListening", "127.0.0.1", refusedPort, "could not open ethernet port.",
                 "nothing accepted a connection there (refused, or no answer within 2 s)"}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.what); });

TEST(ControllerMessages, ABusyScannerIsNamedAsHeldByAnotherClient) {
    ConsoleCapture console;
    Simulator simulator;
    kpURGController holder;
    holder.setWindowName("URG 0");
    set(holder, "IP", "127.0.0.1");
    set(holder, "Port", simulator.port());
    holder.start();
    ASSERT_TRUE(waitFor(console, holder, "opened!!!", 1)) << console.out();

    // Both on one address: the line names the window that was turned away.
    kpURGController second;
    second.setWindowName("URG 1");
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
