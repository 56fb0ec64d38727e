/*
 * Handles SCIP 2.0 text one character at a time: line checksums, 6-bit value decoding, splitting
 * "KEY:value;c" parameter lines and strict decimal parsing. The functions share no state.
 */
#include "ScipCodec.h"

namespace qrk {
namespace scip {

char checksum(std::string_view bytes) {
    unsigned sum = 0;
    for (unsigned char c : bytes) sum += c;
    // Only the low 6 bits of the sum count, lifted into printable characters. For example, "AB"
    // sums to 65 + 66 = 131, which keeps 3 and gives '3'.
    return static_cast<char>((sum & 0x3f) + 0x30);
}

bool hasValidChecksum(std::string_view line) {
    if (line.size() < 2) return false;
    return checksum(line.substr(0, line.size() - 1)) == line.back();
}

long decodeValue(const char* chars, int width) {
    long value = 0;
    for (int i = 0; i < width; ++i) {
        unsigned digit = static_cast<unsigned char>(chars[i]) - 0x30u;
        // Characters below '0' wrap to huge unsigned values, so this one test rejects both ends.
        if (digit > 0x3f) return -1;
        // For example, "0A" gives the digits 0 and 17, which decode to 17.
        value = (value << 6) | static_cast<long>(digit);
    }
    return value;
}

ParameterLine splitParameterLine(std::string_view line, std::string_view& key, std::string_view& value) {
    // Shortest form "K:;c"; the separator before the checksum is the second-last character.
    if (line.size() < 4 || line[line.size() - 2] != ';') return ParameterLine::Malformed;
    std::string_view covered = line.substr(0, line.size() - 2);
    size_t colon = covered.find(':');
    if (colon == std::string_view::npos || colon == 0) return ParameterLine::Malformed;
    // Only checked once the shape is right, so a malformed line reports Malformed and never
    // BadChecksum.
    if (checksum(covered) != line.back()) return ParameterLine::BadChecksum;
    key = covered.substr(0, colon);
    value = covered.substr(colon + 1);
    return ParameterLine::Ok;
}

long parseDecimal(std::string_view text) {
    // Nine digits at most keep the value below 10^9, which fits even a 32-bit long.
    if (text.empty() || text.size() > 9) return -1;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace scip
} // namespace qrk
