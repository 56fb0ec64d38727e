#pragma once
// Buffered reading of LF-ended lines from a socket, with a deadline and a bound on the line length.
#include <chrono>
#include <string_view>
#include <vector>

namespace qrk {

class LineReader {
public:
    using Clock = std::chrono::steady_clock;
    enum class Result { Line, TimedOut, Closed, Failed, TooLong };

    explicit LineReader(size_t maxLineLength = 256, size_t bufferSize = 64 * 1024);

    // Next line without its LF; the view stays valid until the next call. TooLong: a line grew past the
    // bound; its bytes are dropped up to the next LF, which later calls skip before reading on.
    Result readLine(int fd, Clock::time_point deadline, std::string_view& line);

    // Forgets buffered bytes (a new connection).
    void reset();

private:
    size_t maxLine_;
    std::vector<char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    size_t scanned_ = 0; // bytes after begin_ already known to hold no LF
    bool discarding_ = false;
};

} // namespace qrk
