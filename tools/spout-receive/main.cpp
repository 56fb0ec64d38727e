// spout-receive: the receiving end of a shared image, for people and for other programs.
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "CommandLine.h"
#include "PngWriter.h"
#include "SpoutFrameReceiver.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What is left of seconds since start, for one wait of at most the receiver's longest; negative seconds: no
// end.
std::chrono::milliseconds timeLeft(Clock::time_point start, double seconds) {
    const double left = seconds - secondsSince(start);
    if (seconds < 0 || left * 1000 >= double(SpoutChangeWatch::longestWait.count()))
        return SpoutChangeWatch::longestWait;
    return std::chrono::milliseconds(left > 0 ? long(left * 1000) + 1 : 0);
}

// Why the receiver polls, said once: from its start, or from the first watch that could not be added.
void sayPollingReason(const SpoutFrameReceiver& receiver) {
    static bool said = false;
    if (said || receiver.getPollingReason().empty()) return;
    std::fprintf(stderr, "spout-receive: %s\n", receiver.getPollingReason().c_str());
    said = true;
}

bool openReceiver(SpoutFrameReceiver& receiver, const std::string& name) {
    const bool named = receiver.setSenderName(name);
    sayPollingReason(receiver);
    if (named) return true;
    std::fprintf(stderr, "spout-receive: %s\n", receiver.getError().c_str());
    return false;
}

SpoutFrameReceiver::Status receive(SpoutFrameReceiver& receiver, SpoutFrame& frame) {
    const SpoutFrameReceiver::Status status = receiver.receive(frame);
    sayPollingReason(receiver);
    return status;
}

int listSenders() {
    for (const SpoutSenderInfo& sender : SpoutFrameReceiver::listSenders()) {
        std::printf("%s: %ux%u BGRA, process %d, frame %llu\n", sender.name.c_str(), sender.width, sender.height,
                    int(sender.pid), static_cast<unsigned long long>(sender.frameNumber));
    }
    return 0;
}

// The receiver's first answer, once the sender exists or the wait has passed; said when there is none.
SpoutFrameReceiver::Status findSender(SpoutFrameReceiver& receiver, SpoutFrame& frame,
                                      const std::optional<Seconds>& wait) {
    const Clock::time_point start = Clock::now();
    const double waitSeconds = wait ? wait->value : 0;
    SpoutFrameReceiver::Status status = receive(receiver, frame);
    if (status == SpoutFrameReceiver::Status::NoSender && waitSeconds > 0) {
        std::fprintf(stderr, "spout-receive: waiting up to %s s for sender \"%s\"\n", wait->text.c_str(),
                     receiver.getSenderName().c_str());
    }
    while (status == SpoutFrameReceiver::Status::NoSender && secondsSince(start) < waitSeconds) {
        receiver.waitForChange(timeLeft(start, waitSeconds));
        status = receive(receiver, frame);
    }
    if (status == SpoutFrameReceiver::Status::NoSender) {
        std::fprintf(stderr, "spout-receive: %s\n", receiver.getError().c_str());
    }
    return status;
}

// Waits up to timeout seconds (forever when negative) for a frame newer than the last one received.
bool waitForFrame(SpoutFrameReceiver& receiver, SpoutFrame& frame, double timeout) {
    const Clock::time_point start = Clock::now();
    while (receive(receiver, frame) != SpoutFrameReceiver::Status::NewFrame) {
        if (timeout >= 0 && secondsSince(start) >= timeout) return false;
        receiver.waitForChange(timeLeft(start, timeout));
    }
    return true;
}

void reportNoFrame(const SpoutFrameReceiver& receiver, const Seconds& timeout) {
    const std::string reason = receiver.getError().empty() ? "the sender sent nothing" : receiver.getError();
    std::fprintf(stderr, "spout-receive: no frame from \"%s\" within %s s: %s\n", receiver.getSenderName().c_str(),
                 timeout.text.c_str(), reason.c_str());
}

