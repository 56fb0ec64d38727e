#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// An interactive bash on a pseudo-terminal of its own, as a terminal window or an ssh session runs one: the shell
// leads the terminal's session and runs what is typed as its foreground job. What the terminal shows is read all
// along, so that a command's output never fills it.
class InteractiveShell {
public:
    InteractiveShell();
    // Closes the terminal if it is still open and ends whatever its session still runs.
    ~InteractiveShell();
    InteractiveShell(const InteractiveShell&) = delete;
    InteractiveShell& operator=(const InteractiveShell&) = delete;

    bool started() const { return shell > 0 && terminal >= 0; }
    // As typed on the keyboard.
    bool type(const std::string& text);
    // As closing the terminal window or ending the ssh session does: the shell gets a hang-up, passes it on to its
    // job and ends. Waits (up to the time) for the shell to have ended.
    void closeTerminal(double seconds);
    // What the terminal has shown.
    std::string shown() const;

private:
    void readUntilClosed();
    void endTheSession();

    pid_t shell = -1;
    bool reaped = false;
    int terminal = -1;
    std::atomic<bool> stopping{false};
    std::thread reader;
    mutable std::mutex mutex;
    std::string output;
};
