/*
 * Checks one MD reply at a time with a state machine that runs echo, status, time stamp, data
 * lines and then the closing empty line, which returns it to Echo. begin must be called before the
 * first feed. The data characters are gathered in data_, capped at the expected count, and
 * decodeInto turns them into values. A content error is only noted in pending_, with the first one
 * kept, and is reported at the empty line. A line that is out of place makes the parser skip to
 * the end of the reply.
 */
#include "ScanReplyParser.h"

#include "ScipCodec.h"

namespace qrk {

namespace {
const char* const kInvalidResponse = "invalid response.";
const char* const kChecksumError = "checksum error.";
const char* const kDataSizeError = "data size parameter error.";
const char* const kUnknownError = "unknown error.";
constexpr size_t kMaxDataPerLine = 64;
} // namespace

void ScanReplyParser::begin(std::string_view echoPrefix, int charsPerValue, int valueCount) {
    echoPrefix_.assign(echoPrefix.data(), echoPrefix.size());
    charsPerValue_ = charsPerValue;
    // For example, 3 characters per value and 1081 values expect 3243 characters.
    expectedChars_ = static_cast<size_t>(charsPerValue) * static_cast<size_t>(valueCount);
    data_.clear();
    data_.reserve(expectedChars_);
    state_ = State::Echo;
    pending_ = nullptr;
    error_ = nullptr;
}

ScanReplyParser::Result ScanReplyParser::fail(const char* error) {
    error_ = error;
    return Result::Failed;
}

void ScanReplyParser::note(const char* error) {
    // The first error wins, so later lines of a broken reply cannot hide the cause.
    if (!pending_) pending_ = error;
}

bool ScanReplyParser::isEcho(std::string_view line) const {
    // The prefix, the two digits of the remaining count, nothing else (the driver sends no tag).
    bool ok = line.size() == echoPrefix_.size() + 2 && line.substr(0, echoPrefix_.size()) == echoPrefix_;
    for (size_t i = echoPrefix_.size(); ok && i < line.size(); ++i) ok = line[i] >= '0' && line[i] <= '9';
    return ok;
}

void ScanReplyParser::startReply() {
    data_.clear();
    pending_ = nullptr;
    state_ = State::Status;
}

void ScanReplyParser::abandonReply() {
    // In Echo no reply is under way, so there is nothing to skip.
    if (state_ != State::Echo) state_ = State::Skipping;
}

ScanReplyParser::Result ScanReplyParser::feed(std::string_view line) {
    switch (state_) {
    case State::Skipping:
        if (line.empty()) {
            state_ = State::Echo;
            return Result::More;
        }
        // An echo seen while skipping starts a new reply, in case the empty line that ended the
        // abandoned one was lost.
        if (!isEcho(line)) return Result::More;
        startReply(); // a garbage line right before a good reply costs nothing more
        return Result::More;

    case State::Echo: {
        if (line.empty()) return Result::More; // a stray empty line between replies
        if (!isEcho(line)) {
            state_ = State::Skipping;
            return fail(kInvalidResponse);
        }
        startReply();
        return Result::More;
    }

    case State::Status:
        // A reply that ends before its time stamp fails at once.
        if (line.empty()) {
            state_ = State::Echo;
            return fail(kInvalidResponse);
        }
        // Two status characters and one checksum character.
        if (line.size() != 3) {
            note(kInvalidResponse);
        } else if (!scip::hasValidChecksum(line)) {
            note(kChecksumError);
        } else if (line[0] != '9' || line[1] != '9') {
            note(kUnknownError); // the scanner reports a state of its own in place of a scan
        }
        state_ = State::TimeStamp;
        return Result::More;

    case State::TimeStamp:
        if (line.empty()) {
            state_ = State::Echo;
            if (pending_) return fail(pending_);
            return fail(kInvalidResponse);
        }
        if (line.size() != 5) {
            note(kInvalidResponse);
        } else if (!scip::hasValidChecksum(line)) {
            note(kChecksumError);
        } else {
            timeStamp_ = scip::decodeValue(line.data(), 4);
            // A negative decoded value is treated as invalid.
            if (timeStamp_ < 0) note(kInvalidResponse);
        }
        state_ = State::Data;
        return Result::More;

    case State::Data:
        if (line.empty()) {
            state_ = State::Echo;
            if (pending_) return fail(pending_);
            if (data_.size() != expectedChars_) return fail(kDataSizeError);
            return Result::Scan;
        }
        // From 1 to 64 data characters, plus one checksum character.
        if (line.size() < 2 || line.size() > kMaxDataPerLine + 1) {
            note(kInvalidResponse);
            return Result::More;
        }
        // One pass for the checksum and the character range of the data characters.
        const size_t n = line.size() - 1;
        unsigned sum = 0, outside = 0;
        for (size_t i = 0; i < n; ++i) {
            const unsigned c = static_cast<unsigned char>(line[i]);
            sum += c;
            // Characters below 0x30 wrap to a large unsigned value, and any above 0x6f set bits
            // over 0x3f, so the result is nonzero exactly when some character lies outside
            // 0x30..0x6f.
            outside |= (c - 0x30u) & ~0x3fu;
        }
        // The checksum is the low 6 bits of the sum plus 0x30. For data "00" the sum is 0x60,
        // which gives 0x20 + 0x30, that is 'P'.
        if (static_cast<char>((sum & 0x3f) + 0x30) != line[n]) {
            note(kChecksumError);
        } else if (outside) {
            note(kInvalidResponse);
        } else if (data_.size() + n > expectedChars_) {
            note(kDataSizeError);
        } else {
            data_.append(line.data(), n);
        }
        return Result::More;
    }
    return Result::More;
}

void ScanReplyParser::decodeInto(std::vector<long>& out) const {
    // A charsPerValue_ of 0 yields no values rather than a division by zero.
    const size_t count = charsPerValue_ > 0 ? data_.size() / static_cast<size_t>(charsPerValue_) : 0;
    out.resize(count);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data_.data());
    if (charsPerValue_ == 3) { // distances of MD: the case that runs 40 times a second
        for (size_t i = 0; i < count; ++i, p += 3)
            out[i] = ((p[0] - 0x30L) << 12) | ((p[1] - 0x30L) << 6) | (p[2] - 0x30L);
        return;
    }
    for (size_t i = 0; i < count; ++i, p += charsPerValue_) {
        long value = 0;
        for (int k = 0; k < charsPerValue_; ++k) value = (value << 6) | (p[k] - 0x30L);
        out[i] = value;
    }
}

} // namespace qrk
