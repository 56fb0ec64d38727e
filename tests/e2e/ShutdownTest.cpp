// How the real program ends when it is told to, when its terminal is closed, when its console cannot be written,
// and when it cannot open a window at all.
#include "InteractiveShell.h"
#include "ProgramRun.h"

#include "RefusingPort.h"
#include "Scanner.h"
#include "SocketAddress.h"
#include "SpoutFrameReceiver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Stands on the scanner's address and passes everything on to the simulator, keeping what the program sent.
class RecordingProxy {
public:
    RecordingProxy(const std::string& address, int port, int targetPort) : targetPort(targetPort) {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        const sockaddr_in at = socketAddress(address, port);
        listening = bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 && listen(listener, 4) == 0;
        if (listening) thread = std::thread([this] { run(); });
    }
    ~RecordingProxy() {
        stopping = true;
        if (thread.joinable()) thread.join();
        close(listener);
    }
    RecordingProxy(const RecordingProxy&) = delete;
    RecordingProxy& operator=(const RecordingProxy&) = delete;

    bool isListening() const { return listening; }
    int connections() const { return accepted; }
    std::string sent() const {
        std::lock_guard<std::mutex> lock(mutex);
        return fromProgram;
    }

private:
    void run() {
        while (!stopping) {
            pollfd waiting{listener, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++accepted;
            const int scanner = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in to = loopbackAddress(targetPort);
            if (connect(scanner, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) relay(client, scanner);
            close(scanner);
            close(client);
        }
    }

    // Until either side closes.
    void relay(int client, int scanner) {
        char buffer[65536];
        while (!stopping) {
            pollfd ends[2] = {{client, POLLIN, 0}, {scanner, POLLIN, 0}};
            if (poll(ends, 2, 50) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = read(ends[i].fd, buffer, sizeof buffer);
                if (n <= 0) return;
                if (i == 0) {
                    std::lock_guard<std::mutex> lock(mutex);
                    fromProgram.append(buffer, size_t(n));
                }
                if (write(ends[1 - i].fd, buffer, size_t(n)) != n) return;
            }
        }
    }

    int targetPort;
    int listener = -1;
    bool listening = false;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    std::thread thread;
    mutable std::mutex mutex;
    std::string fromProgram;
};

// Sets an environment variable (or unsets it, for null) for the life of the object.
class EnvironmentSetting {
public:
    EnvironmentSetting(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name)) previous = old;
        hadValue = std::getenv(name) != nullptr;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvironmentSetting() { hadValue ? setenv(name, previous.c_str(), 1) : unsetenv(name); }
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

private:
    const char* name;
    std::string previous;
    bool hadValue = false;
};

// A simulated UTM-30LX at the program's default address, behind a proxy that keeps what the program sent.
class ScannerAtTheDefaultAddress {
public:
    ScannerAtTheDefaultAddress() {
        urgsim::ScannerOptions options;
        if (!urgsim::SensorModel::byName("UTM-30LX", options.model)) {
            problem = "no model UTM-30LX";
            return;
        }
        simulator = std::make_unique<urgsim::Scanner>(options);
        if (!simulator->start(problem)) return;
        proxy = std::make_unique<RecordingProxy>("192.168.0.10", 10940, simulator->port());
        if (!proxy->isListening()) problem = "nothing can listen at 192.168.0.10:10940";
    }

    bool askedForScans() const { return proxy->sent().find("MD") != std::string::npos; }
    bool stoppedTheScans() const {
        const std::string sent = proxy->sent();
        return sent.find("QT\n", sent.rfind("MD")) != std::string::npos;
    }

