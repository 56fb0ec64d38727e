#pragma once
// Reads the replies of a running MD stream line by line: echo, "99b", time stamp, data lines, empty line.
// Every line comes from the network and is checked before use; memory stays bounded by the expected scan.
#include <string>
#include <string_view>
#include <vector>

namespace qrk {

class ScanReplyParser {
public:
    enum class Result { More, Scan, Failed };

    // echoPrefix: the command without its scan count ("MD" + start, end, cluster, interval: 13 characters).
    void begin(std::string_view echoPrefix, int charsPerValue, int valueCount);

    // Feeds one line (without its LF). Scan: a complete, valid scan is ready (values(), timeStamp()).
    // Failed: error() tells why. Content errors (checksums, sizes) are reported at the reply's end, so the
    // stream stays aligned; a line that cannot belong to a reply is reported at once and the rest of that
    // reply is skipped on the following calls.
    Result feed(std::string_view line);

    // The current reply is broken off (an overlong line, a time-out): skip to its end before the next one.
    void abandonReply();

    // Decodes the data of the last Scan into `out` (one value per step).
    void decodeInto(std::vector<long>& out) const;
    long timeStamp() const { return timeStamp_; }
    const char* error() const { return error_; }

private:
    enum class State { Echo, Status, TimeStamp, Data, Skipping };
    bool isEcho(std::string_view line) const;
    void startReply();
    Result fail(const char* error);
    void note(const char* error);

    std::string echoPrefix_;
    int charsPerValue_ = 3;
    size_t expectedChars_ = 0;
    State state_ = State::Echo;
    std::string data_;
    long timeStamp_ = 0;
    const char* pending_ = nullptr; // first content error of the current reply
    const char* error_ = nullptr;
};

} // namespace qrk
