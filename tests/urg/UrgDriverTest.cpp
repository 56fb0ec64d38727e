// The driver against the simulated scanner and against hostile peers, all on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HostilePeer.h"
#include "Scanner.h"
#include "SilentPort.h"
#include "SocketAddress.h"
#include "Urg_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

urgsim::SensorModel model(const std::string& name) {
    urgsim::SensorModel m;
    EXPECT_TRUE(urgsim::SensorModel::byName(name, m)) << name;
    return m;
}

// Walls 2 m in front, 1 m to the left, 1.5 m to the right and 1 m behind; no noise.
urgsim::Scene box() {
    std::istringstream text("wall 2000 -5000 2000 5000\n"
                            "wall -5000 1000 5000 1000\n"
                            "wall -5000 -1500 5000 -1500\n"
                            "wall -1000 -5000 -1000 5000\n"
                            "noise 0\n");
    urgsim::Scene scene;
    std::string error;
    EXPECT_TRUE(urgsim::Scene::parse(text, "box", scene, error)) << error;
    return scene;
}

std::unique_ptr<urgsim::Scanner> startScanner(const std::string& modelName, const std::string& faults = "",
                                              urgsim::Scene scene = box()) {
    urgsim::ScannerOptions options;
    options.model = model(modelName);
    options.scene = std::move(scene);
    std::string error;
    EXPECT_TRUE(urgsim::FaultPlan::parse(faults, options.faults, error)) << error;
    auto scanner = std::make_unique<urgsim::Scanner>(options);
    EXPECT_TRUE(scanner->start(error)) << error;
    return scanner;
}

class DriverPerModel : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        sensor_ = model(GetParam());
        scanner_ = startScanner(GetParam());
        ASSERT_TRUE(driver_.open("127.0.0.1", scanner_->port(), qrk::Lidar::Ethernet)) << driver_.what();
    }
    urgsim::SensorModel sensor_;
    std::unique_ptr<urgsim::Scanner> scanner_;
    qrk::Urg_driver driver_;
};

TEST_P(DriverPerModel, ReadsTheSensorParametersAndAngles) {
    const auto& m = sensor_;
    EXPECT_TRUE(driver_.is_open());
    EXPECT_STREQ(driver_.what(), "no error.");
    EXPECT_EQ(driver_.min_step(), m.amin - m.afrt);
    EXPECT_EQ(driver_.max_step(), m.amax - m.afrt);
    EXPECT_EQ(driver_.min_distance(), m.dmin);
    EXPECT_EQ(driver_.max_distance(), m.dmax);

    EXPECT_DOUBLE_EQ(driver_.step2deg(0), 0.0);
    EXPECT_DOUBLE_EQ(driver_.step2deg(driver_.max_step()), 360.0 * (m.amax - m.afrt) / m.ares);
    EXPECT_DOUBLE_EQ(driver_.step2deg(driver_.min_step()), 360.0 * (m.amin - m.afrt) / m.ares);
    EXPECT_EQ(driver_.deg2step(0.0), 0);
    EXPECT_EQ(driver_.deg2step(90.0), m.ares / 4);
    EXPECT_EQ(driver_.deg2step(0.49 * 360.0 / m.ares), 0); // nearest step
    EXPECT_EQ(driver_.deg2step(0.51 * 360.0 / m.ares), 1);
    EXPECT_EQ(driver_.deg2step(1000.0), driver_.max_step()); // limited to the sensor
    EXPECT_EQ(driver_.deg2step(-1000.0), driver_.min_step());
    // The whole sensor is the range after open: index 0 is the first step.
    EXPECT_DOUBLE_EQ(driver_.index2rad(0), 2 * M_PI * (m.amin - m.afrt) / m.ares);
    EXPECT_DOUBLE_EQ(driver_.index2rad(m.afrt - m.amin), 0.0);
}

// One second of scans (at least 20), so that a stall of a loaded machine is small beside the whole.
struct TimedRun {
    std::vector<long> stamps;
    std::vector<long> data; // the last scan
    double elapsedMs = 0;
    std::string failure;             // the driver's text when a read failed
    std::vector<size_t> afterStalls; // the scans read right after a time-out
};

