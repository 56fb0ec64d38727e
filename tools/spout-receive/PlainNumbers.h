#pragma once

#include <string>

// Numbers as people type them on a command line: decimal digits only, with no sign, spaces, exponent or
// base prefix, so that what is taken is what was meant.

// A whole number from 1 to most.
bool readCount(const std::string& text, long most, long& count);
// A plain decimal such as 5 or 0.5, from 0 to most.
bool readPlainDecimal(const std::string& text, double most, double& value);
