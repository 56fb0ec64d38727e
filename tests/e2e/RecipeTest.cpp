// The README's recipes for the panels, followed click by click and key by key as a user does them.
#include "ProgramRun.h"
#include "ProgramWithSimulators.h"

#include "SpoutFrameReceiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Where the person stands in each blob image (see calibrationAroundThePerson).
const double personU = 0.72, personV = 0.204;

// Where the panels' controls are, in window pixels: every panel stands at (10, 10).
struct Point {
    int x, y;
};
const Point loadIcon{186, 19}, saveIcon{201, 19};
const Point ipField{120, 83}; // the "IP" field, second line of "URG Controller"

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// The window, raised and given the keyboard: without a window manager every window opens at (0, 0).
void bringForward(unsigned long window) {
    runCommand("xdotool windowraise " + std::to_string(window) + " windowfocus " + std::to_string(window));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void click(unsigned long window, Point at) {
    bringForward(window);
    runCommand("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(at.x) + " " +
               std::to_string(at.y) + " click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void keys(const std::string& xdotoolArguments) {
    runCommand("xdotool " + xdotoolArguments);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

bool fileHolds(const std::string& path, const std::string& text, double seconds) {
    return waitFor([&] { return readFile(path).find(text) != std::string::npos; }, seconds);
}

// Every text between <element> and </element> in the file becomes the value, as a user edits it.
void editElement(const std::string& path, const std::string& element, const std::string& value) {
    std::string text = readFile(path);
    const std::string open = "<" + element + ">", close = "</" + element + ">";
    int edited = 0;
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        const size_t from = at + open.size();
        const size_t to = text.find(close, from);
        if (to == std::string::npos) break;
        text.replace(from, to - from, value);
        at = from + value.size() + close.size();
        ++edited;
    }
    ASSERT_GT(edited, 0) << element << " not in " << path << ":\n" << text;
    writeFile(path, text);
}

} // namespace

// "Click the "IP" field, delete its text, type the address, press Return, then press the save icon."
TEST(Recipe, SettingAScannersAddress) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    ProgramWithSimulators run("recipe-address", 1, {"192.168.0.10", "192.168.0.11"}, {});
    const std::vector<unsigned long> windows = findWindows("^URG 0 \\(192\\.168\\.0\\.10\\): ", 20);
    ASSERT_EQ(windows.size(), 1u) << run.log();
    ASSERT_TRUE(waitFor([&] { return run.simulatorServes("192.168.0.10"); }, 20)) << run.log();

    click(windows[0], ipField);
    std::string backspaces;
    for (int i = 0; i < 20; ++i) backspaces += " BackSpace";
    keys("key --delay 30 End" + backspaces);
    keys("type --delay 60 " + quoted("192.168.0.11"));
    keys("key Return");
    // Return takes the address: the title shows it at once, and the scanner connects there after its pause.
    EXPECT_EQ(findWindows("^URG 0 \\(192\\.168\\.0\\.11\\): ", 10).size(), 1u) << run.log();
    EXPECT_TRUE(waitFor([&] { return run.simulatorServes("192.168.0.11"); }, 20)) << run.log();

    click(windows[0], saveIcon);
    const std::string file = run.data("settings/urg_0.xml");
    EXPECT_TRUE(fileHolds(file, "<IP>192.168.0.11</IP>", 10)) << readFile(file);
    EXPECT_TRUE(fileHolds(file, "<Port>10940</Port>", 1)) << readFile(file);
}

// "Press each panel's save icon once, edit the values in the files, press each panel's load icon."
TEST(Recipe, ThreeImagesSideBySideAtExactSizesAndPositions) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    std::vector<std::pair<std::string, std::string>> addresses;
    for (int i = 1; i < 3; ++i) {
        addresses.push_back({"settings/urg_" + std::to_string(i) + ".xml",
                             "<Main>\n\t<URG_Controller>\n\t\t<IP>192.168.0." + std::to_string(10 + i) +
                                 "</IP>\n\t</URG_Controller>\n</Main>\n"});
    }
    ProgramWithSimulators run("recipe-positions", 3, {"192.168.0.10", "192.168.0.11", "192.168.0.12"}, addresses);
    std::vector<unsigned long> scanners;
    for (int i = 0; i < 3; ++i) {
        const std::vector<unsigned long> found = findWindows("^URG " + std::to_string(i) + " ", 20);
        ASSERT_EQ(found.size(), 1u) << run.log();
        scanners.push_back(found[0]);
    }
    const std::vector<unsigned long> compositor = findWindows("^kpOrrisline", 10);
    ASSERT_EQ(compositor.size(), 1u) << run.log();

    // 1. Each panel's save icon once: its file then holds every value.
    for (int i = 0; i < 3; ++i) {
        click(scanners[i], saveIcon);
        ASSERT_TRUE(fileHolds(run.data("settings/urg_" + std::to_string(i) + ".xml"), "<Fbo_Width>", 10));
    }
    click(compositor[0], saveIcon);
    ASSERT_TRUE(fileHolds(run.data("settings.xml"), "<urg_2_pos>", 10));

    // 2. The values, typed into the files.
    for (int i = 0; i < 3; ++i) {
        const std::string file = run.data("settings/urg_" + std::to_string(i) + ".xml");
        ASSERT_NO_FATAL_FAILURE(editElement(file, "Fbo_Width", "320"));
        ASSERT_NO_FATAL_FAILURE(editElement(file, "Fbo_Height", "240"));
        ASSERT_NO_FATAL_FAILURE(editElement(file, "Radius", "33"));
    }
    ASSERT_NO_FATAL_FAILURE(editElement(run.data("settings.xml"), "Fbo_Size", "960, 240"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(editElement(run.data("settings.xml"), "urg_" + std::to_string(i) + "_pos",
                                            std::to_string(320 * i) + ", 0"));
    }

    // 3. Each panel's load icon.
    for (unsigned long window : scanners) click(window, loadIcon);
    click(compositor[0], loadIcon);

    // Three 320 by 240 blob images side by side: the person's blob at the same place in each third.
    SpoutFrameReceiver receiver;
    ASSERT_TRUE(receiver.setSenderName("URG"));
    SpoutFrame frame;
    std::vector<double> sum(3), sumX(3), sumY(3);
    const auto blobsFound = [&] {
        if (receiver.receive(frame) != SpoutFrameReceiver::Status::NewFrame) return false;
        if (frame.width != 960 || frame.height != 240) return false;
        for (int i = 0; i < 3; ++i) sum[i] = sumX[i] = sumY[i] = 0;
        for (uint32_t y = 0; y < frame.height; ++y) {
            for (uint32_t x = 0; x < frame.width; ++x) {
                if (frame.pixels[(size_t(y) * frame.width + x) * 4 + 2] <= 128) continue; // red of BGRA
                const int third = int(x / 320);
                sum[third] += 1;
                sumX[third] += x - 320.0 * third;
                sumY[third] += y;
            }
        }
        for (int i = 0; i < 3; ++i) {
            if (sum[i] < 50 || std::abs(sumX[i] / sum[i] - personU * 320) > 40 ||
                std::abs(sumY[i] / sum[i] - personV * 240) > 40)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(waitFor(blobsFound, 20)) << "frame " << frame.width << "x" << frame.height << "; blobs at ("
                                         << sumX[0] / sum[0] << ", " << sumY[0] / sum[0] << "), (" << sumX[1] / sum[1]
                                         << ", " << sumY[1] / sum[1] << "), (" << sumX[2] / sum[2] << ", "
                                         << sumY[2] / sum[2] << ")\n"
                                         << run.log();
}
