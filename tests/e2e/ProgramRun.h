#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// An environment variable's value, empty when unset.
std::string environmentValue(const char* name);
// The build folder the tests run from (URGCALIB_BINARY_DIR).
std::string binaryDir();
// Inside scripts/in-netns, where 192.168.0.10 is the simulators' and no traffic leaves the machine.
bool insideTheTestNamespace();
bool hasDisplay();

#define SKIP_OUTSIDE_NETNS()                                                                                           \
    if (!insideTheTestNamespace()) GTEST_SKIP() << "needs 192.168.0.10: run inside scripts/in-netns"
#define SKIP_OUTSIDE_NETNS_OR_WITHOUT_DISPLAY()                                                                        \
    SKIP_OUTSIDE_NETNS();                                                                                              \
    if (!hasDisplay()) GTEST_SKIP() << "needs a display: run under scripts/with-xvfb"

// The simulators' scene of the program tests: a room far larger than the calibrated area, and one person
// standing in it, whose near side is at (1409, 440) mm.
extern const char* const personInALargeRoom;
// Calibration points UL, UR, DR, DL in sensor millimetres, as the program saves them: the blob image's u runs
// along the sensor's y from -1000 to 1000 mm, v along x from 1000 to 3000 mm. The person's near side lies
// at 72 % of the width and 20.4 % of the height.
std::string calibrationAroundThePerson();

// Polls the condition until it holds (true) or the time has passed (false).
bool waitFor(const std::function<bool()>& condition, double seconds);

// A copy of the program in a folder of its own, so its data folder (next to the executable) is the test's.
std::filesystem::path programCopy(const std::string& purpose);

// A child process with its output in a file; killed (SIGTERM, then SIGKILL) if still running at the end.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& command, const std::string& logFile);
    // Its standard output and standard error both go to the descriptor.
    ChildProcess(const std::vector<std::string>& command, int output);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running();
    // The exit status, or -1 when it has not exited within the time (or died by a signal).
    int waitForExit(double seconds);
    pid_t pid() const { return child; }

private:
    static pid_t start(const std::vector<std::string>& command, int output);

    pid_t child = -1;
    bool reaped = false;
    int status = 0;
};

// A simulated UTM-30LX listening at address:10940 with the scene file, its output in the log, once it says it
// listens (or after 20 s: the test's own checks then tell why).
std::unique_ptr<ChildProcess> startSimulator(const std::string& address, const std::string& sceneFile,
                                             const std::string& logFile);

// Standard output of a shell command, and its exit status.
std::string runCommand(const std::string& command, int* status = nullptr);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// The X windows whose name matches the regular expression (xdotool search), polled up to the time.
std::vector<unsigned long> findWindows(const std::string& namePattern, double seconds);
// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
bool requestClose(unsigned long window);
