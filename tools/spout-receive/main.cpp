// spout-receive: the receiving end of a shared image, for people and for other programs.
#include <malloc.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PngWriter.h"
#include "SpoutFrameReceiver.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const usage =
    "usage: spout-receive list\n"
    "       spout-receive png NAME FILE [--timeout SECONDS]   save the newest frame (waits 5 s by default)\n"
    "       spout-receive raw NAME [--frames N] [--timeout SECONDS]\n"
    "                                  stream BGRA frames to standard output, top row first; stops after N\n"
    "                                  frames, or when no frame came for SECONDS (default: never)\n"
    "       spout-receive rate NAME [--seconds N]   print the sender's frame rate once a second, N times\n"
    "       png, raw and rate end at once when no sender has the name; --wait SECONDS waits for it that long\n"
    "       spout-receive --help\n";

struct Options {
    double timeoutSeconds = -1; // -1: the command's default
    long frames = 0;            // 0: no limit
    double seconds = 0;         // 0: no limit
    double waitSeconds = 0;     // for a sender that does not exist yet
};

// A frame count above this is no real one (about 290 days at 40 frames a second).
constexpr long mostFrames = 1000000000;

bool parseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= 0;
}

// Decimal digits only, from 1 to most.
bool parseCount(const char* text, long most, long& count) {
    const std::string digits = text;
    if (digits.empty() || digits.size() > std::to_string(most).size() ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    count = std::stol(digits);
    return count >= 1 && count <= most;
}

// Parses the options after the positional arguments; prints the problem and returns false when one is wrong.
bool parseOptions(int argc, char** argv, int first, Options& options) {
    for (int i = first; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--frames") {
            if (i + 1 >= argc || !parseCount(argv[i + 1], mostFrames, options.frames)) {
                std::fprintf(stderr, "spout-receive: --frames needs a whole number from 1 to %ld\n", mostFrames);
                return false;
            }
            ++i;
            continue;
        }
        double value = 0;
        if (i + 1 >= argc || !parseNumber(argv[i + 1], value)) {
            std::fprintf(stderr, "spout-receive: %s needs a number that is not negative\n", option.c_str());
            return false;
        }
        ++i;
        if (option == "--timeout") {
            options.timeoutSeconds = value;
        } else if (option == "--seconds") {
            options.seconds = value;
        } else if (option == "--wait") {
            options.waitSeconds = value;
        } else {
            std::fprintf(stderr, "spout-receive: unknown option %s\n", option.c_str());
            return false;
        }
    }
    return true;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What is left of seconds since start, for one wait of at most the receiver's longest; negative seconds: no
// end. Seconds longer than any real wait (1e300, inf) never end either.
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

// The receiver's first answer, once the sender exists or waitSeconds have passed; said when there is none.
SpoutFrameReceiver::Status findSender(SpoutFrameReceiver& receiver, SpoutFrame& frame, double waitSeconds) {
    const Clock::time_point start = Clock::now();
    SpoutFrameReceiver::Status status = receive(receiver, frame);
    if (status == SpoutFrameReceiver::Status::NoSender && waitSeconds > 0) {
        std::fprintf(stderr, "spout-receive: waiting up to %g s for sender \"%s\"\n", waitSeconds,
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

void reportNoFrame(const SpoutFrameReceiver& receiver, double timeout) {
    const std::string reason = receiver.getError().empty() ? "the sender sent nothing" : receiver.getError();
    std::fprintf(stderr, "spout-receive: no frame from \"%s\" within %g s: %s\n", receiver.getSenderName().c_str(),
                 timeout, reason.c_str());
}

int savePng(const std::string& name, const std::string& path, const Options& options) {
    SpoutFrameReceiver receiver;
    if (!openReceiver(receiver, name)) return 1;
    const double timeout = options.timeoutSeconds < 0 ? 5.0 : options.timeoutSeconds;
    SpoutFrame frame;
    const SpoutFrameReceiver::Status first = findSender(receiver, frame, options.waitSeconds);
    if (first == SpoutFrameReceiver::Status::NoSender) return 1;
    if (first != SpoutFrameReceiver::Status::NewFrame && !waitForFrame(receiver, frame, timeout)) {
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
    SpoutFrameReceiver receiver;
    if (!openReceiver(receiver, name)) return 1;
    // A reader that went away ends the stream as a write error, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    SpoutFrame frame;
    const SpoutFrameReceiver::Status first = findSender(receiver, frame, options.waitSeconds);
    if (first == SpoutFrameReceiver::Status::NoSender) return 1;
    bool received = first == SpoutFrameReceiver::Status::NewFrame;
    uint32_t width = 0, height = 0;
    for (long sent = 0; options.frames == 0 || sent < options.frames; ++sent, received = false) {
        if (!received && !waitForFrame(receiver, frame, options.timeoutSeconds)) {
            reportNoFrame(receiver, options.timeoutSeconds);
            return 1;
        }
        if (sent == 0) {
            width = frame.width;
            height = frame.height;
            std::fprintf(stderr,
                         "spout-receive: streaming \"%s\" as raw bgra %ux%u (ffmpeg: -f rawvideo "
                         "-pixel_format bgra -video_size %ux%u -i -)\n",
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
    const SpoutFrameReceiver::Status first = findSender(receiver, frame, options.waitSeconds);
    if (first == SpoutFrameReceiver::Status::NoSender) return 1;
    const Clock::time_point start = Clock::now();
    Clock::time_point windowStart = start;
    // The frames this receiver got: the sender's frame numbers are any process's to write.
    long received = 0;
    // One line per whole second of the run: --seconds N prints N lines.
    const double lines = std::floor(options.seconds);
    long printed = 0;
    while (options.seconds == 0 || double(printed) < lines || secondsSince(start) < options.seconds) {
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
    const std::string command = argc > 1 ? argv[1] : "";
    Options options;
    if (command == "--help" && argc == 2) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (command == "list" && argc == 2) return listSenders();
    if (command == "png" && argc >= 4 && parseOptions(argc, argv, 4, options)) {
        return savePng(argv[2], argv[3], options);
    }
    if (command == "raw" && argc >= 3 && parseOptions(argc, argv, 3, options)) return streamRaw(argv[2], options);
    if (command == "rate" && argc >= 3 && parseOptions(argc, argv, 3, options)) return printRate(argv[2], options);
    std::fputs(usage, stderr);
    return 2;
}
