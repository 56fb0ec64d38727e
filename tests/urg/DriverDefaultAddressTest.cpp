// The driver and the simulator at the program's default scanner address, which only the private network
// namespace of scripts/in-netns holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Scanner.h"
#include "Urg_driver.h"

namespace {

TEST(DriverOpen, ReachesAScannerAtTheProgramsDefaultAddressInsideThePrivateNamespace) {
    const char* inNamespace = std::getenv("URGCALIB_NETNS");
    if (!inNamespace || std::string(inNamespace) != "1") GTEST_SKIP() << "needs scripts/in-netns (192.168.0.10)";
    urgsim::ScannerOptions options;
    options.address = "192.168.0.10";
    options.port = qrk::Urg_driver::Default_port;
    ASSERT_TRUE(urgsim::SensorModel::byName("UTM-30LX", options.model));
    urgsim::Scanner scanner(options);
    std::string error;
    ASSERT_TRUE(scanner.start(error)) << error;
    qrk::Urg_driver driver;
    ASSERT_TRUE(driver.open("192.168.0.10", 10940, qrk::Lidar::Ethernet)) << driver.what();
    ASSERT_TRUE(driver.start_measurement());
    std::vector<long> data;
    EXPECT_TRUE(driver.get_distance(data)) << driver.what();
    EXPECT_EQ(data.size(), 1081u);
}

} // namespace
