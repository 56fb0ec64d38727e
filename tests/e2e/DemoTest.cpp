// The demo on a fresh data folder: the real `scripts/demo --inside` with a build folder of its own, so that
// what it writes lands next to a copy of the program. Nothing touches the windows until the last tests.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An 8-bit RGB image read back through ImageMagick.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::string pixels;

    int channel(int x, int y, int c) const { return uint8_t(pixels[(size_t(y) * width + x) * 3 + c]); }
    bool isRed(int x, int y) const {
        return channel(x, y, 0) > 180 && channel(x, y, 1) < 100 && channel(x, y, 2) < 100;
    }
};

RgbImage readImage(const std::string& png, int width, int height) {
    RgbImage image;
    const std::string raw = png + ".rgb";
    int status = -1;
    runCommand("convert " + png + " -depth 8 rgb:" + raw, &status);
    if (status != 0) return image;
    image.pixels = readFile(raw);
    if (image.pixels.size() == size_t(width) * height * 3) {
        image.width = width;
        image.height = height;
    }
    return image;
}

struct Centroid {
    double x = 0, y = 0;
    long count = 0;
};

Centroid centroidOf(const RgbImage& image, int x0, int x1, const std::function<bool(int, int)>& selected) {
    Centroid c;
    for (int y = 0; y < image.height; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (!selected(x, y)) continue;
            c.x += x;
            c.y += y;
            ++c.count;
        }
    }
    if (c.count > 0) {
        c.x /= c.count;
        c.y /= c.count;
    }
    return c;
}

double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The demo run in a folder of its own: bin/ holds a copy of the program (its data folder is bin/data) and
// links to the simulator and the receiver. Files given are written into bin/data before the demo starts.
class DemoUnderTest {
public:
    DemoUnderTest(int scanners, const std::map<std::string, std::string>& existingFiles = {}) {
        folder = fs::temp_directory_path() / ("urgcalib-demo-" + std::to_string(getpid()) + "-" +
                                              std::to_string(scanners) + "-" + std::to_string(existingFiles.size()));
        fs::remove_all(folder);
        fs::create_directories(bin() / "data" / "settings");
        const std::string built = binaryDir() + "/bin/";
        fs::copy_file(built + "urgcalib", bin() / "urgcalib");
        fs::create_symlink(built + "urg-sim", bin() / "urg-sim");
        fs::create_symlink(built + "spout-receive", bin() / "spout-receive");
        for (const auto& [name, text] : existingFiles) writeFile(data(name), text);
        const std::string command = "URGCALIB_BUILD_DIR='" + folder.string() + "' exec bash '" +
                                    environmentValue("URGCALIB_SOURCE_DIR") + "/scripts/demo' --inside " +
                                    std::to_string(scanners);
        demo = std::make_unique<ChildProcess>(std::vector<std::string>{"/bin/sh", "-c", command},
                                              (folder / "demo.log").string());
    }

    // Closes the windows as a user does, also those that are still opening; ends the rest when that fails.
    ~DemoUnderTest() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (demo->running() && std::chrono::steady_clock::now() < end) {
            for (unsigned long window : findWindows("^(URG [0-9]+ |kpOrrisline)", 0.5)) requestClose(window);
            demo->waitForExit(1);
        }
        if (demo->running()) runCommand("pkill -TERM -P " + std::to_string(demo->pid()));
        demo.reset();
        fs::remove_all(folder);
    }

    fs::path bin() const { return folder / "bin"; }
    std::string data(const std::string& name) const { return (bin() / "data" / name).string(); }
    std::string log() const { return readFile((folder / "demo.log").string()); }

    bool waitForLog(const std::string& text, double seconds) const {
        return waitFor([&] { return log().find(text) != std::string::npos; }, seconds);
    }

    // A screenshot of the window, raised first since every window opens at the same place.
    RgbImage screenshot(unsigned long window, const std::string& name) const {
        runCommand("xdotool windowraise " + std::to_string(window));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string png = (folder / (name + ".png")).string();
        runCommand("import -window " + std::to_string(window) + " " + png);
        return readImage(png, 1024, 768);
    }

    // A frame of the shared image through the receiver program, as the demo tells the user to take it.
    RgbImage sharedFrame(int width, int height) const {
        const std::string png = (folder / "frame.png").string();
        int status = -1;
        const std::string output =
            runCommand("'" + (bin() / "spout-receive").string() + "' png URG " + png + " 2>&1", &status);
        EXPECT_EQ(status, 0) << output;
        return readImage(png, width, height);
    }

    void click(unsigned long window, int x, int y) const {
        runCommand("xdotool windowraise " + std::to_string(window));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        runCommand("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                   std::to_string(y) + " click 1");
    }

    fs::path folder;
    std::unique_ptr<ChildProcess> demo;
};

