#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Starts body in a forked process, which exits with body's result; the process, or -1.
pid_t startChild(const std::function<int()>& body);
// Waits for a started process: its exit status, or 128 + the signal that ended it, or -1.
int waitForChild(pid_t child);
// Runs body in a forked process and waits for it (as waitForChild).
int runInChild(const std::function<int()>& body);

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