TimedRun readForASecond(qrk::Urg_driver& driver, long period) {
    TimedRun run;
    const auto start = Clock::now();
    if (!driver.start_measurement(qrk::Lidar::Distance, qrk::Lidar::Infinity_times, 0)) {
        run.failure = driver.what();
        return run;
    }
    run.stamps.resize(static_cast<size_t>(std::max(20L, 1000 / period)));
    for (size_t i = 0; i < run.stamps.size(); ++i) {
        if (driver.get_distance(run.data, &run.stamps[i])) continue;
        // A time-out is the simulator's own stall, which its stamps show, when the machine starved it; a few
        // are read on, and the stamps judged afterwards.
        if (driver.what() != std::string("no response.") || run.afterStalls.size() == 3) {
            run.failure = driver.what();
            return run;
        }
        run.afterStalls.push_back(i);
        run.stamps.resize(std::max(run.stamps.size(), i + 2));
        --i;
    }
    run.elapsedMs = 1000 * secondsSince(start);
    driver.stop_measurement();
    return run;
}

TEST_P(DriverPerModel, ScansArriveAtTheModelsRateAndSeeTheRoomCounterClockwise) {
    const auto& m = sensor_;
    const long period = m.scanPeriodMs();
    const TimedRun run = readForASecond(driver_, period);
    ASSERT_EQ(run.failure, "");
    const long scans = static_cast<long>(run.stamps.size());
    // After a stall of the 16 periods of the time-out the simulator sends the next tick, then skips to within
    // four of its clock; a driver that timed out while the scans kept coming sees them a period apart.
    for (const size_t after : run.afterStalls) {
        // The stream's first scan is the first tick after the request: the tick before it stands for the scan
        // before, which a stall before the first scan does not have.
        const long before = after == 0 ? run.stamps[0] - period : run.stamps[after - 1];
        const long jump = (run.stamps[after + 1] - before) & 0xFFFFFF;
        EXPECT_GE(jump, 8 * period) << "a time-out while the scanner sent, at scan " << after;
    }
    // A scan's stamp is its tick times the period. A simulator that falls behind sends up to four overdue
    // scans back to back and skips the ticks beyond, so a step is a whole number of periods, never zero.
    long spannedMs = 0;
    long singleSteps = 0;
    for (size_t i = 1; i < run.stamps.size(); ++i) {
        const long step = (run.stamps[i] - run.stamps[i - 1]) & 0xFFFFFF;
        EXPECT_TRUE(step > 0 && step % period == 0) << "scan " << i << ": step " << step << " ms";
        spannedMs += step;
        if (step == period) ++singleSteps;
    }
    // The stamps keep to the clock: never ahead of it by more than the four overdue scans.
    EXPECT_LE(spannedMs, run.elapsedMs + 4 * period + 1);
    // Never faster than the model, but for one burst of overdue scans.
    EXPECT_GE(run.elapsedMs, (scans - 5) * period - 1.0);
    // Not slower than the model: however the machine starves the simulator, each skip of ticks is followed by
    // the overdue scans a period apart, so most steps are one period; a clock at half the rate has none.
    EXPECT_GE(2 * singleSteps, scans - 1) << singleSteps << " of " << scans - 1 << " steps were one period";
    ASSERT_EQ(run.data.size(), static_cast<size_t>(m.amax - m.amin + 1));
    auto at = [&](int step) { return run.data[static_cast<size_t>(step - driver_.min_step())]; };
    EXPECT_EQ(at(0), 2000);           // front: +x
    EXPECT_EQ(at(m.ares / 4), 1000);  // +90 degrees: left, +y
    EXPECT_EQ(at(-m.ares / 4), 1500); // -90 degrees: right
}

