// The count of scanners on the command line: a count above what one machine drives is refused before any
// window opens, and an argument that is no plain whole number is said how it was read. Without a display,
// so that a count that is taken shows as the program going on to its first window, which it cannot open.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const refusal = " asked for; one machine drives at most 16\n"
                            "usage: urgcalib [N]   N scanner windows, at most 16 (1 without N), and the compositor\n";
const char* const noWindow = "GLFW could not be initialised, so no window can open";

struct Case {
    std::vector<std::string> arguments;
    int status;          // 2: refused; 1: taken, and it went on to open a window
    std::string notice;  // the line about how the argument was read, or empty for none
    std::string refused; // the count named in the refusal, or empty
};

} // namespace

TEST(ProgramCommandLine, RefusesTooManyScannersAndSaysHowAnOddArgumentWasRead) {
    SKIP_OUTSIDE_NETNS();
    const Case cases[] = {
        {{}, 1, "", ""},
        {{"1"}, 1, "", ""},
        {{"16"}, 1, "", ""},
        {{"0"}, 1, "", ""},
        {{"-1"}, 1, "", ""},
        {{"2", "ignored"}, 1, "", ""},
        {{"17"}, 2, "", "17 scanners"},
        {{"999"}, 2, "", "999 scanners"},
        {{"192.168.0.10"}, 2, "urgcalib: \"192.168.0.10\" read as 192 scanners\n", "192 scanners"},
        {{"2147483648"}, 2, "urgcalib: \"2147483648\" read as 2147483647 scanners\n", "2147483647 scanners"},
        {{"abc"}, 1, "urgcalib: \"abc\" read as 0 scanners\n", ""},
        {{""}, 1, "urgcalib: \"\" read as 0 scanners\n", ""},
        {{" 3"}, 1, "urgcalib: \" 3\" read as 3 scanners\n", ""},
        {{"1x"}, 1, "urgcalib: \"1x\" read as 1 scanner\n", ""},
        {{"+2"}, 1, "urgcalib: \"+2\" read as 2 scanners\n", ""},
        {{"2\nOpenGL"}, 1, "urgcalib: \"2\\x0aOpenGL\" read as 2 scanners\n", ""},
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
        if (c.notice.empty()) {
            EXPECT_EQ(log.find(" read as "), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find(c.notice), 0u) << "the first line says how it was read:\n" << log;
        }
        if (c.refused.empty()) {
            EXPECT_NE(log.find(noWindow), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, c.notice + "urgcalib: " + c.refused + refusal) << "nothing else before it ends";
        }
    }
    fs::remove_all(folder);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}
