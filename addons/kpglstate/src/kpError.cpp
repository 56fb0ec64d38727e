#include "kpError.h"

#include <cstdio>
#include <stdexcept>

void kpRaiseError(const char* file, int line, const std::string& message) {
    std::printf("Error:\nFile: %s\n Line: %d\nMessage: %s\n", file, line, message.c_str());
    // Flushed now: a raise from a destructor ends the program without flushing standard output.
    std::fflush(stdout);
    throw std::runtime_error(message);
}
