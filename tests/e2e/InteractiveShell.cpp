#include "InteractiveShell.h"

#include "ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern char** environ;

namespace {

// The command history is not saved: the shell leaves no file behind.
std::vector<std::string> shellEnvironment() {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "HISTFILE=", 9) != 0) variables.emplace_back(*variable);
    variables.emplace_back("HISTFILE=");
    return variables;
}

std::vector<char*> pointersTo(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The session field of /proc/PID/stat, after the command's closing parenthesis; -1 for none.
pid_t sessionOf(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = line.rfind(')');
    if (end == std::string::npos) return -1;
    char state = 0;
    int parent = 0, group = 0, session = -1;
    if (std::sscanf(line.c_str() + end + 1, " %c %d %d %d", &state, &parent, &group, &session) != 4) return -1;
    return session;
}

} // namespace

InteractiveShell::InteractiveShell() {
    std::vector<std::string> arguments = {"bash", "--norc", "--noprofile", "--noediting", "-i"};
    std::vector<std::string> variables = shellEnvironment();
    const std::vector<char*> argv = pointersTo(arguments);
    const std::vector<char*> envp = pointersTo(variables);
    shell = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (shell == 0) {
        // A test run started under nohup must not hand the shell, and so its jobs, a hang-up they ignore.
        signal(SIGHUP, SIG_DFL);
        execve("/bin/bash", argv.data(), envp.data());
        _exit(127);
    }
    if (shell < 0) return;
    // Children started later must not hold the terminal open after it is closed here.
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
    reader = std::thread([this] { readUntilClosed(); });
}

InteractiveShell::~InteractiveShell() {
    if (terminal >= 0) closeTerminal(0);
    endTheSession();
}

bool InteractiveShell::type(const std::string& text) {
    return terminal >= 0 && write(terminal, text.data(), text.size()) == ssize_t(text.size());
}

void InteractiveShell::closeTerminal(double seconds) {
    stopping = true;
    if (reader.joinable()) reader.join();
    if (terminal >= 0) close(terminal);
    terminal = -1;
    if (shell <= 0 || reaped) return;
    reaped = waitFor([&] { return waitpid(shell, nullptr, WNOHANG) == shell; }, seconds);
}

std::string InteractiveShell::shown() const {
    std::lock_guard<std::mutex> lock(mutex);
    return output;
}

void InteractiveShell::readUntilClosed() {
    char buffer[4096];
    while (!stopping) {
        pollfd waiting{terminal, POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0) continue;
        const ssize_t count = read(terminal, buffer, sizeof buffer);
        // Every process of the session has let go of the terminal.
        if (count <= 0) return;
        std::lock_guard<std::mutex> lock(mutex);
        output.append(buffer, size_t(count));
    }
}

// The shell leads the session, so every process started from it belongs to the session unless it left.
void InteractiveShell::endTheSession() {
    if (shell <= 0) return;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos && sessionOf(name) == shell)
            kill(pid_t(std::stol(name)), SIGKILL);
    }
    if (!reaped) waitpid(shell, nullptr, 0);
    reaped = true;
}
