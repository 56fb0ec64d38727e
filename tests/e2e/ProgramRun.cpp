/*
 * Helpers that end-to-end tests use to run the program and its simulators as separate processes
 * and to watch them from outside. ChildProcess forks and execs each command and polls waitpid
 * without blocking, so a test can wait with a time limit and the destructor can go from SIGTERM to
 * SIGKILL. The reaped flag and the stored status keep a child from being waited for twice. Shell
 * tools run through popen in runCommand; findWindows and startSimulator repeat their checks until
 * a deadline.
 */
#include "ProgramRun.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

const char* const personInALargeRoom = "wall -6000 -6000 8000 -6000\n"
                                       "wall 8000 -6000 8000 6000\n"
                                       "wall 8000 6000 -6000 6000\n"
                                       "wall -6000 6000 -6000 -6000\n"
                                       "object 200 0 1600 500\n";

std::string calibrationAroundThePerson() {
    // Each row is (x, y) in sensor millimetres. For example, the person's near side (1409, 440)
    // gives u = (440 + 1000) / 2000 = 0.72 and v = (1409 - 1000) / 2000 ≈ 0.204.
    const double points[4][2] = {{1000, -1000}, {1000, 1000}, {3000, 1000}, {3000, -1000}};
    std::string text = "<CALIBRATION_DATA>\n";
    for (const auto& p : points) {
        // The fixed text is about 90 characters, and each %.9f of these values is 14, such as
        // 1000.000000000, so 256 bytes is enough.
        char pair[256];
        std::snprintf(pair, sizeof pair,
                      "    <PT_PAIR>\n        <SRC_X>%.9f</SRC_X>\n        <SRC_Y>%.9f</SRC_Y>\n    </PT_PAIR>\n", p[0],
                      p[1]);
        text += pair;
    }
    return text + "</CALIBRATION_DATA>\n";
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string binaryDir() {
    return environmentValue("URGCALIB_BINARY_DIR");
}

bool insideTheTestNamespace() {
    return environmentValue("URGCALIB_NETNS") == "1";
}

bool hasDisplay() {
    return !environmentValue("DISPLAY").empty();
}

// The condition is checked before the deadline is, so it runs at least once even when seconds is
// zero.
bool waitFor(const std::function<bool()>& condition, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

fs::path programCopy(const std::string& purpose) {
    // The process id in the name keeps test processes that run at once with the same purpose from
    // sharing a folder. remove_all clears anything left from an earlier run.
    const fs::path folder = fs::temp_directory_path() / ("urgcalib-" + purpose + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "data" / "settings");
    fs::copy_file(binaryDir() + "/bin/urgcalib", folder / "urgcalib");
    return folder;
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::string& logFile) {
    // O_CLOEXEC keeps this descriptor out of the exec'd program, which gets the log only as its
    // descriptors 1 and 2. If open fails, log is -1 and the child keeps the test's own output.
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    child = start(command, log);
    if (log >= 0) close(log);
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, int output) : child(start(command, output)) {}

pid_t ChildProcess::start(const std::vector<std::string>& command, int output) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // If fork fails, child stays -1, and every member treats child <= 0 as no process.
    const pid_t pid = fork();
    if (pid == 0) {
        if (output >= 0) {
            dup2(output, 1);
            dup2(output, 2);
        }
        // A test run started under nohup must not hand the program a hang-up it ignores.
        signal(SIGHUP, SIG_DFL);
        execv(argv[0], argv.data());
        // _exit keeps a child whose execv failed from running the test's code or exit handlers;
        // waitForExit then reports 127.
        _exit(127);
    }
    return pid;
}

ChildProcess::~ChildProcess() {
    if (child <= 0 || reaped) return;
    kill(child, SIGTERM);
    // waitForExit also gives -1 for a child killed by a signal, so !reaped is what tells a child
    // that is still running.
    if (waitForExit(3) < 0 && !reaped) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
}

bool ChildProcess::running() {
    if (child <= 0 || reaped) return false;
    // After a reap, waitpid is never called on this pid again.
    if (waitpid(child, &status, WNOHANG) == child) reaped = true;
    return !reaped;
}

int ChildProcess::waitForExit(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // If the child has not been reaped, the result is -1 even when it later exits with status
    // zero.
    if (!reaped) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::unique_ptr<ChildProcess> startSimulator(const std::string& address, const std::string& sceneFile,
                                             const std::string& logFile) {
    auto simulator = std::make_unique<ChildProcess>(std::vector<std::string>{binaryDir() + "/bin/urg-sim", "--listen",
                                                                             address + ":10940", "--model", "UTM-30LX",
                                                                             "--scene", sceneFile},
                                                    logFile);
    // The result of waiting is ignored: after 20 s the simulator is returned anyway.
    waitFor([&] { return readFile(logFile).find("listening") != std::string::npos; }, 20);
    return simulator;
}

std::string runCommand(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    // When popen fails, *status is left as the caller set it.
    if (!pipe) return output;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
    const int result = pclose(pipe);
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

std::string readFile(const std::string& path) {
    // A file that does not exist yet reads as an empty string, which lets callers poll for logs
    // before they are created.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<unsigned long> findWindows(const std::string& namePattern, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<unsigned long> windows;
    do {
        // The pattern sits inside single quotes for the shell, so it must not contain one itself.
        // The loop stops at the first search that finds any window.
        std::istringstream ids(runCommand("xdotool search --onlyvisible --name '" + namePattern + "' 2>/dev/null"));
        unsigned long id;
        while (ids >> id) windows.push_back(id);
        if (!windows.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return windows;
}

namespace {

// Xlib's default handler ends the process on any error; a window that closed meanwhile is only an answer.
bool xRequestFailed = false;
int noteXError(Display*, XErrorEvent*) {
    xRequestFailed = true;
    return 0;
}

} // namespace

bool requestClose(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    xRequestFailed = false;
    const auto previousHandler = XSetErrorHandler(noteXError);
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    // XSync makes the server handle the request and report any error, such as a window that has
    // already gone, while noteXError is still installed.
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(display);
    return sent != 0 && !xRequestFailed;
}
