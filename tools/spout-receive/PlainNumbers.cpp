/*
 * Reads numbers typed on a command line in two steps: the text must first be plain digits, with
 * one optional point for decimals, and then std::from_chars must use up all of it and give a value
 * in range.
 */
#include "PlainNumbers.h"

#include <charconv>

namespace {

bool isDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

bool readCount(const std::string& text, long most, long& count) {
    if (!isDigits(text)) return false;
    const char* const end = text.data() + text.size();
    // An overlong count such as twenty nines makes from_chars report result_out_of_range, so it is
    // refused and does not wrap.
    const auto [stop, error] = std::from_chars(text.data(), end, count);
    return error == std::errc() && stop == end && count >= 1 && count <= most;
}

bool readPlainDecimal(const std::string& text, double most, double& value) {
    const size_t point = text.find('.');
    // Both sides of a point need digits, so ".5" and "5." are refused while "5" and "0.5" pass.
    if (!isDigits(text.substr(0, point)) || (point != std::string::npos && !isDigits(text.substr(point + 1))))
        return false;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    return error == std::errc() && stop == end && value <= most;
}
