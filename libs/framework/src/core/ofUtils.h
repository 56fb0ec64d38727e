#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>

// Text of a value with the stream's default formatting (six significant digits for floats).
template <class T>
std::string ofToString(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Fixed notation with the given number of decimals.
template <class T>
std::string ofToString(const T& value, int precision) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(precision) << value;
    return out.str();
}

// Right-aligned in a field of the given width, padded with fill.
template <class T>
std::string ofToString(const T& value, int width, char fill) {
    std::ostringstream out;
    out << std::setfill(fill) << std::setw(width) << value;
    return out.str();
}

// Fixed notation with the given number of decimals, right-aligned in a field of the given width.
template <class T>
std::string ofToString(const T& value, int precision, int width, char fill) {
    std::ostringstream out;
    out << std::fixed << std::setfill(fill) << std::setw(width) << std::setprecision(precision) << value;
    return out.str();
}

inline std::string ofToString(const std::string& value) {
    return value;
}
inline std::string ofToString(const char* value) {
    return value;
}

// Stream extraction into a value-initialised T: a text that does not begin with a number gives 0.
template <class T>
T ofFromString(const std::string& text) {
    T value{};
    std::istringstream in(text);
    in >> value;
    return value;
}

// Strings are taken verbatim, spaces included.
template <>
inline std::string ofFromString<std::string>(const std::string& text) {
    return text;
}

// Booleans are written as 1 and 0; an integer 1 reads as true, anything else as false.
template <>
inline bool ofFromString<bool>(const std::string& text) {
    return ofFromString<int>(text) == 1;
}

// Stream semantics: leading white space skipped, reading stops at the first character that cannot continue
// the number, no leading number gives 0 ("2x" -> 2, " 4" -> 4, "x" -> 0).
int ofToInt(const std::string& text);
int64_t ofToInt64(const std::string& text);
float ofToFloat(const std::string& text);
double ofToDouble(const std::string& text);

// The most characters of a string parameter's text that the program works with: a GUI text field shows, edits
// and writes no more, and the scanner link takes no more. A hand-edited settings file may hold any length.
constexpr std::size_t ofMaxTextLength = 255;

// printf-style formatting into a string.
std::string ofVAArgsToString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string ofVAArgsToString(const char* format, va_list args);

// Milliseconds since the program started (or since the last reset), on a monotonic clock.
uint64_t ofGetElapsedTimeMillis();
uint64_t ofGetElapsedTimeMicros();
float ofGetElapsedTimef();
void ofResetElapsedTimeCounter();
// Milliseconds of a monotonic system clock; only differences carry meaning.
uint64_t ofGetSystemTimeMillis();
uint64_t ofGetSystemTimeMicros();
