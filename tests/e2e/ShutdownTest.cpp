// How the real program ends when it is told to, and when it cannot open a window at all.
#include "ProgramRun.h"

#include "Scanner.h"
#include "SocketAddress.h"
#include "SpoutFrameReceiver.h"

#include <gtest/gtest.h>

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

} // namespace

TEST(ProgramShutdown, SigtermSigintAndSighupEndItAsClosingItsWindowsDoes) {
    SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY();
    // SIGHUP: the terminal or ssh session that ran it was closed.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        urgsim::ScannerOptions options;
        ASSERT_TRUE(urgsim::SensorModel::byName("UTM-30LX", options.model));
        urgsim::Scanner simulator(options);
        std::string error;
        ASSERT_TRUE(simulator.start(error)) << error;
        RecordingProxy scanner("192.168.0.10", 10940, simulator.port());
        ASSERT_TRUE(scanner.isListening());

        const fs::path folder = programCopy("shutdown");
        ChildProcess program({(folder / "urgcalib").string()}, (folder / "program.log").string());
        const auto log = [&] { return readFile((folder / "program.log").string()); };
        ASSERT_TRUE(waitFor([&] { return scanner.sent().find("MD") != std::string::npos; }, 15))
            << "the program never asked for scans\n"
            << log();
        SpoutFrameReceiver receiver;
        ASSERT_TRUE(receiver.setSenderName("URG"));
        SpoutFrame frame;
        ASSERT_TRUE(waitFor([&] { return receiver.receive(frame) == SpoutFrameReceiver::Status::NewFrame; }, 15))
            << "no shared image\n"
            << log();

        ASSERT_EQ(kill(program.pid(), signal), 0);
        EXPECT_EQ(program.waitForExit(20), 0) << log();
        const std::string sent = scanner.sent();
        EXPECT_NE(sent.find("QT\n", sent.rfind("MD")), std::string::npos) << "the scanner was left streaming";
        EXPECT_FALSE(fs::exists("/dev/shm/spout-URG")) << "the shared image was left behind";
        EXPECT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NoSender);
        fs::remove_all(folder);
    }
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
