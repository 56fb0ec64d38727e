#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "ConsoleCapture.h"

// What a call raised and printed: the addon's errors are a report on standard output
// followed by a std::runtime_error.
struct ErrorCapture {
    std::string message; // what the runtime_error carried, empty when nothing was raised
    std::string printed; // standard output during the call
};

inline ErrorCapture captureError(const std::function<void()>& call) {
    ErrorCapture outcome;
    ConsoleCapture console(ConsoleCapture::Afterwards::Dropped);
    try {
        call();
    } catch (const std::runtime_error& e) {
        outcome.message = e.what();
    }
    console.stop();
    outcome.printed = console.out();
    return outcome;
}

inline std::string errorReport(const std::string& file, int line, const std::string& message) {
    return "Error:\nFile: " + file + "\n Line: " + std::to_string(line) + "\nMessage: " + message + "\n";
}

// The report names the addon header holding the check by its compile-time path; everything
// but the directory is compared.
inline void expectReport(const ErrorCapture& outcome, const std::string& header, int line, const std::string& message) {
    EXPECT_EQ(outcome.message, message);
    const std::string head = "Error:\nFile: ";
    const std::string tail = header + "\n Line: " + std::to_string(line) + "\nMessage: " + message + "\n";
    ASSERT_GE(outcome.printed.size(), head.size() + tail.size()) << outcome.printed;
    EXPECT_EQ(outcome.printed.substr(0, head.size()), head) << outcome.printed;
    EXPECT_EQ(outcome.printed.substr(outcome.printed.size() - tail.size()), tail) << outcome.printed;
    const std::string file = outcome.printed.substr(head.size(), outcome.printed.size() - head.size() - tail.size());
    EXPECT_TRUE(file.empty() || file.back() == '/') << "file " << file << header;
}
