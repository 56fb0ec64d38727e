/*
 * Reads the scanner count from the command line. It only gathers notices and a refusal for the
 * caller to print, and prints nothing itself. The first argument is read with ofToInt. Whenever
 * the count printed back differs from the argument's text, a notice shows how it was read.
 */
#include "ScannerCount.h"

#include <cstdio>

#include "ofUtils.h"

namespace {

// In double quotation marks, with control characters, quotation marks and backslashes escaped, so that any
// argument stays on its line.
std::string quoted(const std::string& text) {
    std::string result = "\"";
    // Bytes below 0x20 and 0x7f become \xNN, so a newline in an argument prints as \x0a. Bytes of
    // 0x80 and above pass unchanged, so UTF-8 text stays readable.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            result += escaped;
        } else {
            if (c == '"' || c == '\\') result += '\\';
            result += c;
        }
    }
    return result + "\"";
}

std::string scanners(int count) {
    // Only a count of exactly 1 takes the singular, so 0 and -2 read "0 scanners" and "-2
    // scanners".
    return std::to_string(count) + (count == 1 ? " scanner" : " scanners");
}

} // namespace

std::string usageLine() {
    return "usage: urgcalib [N]   N scanner windows, at most " + std::to_string(mostScanners) +
           " (1 without N), and the compositor\n";
}

ScannerCount readScannerCount(int argc, const char* const argv[]) {
    ScannerCount result;
    if (argc < 2) return result;
    const std::string argument = argv[1];
    if (argument == "--help" || argument == "-h") {
        result.helpAsked = true;
        return result;
    }
    result.count = ofToInt(argument);
    // "03" and "+3" both read as 3 but print back as "3", so each gets a notice.
    if (argument != std::to_string(result.count))
        result.notices.push_back("urgcalib: " + quoted(argument) + " read as " + scanners(result.count));
    // A count below 1 is still returned, not refused; only a count above mostScanners fills
    // refusal.
    if (result.count < 1)
        result.notices.push_back("urgcalib: " + scanners(result.count) +
                                 ": no scanner window opens, the compositor opens alone");
    if (argc > 2) {
        std::string ignored = "urgcalib:";
        for (int i = 2; i < argc; ++i) ignored += " " + quoted(argv[i]);
        result.notices.push_back(ignored + " ignored: only the first argument, the number of scanners, is read");
    }
    // Checked last, so the notices for the same command line are returned beside the refusal.
    if (result.count > mostScanners)
        result.refusal = "urgcalib: " + scanners(result.count) + " asked for; one machine drives at most " +
                         std::to_string(mostScanners) + "\n" + usageLine();
    return result;
}
