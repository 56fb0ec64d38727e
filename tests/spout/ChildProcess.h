#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs body in a forked process and returns its exit status (body's result), or -1 when it did not exit.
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

// Runs body in a forked process with a /dev/shm of its own (a private mount namespace), so that what it does
// to the sender lock and the shared objects reaches no other process. body returns what went wrong, or ""
// when all went well. Skipped (ran false) where no mount namespace can be made.
struct IsolatedResult {
    bool ran = false;
    std::string failure;
};
IsolatedResult runWithOwnSharedMemory(const std::function<std::string()>& body);

// A sender name of this test process, so tests that run side by side never meet.
std::string testSenderName(const std::string& suffix);
