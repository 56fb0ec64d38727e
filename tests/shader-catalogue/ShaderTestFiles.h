#pragma once

#include <string>

// Where the test stage files are: the source tree's and the build tree's folders of these tests.
std::string testShaderDir();
std::string testBuildDir();

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// Everything printed to standard output and standard error while it lives (the framework's
// log writes notices to the one and errors to the other).
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    // Ends the capture; call once.
    void stop();

    std::string out;
    std::string err;

private:
    bool running = true;
};

// Number of times needle occurs in text.
int occurrences(const std::string& text, const std::string& needle);
