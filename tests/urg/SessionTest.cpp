// The simulator's protocol session without sockets: bytes in, replies out, and a clock the test sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScipCodec.h"
#include "Session.h"

namespace {

using Reply = std::vector<std::string>;

// A UTM-30LX (25 ms a scan) in the default room, a client connected; the log is kept.
class SessionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(urgsim::SensorModel::byName("UTM-30LX", options.model)); }

    // Starts the session with the faults, a client connected.
    void open(const std::string& faults = "") {
        std::string error;
        ASSERT_TRUE(urgsim::FaultPlan::parse(faults, options.faults, error)) << error;
        options.log = [this](const std::string& line) { logLines.push_back(line); };
        session = std::make_unique<urgsim::Session>(options);
        session->connect("client");
    }

    // The complete replies sent so far, each as its lines without the empty line that ends it; all is sent.
    std::vector<Reply> replies() {
        buffer += std::string(session->unsent());
        session->sent(session->unsent().size());
        std::vector<Reply> result;
        size_t end;
        while ((end = buffer.find("\n\n")) != std::string::npos) {
            Reply lines;
            size_t from = 0;
            for (size_t lf; (lf = buffer.find('\n', from)) <= end; from = lf + 1)
                lines.push_back(buffer.substr(from, lf - from));
            result.push_back(lines);
            buffer.erase(0, end + 2);
        }
        return result;
    }

    // The reply to one command sent at time 0.
    Reply answer(const std::string& bytes) {
        session->receive(bytes, 0);
        const std::vector<Reply> all = replies();
        return all.size() == 1 ? all[0] : Reply{"<" + std::to_string(all.size()) + " replies>"};
    }

    // Runs the clock in 25 ms steps up to `ms`, collecting the scans sent.
    std::vector<Reply> runUntil(long ms) {
        std::vector<Reply> scans;
        for (long t = now + 25; t <= ms; t += 25) {
            session->advance(t);
            now = t;
            for (Reply& reply : replies()) scans.push_back(reply);
        }
        return scans;
    }

    urgsim::ScannerOptions options;
    std::unique_ptr<urgsim::Session> session;
    std::vector<std::string> logLines;
    std::string buffer;
    long now = 0;
};

long stampOf(const Reply& scan) {
    return qrk::scip::decodeValue(scan[2].data(), 4);
}

TEST_F(SessionTest, CommandsAndTheirReplies) {
    ASSERT_NO_FATAL_FAILURE(open());
    const std::pair<const char*, Reply> cases[] = {
        {"GD0000108001\n", {"GD0000108001", "10Q"}}, // laser off
        {"BM\n", {"BM", "00P"}},
        {"BM;again\n", {"BM;again", "02R"}}, // already on; the tag is echoed
        {"QT\r", {"QT", "00P"}},
        {"RS\r\n", {"RS", "00P"}},
        {"SCIP2.0\n", {"SCIP2.0", "0Ee"}},
        {"XY\n", {"XY", "0Ee"}},
        {"MD00001080\n", {"MD00001080", "0Cc"}},
        {"MDx000108001000\n", {"MDx000108001000", "01Q"}},
        {"MD0000108101000\n", {"MD0000108101000", "04T"}},
        {"MD0100005001000\n", {"MD0100005001000", "05U"}},
        {"QT;12345678901234567\n", {"QT;12345678901234567", "0Dd"}}, // a tag of 17 characters
        {"\nQT\n", {"QT", "00P"}},                                   // an empty line only flushes
    };
    for (const auto& [command, reply] : cases) EXPECT_EQ(answer(command), reply) << command;

    const std::string tooLong(70, 'V');
    EXPECT_EQ(answer(tooLong + "\n"), (Reply{tooLong.substr(0, 64), "0Dd"}));
}

TEST_F(SessionTest, ParametersVersionAndStateCarryTheModelAndTheClock) {
    ASSERT_NO_FATAL_FAILURE(open());
    const Reply pp = answer("PP\n");
    ASSERT_EQ(pp.size(), 10u);
    EXPECT_EQ(pp[2], "MODL:UTM-30LX;@");
    EXPECT_EQ(pp[3], "DMIN:23;7");
    EXPECT_EQ(answer("VV\n").size(), 7u);

    session->receive("II\n", 0x1234);
    const std::vector<Reply> ii = replies();
    ASSERT_EQ(ii.size(), 1u);
    ASSERT_EQ(ii[0].size(), 9u);
    EXPECT_EQ(ii[0][7].substr(0, 12), "TIME:001234;");
}

TEST_F(SessionTest, CommandsSplitAcrossReadsAreJoined) {
    ASSERT_NO_FATAL_FAILURE(open());
    session->receive("B", 0);
    EXPECT_TRUE(replies().empty());
    session->receive("M\nQ", 0);
    session->receive("T\n", 0);
    EXPECT_EQ(replies(), (std::vector<Reply>{{"BM", "00P"}, {"QT", "00P"}}));
}

