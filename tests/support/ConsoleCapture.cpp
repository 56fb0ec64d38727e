/*
 * Standard output and standard error are moved onto fresh temporary files by pointing descriptors
 * 1 and 2 at them, with duplicates of the old descriptors kept for restoring. While running, reads
 * flush the C streams and read the files back. stop reads each file once into text, puts the old
 * descriptors back and deletes the files; it then replays the text to the console unless the
 * capture is dropped.
 */
#include "ConsoleCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

void flushBoth() {
    std::fflush(stdout);
    std::fflush(stderr);
}

std::runtime_error systemFailure(const std::string& what) {
    return std::runtime_error("ConsoleCapture: " + what + ": " + std::strerror(errno));
}

} // namespace

ConsoleCapture::ConsoleCapture(Afterwards afterwards)
    : afterwards(afterwards), outStream(STDOUT_FILENO), errStream(STDERR_FILENO) {
    // Flushing first sends output buffered before the capture to the real console, not into the
    // files.
    flushBoth();
    redirect(outStream);
    redirect(errStream);
}

ConsoleCapture::~ConsoleCapture() {
    stop();
}

void ConsoleCapture::redirect(Stream& stream) {
    std::string name = (std::filesystem::temp_directory_path() / "urgcalib-console-XXXXXX").string();
    // O_CLOEXEC, like F_DUPFD_CLOEXEC below, keeps these descriptors out of programs started with
    // exec.
    const int file = mkostemp(name.data(), O_CLOEXEC);
    if (file < 0) throw systemFailure("cannot make " + name);
    stream.path = name;
    stream.saved = fcntl(stream.fd, F_DUPFD_CLOEXEC, 0);
    if (stream.saved < 0 || dup2(file, stream.fd) < 0) throw systemFailure("cannot redirect " + name);
    // After dup2, stream.fd holds the file open, so closing this descriptor only drops the extra
    // one.
    close(file);
}

std::string ConsoleCapture::printed(const Stream& stream) const {
    // Once stopped the files are deleted, so only the text kept by restore remains.
    if (!running) return stream.text;
    flushBoth();
    std::ifstream in(stream.path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void ConsoleCapture::restore(Stream& stream) {
    // The file is read before the descriptor is restored and the path unlinked, since neither is
    // possible afterwards.
    stream.text = printed(stream);
    dup2(stream.saved, stream.fd);
    close(stream.saved);
    unlink(stream.path.c_str());
}

void ConsoleCapture::stop() {
    if (!running) return;
    flushBoth();
    restore(outStream);
    restore(errStream);
    running = false;
    if (afterwards == Afterwards::PassedOn) {
        std::fputs(outStream.text.c_str(), stdout);
        std::fputs(errStream.text.c_str(), stderr);
        flushBoth();
    }
}

std::string ConsoleCapture::out() const {
    return printed(outStream);
}

std::string ConsoleCapture::err() const {
    return printed(errStream);
}

std::vector<std::string> ConsoleCapture::outLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int ConsoleCapture::count(const std::string& part) const {
    int found = 0;
    // A line counts once however often it holds the part: "ab ab" counts 1 for "ab".
    for (const std::string& line : outLines()) found += line.find(part) != std::string::npos;
    return found;
}
