#pragma once

#include <string>

// The addon's error report: prints "Error:", the file, the line and the message to standard
// output, then throws a std::runtime_error carrying the message alone.
[[noreturn]] void kpRaiseError(const char* file, int line, const std::string& message);