TEST_F(SessionTest, ScansFollowTheGivenClock) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(answer("MD0540054300203;t\n"), (Reply{"MD0540054300203;t", "00P"})); // every third scan, three
    const std::vector<Reply> scans = runUntil(1000);
    ASSERT_EQ(scans.size(), 3u);
    const char* remaining[] = {"02", "01", "00"};
    for (size_t i = 0; i < scans.size(); ++i) {
        ASSERT_EQ(scans[i].size(), 4u);
        EXPECT_EQ(scans[i][0], std::string("MD05400543002") + remaining[i] + ";t");
        EXPECT_EQ(scans[i][1], "99b");
        EXPECT_EQ(stampOf(scans[i]), static_cast<long>(75 * i)); // scans 0, 3 and 6 of the clock
        EXPECT_TRUE(qrk::scip::hasValidChecksum(scans[i][3]));
    }
    EXPECT_EQ(session->scansSent(), 3);

    // A single scan (the stream left the laser on) waits for the next scan of the clock.
    session->receive("GD0540054400\n", now);
    EXPECT_TRUE(replies().empty());
    const std::vector<Reply> single = runUntil(now + 25);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0][1], "00P");
    EXPECT_EQ(single[0][3].size(), 5u * 3 + 1);
}

TEST_F(SessionTest, AStalledClockResumesFromNowInsteadOfSendingEveryMissedScan) {
    ASSERT_NO_FATAL_FAILURE(open());
    answer("MD0540054000000\n");
    session->advance(10000);
    const std::vector<Reply> scans = replies();
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_EQ(stampOf(scans[0]), 0);
    EXPECT_EQ(stampOf(scans[1]), 9975);
    EXPECT_EQ(session->nextEventMs(), 10025);
}

TEST_F(SessionTest, ScanFaultsHitTheScansTheyName) {
    ASSERT_NO_FATAL_FAILURE(open("garbage@1,checksum@2/2,drop@5"));
    answer("MD0000108000000\n");
    std::vector<Reply> scans = runUntil(100);
    ASSERT_EQ(scans.size(), 4u);
    ASSERT_GE(scans[0].size(), 5u); // the garbage line, echo, status, stamp, data lines
    EXPECT_EQ(scans[0][0].size(), 48u);
    EXPECT_EQ(scans[0][1], "MD0000108000000");
    const auto firstDataLineValid = [](const Reply& scan) { return qrk::scip::hasValidChecksum(scan[3]); };
    EXPECT_TRUE(qrk::scip::hasValidChecksum(scans[0][4]));
    EXPECT_FALSE(firstDataLineValid(scans[1]));
    EXPECT_FALSE(firstDataLineValid(scans[2]));
    EXPECT_TRUE(firstDataLineValid(scans[3]));

    // The fifth scan is cut in the middle; once it is sent the client is let go, and nothing more is sent.
    session->advance(125);
    EXPECT_TRUE(session->connected());
    size_t whole = 1; // the empty line
    for (const std::string& line : scans[3]) whole += line.size() + 1;
    const size_t half = session->unsent().size();
    EXPECT_EQ(half, whole / 2);
    session->sent(half);
    EXPECT_FALSE(session->connected());
    EXPECT_EQ(logLines.back(), "client client dropped (fault)");
    session->advance(200);
    EXPECT_TRUE(session->unsent().empty());
    EXPECT_EQ(session->scansSent(), 5);
}

TEST_F(SessionTest, TimedFaultsFireAtTheirTimeAndLastTheirLength) {
    ASSERT_NO_FATAL_FAILURE(open("silence@110ms/200ms,refuse@50ms/100ms,trickle@75ms/40ms"));
    EXPECT_EQ(session->nextEventMs(), 25);
    answer("MD0540054000000\n");
    const std::vector<Reply> before = runUntil(100);
    EXPECT_EQ(before.size(), 4u);
    EXPECT_TRUE(session->faults().refusing(149));
    EXPECT_FALSE(session->faults().refusing(150));
    EXPECT_TRUE(session->faults().trickling(114));
    EXPECT_FALSE(session->faults().trickling(115));
    EXPECT_EQ(session->nextEventMs(), 110); // before the next scan at 125

    // Silent from 110 ms to 310 ms: the scans at 125 ... 300 are not sent, the one at 325 is.
    session->advance(110);
    const std::vector<Reply> during = runUntil(300);
    EXPECT_TRUE(during.empty());
    const std::vector<Reply> after = runUntil(325);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(stampOf(after[0]), 300); // scan 12 of the clock
    EXPECT_EQ(logLines, (std::vector<std::string>{"client client connected", "fault: refuse", "fault: trickle",
                                                  "fault: silence"}));
}

TEST_F(SessionTest, AClientThatDoesNotReadItsRepliesIsLetGo) {
    ASSERT_NO_FATAL_FAILURE(open());
    std::string commands;
    for (int i = 0; i < 1000; ++i) commands += "VV\n";
    for (int round = 0; round < 20 && session->connected(); ++round) session->receive(commands, 0);
    EXPECT_FALSE(session->connected());
    EXPECT_EQ(logLines.back(), "client client dropped: it does not read its replies");

    // The next client starts afresh.
    session->connect("next");
    EXPECT_TRUE(session->unsent().empty());
    EXPECT_EQ(answer("GD0000108001\n"), (Reply{"GD0000108001", "10Q"})); // the laser is off again
}

} // namespace
