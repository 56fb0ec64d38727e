#include "ChildProcess.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

pid_t startChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(body());
    return child;
}

int waitForChild(pid_t child) {
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runInChild(const std::function<int()>& body) {
    return waitForChild(startChild(body));
}

std::string spoutReceiveCommand(const std::vector<std::string>& arguments) {
    const char* binaryDir = std::getenv("URGCALIB_BINARY_DIR");
    std::string command = std::string(binaryDir ? binaryDir : ".") + "/bin/spout-receive";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    return command;
}

namespace {

ProgramResult runShellCommand(const std::string& command) {
    ProgramResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool enterOwnSharedMemory(size_t limitBytes) {
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    const std::string options = "mode=1777" + (limitBytes ? ",size=" + std::to_string(limitBytes) : "");
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("test-shm", "/dev/shm", "tmpfs", 0, options.c_str()) == 0;
}

// The child's exit status when it could not get a /dev/shm of its own.
constexpr int noNamespace = 77;

} // namespace

ProgramResult runSpoutReceive(const std::vector<std::string>& arguments) {
    return runShellCommand(spoutReceiveCommand(arguments));
}

ProgramResult runSpoutReceiveWithErrors(const std::vector<std::string>& arguments) {
    return runShellCommand(spoutReceiveCommand(arguments) + " 2>&1");
}

IsolatedResult runWithOwnSharedMemory(const std::function<std::string()>& body, size_t limitBytes) {
    int report[2];
    IsolatedResult result;
    if (pipe(report) != 0) return {true, "no pipe to the isolated process"};
    const int status = runInChild([&] {
        close(report[0]);
        if (!enterOwnSharedMemory(limitBytes)) return noNamespace;
        const std::string failure = body();
        const bool sent = write(report[1], failure.data(), failure.size()) == ssize_t(failure.size());
        return sent ? 0 : 1;
    });
    close(report[1]);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(report[0], buffer, sizeof buffer)) > 0) result.failure.append(buffer, size_t(n));
    close(report[0]);
    result.ran = status != noNamespace;
    if (result.ran && status != 0 && result.failure.empty()) {
        result.failure = "the isolated process ended with status " + std::to_string(status);
    }
    return result;
}

std::string testSenderName(const std::string& suffix) {
    return "test-" + std::to_string(getpid()) + "-" + suffix;
}
