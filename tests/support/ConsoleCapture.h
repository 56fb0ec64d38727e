#pragma once

#include <string>
#include <vector>

// Standard output and standard error go to files of their own while the capture runs, so that a test can read
// what was printed so far, by any thread, before the capture ends. Failure reports of the test printed
// meanwhile are captured too; passing the capture on to the console when it ends keeps them.
class ConsoleCapture {
public:
    enum class Afterwards { PassedOn, Dropped };

    explicit ConsoleCapture(Afterwards afterwards = Afterwards::PassedOn);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Gives the console back; later calls do nothing.
    void stop();

    // What was printed so far; once stopped, all that was printed.
    std::string out() const;
    std::string err() const;
    std::vector<std::string> outLines() const;
    // How many lines of standard output hold the part.
    int count(const std::string& part) const;

private:
    struct Stream {
        explicit Stream(int fd) : fd(fd) {}
        int fd;
        int saved = -1;
        std::string path;
        std::string text; // once stopped
    };
    void redirect(Stream& stream);
    std::string printed(const Stream& stream) const;
    void restore(Stream& stream);

    Afterwards afterwards;
    bool running = true;
    Stream outStream;
    Stream errStream;
};
