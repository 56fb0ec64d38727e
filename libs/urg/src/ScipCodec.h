#pragma once
// Character-level pieces of SCIP 2.0: line checksums, 6-bit value decoding, parameter lines.
#include <cstddef>
#include <string_view>

namespace qrk {
namespace scip {

// Sum of the bytes, lower 6 bits, plus 0x30.
char checksum(std::string_view bytes);

// True when the last character of a data or status line is the checksum of the others.
bool hasValidChecksum(std::string_view line);

// Decodes `width` characters (1..4) of 6-bit encoding, most significant first.
// Returns -1 when a character lies outside '0'..'o'.
long decodeValue(const char* chars, int width);

// A parameter line "KEY:value;c": the checksum c covers "KEY:value".
enum class ParameterLine { Ok, Malformed, BadChecksum };
ParameterLine splitParameterLine(std::string_view line, std::string_view& key, std::string_view& value);

// Strict decimal: digits only, at most 9 of them. Returns -1 otherwise.
long parseDecimal(std::string_view text);

} // namespace scip
} // namespace qrk
