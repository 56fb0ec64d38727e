#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Starts body in a forked process, which exits with body's result; the process, or -1.
pid_t startChild(const std::function<int()>& body);
// Waits for a started process: its exit status, or 128 + the signal that ended it, or -1.
int waitForChild(pid_t child);
// Runs body in a forked process and waits for it (as waitForChild).
int runInChild(const std::function<int()>& body);
// What is written to the pipe fd until its last writer closes it (ended), or until nothing came for two
// minutes; closes fd. Read as it comes, so a writer never blocks on a full pipe.
std::string readUntilEnd(int fd, bool* ended = nullptr);

// A forked process that works until its parent asks it to stop (or its work is done) and reports one value
// back through a pipe of its own: made just before the fork, so no other child holds its ends, and a child
// that dies shows as an end of file.
class ReportingChild {
public:
    // What the child sees of its parent.
    class Parent {
    public:
        explicit Parent(int stopFd) : stopFd(stopFd) {}
        bool askedToStop() const;

    private:
        int stopFd;
    };

    // body runs in the child; the bytes it returns are its report.
    explicit ReportingChild(const std::function<std::string(const Parent&)>& body);
    // Asks the child to stop and waits for it, unless that was done.
    ~ReportingChild();
    ReportingChild(const ReportingChild&) = delete;
    ReportingChild& operator=(const ReportingChild&) = delete;

    void askToStop();
    // The child's report as a T, unless the child took longer than two minutes, died first or sent another
    // size.
    template <typename T>
    bool takeReport(T& into) {
        const std::string bytes = readReport();
        if (bytes.size() != sizeof(T)) return false;
        std::memcpy(&into, bytes.data(), sizeof(T));
        return true;
    }
    // Its exit status, as waitForChild: 0 once its report was sent.
    int wait();

    template <typename T>
    static std::string bytesOf(const T& value) {
        return std::string(reinterpret_cast<const char*>(&value), sizeof value);
    }

private:
    std::string readReport();

    pid_t child = -1;
    int stopFd = -1, reportFd = -1;
    int status = -1;
};

// Runs the spout-receive program of this build with the arguments; its standard output and exit status.
struct ProgramResult {
    int status = -1;
    std::string output;
};
ProgramResult runSpoutReceive(const std::vector<std::string>& arguments);
// The same with its standard error in the output, after its standard output.
ProgramResult runSpoutReceiveWithErrors(const std::vector<std::string>& arguments);
// The shell command that runs it, for popen.
std::string spoutReceiveCommand(const std::vector<std::string>& arguments);

// Runs body in a forked process with a /dev/shm of its own (a private mount namespace) of at most
// limitBytes (0: no limit of its own), so that what it does to the shared objects and to the folder
// reaches no other process. body returns what went wrong, or "" when all went well. Skipped (ran false)
// where no mount namespace can be made.
struct IsolatedResult {
    bool ran = false;
    std::string failure;
};
IsolatedResult runWithOwnSharedMemory(const std::function<std::string()>& body, size_t limitBytes = 0);

// A sender name of this test process, so tests that run side by side never meet.
std::string testSenderName(const std::string& suffix);