const std::string ready = "close the windows to end";

struct Pixel {
    double x, y;
};

// The simulated room, x from -800 to 4000 mm and y from -2500 to 2500 mm, seen at "Scale" 0.1 in a 1024
// by 768 view: the sensor at (512, 422.4), x up and y to the left.
Pixel inView(double x, double y) {
    return {512 - 0.1 * y, 422.4 - 0.1 * x};
}

// The calibrated floor, x 400 to 3700 mm and y -2200 to 2200 mm, onto a blob image of width by height.
Pixel inBlobImage(double x, double y, double width, double height) {
    return {(2200 - y) / 4400 * width, (3700 - x) / 3300 * height};
}

// The walking person's path, (1000, -1800) to (3000, 1800), checked against a frame of blob images.
void expectBlobOnThePath(const Centroid& blob, double left, double width, double height, double tolerance) {
    const Pixel a = inBlobImage(1000, -1800, width, height), b = inBlobImage(3000, 1800, width, height);
    EXPECT_LT(distanceToSegment(blob.x - left, blob.y, a.x, a.y, b.x, b.y), tolerance)
        << "blob at (" << blob.x << ", " << blob.y << ")";
}

class DemoOneScanner : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (insideTheTestNamespace() && hasDisplay()) run = new DemoUnderTest(1);
    }
    static void TearDownTestSuite() {
        delete run;
        run = nullptr;
    }
    static DemoUnderTest* run;
};

DemoUnderTest* DemoOneScanner::run = nullptr;

TEST_F(DemoOneScanner, WritesTheMissingSettingsAndSaysWhatTheUserSees) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    ASSERT_TRUE(run->waitForLog(ready, 20)) << run->log();
    const std::string log = run->log();
    for (const char* file : {"settings/urg_0.xml", "settings/urg_homo_0.xml", "settings.xml"}) {
        EXPECT_NE(log.find("demo: wrote " + run->data(file) + ": "), std::string::npos) << file << "\n" << log;
        EXPECT_TRUE(fs::exists(run->data(file))) << file;
    }
    EXPECT_NE(log.find("spout-receive png URG frame.png"), std::string::npos) << log;
    EXPECT_EQ(log.find("demo: kept"), std::string::npos) << log;
}

