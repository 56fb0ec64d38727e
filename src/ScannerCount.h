#pragma once

#include <string>
#include <vector>

// The most scanner windows one machine drives; a larger count is refused before any window opens.
constexpr int mostScanners = 16;

// The number of scanners the command line asks for: its first argument read as the framework reads a whole
// number (1 without it), and what to tell the user about it.
struct ScannerCount {
    int count = 1;
    // One line each, in this order: how an argument that is no plain whole number was read, that no scanner
    // window opens for a count below 1, and which further arguments are ignored.
    std::vector<std::string> notices;
    // For a count above mostScanners: why, and the usage line. The program then ends with status 2.
    std::string refusal;
    // The first argument is --help or -h: the program prints the usage line and ends with status 0.
    bool helpAsked = false;
};

// "usage: urgcalib [N] ...", with its line end.
std::string usageLine();

ScannerCount readScannerCount(int argc, const char* const argv[]);
