#pragma once

#include <string>

// The most scanner windows one machine drives; a larger count is refused before any window opens.
constexpr int mostScanners = 16;

// The number of scanners the command line asks for: its first argument read as the framework reads a whole
// number (1 without it), and what to tell the user about it.
struct ScannerCount {
    int count = 1;
    // How an argument that is no plain whole number was read, in one line; empty for a plain one.
    std::string notice;
    // For a count above mostScanners: why, and the usage line. The program then ends with status 2.
    std::string refusal;
};

ScannerCount readScannerCount(int argc, const char* const argv[]);
