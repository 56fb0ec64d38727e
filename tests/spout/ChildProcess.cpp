/*
 * Runs test code in forked child processes and collects what they report. startChild and
 * waitForChild underlie the rest. ReportingChild adds a socket on which the parent asks the child
 * to stop, and a pipe that carries the string the child's body returns. readUntilEnd drains a
 * descriptor but gives up after two minutes of silence, after which a hung child is killed. Other
 * helpers run the spout-receive program through the shell and capture its output, or run a body in
 * a child with its own mount namespace and its own tmpfs on /dev/shm.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

pid_t startChild(const std::function<int()>& body) {
    // Flushing before the fork keeps buffered output from being written twice, once by each
    // process.
    std::fflush(nullptr);
    const pid_t child = fork();
    // _exit skips the atexit handlers and static destructors copied from the parent, so the child
    // never runs the parent's cleanup.
    if (child == 0) _exit(body());
    return child;
}

int waitForChild(pid_t child) {
    int status = 0;
    // A pid from a failed fork, or a failed wait, gives -1.
    if (child <= 0 || waitpid(child, &status, 0) != child) return -1;
    // Shell convention: a child killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runInChild(const std::function<int()>& body) {
    return waitForChild(startChild(body));
}

// Reading stops at end of file, at a read error, or after 120 s with nothing to read. Only a true
// end of file sets *ended. Any valid fd is closed before returning.
std::string readUntilEnd(int fd, bool* ended) {
    std::string bytes;
    if (ended) *ended = false;
    if (fd < 0) return bytes;
    pollfd readable{fd, POLLIN, 0};
    char buffer[4096];
    for (ssize_t n; ::poll(&readable, 1, 120000) == 1 && (n = ::read(fd, buffer, sizeof buffer)) >= 0;) {
        if (n == 0) {
            if (ended) *ended = true;
            break;
        }
        bytes.append(buffer, size_t(n));
    }
    close(fd);
    return bytes;
}

// Any readiness counts as a request to stop, whether a stop byte or the hang-up after the parent
// closes its end; a poll error (-1) counts as well.
bool ReportingChild::Parent::askedToStop() const {
    pollfd stop{stopFd, POLLIN, 0};
    return ::poll(&stop, 1, 0) != 0;
}

ReportingChild::ReportingChild(const std::function<std::string(const Parent&)>& body) {
    // A socket for the stop, so that asking a child that ended already raises no SIGPIPE.
    int stop[2], report[2];
    // If either channel cannot be made, no child is started.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stop) != 0) return;
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(stop[0]);
        close(stop[1]);
        return;
    }
    // The lambda captures by reference, which is valid because it runs in the child's own copy of
    // this stack frame.
    child = startChild([&] {
        close(stop[1]);
        close(report[0]);
        const std::string bytes = body(Parent(stop[0]));
        // The child exits 0 only if the whole report went out in one write.
        return ::write(report[1], bytes.data(), bytes.size()) == ssize_t(bytes.size()) ? 0 : 1;
    });
    // The parent closes the child's ends so that the report pipe reaches end of file once the
    // child exits.
    close(stop[0]);
    close(report[1]);
    stopFd = stop[1];
    reportFd = report[0];
}

// Stopping and then waiting ensures the child is reaped even when a test never called wait.
ReportingChild::~ReportingChild() {
    askToStop();
    wait();
}

void ReportingChild::askToStop() {
    if (stopFd < 0) return;
    const char stop = 1;
    send(stopFd, &stop, 1, MSG_NOSIGNAL); // fails only when the child ended already
    // Closing also wakes the child through the hang-up, even if the send failed.
    close(stopFd);
    stopFd = -1;
}

std::string ReportingChild::readReport() {
    if (reportFd < 0) return "";
    bool ended = false;
    std::string bytes = readUntilEnd(reportFd, &ended);
    // readUntilEnd has already closed the descriptor.
    reportFd = -1;
    // Hung: ended here, so that the test fails instead of waiting for it.
    if (!ended && child > 0) kill(child, SIGKILL);
    return bytes;
}

int ReportingChild::wait() {
    if (child > 0) {
        // The report is drained before waitpid, so a child blocked on writing a long report can
        // still finish.
        if (reportFd >= 0) readReport();
        status = waitForChild(child);
        child = -1;
    }
    return status;
}

std::string spoutReceiveCommand(const std::vector<std::string>& arguments) {
    const char* binaryDir = std::getenv("URGCALIB_BINARY_DIR");
    std::string command = std::string(binaryDir ? binaryDir : ".") + "/bin/spout-receive";
    // Each argument is wrapped in single quotes so the shell passes it as one word.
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
    // A child killed by a signal gives -1 here, unlike waitForChild's 128 + signal.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool enterOwnSharedMemory(size_t limitBytes) {
    // First a mount namespace alone is tried. If that is refused, a new user namespace is created
    // with it, which can grant the right to mount without privilege.
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // A limit of 0 adds no size option; 1048576 gives "mode=1777,size=1048576".
    const std::string options = "mode=1777" + (limitBytes ? ",size=" + std::to_string(limitBytes) : "");
    // Making every mount private first keeps the new /dev/shm from showing up in the parent's
    // namespace.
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
    if (pipe2(report, O_CLOEXEC) != 0) return {true, "no pipe to the isolated process"};
    const pid_t child = startChild([&] {
        close(report[0]);
        // Exit status 77 tells the parent the body never ran, so the caller can skip the test
        // rather than fail it.
        if (!enterOwnSharedMemory(limitBytes)) return noNamespace;
        const std::string failure = body();
        // The body returns its failure text; empty means it passed.
        const bool sent = write(report[1], failure.data(), failure.size()) == ssize_t(failure.size());
        return sent ? 0 : 1;
    });
    close(report[1]);
    // Read before the wait: a report longer than the pipe holds would block the child for good.
    bool ended = false;
    result.failure = readUntilEnd(report[0], &ended);
    if (!ended && child > 0) kill(child, SIGKILL);
    const int status = waitForChild(child);
    // A hung child is reported as a failure that did run, with its own message.
    if (!ended && child > 0) return {true, "the isolated process hung (nothing from it for two minutes)"};
    result.ran = status != noNamespace;
    // A nonzero status with no text, such as a crash inside the body, still produces a failure
    // message.
    if (result.ran && status != 0 && result.failure.empty()) {
        result.failure = "the isolated process ended with status " + std::to_string(status);
    }
    return result;
}

std::string testSenderName(const std::string& suffix) {
    // The pid keeps sender names apart between test processes running at once.
    return "test-" + std::to_string(getpid()) + "-" + suffix;
}
