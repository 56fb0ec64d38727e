#include "ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int runInChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) _exit(body());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string spoutReceiveCommand(const std::vector<std::string>& arguments) {
    const char* binaryDir = std::getenv("URGCALIB_BINARY_DIR");
    std::string command = std::string(binaryDir ? binaryDir : ".") + "/bin/spout-receive";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    return command;
}

ProgramResult runSpoutReceive(const std::vector<std::string>& arguments) {
    ProgramResult result;
    FILE* pipe = popen(spoutReceiveCommand(arguments).c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string testSenderName(const std::string& suffix) {
    return "test-" + std::to_string(getpid()) + "-" + suffix;
}
