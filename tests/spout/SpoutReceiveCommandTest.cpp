/*
 * Checks spout-receive's command line by running the built program through a shell and comparing
 * its output and exit status exactly. Refusals must give status 2, one line saying what is wrong,
 * then the --help text. Values that pass checking show as the program going on to look for a
 * sender nobody made and exiting with 1. Raw output is tried with a pseudo-terminal on standard
 * output, so the program sees a terminal there.
 */
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "SharedFrameFixtures.h"

namespace {

// What a run with its standard output on a terminal put there and on its standard error.
struct TerminalRun {
    int status = -1;
    std::string terminal;
    std::string errors;
};

// Runs spout-receive with its standard output on a pseudo-terminal and its standard error on a pipe.
TerminalRun runOnATerminal(const std::vector<std::string>& arguments) {
    TerminalRun run;
    int master = -1, terminal = -1, errors[2];
    // If openpty or pipe fails, status stays -1 with empty texts, which the test's status check
    // then fails.
    if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) return run;
    if (pipe(errors) != 0) {
        close(master);
        close(terminal);
        return run;
    }
    const std::string command = spoutReceiveCommand(arguments);
    // The child points standard output at the terminal's slave side and standard error at the
    // pipe, then becomes sh; the master is closed there because only the parent reads it.
    const pid_t child = startChild([&] {
        dup2(terminal, STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        close(master);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; 127 is the status a shell gives a command it could not
        // run.
        return 127;
    });
    // While the parent still held errors[1], readUntilEnd would not see the pipe end when the
    // program exits.
    close(terminal);
    close(errors[1]);
    // Draining standard error before the wait keeps a program that writes much there from blocking
    // while the parent waits for it.
    run.errors = readUntilEnd(errors[0]);
    run.status = waitForChild(child);
    // The program ended: whatever it wrote onto the terminal waits in the master's buffer.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    // Nonblocking, so the loop stops at the first read that finds nothing left or fails, rather
    // than hanging on an idle terminal.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) run.terminal.append(buffer, size_t(n));
    close(master);
    return run;
}

const std::string& usage() {
    // Static: --help runs once per test process, and every refusal is compared with the same text.
    static const std::string text = runSpoutReceive({"--help"}).output;
    return text;
}

// A wrong command line: one line that says what is wrong, then the usage, with the status of a usage error.
void expectRefused(const std::vector<std::string>& arguments, const std::string& line) {
    std::string said;
    // Each argument is quoted in the trace, so values such as "" and " 5" stay visible.
    for (const std::string& argument : arguments) said += " '" + argument + "'";
    SCOPED_TRACE("spout-receive" + said);
    const ProgramResult result = runSpoutReceiveWithErrors(arguments);
    // The output holds both streams, and it must be exactly the error line and then the whole
    // usage.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "spout-receive: " + line + "\n" + usage());
}

} // namespace

TEST(SpoutReceiveCommand, RawFramesAreNeverWrittenOntoATerminal) {
    const std::string name = testSenderName("raw-terminal");
    auto sender = createOrFail(name, 4, 2);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->write(patternFrame(4, 2, 1).data(), 16, false));
    // Refused before the sender is looked for: a name nobody shares is refused the same way.
    for (const std::string& who : {name, testSenderName("raw-terminal-nobody")}) {
        SCOPED_TRACE(who);
        const TerminalRun run = runOnATerminal({"raw", who, "--frames", "1"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.terminal, "") << "bytes written onto the terminal";
        EXPECT_EQ(run.errors, "spout-receive: raw frames are not written to a terminal; pipe them into a program "
                              "or redirect them to a file\n");
    }
}

// Options do not stand in for operands: png URG --timeout 5 still lacks FILE, and a surplus
// operand is named in the message.
TEST(SpoutReceiveCommand, AWrongCommandLineSaysWhatIsWrongBeforeTheUsage) {
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{}, "no mode given"},
        {{"show", "URG"}, "unknown mode \"show\""},
        {{"png", "URG"}, "png needs NAME and FILE"},
        {{"png", "URG", "--timeout", "5"}, "png needs NAME and FILE"},
        {{"raw"}, "raw needs NAME"},
        {{"rate", "--seconds", "2"}, "rate needs NAME"},
        {{"png", "URG", "frame.png", "extra.png"}, "too many arguments for png: \"extra.png\""},
        {{"list", "URG"}, "too many arguments for list: \"URG\""},
    };
    for (const auto& c : cases) expectRefused(c.arguments, c.line);
}

