// The command line: a count above what one machine drives is refused before any window opens; an argument
// that is no plain whole number, a count below 1 and further arguments each get a line; --help prints the
// usage line. Without a display, so that a count that is taken shows as the program going on to its first
// window, which it cannot open.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const usage = "usage: urgcalib [N]   N scanner windows, at most 16 (1 without N), and the compositor\n";
const char* const noWindow = "GLFW could not be initialised, so no window can open";
const char* const alone = ": no scanner window opens, the compositor opens alone\n";
const char* const onlyFirst = " ignored: only the first argument, the number of scanners, is read\n";

struct Case {
    std::vector<std::string> arguments;
    int status;          // 2: refused; 1: taken, and it went on to open a window; 0: the usage line alone
    std::string notices; // the lines the program begins with about its arguments, or empty for none
    std::string refused; // the count named in the refusal, or empty
};

} // namespace

TEST(ProgramCommandLine, RefusesTooManyScannersAndSaysHowItReadItsArguments) {
    SKIP_OUTSIDE_NETNS();
    const std::string zero = std::string("urgcalib: 0 scanners") + alone;
    const Case cases[] = {
        {{}, 1, "", ""},
        {{"1"}, 1, "", ""},
        {{"16"}, 1, "", ""},
        {{"0"}, 1, zero, ""},
        {{"-1"}, 1, std::string("urgcalib: -1 scanners") + alone, ""},
        {{"-5"}, 1, std::string("urgcalib: -5 scanners") + alone, ""},
        {{"2", "ignored"}, 1, std::string("urgcalib: \"ignored\"") + onlyFirst, ""},
        {{"1", "2", "x y"}, 1, std::string("urgcalib: \"2\" \"x y\"") + onlyFirst, ""},
        {{"0", "--help"}, 1, zero + "urgcalib: \"--help\"" + onlyFirst, ""},
        {{"17"}, 2, "", "17 scanners"},
        {{"999"}, 2, "", "999 scanners"},
        {{"192.168.0.10"}, 2, "urgcalib: \"192.168.0.10\" read as 192 scanners\n", "192 scanners"},
        {{"2147483648"}, 2, "urgcalib: \"2147483648\" read as 2147483647 scanners\n", "2147483647 scanners"},
        {{"abc"}, 1, "urgcalib: \"abc\" read as 0 scanners\n" + zero, ""},
        {{""}, 1, "urgcalib: \"\" read as 0 scanners\n" + zero, ""},
        {{" 3"}, 1, "urgcalib: \" 3\" read as 3 scanners\n", ""},
        {{"1x"}, 1, "urgcalib: \"1x\" read as 1 scanner\n", ""},
        {{"+2"}, 1, "urgcalib: \"+2\" read as 2 scanners\n", ""},
        {{"2\nOpenGL"}, 1, "urgcalib: \"2\\x0aOpenGL\" read as 2 scanners\n", ""},
        {{"--help"}, 0, "", ""},
        {{"-h"}, 0, "", ""},
        {{"-h", "3"}, 0, "", ""},
    };
    const std::string display = environmentValue("DISPLAY");
    unsetenv("DISPLAY");
    const fs::path folder = programCopy("command-line");
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += " \"" + argument + "\"";
        SCOPED_TRACE("urgcalib" + shown);
        std::vector<std::string> command{(folder / "urgcalib").string()};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess program(command, (folder / "program.log").string());
        const int status = program.waitForExit(20);
        const std::string log = readFile((folder / "program.log").string());
        EXPECT_EQ(status, c.status) << log;
        if (c.status == 0) {
            EXPECT_EQ(log, usage) << "the usage line alone, and no window";
            continue;
        }
        if (!c.refused.empty()) {
            EXPECT_EQ(log, c.notices + "urgcalib: " + c.refused + " asked for; one machine drives at most 16\n" + usage)
                << "nothing else before it ends";
            continue;
        }
        if (c.notices.empty()) {
            EXPECT_EQ(log.find("urgcalib: "), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find(c.notices), 0u) << "the first lines are about the arguments:\n" << log;
        }
        EXPECT_NE(log.find(noWindow), std::string::npos) << log;
    }
    fs::remove_all(folder);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}
