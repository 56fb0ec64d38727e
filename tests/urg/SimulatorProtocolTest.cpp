// The simulator's replies, read as raw SCIP 2.0 bytes (not through the driver), so it is checked
// against the protocol and not only against our own driver.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Scanner.h"
#include "ScipCodec.h"
#include "SocketAddress.h"

namespace {

class RawClient {
public:
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopbackAddress(port);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    void send(const std::string& text) { ASSERT_EQ(::send(fd_, text.data(), text.size(), 0), (ssize_t)text.size()); }
    // One reply: the lines up to its empty line. The default wait is long beside a scan period: only a reply
    // that never comes takes it.
    std::vector<std::string> reply(int timeoutMs = 10000) {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t lf;
            while ((lf = buffer_.find('\n')) != std::string::npos) {
                std::string line = buffer_.substr(0, lf);
                buffer_.erase(0, lf + 1);
                if (line.empty()) return lines;
                lines.push_back(line);
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {"<timeout>"};
            char chunk[8192];
            ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0) return {"<closed>"};
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

class SimulatorProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        urgsim::ScannerOptions options;
        ASSERT_TRUE(urgsim::SensorModel::byName("UTM-30LX", options.model));
        scanner_ = std::make_unique<urgsim::Scanner>(options);
        std::string error;
        ASSERT_TRUE(scanner_->start(error)) << error;
        client_ = std::make_unique<RawClient>(scanner_->port());
        ASSERT_TRUE(client_->connected());
    }
    std::string status(const std::string& command) {
        client_->send(command + "\n");
        auto lines = client_->reply();
        EXPECT_GE(lines.size(), 2u) << command;
        if (lines.size() < 2) return "";
        EXPECT_EQ(lines[0], command);
        EXPECT_TRUE(qrk::scip::hasValidChecksum(lines[1])) << lines[1];
        return lines[1].substr(0, 2);
    }
    std::unique_ptr<urgsim::Scanner> scanner_;
    std::unique_ptr<RawClient> client_;
};

TEST_F(SimulatorProtocol, AnswersVersionParametersAndStateWithCheckedLines) {
    const std::pair<const char*, size_t> commands[] = {{"VV", 5}, {"PP", 8}, {"II", 7}};
    for (const auto& [command, count] : commands) {
        client_->send(std::string(command) + "\n");
        auto lines = client_->reply();
        ASSERT_EQ(lines.size(), count + 2) << command;
        EXPECT_EQ(lines[0], command);
        EXPECT_EQ(lines[1], "00P");
        for (size_t i = 2; i < lines.size(); ++i) {
            std::string_view key, value;
            EXPECT_EQ(qrk::scip::splitParameterLine(lines[i], key, value), qrk::scip::ParameterLine::Ok) << lines[i];
        }
    }
    client_->send("PP\n");
    auto pp = client_->reply();
    const std::vector<std::string> expected{"MODL:UTM-30LX", "DMIN:23",   "DMAX:60000", "ARES:1440",
                                            "AMIN:0",        "AMAX:1080", "AFRT:540",   "SCAN:2400"};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(pp[i + 2].substr(0, pp[i + 2].size() - 2), expected[i]);
}

TEST_F(SimulatorProtocol, StatusCodesForCommandsAndBadRequests) {
    const std::pair<const char*, const char*> cases[] = {
        {"GD0000108001", "10"}, // laser off
        {"BM", "00"},
        {"BM", "02"}, // already on
        {"QT", "00"},
        {"SCIP2.0", "0E"},
        {"XY", "0E"},
        {"MD00001080", "0C"},
        {"MD00001080010000", "0D"},
        {"MDx000108001000", "01"},
        {"MD0000x08001000", "02"},
        {"MD00001080x1000", "03"},
        {"MD0000108001x00", "06"},
        {"MD00001080010x0", "07"},
        {"MD0000108101000", "04"},
        {"MD0100005001000", "05"},
        {"RS", "00"},
    };
    for (const auto& [command, code] : cases) EXPECT_EQ(status(command), code) << command;
}

TEST_F(SimulatorProtocol, CountedMdStreamEchoesTheRemainingScansAndTheTag) {
    client_->send("MD0540054301003;tag1\n");
    auto accepted = client_->reply();
    ASSERT_EQ(accepted, (std::vector<std::string>{"MD0540054301003;tag1", "00P"}));
    for (const char* remaining : {"02", "01", "00"}) {
        auto scan = client_->reply();
        ASSERT_EQ(scan.size(), 4u);
        EXPECT_EQ(scan[0], std::string("MD05400543010") + remaining + ";tag1");
        EXPECT_EQ(scan[1], "99b");
        EXPECT_EQ(scan[2].size(), 5u);
        EXPECT_TRUE(qrk::scip::hasValidChecksum(scan[2]));
        EXPECT_EQ(scan[3].size(), 4u * 3 + 1); // steps 540..543, 3 characters each, and a checksum
        EXPECT_TRUE(qrk::scip::hasValidChecksum(scan[3]));
    }
    EXPECT_EQ(client_->reply(200), std::vector<std::string>{"<timeout>"}); // the stream has ended
}

TEST_F(SimulatorProtocol, ScanIntervalSkipsScansBetweenTheOnesSent) {
    client_->send("MD0540054000200\n"); // interval 2: every third scan
    ASSERT_EQ(client_->reply()[1], "00P");
    std::vector<long> stamps;
    for (int i = 0; i < 8; ++i) {
        auto scan = client_->reply();
        ASSERT_EQ(scan.size(), 4u);
        stamps.push_back(qrk::scip::decodeValue(scan[2].data(), 4));
    }
    // Three periods of 25 ms between the scans sent; a simulator that fell behind skips further ticks, so a
    // step may be longer by whole periods, and a run of eight scans has at least one step of just three.
    long shortest = std::numeric_limits<long>::max();
    for (size_t i = 1; i < stamps.size(); ++i) {
        const long step = stamps[i] - stamps[i - 1];
        EXPECT_TRUE(step >= 75 && step % 25 == 0) << "scan " << i << ": step " << step << " ms";
        shortest = std::min(shortest, step);
    }
    EXPECT_EQ(shortest, 75);
}

TEST_F(SimulatorProtocol, SingleScansAndTwoCharacterStreams) {
    EXPECT_EQ(status("BM"), "00");
    client_->send("GD0540054402\n");
    auto single = client_->reply();
    ASSERT_EQ(single.size(), 4u);
    EXPECT_EQ(single[1], "00P");
    EXPECT_EQ(single[3].size(), 3u * 3 + 1); // 5 steps in groups of 2: 3 values

    client_->send("MS0540054400001\n");
    EXPECT_EQ(client_->reply()[1], "00P");
    auto scan = client_->reply();
    ASSERT_EQ(scan.size(), 4u);
    EXPECT_EQ(scan[3].size(), 5u * 2 + 1);
    // Step 542 is the front: the default room's wall 4 m away, which still fits in 2 characters.
    EXPECT_NEAR(qrk::scip::decodeValue(scan[3].data() + 4, 2), 4000, 15);
}

TEST_F(SimulatorProtocol, ServesOneClientAtATime) {
    RawClient second(scanner_->port());
    ASSERT_TRUE(second.connected()); // accepted, then closed at once
    EXPECT_EQ(second.reply(), std::vector<std::string>{"<closed>"});
    EXPECT_EQ(status("QT"), "00");
}

// A silence lasts until the test ends it, however long its plan says, and the stream goes on at once.
TEST(SimulatorSilence, EndsWhenItIsEnded) {
    urgsim::ScannerOptions options;
    ASSERT_TRUE(urgsim::SensorModel::byName("UTM-30LX", options.model));
    std::string error;
    ASSERT_TRUE(urgsim::FaultPlan::parse("silence@3/600000ms", options.faults, error)) << error;
    std::mutex logMutex;
    std::condition_variable logged;
    bool silenceBegun = false;
    options.log = [&](const std::string& line) {
        if (line != "fault: silence") return;
        std::lock_guard<std::mutex> lock(logMutex);
        silenceBegun = true;
        logged.notify_all();
    };
    urgsim::Scanner scanner(options);
    ASSERT_TRUE(scanner.start(error)) << error;
    RawClient client(scanner.port());
    ASSERT_TRUE(client.connected());
    client.send("MD0000108001000\n");
    EXPECT_EQ(client.reply(), (std::vector<std::string>{"MD0000108001000", "00P"}));
    for (int scan = 1; scan <= 2; ++scan) EXPECT_EQ(client.reply().at(1), "99b") << scan;
    {
        // From the third scan on, which the scanner reaches in a few periods on any machine.
        std::unique_lock<std::mutex> lock(logMutex);
        ASSERT_TRUE(logged.wait_for(lock, std::chrono::seconds(10), [&] { return silenceBegun; }))
            << "the silence never began";
    }
    EXPECT_EQ(client.reply(300), std::vector<std::string>{"<timeout>"}) << "silent from the third scan";
    // The silence lasts until it is ended: the count stands still meanwhile, however slowly the test runs.
    EXPECT_EQ(scanner.scansSent(), 2) << "scans counted as sent while silent";
    scanner.endSilence();
    const std::vector<std::string> next = client.reply();
    ASSERT_GE(next.size(), 2u);
    EXPECT_EQ(next[0], "MD0000108001000");
    EXPECT_EQ(next[1], "99b");
}

// After a refusal the scanner listens again on its address; while another socket holds it, the scanner
// tries at its scan rate and says so once a second, never spinning.
TEST(SimulatorRelisten, WaitsForAnAddressTakenMeanwhileWithoutSpinning) {
    urgsim::ScannerOptions options;
    ASSERT_TRUE(urgsim::SensorModel::byName("UTM-30LX", options.model));
    std::string error;
    // A refusal that lasts until the test has taken the port and ends it.
    ASSERT_TRUE(urgsim::FaultPlan::parse("refuse@0ms/600000ms", options.faults, error)) << error;
    std::mutex logMutex;
    std::vector<std::string> failures;
    options.log = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex);
        if (line.find("cannot listen") != std::string::npos) failures.push_back(line);
    };
    const auto failureCount = [&] {
        std::lock_guard<std::mutex> lock(logMutex);
        return failures.size();
    };
    urgsim::Scanner scanner(options);
    ASSERT_TRUE(scanner.start(error)) << error;

    // Takes the scanner's port while it refuses.
    const int squatter = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopbackAddress(scanner.port());
    bool bound = false;
    const auto bindDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!bound && std::chrono::steady_clock::now() < bindDeadline) {
        bound = ::bind(squatter, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (!bound) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(bound) << "the scanner never let go of its port";
    ASSERT_EQ(::listen(squatter, 1), 0);
    const auto refusalEnded = std::chrono::steady_clock::now();
    scanner.endRefusal();
    const auto refusalOverDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (failureCount() == 0 && std::chrono::steady_clock::now() < refusalOverDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(failureCount(), 0u) << "the taken address is never reported";

    // The processor time and the times this process went to sleep (voluntary context switches).
    const auto cost = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        return std::make_pair(cpu, usage.ru_nvcsw);
    };
    const auto before = cost();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const auto after = cost();
    // Trying once a scan period wakes about 80 times and costs a few milliseconds in these 2 s, under any
    // sanitizer; trying every millisecond wakes 2000 times, and a spin costs the whole time, or the share of a
    // core that a loaded machine leaves it.
    const double spent = after.first - before.first;
    const long wakes = after.second - before.second;
    EXPECT_LT(spent, 0.4) << "s of processor time: the scanner spins while its address is taken";
    EXPECT_LT(wakes, 500) << "wakes: the scanner polls while its address is taken";
    testing::Test::RecordProperty("cpuMicroseconds", std::to_string(static_cast<long>(spent * 1e6)));
    testing::Test::RecordProperty("wakes", std::to_string(wakes));
    {
        std::lock_guard<std::mutex> lock(logMutex);
        EXPECT_EQ(failures[0].find("cannot listen on 127.0.0.1:"), 0u) << failures[0];
        // One line when the refusal ends, then at most one a second.
        const double sinceTheEnd =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - refusalEnded).count();
        EXPECT_LE(failures.size(), 1 + static_cast<size_t>(sinceTheEnd + 1)) << failures.size() << " lines";
    }

    // Once the address is free again, the scanner serves on it.
    ::close(squatter);
    bool served = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!served && std::chrono::steady_clock::now() < deadline) {
        RawClient client(scanner.port());
        served = client.connected();
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(served) << "the scanner never listened again";
}

} // namespace