// An option either belongs to its mode or is refused by name. A repeat is refused even when both
// values are valid, and --speed with no value is still reported as unknown, so the name is judged
// before any value.
TEST(SpoutReceiveCommand, AnOptionIsUsedOrRefusedNeverIgnored) {
    const std::string nobody = testSenderName("options-nobody");
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"rate", nobody, "--frames", "2"}, "--frames is not an option of rate"},
        {{"rate", nobody, "--timeout", "2"}, "--timeout is not an option of rate"},
        {{"raw", nobody, "--seconds", "1"}, "--seconds is not an option of raw"},
        {{"png", nobody, "/dev/null", "--frames", "1"}, "--frames is not an option of png"},
        {{"png", nobody, "/dev/null", "--seconds", "1"}, "--seconds is not an option of png"},
        {{"list", "--wait", "1"}, "--wait is not an option of list"},
        {{"raw", nobody, "--frames", "1", "--frames", "2"}, "--frames is given twice"},
        {{"png", nobody, "/dev/null", "--timeout", "1", "--wait", "0", "--timeout", "2"}, "--timeout is given twice"},
        {{"rate", nobody, "--speed", "2"}, "unknown option --speed"},
        {{"rate", nobody, "--speed"}, "unknown option --speed"},
        {{"raw", nobody, "-f", "1"}, "unknown option -f"},
    };
    for (const auto& c : cases) expectRefused(c.arguments, c.line);
}

// Counts take only digits, from 1 to 1000000000. Seconds also take a fraction with digits on both
// sides of the point. No value may carry a sign, spaces, hex or an exponent, or pass the bound, as
// 1000000000.5 and a 1 followed by 400 zeros show.
TEST(SpoutReceiveCommand, NumbersArePlainDecimals) {
    const std::string nobody = testSenderName("numbers-nobody");
    const std::string counts = " needs a whole number from 1 to 1000000000";
    const std::string seconds = " needs seconds as a plain decimal from 0 to 1000000000, like 5 or 0.5";
    const struct {
        std::vector<std::string> command; // the value follows
        std::string needs;
        std::vector<std::string> refused;
    } options[] = {
        {{"rate", nobody, "--seconds"},
         "--seconds" + counts,
         {"0.5", "1.0", "0", "0x10", " 5", "5 ", "+5", "-5", "", "1e3", "1000000001", "99999999999999999999"}},
        {{"raw", nobody, "--frames"}, "--frames" + counts, {"0x10", " 5", "5 ", "+5", "", "1e3"}},
        {{"png", nobody, "/dev/null", "--timeout"},
         "--timeout" + seconds,
         {"0x10", " 5", "5 ", "+5", "-0.5", "", ".5", "5.", "1e3", "1,5", "inf", "nan", "1000000000.5",
          "1" + std::string(400, '0')}},
        {{"raw", nobody, "--timeout"}, "--timeout" + seconds, {"0x10", " 5", "-1", "inf"}},
        {{"rate", nobody, "--wait"}, "--wait" + seconds, {"0x0.1", " 0.05", "5e-2", "-0", "nan"}},
    };
    // Each refused value is appended after its option and must give that option's own line.
    for (const auto& option : options) {
        for (const std::string& value : option.refused) {
            std::vector<std::string> arguments = option.command;
            arguments.push_back(value);
            expectRefused(arguments, option.needs);
        }
    }

    // Taken: the program goes on to look for the sender, and says back a wait as it was given.
    const std::string missing = "spout-receive: no sender named \"" + nobody + "\"\n";
    const struct {
        std::vector<std::string> arguments;
        std::string output;
    } taken[] = {
        {{"rate", nobody, "--seconds", "1"}, missing},
        {{"rate", nobody, "--seconds", "1000000000"}, missing},
        {{"raw", nobody, "--frames", "007"}, missing},
        {{"png", nobody, "/dev/null", "--timeout", "0"}, missing},
        {{"png", nobody, "/dev/null", "--timeout", "0.5"}, missing},
        {{"raw", nobody, "--timeout", "1000000000", "--frames", "1"}, missing},
        {{"png", nobody, "/dev/null", "--wait", "0.0"}, missing},
        {{"rate", nobody, "--wait", "0.050"},
         "spout-receive: waiting up to 0.050 s for sender \"" + nobody + "\"\n" + missing},
    };
    // Accepted values end in only the missing-sender line and status 1. "007" is taken, a wait of
    // 0.050 is said back as written rather than reformatted, and a wait of 0.0 prints no waiting
    // line.
    for (const auto& c : taken) {
        std::string said;
        for (const std::string& argument : c.arguments) said += " " + argument;
        const ProgramResult result = runSpoutReceiveWithErrors(c.arguments);
        EXPECT_EQ(result.status, 1) << said;
        EXPECT_EQ(result.output, c.output) << said;
    }
}
