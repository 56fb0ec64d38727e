#include "ProgramRun.h"
#include "ProgramWithSimulators.h"

#include "SpoutFrameReceiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The near side of the person, (1409, 440) mm, lands at pixel (691, 110) of the blob image; the
// combined image shows the blob image's top 240 rows.
const double personX = 691, personY = 110;

// The program with its scanners on the program's default addresses: scanner 0 keeps 192.168.0.10, the others are
// told theirs (192.168.0.11 on) in their panel files.
std::unique_ptr<ProgramWithSimulators> programOnDefaultAddresses(int scanners) {
    std::vector<std::string> addresses;
    std::vector<std::pair<std::string, std::string>> panelFiles;
    for (int i = 0; i < scanners; ++i) {
        addresses.push_back("192.168.0." + std::to_string(10 + i));
        if (i > 0) {
            panelFiles.emplace_back("settings/urg_" + std::to_string(i) + ".xml",
                                    "<Main>\n\t<URG_Controller>\n\t\t<IP>" + addresses.back() +
                                        "</IP>\n\t</URG_Controller>\n</Main>\n");
        }
    }
    return std::make_unique<ProgramWithSimulators>("e2e-" + std::to_string(scanners), scanners, addresses, panelFiles);
}

// One run of the program with one scanner for the suite's tests in one process; ctest runs each test in a
// process of its own, so each gets a fresh run and none depends on another having run first.
class OneScanner : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (insideTheTestNamespace() && hasDisplay()) run = programOnDefaultAddresses(1);
    }
    static void TearDownTestSuite() { run.reset(); }
    static std::unique_ptr<ProgramWithSimulators> run;
};

std::unique_ptr<ProgramWithSimulators> OneScanner::run;

TEST_F(OneScanner, OpensTheScannerWindowAndTheCompositorWindow) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    EXPECT_EQ(findWindows("^URG 0 \\(192\\.168\\.0\\.10\\): [0-9.]+$", 30).size(), 1u) << run->log();
    EXPECT_EQ(findWindows("^kpOrrisline: [0-9.]+$", 30).size(), 1u) << run->log();
}

TEST_F(OneScanner, SharedImageShowsTheBlobsWhereThePersonStands) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    SpoutFrameReceiver receiver;
    ASSERT_TRUE(receiver.setSenderName("URG"));
    SpoutFrame frame;
    double sum = 0, sumX = 0, sumY = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sum == 0 && std::chrono::steady_clock::now() < end) {
        if (receiver.receive(frame) != SpoutFrameReceiver::Status::NewFrame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        ASSERT_EQ(frame.width, 960u);
        ASSERT_EQ(frame.height, 240u);
        for (uint32_t y = 0; y < frame.height; ++y) {
            for (uint32_t x = 0; x < frame.width; ++x) {
                const double value = frame.pixels[(size_t(y) * frame.width + x) * 4 + 2]; // red of BGRA
                if (value > 128) {
                    sum += value;
                    sumX += value * x;
                    sumY += value * y;
                }
            }
        }
    }
    ASSERT_GT(sum, 0) << "no blob reached the shared image\n" << run->log();
    EXPECT_NEAR(sumX / sum, personX, 50);
    EXPECT_NEAR(sumY / sum, personY, 50);
    // The rest of the image stays dark: the walls lie outside the calibrated area.
    EXPECT_LT(frame.pixels[(size_t(120) * frame.width + 100) * 4 + 2], 10);
}

TEST_F(OneScanner, ScreenshotOfTheScannerWindowShowsTheScan) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    const std::vector<unsigned long> windows = findWindows("^URG 0 ", 30);
    ASSERT_EQ(windows.size(), 1u);
    // Every window opens at the same place; the compositor's lies on top until this one is raised.
    runCommand("xdotool windowraise " + std::to_string(windows[0]));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::string shot = binaryDir() + "/tests/e2e-scanner-window.png";
    const std::string raw = (run->folder / "scanner.rgb").string();
    // The scan's area is drawn green; without a scan the view holds only grey rings on white. The first
    // scans may still be on their way when the run has just started.
    const size_t pixelCount = 1024u * 768u;
    size_t green = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        int status = -1;
        runCommand("import -window " + std::to_string(windows[0]) + " " + shot + " && convert " + shot +
                       " -depth 8 rgb:" + raw,
                   &status);
        ASSERT_EQ(status, 0);
        const std::string pixels = readFile(raw);
        ASSERT_EQ(pixels.size(), pixelCount * 3);
        green = 0;
        for (size_t i = 0; i < pixels.size(); i += 3) {
            const int r = uint8_t(pixels[i]), g = uint8_t(pixels[i + 1]), b = uint8_t(pixels[i + 2]);
            if (g > r + 60 && g > b + 60) ++green;
        }
    } while (green <= pixelCount / 10 && std::chrono::steady_clock::now() < end);
    EXPECT_GT(green, pixelCount / 10) << "screenshot: " << shot;
}

TEST_F(OneScanner, ExitsWithZeroWhenItsWindowsAreClosed) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    // Both windows are open before any is closed: the run may have started just now.
    ASSERT_EQ(findWindows("^URG 0 ", 30).size(), 1u) << run->log();
    ASSERT_EQ(findWindows("^kpOrrisline", 30).size(), 1u) << run->log();
    for (unsigned long window : findWindows("^(URG 0 |kpOrrisline)", 30)) EXPECT_TRUE(requestClose(window));
    EXPECT_EQ(run->program->waitForExit(15), 0) << run->log();
    const std::string log = run->log();
    EXPECT_NE(log.find("OpenGL Version: 2.1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[SpoutLib::Sender] 'URG' is created\n"), std::string::npos) << log;
}

TEST(TwoScanners, OpenTwoScannerWindowsBesideTheCompositorAndExitWithZero) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    const std::unique_ptr<ProgramWithSimulators> run = programOnDefaultAddresses(2);
    EXPECT_EQ(findWindows("^URG 0 \\(192\\.168\\.0\\.10\\)", 30).size(), 1u) << run->log();
    EXPECT_EQ(findWindows("^URG 1 \\(192\\.168\\.0\\.11\\)", 30).size(), 1u) << run->log();
    EXPECT_EQ(findWindows("^kpOrrisline", 30).size(), 1u) << run->log();
    for (unsigned long window : findWindows("^(URG [01] |kpOrrisline)", 30)) requestClose(window);
    EXPECT_EQ(run->program->waitForExit(15), 0) << run->log();
}

TEST(TwoScannersOnOneAddress, TheLineAboutTheBusyScannerNamesTheWindowTurnedAway) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    // No panel files: both windows keep 192.168.0.10, where one simulator serves one client at a time.
    const ProgramWithSimulators run("one-address", 2, {"192.168.0.10"});
    const std::string busy = " at \"IP\" 192.168.0.10, \"Port\" 10940: the connection was closed at once";
    ASSERT_TRUE(waitFor([&] { return run.log().find(busy) != std::string::npos; }, 60)) << run.log();
    const std::string log = run.log();
    const bool first = log.find("URG 0" + busy) != std::string::npos;
    const bool second = log.find("URG 1" + busy) != std::string::npos;
    EXPECT_TRUE(first != second) << "one window, named as in its title:\n" << log;
}

} // namespace
