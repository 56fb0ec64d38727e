#pragma once

#include <optional>
#include <string>

// Seconds as given on the command line: their value, and the text that says them back.
struct Seconds {
    double value = 0;
    std::string text;
};

struct Options {
    std::optional<Seconds> timeout; // none: the mode's default
    long frames = 0;                // raw's; 0: no limit
    long lines = 0;                 // rate's --seconds; 0: no limit
    std::optional<Seconds> wait;    // for a sender that does not exist yet; none: no wait
};

enum class Mode { Help, List, Png, Raw, Rate };

struct CommandLine {
    Mode mode = Mode::Help;
    std::string name; // the sender's
    std::string file; // png's
    Options options;
};

extern const char* const usage;

// What the command line asks for; false with the one line that says what is wrong in error.
bool readCommandLine(int argc, char** argv, CommandLine& command, std::string& error);