INSTANTIATE_TEST_SUITE_P(Models, DriverPerModel, ::testing::Values("URG-04LX-UG01", "UTM-30LX", "UST-10LX"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

class DriverOnUtm : public ::testing::Test {
protected:
    void open(const std::string& faults = "") {
        scanner_ = startScanner("UTM-30LX", faults);
        ASSERT_TRUE(driver_.open("127.0.0.1", scanner_->port(), qrk::Lidar::Ethernet)) << driver_.what();
    }
    void start() { ASSERT_TRUE(driver_.start_measurement(qrk::Lidar::Distance, -1, 0)) << driver_.what(); }
    // Reads until a read fails (at most `limit` reads); returns the error text.
    std::string readUntilFailure(int limit = 40) {
        std::vector<long> data;
        for (int i = 0; i < limit; ++i)
            if (!driver_.get_distance(data)) return driver_.what();
        return "no failure";
    }
    std::unique_ptr<urgsim::Scanner> scanner_;
    qrk::Urg_driver driver_;
};

TEST_F(DriverOnUtm, RangeSettingChangesTheScanLengthAndTheAngles) {
    open();
    std::vector<long> data;
    struct Case {
        int first, last, skip;
        size_t count;
    };
    const Case cases[] = {{-10, 10, 0, 21}, {-10, 10, 1, 21}, {-10, 10, 3, 7}, {0, 0, 0, 1}, {-540, 540, 0, 1081}};
    for (const Case& c : cases) {
        ASSERT_TRUE(driver_.set_scanning_parameter(c.first, c.last, c.skip)) << driver_.what();
        ASSERT_TRUE(driver_.start_measurement(qrk::Lidar::Distance, -1, 0)) << driver_.what();
        ASSERT_TRUE(driver_.get_distance(data)) << driver_.what();
        EXPECT_EQ(data.size(), c.count) << c.first << ".." << c.last << " / " << c.skip;
        EXPECT_DOUBLE_EQ(driver_.index2rad(1), 2 * M_PI * (c.first + std::max(1, c.skip)) / 1440);
        driver_.stop_measurement();
    }
    // Grouped steps send the smallest valid reading: around the front that is the wall at 2000 mm.
    ASSERT_TRUE(driver_.set_scanning_parameter(-1, 1, 3));
    ASSERT_TRUE(driver_.start_measurement());
    ASSERT_TRUE(driver_.get_distance(data)) << driver_.what();
    EXPECT_EQ(data, std::vector<long>{2000});
}

TEST_F(DriverOnUtm, RefusesRangesOutsideTheSensor) {
    open();
    struct Case {
        int first, last, skip;
    };
    const Case cases[] = {{-541, 0, 0}, {0, 541, 0}, {10, 9, 0}, {0, 10, -1}, {0, 10, 100}};
    for (const Case& c : cases) {
        EXPECT_FALSE(driver_.set_scanning_parameter(c.first, c.last, c.skip)) << c.first << ".." << c.last;
        EXPECT_STREQ(driver_.what(), "scanning parameter error.");
    }
    EXPECT_TRUE(driver_.set_scanning_parameter(-540, 540, 99));
}

TEST_F(DriverOnUtm, StopsAndRestartsAndCountsScans) {
    open();
    std::vector<long> data;
    start();
    ASSERT_TRUE(driver_.get_distance(data));
    driver_.stop_measurement();
    EXPECT_FALSE(driver_.get_distance(data));
    EXPECT_STREQ(driver_.what(), "measurement type mismatch.");

    // Every tenth scan: the time-out is 16 of the scans asked for, 4 s, and one counted in the URG-04LX's
    // periods, 16 s, lies far beyond anything a loaded machine adds.
    ASSERT_TRUE(driver_.start_measurement(qrk::Lidar::Distance, 2, 9));
    EXPECT_TRUE(driver_.get_distance(data));
    EXPECT_TRUE(driver_.get_distance(data));
    const auto before = Clock::now();
    EXPECT_FALSE(driver_.get_distance(data)); // the scanner stops after two scans
    EXPECT_STREQ(driver_.what(), "no response.");
    EXPECT_GE(secondsSince(before), 16 * 0.025 * 10 - 0.01) << "sooner than the time-out";
    EXPECT_LT(secondsSince(before), 12.0) << "a time-out counted in another model's periods";

    EXPECT_FALSE(driver_.start_measurement(qrk::Lidar::Distance, -1, 10));
    EXPECT_STREQ(driver_.what(), "invalid parameter.");
    start();
    EXPECT_TRUE(driver_.get_distance(data)) << driver_.what();
    driver_.close();
    EXPECT_FALSE(driver_.is_open());
    EXPECT_FALSE(driver_.get_distance(data));
    EXPECT_STREQ(driver_.what(), "not connected.");
}

// Each fault gives its text, and the next reads succeed again without reconnecting.
struct RecoverableFault {
    const char* spec;
    const char* error;
};
class DriverRecoversFrom : public DriverOnUtm, public ::testing::WithParamInterface<RecoverableFault> {};

TEST_P(DriverRecoversFrom, TheFault) {
    open(GetParam().spec);
    start();
    const auto begin = Clock::now();
    // A simulator starved past the driver's time-out (16 periods) by a loaded machine adds a "no response."
    // before the fault's own text, which still comes.
    std::string error = readUntilFailure();
    for (int i = 0; i < 3 && error == "no response." && error != GetParam().error; ++i) error = readUntilFailure();
    EXPECT_EQ(error, GetParam().error);
    std::vector<long> data;
    bool recovered = false;
    for (int i = 0; i < 10 && !recovered; ++i) recovered = driver_.get_distance(data);
    EXPECT_TRUE(recovered) << driver_.what();
    EXPECT_EQ(data.size(), 1081u);
    EXPECT_LT(secondsSince(begin), 10.0); // never hangs
}

INSTANTIATE_TEST_SUITE_P(Faults, DriverRecoversFrom,
                         ::testing::Values(RecoverableFault{"checksum@3", "checksum error."},
                                           RecoverableFault{"silence@3/600ms", "no response."},
                                           RecoverableFault{"garbage@3", "invalid response."},
                                           RecoverableFault{"trickle@3/800ms", "no response."}),
                         [](const auto& info) {
                             std::string name = info.param.spec;
                             return name.substr(0, name.find('@'));
                         });

TEST_F(DriverOnUtm, SixChecksumErrorsInARowAreSixFailuresThenScansAgain) {
    open("checksum@2/6");
    start();
    std::vector<long> data;
    ASSERT_TRUE(driver_.get_distance(data));
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(driver_.get_distance(data)) << i;
        EXPECT_STREQ(driver_.what(), "checksum error.");
    }
    EXPECT_TRUE(driver_.get_distance(data)) << driver_.what();
}

TEST_F(DriverOnUtm, DroppedConnectionInTheMiddleOfAScanIsAnErrorNeverAShortScan) {
    open("drop@3");
    start();
    const auto begin = Clock::now();
    EXPECT_EQ(readUntilFailure(), "receive error.");
    std::vector<long> data;
    // Fails at once again: a read that waited for more of the scan would end in "no response.".
    EXPECT_FALSE(driver_.get_distance(data));
    EXPECT_STREQ(driver_.what(), "receive error.");
    EXPECT_LT(secondsSince(begin), 10.0); // never hangs
    driver_.close();
    ASSERT_TRUE(driver_.open("127.0.0.1", scanner_->port(), qrk::Lidar::Ethernet)) << driver_.what();
    start();
    EXPECT_TRUE(driver_.get_distance(data)) << driver_.what();
}

TEST_F(DriverOnUtm, RefusedConnectionsFailToOpenUntilTheScannerListensAgain) {
    // A refusal that lasts until the test has met it and ends it.
    scanner_ = startScanner("UTM-30LX", "refuse@0ms/600000ms");
    const auto begin = Clock::now();
    // The scanner's thread stops listening when it first runs, which a loaded machine may delay.
    const auto refused = [&] {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopbackAddress(scanner_->port());
        const bool result = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0;
        ::close(probe);
        return result;
    };
    while (!refused() && secondsSince(begin) < 10.0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_LT(secondsSince(begin), 10.0) << "the scanner never stopped listening";
    EXPECT_FALSE(driver_.open("127.0.0.1", scanner_->port(), qrk::Lidar::Ethernet));
    EXPECT_STREQ(driver_.what(), "could not open ethernet port.");
    EXPECT_FALSE(driver_.is_open());
    // Listening again once the refusal is over, which the scanner's thread sees when it next runs.
    scanner_->endRefusal();
    const auto ended = Clock::now();
    bool opened = false;
    while (!opened && secondsSince(ended) < 15.0) {
        opened = driver_.open("127.0.0.1", scanner_->port(), qrk::Lidar::Ethernet);
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(opened) << driver_.what();
}

TEST(DriverOpen, GivesUpConnectingAfterAboutTwoSeconds) {
    const SilentPort silent;
    qrk::Urg_driver driver;
    const auto begin = Clock::now();
    EXPECT_FALSE(driver.open("127.0.0.1", silent.port(), qrk::Lidar::Ethernet));
    EXPECT_STREQ(driver.what(), "could not open ethernet port.");
    EXPECT_GE(secondsSince(begin), 2.0 - 0.01);
    // Gives up, where the system's own connect would try for minutes.
    EXPECT_LT(secondsSince(begin), 20.0);
}

TEST(DriverOpen, RefusesWhatItCannotConnectTo) {
    qrk::Urg_driver driver;
    struct Case {
        const char* address;
        long port;
        qrk::Lidar::connection_type_t type;
        const char* error;
    };
    const Case cases[] = {
        {"127.0.0.1", 0, qrk::Lidar::Ethernet, "invalid parameter."},
        {"127.0.0.1", 70000, qrk::Lidar::Ethernet, "invalid parameter."},
        {"127.0.0.1", 10940, qrk::Lidar::Serial, "invalid parameter."},
        {"localhost", 10940, qrk::Lidar::Ethernet, "could not open ethernet port."}, // numeric addresses only
        {"127.0.0.1", 1, qrk::Lidar::Ethernet, "could not open ethernet port."},     // nobody listens there
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(driver.open(c.address, c.port, c.type)) << c.address << ":" << c.port;
        EXPECT_STREQ(driver.what(), c.error) << c.address << ":" << c.port;
        EXPECT_FALSE(driver.is_open());
    }
}

// --- hostile peers -------------------------------------------------------------------------------------

std::string randomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

void endlessLine(HostilePeer& peer) {
    const std::string chunk(4096, 'x');
    while (peer.send(chunk)) {
    }
}

// Returns the echo the driver expects for its scans.
std::string answerOpenAndMd(HostilePeer& peer) {
    peer.answerOpen();
    const std::string md = peer.readCommand();
    peer.send(md + "\n" + statusLine("00") + "\n\n");
    return md;
}

struct HostileCase {
    const char* name;
    HostilePeer::Script script;
    bool opens;
    const char* error;
};

class DriverAgainstHostilePeer : public ::testing::TestWithParam<HostileCase> {};

TEST_P(DriverAgainstHostilePeer, FailsWithTheRightTextAndNeverHangs) {
    HostilePeer peer(GetParam().script);
    qrk::Urg_driver driver;
    const auto begin = Clock::now();
    const bool opened = driver.open("127.0.0.1", peer.port(), qrk::Lidar::Ethernet);
    ASSERT_EQ(opened, GetParam().opens) << driver.what();
    if (opened) {
        ASSERT_TRUE(driver.start_measurement()) << driver.what();
        std::vector<long> data{7};
        EXPECT_FALSE(driver.get_distance(data));
        EXPECT_EQ(data, std::vector<long>{7}); // a failed read leaves the vector alone
        EXPECT_STREQ(driver.what(), GetParam().error);
        EXPECT_FALSE(driver.get_distance(data)); // and the next read ends too
        driver.stop_measurement();
    } else {
        EXPECT_STREQ(driver.what(), GetParam().error);
    }
    EXPECT_LT(secondsSince(begin), 20.0); // never hangs
}

INSTANTIATE_TEST_SUITE_P(
    Peers, DriverAgainstHostilePeer,
    ::testing::Values(HostileCase{"SilentAfterConnect",
                                  [](HostilePeer& p) {
                                      while (!p.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                  },
                                  false, "no response."},
                      HostileCase{"EndlessLineOnOpen", endlessLine, false, "invalid response."},
                      HostileCase{"BinaryGarbageOnOpen", [](HostilePeer& p) { p.send(randomBytes(1 << 16, 7)); }, false,
                                  "invalid response."},
                      HostileCase{"ClosesOnOpen", [](HostilePeer&) {}, false, "receive error."},
                      HostileCase{"BadParameterChecksum",
                                  [](HostilePeer& p) {
                                      p.readCommand();
                                      p.send("QT\n" + statusLine("00") + "\n\n");
                                      p.readCommand();
                                      p.send("PP\n" + statusLine("00") + "\nDMIN:20;5\n\n");
                                  },
                                  false, "checksum error."},
                      HostileCase{"ImpossibleParameters",
                                  [](HostilePeer& p) {
                                      p.readCommand();
                                      p.send("QT\n" + statusLine("00") + "\n\n");
                                      p.readCommand();
                                      p.send("PP\n" + statusLine("00") + "\n" + parameterLine("ARES:0") + "\n");
                                  },
                                  false, "invalid response."},
                      HostileCase{"EndlessLineInScans",
                                  [](HostilePeer& p) {
                                      answerOpenAndMd(p);
                                      endlessLine(p);
                                  },
                                  true, "invalid response."},
                      HostileCase{"BinaryGarbageInScans",
                                  [](HostilePeer& p) {
                                      answerOpenAndMd(p);
                                      p.send(randomBytes(1 << 16, 11));
                                  },
                                  true, "invalid response."},
                      HostileCase{"ReplyCutInTheMiddle",
                                  [](HostilePeer& p) {
                                      const std::string echo = answerOpenAndMd(p);
                                      p.send(echo + "\n" + statusLine("99") + "\n0000\n"); // then the connection closes
                                  },
                                  true, "receive error."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriverOpen, SwitchesAnOlderSensorToScip2First) {
    HostilePeer peer([](HostilePeer& p) {
        std::string command = p.readCommand();
        p.send(command + "\n" + statusLine("0E") + "\n\n"); // QT is not a command of SCIP 1.1
        command = p.readCommand();
        if (command != "SCIP2.0") return;
        p.send(command + "\n" + statusLine("00") + "\n\n");
        p.answerOpen();
    });
    qrk::Urg_driver driver;
    EXPECT_TRUE(driver.open("127.0.0.1", peer.port(), qrk::Lidar::Ethernet)) << driver.what();
    EXPECT_EQ(driver.max_step(), 540);
}

} // namespace
