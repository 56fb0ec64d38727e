// Why the driver could not connect, beside its one text for every such failure: refused, no route, no answer.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "NetworkWithoutInterfaces.h"
#include "RefusingPort.h"
#include "Scanner.h"
#include "SilentPort.h"
#include "Urg_driver.h"

namespace {

// One row of the parameterised test: its name, the host to open, how to get the port, whether to
// isolate the network first, and the errno the driver must report.
struct ConnectCase {
    const char* what;
    const char* host;
    // Gives the port; may make one for the case, which it keeps while it runs.
    std::function<int(std::shared_ptr<void>&)> port;
    // Tried in a network namespace of its own without interfaces, where no address has a route.
    bool withoutInterfaces;
    int error;
};

// Lets gtest print a case by its name rather than its raw bytes.
void PrintTo(const ConnectCase& c, std::ostream* out) {
    *out << c.what;
}

// Makes a Port, such as RefusingPort or SilentPort, and keeps it alive in kept, so the port stays
// refusing or silent while the test runs.
template <class Port>
int portOf(std::shared_ptr<void>& kept) {
    auto made = std::make_shared<Port>();
    kept = made;
    return made->port();
}

class DriverConnectError : public testing::TestWithParam<ConnectCase> {};

TEST_P(DriverConnectError, NamesWhyTheOpenCouldNotConnect) {
    const ConnectCase& c = GetParam();
    // The namespace move only affects this thread and the threads it starts later, so it must
    // happen before the driver opens.
    if (c.withoutInterfaces) {
        const std::string missing = enterNetworkWithoutInterfaces();
        if (!missing.empty()) GTEST_SKIP() << missing;
    }
    // kept is declared before the driver, so the helper's socket outlives the driver's open.
    std::shared_ptr<void> kept;
    const int port = c.port(kept);
    qrk::Urg_driver driver;
    EXPECT_FALSE(driver.open(c.host, port, qrk::Lidar::Ethernet));
    // Every connect failure shares this text, so only connect_error tells them apart.
    EXPECT_STREQ(driver.what(), "could not open ethernet port.");
    EXPECT_EQ(driver.connect_error(), c.error) << std::strerror(driver.connect_error());
}

// NoRoute's port never matters, because no route exists; HostName expects EINVAL for "localhost",
// which is a name and not a numeric address.
INSTANTIATE_TEST_SUITE_P(
    Open, DriverConnectError,
    testing::Values(ConnectCase{"Refused", "127.0.0.1", portOf<RefusingPort>, false, ECONNREFUSED},
                    ConnectCase{"NoRoute", "192.168.0.10", [](auto&) { return 10940; }, true, ENETUNREACH},
                    ConnectCase{"NoAnswer", "127.0.0.1", portOf<SilentPort>, false, ETIMEDOUT},
                    ConnectCase{"HostName", "localhost", [](auto&) { return 10940; }, false, EINVAL}),
    [](const testing::TestParamInfo<ConnectCase>& info) { return std::string(info.param.what); });

// connect_error must not keep the last ECONNREFUSED: an open that fails on a bad parameter before
// connecting resets it to 0, and so does an open that connects.
TEST(DriverConnectError, IsClearedByAnOpenThatConnectsOrFailsBeforeConnecting) {
    const RefusingPort refusing;
    urgsim::ScannerOptions options;
    ASSERT_TRUE(urgsim::SensorModel::byName("UTM-30LX", options.model));
    urgsim::Scanner scanner(options);
    std::string error;
    ASSERT_TRUE(scanner.start(error)) << error;

    qrk::Urg_driver driver;
    EXPECT_EQ(driver.connect_error(), 0);
    const auto refused = [&] {
        EXPECT_FALSE(driver.open("127.0.0.1", refusing.port(), qrk::Lidar::Ethernet));
        EXPECT_EQ(driver.connect_error(), ECONNREFUSED);
    };
    refused();
    // Port 0 is rejected as an invalid parameter before any connect.
    EXPECT_FALSE(driver.open("127.0.0.1", 0, qrk::Lidar::Ethernet));
    EXPECT_STREQ(driver.what(), "invalid parameter.");
    EXPECT_EQ(driver.connect_error(), 0);
    refused();
    ASSERT_TRUE(driver.open("127.0.0.1", scanner.port(), qrk::Lidar::Ethernet)) << driver.what();
    EXPECT_EQ(driver.connect_error(), 0);
}

} // namespace
