/*
 * Tests the codec helpers, the scan reply parser and the line reader. scanReply builds well-formed
 * reply lines from values, and the tests then corrupt one line at a time; each parser failure test
 * checks the error text and also that the parser reads the next good reply. The line reader tests
 * write into one end of a Unix socket pair and read from the other end against deadlines.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "LineReader.h"
#include "ScanReplyParser.h"
#include "ScipCodec.h"

using namespace qrk;

namespace {

// Appends the one-character checksum of body, which the status, stamp and data lines all carry.
std::string withChecksum(const std::string& body) {
    return body + scip::checksum(body);
}

// Writes big-endian 6-bit groups, each plus 0x30; for example 1234 at width 2 is 19*64 + 18, which
// gives 'C' and 'B'.
std::string encode(long value, int width) {
    std::string out;
    for (int shift = 6 * (width - 1); shift >= 0; shift -= 6)
        out += static_cast<char>(((value >> shift) & 0x3f) + 0x30);
    return out;
}

// The lines of one MD scan reply carrying `values` (3 characters each), split at 64 data characters.
std::vector<std::string> scanReply(const std::string& prefix, const std::vector<long>& values, long stamp = 1234) {
    // Line order: the echo, the "99b" status, the 4-character stamp, the data lines, and then the
    // empty line that ends the reply.
    std::vector<std::string> lines{prefix + "00", "99b", withChecksum(encode(stamp, 4))};
    std::string data;
    for (long v : values) data += encode(v, 3);
    // Data is cut into lines of at most 64 characters, so a 3-character value can straddle two
    // lines.
    for (size_t i = 0; i < data.size(); i += 64) lines.push_back(withChecksum(data.substr(i, 64)));
    lines.push_back("");
    return lines;
}

// Feeds lines until the parser answers anything but More, and returns More if the lines run out
// first.
ScanReplyParser::Result feedAll(ScanReplyParser& parser, const std::vector<std::string>& lines) {
    auto result = ScanReplyParser::Result::More;
    for (const std::string& line : lines) {
        result = parser.feed(line);
        if (result != ScanReplyParser::Result::More) return result;
    }
    return result;
}

const std::string kPrefix13 = "MD00001080010"; // the echo up to the scan count

} // namespace

TEST(ScipCodec, ChecksumsOfStatusAndParameterLines) {
    EXPECT_EQ(scip::checksum("00"), 'P');
    // '9' + '9' = 114, whose low 6 bits are 50, and 50 + 48 = 98, which is 'b'.
    EXPECT_EQ(scip::checksum("99"), 'b');
    EXPECT_TRUE(scip::hasValidChecksum("00P"));
    EXPECT_FALSE(scip::hasValidChecksum("00Q"));
    // A line too short to hold both a body and a checksum fails.
    EXPECT_FALSE(scip::hasValidChecksum("0"));

    struct Case {
        const char* line;
        scip::ParameterLine expected;
        const char* key;
        const char* value;
    };
    // Ok needs KEY:VALUE;SUM with a non-empty key; a wrong sum gives BadChecksum, and a missing
    // ';' or ':' or an empty key gives Malformed.
    const Case cases[] = {
        {"DMIN:20;4", scip::ParameterLine::Ok, "DMIN", "20"},
        {"MODL:UTM-30LX-EW;I", scip::ParameterLine::Ok, "MODL", "UTM-30LX-EW"},
        {"DMIN:20;5", scip::ParameterLine::BadChecksum, "", ""},
        {"DMIN:20", scip::ParameterLine::Malformed, "", ""},
        {"DMIN20;4", scip::ParameterLine::Malformed, "", ""},
        {":20;4", scip::ParameterLine::Malformed, "", ""},
    };
    for (const Case& c : cases) {
        std::string_view key, value;
        EXPECT_EQ(scip::splitParameterLine(c.line, key, value), c.expected) << c.line;
        if (c.expected == scip::ParameterLine::Ok) {
            EXPECT_EQ(key, c.key);
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(ScipCodec, DecodesTwoThreeAndFourCharacterValues) {
    struct Case {
        const char* chars;
        int width;
        long value;
    };
    // For example "1Dh" is 1*4096 + 20*64 + 56 = 5432; '~' lies above 0x6f and '/' below 0x30, so
    // both decode to -1.
    const Case cases[] = {{"CB", 2, 1234}, {"1Dh", 3, 5432},   {"m2@0", 4, 16000000}, {"00", 2, 0},
                          {"oo", 2, 4095}, {"ooo", 3, 262143}, {"0~0", 3, -1},        {"0/0", 3, -1}};
    for (const Case& c : cases) EXPECT_EQ(scip::decodeValue(c.chars, c.width), c.value) << c.chars;
}

TEST(ScipCodec, DecimalsAreStrict) {
    EXPECT_EQ(scip::parseDecimal("1080"), 1080);
    EXPECT_EQ(scip::parseDecimal(""), -1);
    EXPECT_EQ(scip::parseDecimal("-1"), -1);
    EXPECT_EQ(scip::parseDecimal("12a"), -1);
    EXPECT_EQ(scip::parseDecimal("1234567890"), -1); // more than 9 digits could overflow the arithmetic
}

TEST(ScanReplyParser, ValueStraddlingTwoDataLinesDecodes) {
    // 22 values = 66 characters: the 22nd value starts in the first line (chars 63, 64) and ends in the second.
    std::vector<long> values;
    for (int i = 0; i < 22; ++i) values.push_back(1000 + 37 * i);
    // 262000 still fits the 3-character range, which ends at 262143.
    values[21] = 262000;
    ScanReplyParser parser;
    parser.begin(kPrefix13, 3, 22);
    // 0xABCDE fits four characters, whose range ends at 16777215.
    const auto lines = scanReply(kPrefix13, values, 0xABCDE);
    ASSERT_EQ(lines.size(), 6u); // echo, status, stamp, 2 data lines, end
    ASSERT_EQ(feedAll(parser, lines), ScanReplyParser::Result::Scan);
    std::vector<long> out;
    parser.decodeInto(out);
    EXPECT_EQ(out, values);
    EXPECT_EQ(parser.timeStamp(), 0xABCDE);
}

TEST(ScanReplyParser, ChecksumErrorIsReportedAtTheEndAndTheNextScanReads) {
    ScanReplyParser parser;
    parser.begin(kPrefix13, 3, 30);
    auto bad = scanReply(kPrefix13, std::vector<long>(30, 500));
    // Changes the last character of the first data line, which is its checksum, so only that
    // line's check fails.
    bad[3].back() = static_cast<char>(bad[3].back() == 'A' ? 'B' : 'A');
    // The failure comes only with the reply's empty line, so the stream stays aligned.
    for (size_t i = 0; i + 1 < bad.size(); ++i) EXPECT_EQ(parser.feed(bad[i]), ScanReplyParser::Result::More);
    EXPECT_EQ(parser.feed(bad.back()), ScanReplyParser::Result::Failed);
    EXPECT_STREQ(parser.error(), "checksum error.");
    EXPECT_EQ(feedAll(parser, scanReply(kPrefix13, std::vector<long>(30, 600))), ScanReplyParser::Result::Scan);
}

TEST(ScanReplyParser, MalformedRepliesFailWithTheirText) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* error;
    };
    auto good = scanReply(kPrefix13, std::vector<long>(30, 700));
    auto shortScan = scanReply(kPrefix13, std::vector<long>(29, 700));
    auto longScan = scanReply(kPrefix13, std::vector<long>(40, 700));
    auto badStatus = good;
    badStatus[1] = "99c";
    auto errorStatus = good;
    errorStatus[1] = "0LL"; // "0L" with its checksum: abnormal state
    errorStatus[1].back() = scip::checksum("0L");
    auto badChar = good;
    // Replaces the first value with '~' characters, keeps the rest of the data and recomputes the
    // checksum, so only the encoding is wrong.
    badChar[3] = withChecksum(std::string(3, '~') + good[3].substr(3, good[3].size() - 4));
    auto cut = good;
    cut.erase(cut.begin() + 2, cut.end() - 1); // echo, status, end
    auto wrongEcho = good;
    // The echo differs from the prefix given to begin, so the reply cannot belong to this command.
    wrongEcho[0] = "MD00001080010x0";
    auto overlongDataLine = good;
    // 65 characters, one more than a data line may hold.
    overlongDataLine[3] = withChecksum(std::string(65, '0'));

    const Case cases[] = {
        {"fewer values than the range", shortScan, "data size parameter error."},
        {"more values than the range", longScan, "data size parameter error."},
        {"status checksum", badStatus, "checksum error."},
        {"sensor error status", errorStatus, "unknown error."},
        {"character outside the encoding", badChar, "invalid response."},
        {"reply ends after the status", cut, "invalid response."},
        {"echo of another command", wrongEcho, "invalid response."},
        {"data line over 64 characters", overlongDataLine, "invalid response."},
    };
    for (const Case& c : cases) {
        ScanReplyParser parser;
        parser.begin(kPrefix13, 3, 30);
        EXPECT_EQ(feedAll(parser, c.lines), ScanReplyParser::Result::Failed) << c.name;
        EXPECT_STREQ(parser.error(), c.error) << c.name;
        // Whatever broke, the parser finds the next good scan.
        EXPECT_EQ(feedAll(parser, good), ScanReplyParser::Result::Scan) << c.name;
    }
}

TEST(ScanReplyParser, AbandonedReplyIsSkippedToItsEnd) {
    ScanReplyParser parser;
    parser.begin(kPrefix13, 3, 30);
    auto first = scanReply(kPrefix13, std::vector<long>(30, 100));
    EXPECT_EQ(parser.feed(first[0]), ScanReplyParser::Result::More);
    EXPECT_EQ(parser.feed(first[1]), ScanReplyParser::Result::More);
    parser.abandonReply(); // e.g. a time-out in the middle
    // The rest of the abandoned reply, through its empty line, is consumed without giving a
    // result.
    for (size_t i = 2; i < first.size(); ++i) EXPECT_EQ(parser.feed(first[i]), ScanReplyParser::Result::More);
    EXPECT_EQ(feedAll(parser, scanReply(kPrefix13, std::vector<long>(30, 200))), ScanReplyParser::Result::Scan);
    std::vector<long> out;
    parser.decodeInto(out);
    // A first value of 200 shows that nothing from the abandoned reply leaked into this scan.
    EXPECT_EQ(out.front(), 200);
}

// Tests write to fds_[1], and the reader reads fds_[0].
class LineReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
    void TearDown() override {
        ::close(fds_[0]);
        // ClosedPeerEndsReading closes fds_[1] itself and sets it to -1, so it is not closed
        // twice.
        if (fds_[1] >= 0) ::close(fds_[1]);
    }
    void write(const std::string& bytes) {
        ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }
    LineReader::Result read(std::string& line, int ms = 200) {
        std::string_view view;
        auto result = reader_.readLine(fds_[0], LineReader::Clock::now() + std::chrono::milliseconds(ms), view);
        // The view is copied only for a Line result; otherwise line is left empty.
        line.assign(view.data(), result == LineReader::Result::Line ? view.size() : 0);
        return result;
    }
    int fds_[2] = {-1, -1};
    LineReader reader_{64, 256};
};

TEST_F(LineReaderTest, SplitsOnLfOnlyAndKeepsPartialLines) {
    // Only LF ends a line, so '\r' stays inside it; "part" has no LF, so the reader holds it until
    // "ial\n" completes it.
    write("QT\n00P\n\nab\rc\npart");
    std::string line;
    const char* expected[] = {"QT", "00P", "", "ab\rc"};
    for (const char* e : expected) {
        ASSERT_EQ(read(line), LineReader::Result::Line);
        EXPECT_EQ(line, e);
    }
    // With a 30 ms deadline the unfinished line gives TimedOut, not a line.
    EXPECT_EQ(read(line, 30), LineReader::Result::TimedOut);
    write("ial\n");
    ASSERT_EQ(read(line), LineReader::Result::Line);
    EXPECT_EQ(line, "partial");
}

TEST_F(LineReaderTest, OverlongLineIsDroppedAndReadingGoesOn) {
    write(std::string(1000, 'x')); // more than the buffer holds
    std::string line;
    EXPECT_EQ(read(line), LineReader::Result::TooLong);
    // The rest of the overlong line, up to its LF, is discarded, so the next line read is "next".
    write(std::string(500, 'y') + "\nnext\n");
    ASSERT_EQ(read(line), LineReader::Result::Line);
    EXPECT_EQ(line, "next");
}

TEST_F(LineReaderTest, ClosedPeerEndsReading) {
    // Once the peer closes, the unfinished line is not returned and the result is Closed.
    write("half a li");
    ::close(fds_[1]);
    fds_[1] = -1;
    std::string line;
    EXPECT_EQ(read(line), LineReader::Result::Closed);
}
