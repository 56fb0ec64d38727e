/*
 * Builds the byte-level framing of SCIP replies. Each line is checked by a character holding the
 * low 6 bits of its bytes' sum plus 0x30, and values are packed into 6-bit characters.
 */
#include "ScipEncoder.h"

namespace urgsim {
namespace scip {

char checksum(std::string_view bytes) {
    unsigned sum = 0;
    for (unsigned char c : bytes) sum += c;
    return static_cast<char>((sum & 0x3f) + 0x30);
}

// Example: 1000 in width 3 splits into the 6-bit groups 0, 15 and 40, giving '0', '?', 'X'. Bits
// above 6*width are lost.
void appendEncoded(std::string& out, long value, int width) {
    for (int shift = 6 * (width - 1); shift >= 0; shift -= 6)
        out += static_cast<char>(((value >> shift) & 0x3f) + 0x30);
}

void appendStatus(std::string& out, std::string_view code) {
    out += code;
    out += checksum(code);
    out += '\n';
}

void appendParameter(std::string& out, std::string_view key, std::string_view value) {
    const size_t start = out.size();
    out += key;
    out += ':';
    out += value;
    // The sum covers the key and the value but not the ';'.
    const char sum = checksum(std::string_view(out).substr(start));
    out += ';';
    out += sum;
    out += '\n';
}

void appendDataLines(std::string& out, std::string_view data, bool corruptFirstLine) {
    bool first = true;
    while (!data.empty()) {
        std::string_view chunk = data.substr(0, 64);
        data.remove_prefix(chunk.size());
        out += chunk;
        char sum = checksum(chunk);
        // Shifts the checksum by one within its 6-bit range, so it stays printable but is wrong.
        if (first && corruptFirstLine) sum = static_cast<char>(((sum - 0x30 + 1) & 0x3f) + 0x30);
        out += sum;
        out += '\n';
        first = false;
    }
}

} // namespace scip
} // namespace urgsim
