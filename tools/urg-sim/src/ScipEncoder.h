#pragma once
// The scanner's side of SCIP 2.0 framing: checksums, 6-bit values, status, parameter and data lines.
#include <string>
#include <string_view>
#include <vector>

namespace urgsim {
namespace scip {

char checksum(std::string_view bytes);

// Appends `value` in `width` characters, most significant first.
void appendEncoded(std::string& out, long value, int width);

// "00" -> "00P\n"
void appendStatus(std::string& out, std::string_view code);

// "KEY:value;c\n", the checksum over "KEY:value".
void appendParameter(std::string& out, std::string_view key, std::string_view value);

// Splits encoded data into lines of at most 64 characters, each followed by its checksum and LF.
// corruptFirstLine: the first line's checksum is made wrong on purpose (a fault).
void appendDataLines(std::string& out, std::string_view data, bool corruptFirstLine = false);

} // namespace scip
} // namespace urgsim