TEST_F(DemoOneScanner, ScanViewShowsTheWholeRoomAndTheWalkingPersonWithoutInput) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    const std::vector<unsigned long> windows = findWindows("^URG 0 \\(192\\.168\\.0\\.10\\): ", 20);
    ASSERT_EQ(windows.size(), 1u) << run->log();
    ASSERT_TRUE(run->waitForLog("opened!!!", 30)) << run->log();

    const Pixel sensor = inView(0, 0);
    const Pixel corners[] = {inView(3700, 2200), inView(3700, -2200), inView(400, -2200), inView(400, 2200)};
    // The person: red scan points inside the room, away from the walls, the sensor's own dot and the
    // corner labels of the calibration points.
    const auto person = [&](const RgbImage& shot) {
        return centroidOf(shot, 0, shot.width, [&](int x, int y) {
            if (x < 280 || x > 744 || y < 40 || y > 484 || !shot.isRed(x, y)) return false;
            if (std::hypot(x - sensor.x, y - sensor.y) < 25) return false;
            for (const Pixel& c : corners) {
                if (std::hypot(x - c.x, y - c.y) < 40) return false;
            }
            return true;
        });
    };
    const auto red = [](const RgbImage& shot) {
        return centroidOf(shot, 0, shot.width, [&](int x, int y) { return shot.isRed(x, y); });
    };
    // The first scans reach the view a moment after the connection opens, later on a loaded machine.
    RgbImage shot;
    waitFor(
        [&] {
            shot = run->screenshot(windows[0], "scan0");
            return shot.width != 1024 || red(shot).count > 500;
        },
        10);
    std::vector<Centroid> seen;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) shot = run->screenshot(windows[0], "scan" + std::to_string(i));
        ASSERT_EQ(shot.width, 1024) << "no screenshot";
        if (i == 0) {
            // Every wall point is red: their extent is the room's, all of it inside the view.
            ASSERT_GT(red(shot).count, 500) << "no scan in the view";
            int left = shot.width, right = 0, top = shot.height, bottom = 0;
            for (int y = 0; y < shot.height; ++y) {
                for (int x = 0; x < shot.width; ++x) {
                    if (!shot.isRed(x, y)) continue;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            }
            EXPECT_NEAR(left, inView(0, 2500).x, 5);
            EXPECT_NEAR(right, inView(0, -2500).x, 5);
            EXPECT_NEAR(top, inView(4000, 0).y, 5);
            EXPECT_NEAR(bottom, inView(-800, 0).y, 5);
        }
        seen.push_back(person(shot));
        EXPECT_GT(seen.back().count, 8) << "no person in screenshot " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    double moved = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        for (size_t j = i + 1; j < seen.size(); ++j) {
            moved = std::max(moved, std::hypot(seen[i].x - seen[j].x, seen[i].y - seen[j].y));
        }
    }
    EXPECT_GT(moved, 3) << "the person does not walk";
}

TEST_F(DemoOneScanner, SharedFrameHoldsThePersonsBlobAndNoWall) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    ASSERT_TRUE(run->waitForLog("[SpoutLib::Sender] 'URG' is created", 20)) << run->log();
    RgbImage frame;
    Centroid blob;
    waitFor(
        [&] {
            frame = run->sharedFrame(960, 720);
            blob = centroidOf(frame, 0, frame.width, [&](int x, int y) { return frame.channel(x, y, 0) > 128; });
            return frame.width != 960 || blob.count > 1000;
        },
        20);
    ASSERT_EQ(frame.width, 960) << "the combined image is not 960x720";
    ASSERT_GT(blob.count, 1000) << "no blob in the shared image";
    expectBlobOnThePath(blob, 0, 960, 720, 70);
    // The walls lie 300 mm or more outside the floor: the image's edges stay black.
    int brightest = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (x < 40 || x >= frame.width - 40 || y < 40) brightest = std::max(brightest, frame.channel(x, y, 0));
        }
    }
    EXPECT_LT(brightest, 30);
}

// With input at last: the program, made to save the settings it loaded into files emptied meanwhile (so
// that it writes them afresh), writes the demo's files again.
TEST_F(DemoOneScanner, TheProgramSavesTheDemosFilesByteForByte) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    const std::vector<unsigned long> scanner = findWindows("^URG 0 ", 30), compositor = findWindows("^kpOrrisline", 30);
    ASSERT_EQ(scanner.size(), 1u);
    ASSERT_EQ(compositor.size(), 1u);
    struct Save {
        std::string file;
        unsigned long window;
        Pixel at;
    };
    const Save saves[] = {
        {"settings/urg_homo_0.xml", scanner[0], inView(3700, 2200)}, // a press and release on point UL
        {"settings/urg_0.xml", scanner[0], {201, 19}},               // the scanner panel's save icon
        {"settings.xml", compositor[0], {201, 19}},                  // the compositor panel's save icon
    };
    for (const Save& save : saves) {
        const std::string written = readFile(run->data(save.file));
        ASSERT_FALSE(written.empty()) << save.file;
        writeFile(run->data(save.file), "");
        run->click(save.window, int(std::lround(save.at.x)), int(std::lround(save.at.y)));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (readFile(run->data(save.file)) != written && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(readFile(run->data(save.file)), written) << save.file << "\n" << run->log();
    }
}