int savePng(const std::string& name, const std::string& path, const Options& options) {
    SpoutFrameReceiver receiver;
    if (!openReceiver(receiver, name)) return 1;
    const Seconds timeout = options.timeout.value_or(Seconds{5, "5"});
    SpoutFrame frame;
    const SpoutFrameReceiver::Status first = findSender(receiver, frame, options.wait);
    if (first == SpoutFrameReceiver::Status::NoSender) return 1;
    if (first != SpoutFrameReceiver::Status::NewFrame && !waitForFrame(receiver, frame, timeout.value)) {
        reportNoFrame(receiver, timeout);
        return 1;
    }
    std::string error;
    if (!writePng(frame, path, error)) {
        std::fprintf(stderr, "spout-receive: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "spout-receive: frame %llu of \"%s\" (%ux%u) saved to %s\n",
                 static_cast<unsigned long long>(frame.number), name.c_str(), frame.width, frame.height, path.c_str());
    return 0;
}

int streamRaw(const std::string& name, const Options& options) {
    // Frames are no text: on a terminal they would only fill the screen with bytes.
    if (isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "spout-receive: raw frames are not written to a terminal; pipe them into a program "
                             "or redirect them to a file\n");
        return 2;
    }
    SpoutFrameReceiver receiver;
    if (!openReceiver(receiver, name)) return 1;
    // A reader that went away ends the stream as a write error, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    SpoutFrame frame;
    const SpoutFrameReceiver::Status first = findSender(receiver, frame, options.wait);
    if (first == SpoutFrameReceiver::Status::NoSender) return 1;
    bool received = first == SpoutFrameReceiver::Status::NewFrame;
    const double timeout = options.timeout ? options.timeout->value : -1;
    uint32_t width = 0, height = 0;
    for (long sent = 0; options.frames == 0 || sent < options.frames; ++sent, received = false) {
        if (!received && !waitForFrame(receiver, frame, timeout)) {
            reportNoFrame(receiver, *options.timeout);
            return 1;
        }
        if (sent == 0) {
            width = frame.width;
            height = frame.height;
            std::fprintf(stderr,
                         "spout-receive: streaming \"%s\" as raw bgra %ux%u (ffmpeg: -f rawvideo "
                         "-pixel_format bgra -video_size %ux%u -framerate 40 -use_wallclock_as_timestamps 1 -i -)\n",
                         name.c_str(), width, height, width, height);
        } else if (frame.width != width || frame.height != height) {
            std::fprintf(stderr,
                         "spout-receive: \"%s\" changed its size from %ux%u to %ux%u; a raw stream keeps "
                         "one size, so it ends here\n",
                         name.c_str(), width, height, frame.width, frame.height);
            return 1;
        }
        if (std::fwrite(frame.pixels.data(), 1, frame.pixels.size(), stdout) != frame.pixels.size() ||
            std::fflush(stdout) != 0) {
            if (errno == EPIPE) return 0;
            std::fprintf(stderr, "spout-receive: writing to standard output failed: %s\n", std::strerror(errno));
            return 1;
        }
    }
    return 0;
}

int printRate(const std::string& name, const Options& options) {
    SpoutFrameReceiver receiver;
    if (!openReceiver(receiver, name)) return 1;
    SpoutFrame frame;
    // A sender that goes away later is reported once a second and followed when it returns; one that is not
    // there at the start is most likely a wrong name.
    const SpoutFrameReceiver::Status first = findSender(receiver, frame, options.wait);
    if (first == SpoutFrameReceiver::Status::NoSender) return 1;
    Clock::time_point windowStart = Clock::now();
    // The frames this receiver got: the sender's frame numbers are any process's to write.
    long received = 0;
    // One line a second: --seconds N prints N lines.
    for (long printed = 0; options.lines == 0 || printed < options.lines;) {
        const SpoutFrameReceiver::Status status = receive(receiver, frame);
        if (status == SpoutFrameReceiver::Status::NewFrame) ++received;
        const double elapsed = secondsSince(windowStart);
        if (elapsed >= 1.0) {
            if (status == SpoutFrameReceiver::Status::NoSender) {
                std::printf("%s: no sender (%s)\n", name.c_str(), receiver.getError().c_str());
            } else {
                std::printf("%s: %.1f fps, %ux%u\n", name.c_str(), double(received) / elapsed, frame.width,
                            frame.height);
            }
            std::fflush(stdout);
            ++printed;
            windowStart = Clock::now();
            received = 0;
        }
        receiver.waitForChange(timeLeft(windowStart, 1.0));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Frames and their copies are large: kept out of the heap, whose adaptive threshold would otherwise keep
    // what a forged image made the copy take long after it was given back.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    CommandLine command;
    std::string error;
    if (!readCommandLine(argc, argv, command, error)) {
        std::fprintf(stderr, "spout-receive: %s\n%s", error.c_str(), usage);
        return 2;
    }
    switch (command.mode) {
    case Mode::Help: std::fputs(usage, stdout); return 0;
    case Mode::List: return listSenders();
    case Mode::Png: return savePng(command.name, command.file, command.options);
    case Mode::Raw: return streamRaw(command.name, command.options);
    case Mode::Rate: return printRate(command.name, command.options);
    }
    return 2;
}
