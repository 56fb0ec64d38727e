/*
 * Reads LF-ended lines from a socket into one reusable buffer, handing back views into it.
 * readLine scans only bytes not yet searched, compacts the buffer when it fills, and waits with
 * poll against a deadline. A line longer than the bound is reported once as TooLong, and its bytes
 * are then thrown away until its LF.
 */
#include "LineReader.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace qrk {

LineReader::LineReader(size_t maxLineLength, size_t bufferSize)
    : maxLine_(maxLineLength), buffer_(bufferSize > maxLineLength + 1 ? bufferSize : maxLineLength + 1) {}

void LineReader::reset() {
    begin_ = end_ = scanned_ = 0;
    discarding_ = false;
}

LineReader::Result LineReader::readLine(int fd, Clock::time_point deadline, std::string_view& line) {
    for (;;) {
        const char* start = buffer_.data() + begin_;
        const void* lf = std::memchr(start + scanned_, '\n', end_ - begin_ - scanned_);
        if (lf) {
            size_t length = static_cast<const char*>(lf) - start;
            begin_ += length + 1;
            scanned_ = 0;
            // These bytes end a line that was already reported as TooLong, so they are skipped.
            if (discarding_) {
                discarding_ = false;
                continue;
            }
            if (length > maxLine_) return Result::TooLong;
            line = std::string_view(start, length);
            return Result::Line;
        }
        // No LF in the buffer, so every byte after begin_ has now been searched.
        scanned_ = end_ - begin_;
        if (discarding_) {
            begin_ = end_ = scanned_ = 0;
        } else if (scanned_ > maxLine_) {
            begin_ = end_ = scanned_ = 0;
            discarding_ = true;
            return Result::TooLong;
        }
        // The partial line is at most maxLine_ bytes and the buffer is larger, so begin_ > 0 here
        // and the move frees room.
        if (end_ == buffer_.size()) { // make room: move the partial line to the front
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }

        // A non-blocking read, so only poll waits and the deadline bounds the wait.
        ssize_t got = ::recv(fd, buffer_.data() + end_, buffer_.size() - end_, MSG_DONTWAIT);
        if (got > 0) {
            end_ += static_cast<size_t>(got);
            continue;
        }
        if (got == 0) return Result::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Result::Failed;

        auto now = Clock::now();
        if (now >= deadline) return Result::TimedOut;
        // Rounds up: with 0.4 ms left the cast gives 0, and the + 1 makes poll wait 1 ms rather
        // than return at once and spin.
        auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(waitMs));
        if (ready < 0 && errno != EINTR) return Result::Failed;
        if (ready == 0 && Clock::now() >= deadline) return Result::TimedOut;
    }
}

} // namespace qrk