    std::string problem;

private:
    std::unique_ptr<urgsim::Scanner> simulator;
    std::unique_ptr<RecordingProxy> proxy;
};

bool newFrameWithin(SpoutFrameReceiver& receiver, double seconds) {
    SpoutFrame frame;
    return waitFor([&] { return receiver.receive(frame) == SpoutFrameReceiver::Status::NewFrame; }, seconds);
}

bool imageWithdrawn(SpoutFrameReceiver& receiver) {
    SpoutFrame frame;
    return !fs::exists("/dev/shm/spout-URG") && receiver.receive(frame) == SpoutFrameReceiver::Status::NoSender;
}

// Still to be taken by the process: its bit in the process's shared mask of pending signals, unless it has ended (a
// process that has ended but is not reaped yet keeps its pid, so the next signal still finds it).
bool signalPending(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0 && line.find("zombie") != std::string::npos) return false;
        if (line.rfind("ShdPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

} // namespace

TEST(ProgramShutdown, TerminationSignalsEndItAsClosingItsWindowsDoesHoweverManyCome) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    struct Case {
        const char* name;
        std::vector<int> signals;
    };
    const Case cases[] = {
        {"SIGTERM", {SIGTERM}},
        {"SIGINT", {SIGINT}},
        // The terminal or ssh session that ran it was closed: an interactive shell passes the hang-up on to its
        // job, and the kernel sends the job another one once the shell has ended.
        {"SIGHUP", {SIGHUP}},
        {"SIGHUP twice", {SIGHUP, SIGHUP}},
        {"Ctrl-C twice, then SIGTERM", {SIGINT, SIGINT, SIGTERM}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScannerAtTheDefaultAddress scanner;
        ASSERT_EQ(scanner.problem, "");
        const fs::path folder = programCopy("shutdown");
        ChildProcess program({(folder / "urgcalib").string()}, (folder / "program.log").string());
        const auto log = [&] { return readFile((folder / "program.log").string()); };
        ASSERT_TRUE(waitFor([&] { return scanner.askedForScans(); }, 15)) << "the program never asked for scans\n"
                                                                          << log();
        SpoutFrameReceiver receiver;
        ASSERT_TRUE(receiver.setSenderName("URG"));
        ASSERT_TRUE(newFrameWithin(receiver, 15)) << "no shared image\n" << log();

        // Each once the one before has been taken, so that it meets the shutdown under way instead of merging
        // with the one before.
        for (int signal : c.signals) {
            ASSERT_EQ(kill(program.pid(), signal), 0);
            ASSERT_TRUE(waitFor([&] { return !signalPending(program.pid(), signal); }, 20));
        }
        EXPECT_EQ(program.waitForExit(20), 0) << log();
        EXPECT_TRUE(scanner.stoppedTheScans()) << "the scanner was left streaming";
        EXPECT_TRUE(imageWithdrawn(receiver)) << "the shared image was left behind";
        fs::remove_all(folder);
    }
}

TEST(ProgramShutdown, ClosingTheTerminalOfTheShellThatRunsItEndsItAsClosingItsWindowsDoes) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    ScannerAtTheDefaultAddress scanner;
    ASSERT_EQ(scanner.problem, "");
    const fs::path folder = programCopy("terminal");
    const std::string statusFile = (folder / "status").string();
    InteractiveShell shell;
    ASSERT_TRUE(shell.started());
    // The subshell outlives the hang-up (its trap waits for the program to end) to write the program's exit
    // status; the program starts with the hang-up at its default action, as a command typed at the shell does.
    // The shell takes a second to end after it has passed the hang-up on, as one with work to do at its exit does:
    // the kernel's hang-up then comes after the program has taken the shell's, instead of merging with it.
    ASSERT_TRUE(shell.type("trap 'sleep 1' EXIT\n"));
    ASSERT_TRUE(shell.type("(trap : HUP; '" + (folder / "urgcalib").string() + "' 1; echo status=$? > '" + statusFile +
                           "')\n"));
    ASSERT_TRUE(waitFor([&] { return scanner.askedForScans(); }, 15)) << "the program never asked for scans\n"
                                                                      << shell.shown();
    SpoutFrameReceiver receiver;
    ASSERT_TRUE(receiver.setSenderName("URG"));
    ASSERT_TRUE(newFrameWithin(receiver, 15)) << "no shared image\n" << shell.shown();

    const std::string shown = shell.shown();
    shell.closeTerminal(20);
    EXPECT_TRUE(waitFor([&] { return !readFile(statusFile).empty(); }, 20)) << shown;
    EXPECT_EQ(readFile(statusFile), "status=0\n") << shown;
    EXPECT_TRUE(scanner.stoppedTheScans()) << "the scanner was left streaming";
    EXPECT_TRUE(imageWithdrawn(receiver)) << "the shared image was left behind";
    fs::remove_all(folder);
}

TEST(ProgramShutdown, AConsoleThatCannotBeWrittenLosesItsLinesWhileTheProgramGoesOnSharing) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    // Every connection is taken and hung up at once (there is no scanner behind the proxy): each attempt says so on
    // the console before the next one begins, a second later.
    const RefusingPort noScanner;
    RecordingProxy scanner("192.168.0.10", 10940, noScanner.port());
    ASSERT_TRUE(scanner.isListening());
    // Standard output and standard error both, as when the reader of a pipe has ended.
    int console[2];
    ASSERT_EQ(pipe2(console, O_CLOEXEC), 0);
    close(console[0]);
    const fs::path folder = programCopy("closed-console");
    ChildProcess program({(folder / "urgcalib").string()}, console[1]);
    close(console[1]);