TEST_F(DemoOneScanner, EndsWithTheProgramAndKeepsItsOutputInOrder) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    // Both windows are open before any is closed: the run may have started just now.
    ASSERT_EQ(findWindows("^URG 0 ", 20).size(), 1u) << run->log();
    ASSERT_EQ(findWindows("^kpOrrisline", 30).size(), 1u) << run->log();
    for (unsigned long window : findWindows("^(URG 0 |kpOrrisline)", 30)) EXPECT_TRUE(requestClose(window));
    EXPECT_EQ(run->demo->waitForExit(20), 0) << run->log();
    const std::string log = run->log();
    // printf lines and the framework's log lines come out in the order they were made.
    const size_t version = log.find("OpenGL Version: 2.1\n"), fbo = log.find("[error] ofFbo: width and height");
    ASSERT_NE(version, std::string::npos) << log;
    ASSERT_NE(fbo, std::string::npos) << log;
    EXPECT_LT(version, fbo) << log;
    EXPECT_LT(log.find("_load_shader()\n"), log.find("[SpoutLib::Sender] 'URG' is created")) << log;
}

TEST(DemoThreeScanners, CombinedImageHoldsThreeScannersBlobsSideBySide) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    DemoUnderTest run(3);
    ASSERT_TRUE(run.waitForLog(ready, 20)) << run.log();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(
            findWindows("^URG " + std::to_string(i) + " \\(192\\.168\\.0\\.1" + std::to_string(i) + "\\)", 20).size(),
            1u)
            << run.log();
    }
    ASSERT_TRUE(run.waitForLog("[SpoutLib::Sender] 'URG' is created", 20)) << run.log();
    // Three blob images of 320 by 240, at x 0, 320 and 640; every simulator's person walks the same path.
    RgbImage frame;
    std::vector<Centroid> blobs;
    waitFor(
        [&] {
            frame = run.sharedFrame(960, 240);
            blobs.clear();
            for (int i = 0; i < 3; ++i) {
                blobs.push_back(centroidOf(frame, i * 320, (i + 1) * 320,
                                           [&](int x, int y) { return frame.channel(x, y, 0) > 128; }));
            }
            return frame.width != 960 ||
                   std::all_of(blobs.begin(), blobs.end(), [](const Centroid& c) { return c.count >= 100; });
        },
        20);
    ASSERT_EQ(frame.width, 960) << "the combined image is not 960x240";
    for (int i = 0; i < 3; ++i) {
        ASSERT_GE(blobs[i].count, 100) << "no blob of scanner " << i << "\n" << run.log();
        expectBlobOnThePath(blobs[i], i * 320, 320, 240, 30);
    }
}

TEST(DemoWithSettings, KeepsEveryFileThatExists) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    const std::map<std::string, std::string> files = {
        {"settings/urg_0.xml", "<Main>\n\t<URG_Viewer>\n\t\t<Scale>0.3</Scale>\n\t</URG_Viewer>\n</Main>\n"},
        {"settings/urg_homo_0.xml", "<CALIBRATION_DATA>\n</CALIBRATION_DATA>\n"},
        {"settings.xml", "<kpOrrisline>\n\t<Fbo_Size>640, 480</Fbo_Size>\n</kpOrrisline>\n"},
    };
    DemoUnderTest run(1, files);
    ASSERT_TRUE(run.waitForLog(ready, 20)) << run.log();
    const std::string log = run.log();
    EXPECT_EQ(log.find("demo: wrote"), std::string::npos) << log;
    for (const auto& [name, text] : files) {
        EXPECT_NE(log.find("demo: kept " + run.data(name)), std::string::npos) << name << "\n" << log;
        EXPECT_EQ(readFile(run.data(name)), text) << name;
    }
}

} // namespace
