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
// The shell command that runs it, for popen.
std::string spoutReceiveCommand(const std::vector<std::string>& arguments);

// A sender name of this test process, so tests that run side by side never meet.
std::string testSenderName(const std::string& suffix);
