/*
 * Implements the string-to-number shortcuts, printf-style formatting into std::string and the
 * elapsed-time functions. Elapsed times are measured on steady_clock from a start point that
 * startTime() holds and ofResetElapsedTimeCounter() moves.
 */
#include "ofUtils.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A function-local static, so the start point exists before any static initialiser in another file
// asks for the time.
Clock::time_point& startTime() {
    static Clock::time_point start = Clock::now();
    return start;
}

// Takes the start time while the program loads, not at the first query.
const Clock::time_point& loadTime = startTime();

} // namespace

int ofToInt(const std::string& text) {
    return ofFromString<int>(text);
}
int64_t ofToInt64(const std::string& text) {
    return ofFromString<int64_t>(text);
}
float ofToFloat(const std::string& text) {
    return ofFromString<float>(text);
}
double ofToDouble(const std::string& text) {
    return ofFromString<double>(text);
}

std::string ofVAArgsToString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = ofVAArgsToString(format, args);
    va_end(args);
    return text;
}

std::string ofVAArgsToString(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    // With a null buffer vsnprintf returns the needed length without the terminator; for "%d" and
    // 42 that is 2, and the buffer gets 3. The copy is used because measuring consumes the
    // va_list.
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A formatting error (negative) and empty output both give an empty string.
    if (length <= 0) return std::string();
    std::vector<char> buffer(size_t(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), size_t(length));
}

uint64_t ofGetElapsedTimeMicros() {
    (void)loadTime;
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - startTime()).count());
}

uint64_t ofGetElapsedTimeMillis() {
    return ofGetElapsedTimeMicros() / 1000;
}

float ofGetElapsedTimef() {
    // Divides as a double before narrowing: 1 500 000 microseconds gives 1.5.
    return float(ofGetElapsedTimeMicros() / 1000000.0);
}

void ofResetElapsedTimeCounter() {
    startTime() = Clock::now();
}

uint64_t ofGetSystemTimeMicros() {
    // steady_clock's epoch is unspecified, so only differences of these values mean anything.
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}

uint64_t ofGetSystemTimeMillis() {
    return ofGetSystemTimeMicros() / 1000;
}