    SpoutFrameReceiver receiver;
    ASSERT_TRUE(receiver.setSenderName("URG"));
    ASSERT_TRUE(newFrameWithin(receiver, 30))
        << "no shared image; the program has " << (program.running() ? "not shared it yet" : "ended");
    const int connectionsWhileSharing = scanner.connections();
    ASSERT_TRUE(waitFor([&] { return scanner.connections() >= connectionsWhileSharing + 2; }, 30))
        << "the program has " << (program.running() ? "stopped connecting" : "ended");
    EXPECT_TRUE(newFrameWithin(receiver, 15)) << "the shared image stopped after lines that could not be written";

    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.waitForExit(20), 0);
    EXPECT_TRUE(imageWithdrawn(receiver)) << "the shared image was left behind";
    fs::remove_all(folder);
}

namespace {

// Counted from the log: every scanner window prints this line once, in its set-up.
size_t scannerWindowsSetUp(const std::string& log) {
    size_t count = 0;
    for (size_t at = log.find("_load_shader()\n"); at != std::string::npos; at = log.find("_load_shader()\n", at + 1))
        ++count;
    return count;
}

// Stopped by a signal: the state field of /proc/PID/stat, after the command's closing parenthesis.
bool processIsStopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'T';
}

} // namespace

TEST(ProgramShutdown, ATerminationSignalDuringAStartUpOfManyWindowsStopsItBetweenTwoWindows) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const fs::path folder = programCopy("startup-signal");
        ChildProcess program({(folder / "urgcalib").string(), "16"}, (folder / "program.log").string());
        const auto log = [&] { return readFile((folder / "program.log").string()); };
        // Once the first window is set up the handler is in place, and fifteen windows are still to come.
        ASSERT_TRUE(waitFor([&] { return scannerWindowsSetUp(log()) >= 1; }, 60)) << log();
        // Held still while the windows are counted, so the count is the one the signal meets.
        ASSERT_EQ(kill(program.pid(), SIGSTOP), 0);
        ASSERT_TRUE(waitFor([&] { return processIsStopped(program.pid()); }, 60));
        const size_t before = scannerWindowsSetUp(log());
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(program.pid(), signal), 0);
        ASSERT_EQ(kill(program.pid(), SIGCONT), 0);
        EXPECT_EQ(program.waitForExit(60), 0) << log();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        const size_t opened = scannerWindowsSetUp(log());
        std::printf("%zu scanner windows set up at the signal, %zu in all; ended %.2f s after it\n", before, opened,
                    seconds);
        // The window being set up when the signal came.
        EXPECT_LE(opened, before + 1) << "windows went on opening after the signal\n" << log();
        if (opened < 16) {
            EXPECT_EQ(log().find("'URG' is created"), std::string::npos) << "the compositor opened after the signal";
        }
        fs::remove_all(folder);
    }
}

TEST(ProgramShutdown, WithoutADisplayItSaysSoOnceAndFails) {
    SKIP_OUTSIDE_NETNS();
    struct Case {
        const char* display; // null: unset
        std::string reason;
    };
    const Case cases[] = {
        {nullptr, "GLFW could not be initialised, so no window can open: X11: The DISPLAY environment variable is "
                  "missing\n"},
        {":9999", "GLFW could not be initialised, so no window can open: X11: Failed to open display :9999\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display ? c.display : "DISPLAY unset");
        const fs::path folder = programCopy("nodisplay");
        int status = -1;
        std::string log;
        {
            const EnvironmentSetting display("DISPLAY", c.display);
            ChildProcess program({(folder / "urgcalib").string(), "2"}, (folder / "program.log").string());
            status = program.waitForExit(20);
            log = readFile((folder / "program.log").string());
        }
        EXPECT_EQ(status, 1) << log;
        EXPECT_NE(log.find("[error] ofAppGLFWWindow: " + c.reason), std::string::npos) << log;
        EXPECT_EQ(log.find("[error]"), log.rfind("[error]")) << "one message, not several:\n" << log;
        fs::remove_all(folder);
    }
}
