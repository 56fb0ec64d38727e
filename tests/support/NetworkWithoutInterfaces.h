#pragma once

#include <string>

// Moves the calling thread, and every thread it starts from then on, into a network namespace of its own in
// which no interface is up: every address, the scanner's 192.168.0.10 among them, has no route, and nothing can
// leave. "" when done, else why not, for GTEST_SKIP. For a test that runs in a process of its own.
std::string enterNetworkWithoutInterfaces();
