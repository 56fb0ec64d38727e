#include "Scanner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "ScipEncoder.h"

namespace urgsim {

namespace {
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

constexpr size_t kMaxCommandLength = 64;      // longer commands are answered with 0D
constexpr size_t kMaxBacklog = 64 * 1024;     // a scan is skipped while this much is still unsent
constexpr size_t kTrickleBytes = 16;          // a slow link: this many bytes ...
constexpr auto kTricklePeriod = Ms(10);       // ... every 10 ms
constexpr long kErrorDistance = 1;            // below DMIN: no valid reading at this step
constexpr size_t kMaxUnreadReplies = 1 << 20; // a client that only sends commands is let go

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string describe(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}
} // namespace

// What one client has asked for, reset with every connection.
struct Request {
    bool active = false;
    bool twoChars = false; // MS/GS: 2 characters per value
    int start = 0;
    int end = 0;
    int cluster = 1;
    int interval = 0;
    int remaining = 0; // scans still to send; 0 with endless
    bool endless = false;
    int skipCountdown = 0;
    std::string prefix; // the command up to the scan count (MD/MS) or the whole echo (GD/GS)
    std::string tag;    // ";..." as received
};

struct Scanner::State {
    ScannerOptions& options;
    std::atomic<long>& scansSent;
    Clock::time_point startTime = Clock::now();

    int listener = -1;
    sockaddr_in bound{};

    int client = -1;
    std::string clientName;
    std::string input;
    bool inputOverflow = false;
    bool lastWasCR = false;
    std::string output;
    size_t outputSent = 0;
    bool closeAfterFlush = false;
    bool laserOn = false;
    Request stream; // MD/MS
    Request single; // GD/GS, served at the next scan

    long tick = 0; // scans produced by the clock since the start
    std::vector<bool> fired;
    Clock::time_point silenceUntil{}, refuseUntil{}, trickleUntil{}, nextTrickle{};
    long corruptScans = 0;
    bool dropNext = false;
    bool garbageNext = false;
    std::mt19937 garbageRandom;

    State(ScannerOptions& o, std::atomic<long>& sent)
        : options(o), scansSent(sent), fired(o.faults.faults.size(), false), garbageRandom(o.seed) {}

    void log(const std::string& line) {
        if (options.log) options.log(line);
    }

    long elapsedMs(Clock::time_point now) const { return std::chrono::duration_cast<Ms>(now - startTime).count(); }

    // --- listening -----------------------------------------------------------------------------------------
    bool listen(std::string& error) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            return false;
        }
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 || ::listen(fd, 4) != 0) {
            error = "cannot listen on " + describe(bound) + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        socklen_t length = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        listener = fd;
        return true;
    }

    void closeListener() {
        if (listener >= 0) ::close(listener);
        listener = -1;
    }

    void acceptClient() {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (client >= 0) { // a scanner talks to one client at a time
            log("refused " + describe(peer) + ": serving " + clientName);
            ::close(fd);
            return;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        client = fd;
        clientName = describe(peer);
        input.clear();
        inputOverflow = lastWasCR = false;
        output.clear();
        outputSent = 0;
        closeAfterFlush = false;
        laserOn = false;
        stream = Request{};
        single = Request{};
        log("client " + clientName + " connected");
    }

    void dropClient(const char* why) {
        if (client < 0) return;
        ::close(client);
        client = -1;
        log("client " + clientName + " " + why);
    }

    // --- faults --------------------------------------------------------------------------------------------
    void fire(size_t index, Clock::time_point now) {
        fired[index] = true;
        const Fault& fault = options.faults.faults[index];
        log(std::string("fault: ") + FaultPlan::kindName(fault.kind));
        switch (fault.kind) {
        case Fault::Kind::Checksum: corruptScans += fault.scans; break;
        case Fault::Kind::Silence: silenceUntil = now + Ms(fault.lengthMs); break;
        case Fault::Kind::Drop: dropNext = true; break;
        case Fault::Kind::Garbage: garbageNext = true; break;
        case Fault::Kind::Trickle: trickleUntil = now + Ms(fault.lengthMs); break;
        case Fault::Kind::Refuse:
            refuseUntil = now + Ms(fault.lengthMs);
            closeListener();
            break;
        }
    }

    void fireTimedFaults(Clock::time_point now) {
        const long ms = elapsedMs(now);
        for (size_t i = 0; i < fired.size(); ++i) {
            const Fault& fault = options.faults.faults[i];
            if (!fired[i] && fault.atMs >= 0 && ms >= fault.atMs) fire(i, now);
        }
    }

    void fireScanFaults(long scanNumber, Clock::time_point now) {
        for (size_t i = 0; i < fired.size(); ++i) {
            const Fault& fault = options.faults.faults[i];
            if (!fired[i] && fault.atScan >= 0 && scanNumber >= fault.atScan) fire(i, now);
        }
    }

    void reopenAfterRefusal(Clock::time_point now) {
        if (listener >= 0 || now < refuseUntil) return;
        std::string error;
        if (!listen(error)) log(error);
    }

    // --- commands ------------------------------------------------------------------------------------------
    void reply(const std::string& echo, const char* status) {
        output += echo;
        output += '\n';
        scip::appendStatus(output, status);
        output += '\n';
    }

    // MD/MS: "sssseeeeccinn"; GD/GS: "sssseeeecc". Returns the error status, or nullptr when valid.
    const char* parseRequest(const std::string& params, bool continuous, Request& request) {
        const size_t expected = continuous ? 13 : 10;
        if (params.size() < expected) return "0C";
        if (params.size() > expected) return "0D";
        const std::string start = params.substr(0, 4), end = params.substr(4, 4), cluster = params.substr(8, 2);
        if (!allDigits(start)) return "01";
        if (!allDigits(end)) return "02";
        if (!allDigits(cluster)) return "03";
        if (continuous && !allDigits(params.substr(10, 1))) return "06";
        if (continuous && !allDigits(params.substr(11, 2))) return "07";
        request.start = std::stoi(start);
        request.end = std::stoi(end);
        request.cluster = std::max(1, std::stoi(cluster));
        if (request.end > options.model.amax) return "04";
        if (request.end < request.start) return "05";
        if (continuous) {
            request.interval = std::stoi(params.substr(10, 1));
            const int count = std::stoi(params.substr(11, 2));
            request.endless = count == 0;
            request.remaining = count;
            request.skipCountdown = 0;
        }
        return nullptr;
    }

    void appendVersion() {
        scip::appendParameter(output, "VEND", "urg-sim (simulated scanner)");
        scip::appendParameter(output, "PROD", options.model.product);
        scip::appendParameter(output, "FIRM", "1.0.0 (urg-sim)");
        scip::appendParameter(output, "PROT", "SCIP 2.0");
        char serial[16];
        std::snprintf(serial, sizeof serial, "S%08u", options.seed % 100000000u);
        scip::appendParameter(output, "SERI", serial);
    }

    void appendParameters() {
        const SensorModel& m = options.model;
        scip::appendParameter(output, "MODL", m.name);
        scip::appendParameter(output, "DMIN", std::to_string(m.dmin));
        scip::appendParameter(output, "DMAX", std::to_string(m.dmax));
        scip::appendParameter(output, "ARES", std::to_string(m.ares));
        scip::appendParameter(output, "AMIN", std::to_string(m.amin));
        scip::appendParameter(output, "AMAX", std::to_string(m.amax));
        scip::appendParameter(output, "AFRT", std::to_string(m.afrt));
        scip::appendParameter(output, "SCAN", std::to_string(m.scanRpm));
    }

    void appendState(Clock::time_point now) {
        char time[16];
        std::snprintf(time, sizeof time, "%06lX", static_cast<unsigned long>(elapsedMs(now) & 0xFFFFFF));
        scip::appendParameter(output, "MODL", options.model.name);
        scip::appendParameter(output, "LASR", laserOn ? "ON" : "OFF");
        scip::appendParameter(output, "SCSP", std::to_string(options.model.scanRpm) + "[rpm]");
        scip::appendParameter(output, "MESM", stream.active ? "Measuring by Normal Mode" : "Idle");
        scip::appendParameter(output, "SBPS", "Ethernet 100[Mbps]");
        scip::appendParameter(output, "TIME", time);
        scip::appendParameter(output, "STAT", "Sensor works well.");
    }

    void handleCommand(const std::string& line, bool tooLong, Clock::time_point now) {
        if (line.empty() && !tooLong) return; // an empty line only flushes a half-sent command
        if (tooLong) {
            reply(line, "0D");
            return;
        }
        const size_t semicolon = line.find(';');
        const std::string command = line.substr(0, semicolon);
        const std::string tag = semicolon == std::string::npos ? "" : line.substr(semicolon);
        if (tag.size() > 17) {
            reply(line, "0D");
            return;
        }
        const std::string code = command.substr(0, 2);

        if (command == "VV" || command == "PP" || command == "II") {
            output += line;
            output += '\n';
            scip::appendStatus(output, "00");
            if (command == "VV") appendVersion();
            if (command == "PP") appendParameters();
            if (command == "II") appendState(now);
            output += '\n';
        } else if (command == "BM") {
            reply(line, laserOn ? "02" : "00");
            laserOn = true;
        } else if (command == "QT" || command == "RS") {
            stream = Request{};
            single = Request{};
            laserOn = false;
            reply(line, "00");
        } else if (command == "SCIP2.0") {
            reply(line, "0E"); // already speaking SCIP 2.0
        } else if (code == "MD" || code == "MS") {
            Request request;
            if (const char* error = parseRequest(command.substr(2), true, request)) {
                reply(line, error);
                return;
            }
            request.active = true;
            request.twoChars = code == "MS";
            request.prefix = command.substr(0, 13);
            request.tag = tag;
            stream = request;
            single = Request{};
            laserOn = true;
            reply(line, "00");
        } else if (code == "GD" || code == "GS") {
            Request request;
            if (const char* error = parseRequest(command.substr(2), false, request)) {
                reply(line, error);
                return;
            }
            if (!laserOn) {
                reply(line, "10");
                return;
            }
            request.active = true;
            request.twoChars = code == "GS";
            request.prefix = line;
            single = request;
        } else {
            reply(line, "0E");
        }
    }

    void readInput(Clock::time_point now) {
        char buffer[4096];
        ssize_t got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0) {
            dropClient("disconnected");
            return;
        }
        if (got < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) dropClient("lost");
            return;
        }
        for (ssize_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c == '\n' && lastWasCR) { // CR LF ends one command
                lastWasCR = false;
                continue;
            }
            lastWasCR = c == '\r';
            if (c == '\n' || c == '\r') {
                handleCommand(input, inputOverflow, now);
                input.clear();
                inputOverflow = false;
            } else if (input.size() < kMaxCommandLength) {
                input += c;
            } else {
                inputOverflow = true;
            }
        }
        if (output.size() - outputSent > kMaxUnreadReplies) dropClient("dropped: it does not read its replies");
    }

    // --- scans ---------------------------------------------------------------------------------------------
    std::vector<long> measure(long scanIndex) const {
        const SensorModel& m = options.model;
        const double seconds = static_cast<double>(scanIndex) * m.scanPeriodMs() / 1000.0;
        const std::vector<Point> positions = options.scene.positionsAt(seconds);
        std::mt19937 random(options.seed * 2654435761u ^ static_cast<unsigned>(scanIndex));
        std::normal_distribution<double> noise(0.0, options.scene.noise > 0 ? options.scene.noise : 1.0);
        std::vector<long> ranges(static_cast<size_t>(m.amax) + 1, kErrorDistance);
        for (int step = m.amin; step <= m.amax; ++step) {
            const double angle = 2 * M_PI * (step - m.afrt) / m.ares;
            double d = options.scene.castRay(angle, positions);
            if (d < 0) continue;
            if (options.scene.noise > 0) d += noise(random);
            const long mm = std::lround(d);
            if (mm >= m.dmin && mm <= m.dmax) ranges[static_cast<size_t>(step)] = mm;
        }
        return ranges;
    }

    // The minimum valid reading of each group of `cluster` steps (the minimum of all if none is valid).
    std::string encode(const Request& request, const std::vector<long>& ranges) const {
        const int width = request.twoChars ? 2 : 3;
        const long limit = (1L << (6 * width)) - 1;
        std::string data;
        for (int first = request.start; first <= request.end; first += request.cluster) {
            const int last = std::min(request.end, first + request.cluster - 1);
            long best = -1, any = -1;
            for (int step = first; step <= last; ++step) {
                const long v = ranges[static_cast<size_t>(step)];
                if (any < 0 || v < any) any = v;
                if (v >= options.model.dmin && (best < 0 || v < best)) best = v;
            }
            scip::appendEncoded(data, std::min(limit, best >= 0 ? best : any), width);
        }
        return data;
    }

    void appendScanBody(std::string& out, const Request& request, const std::vector<long>& ranges, long timeMs,
                        bool corrupt) const {
        scip::appendEncoded(out, timeMs & 0xFFFFFF, 4);
        out += scip::checksum(std::string_view(out).substr(out.size() - 4));
        out += '\n';
        scip::appendDataLines(out, encode(request, ranges), corrupt);
        out += '\n';
    }

    void produceScan(Clock::time_point now) {
        const long index = tick++;
        if (client < 0 || closeAfterFlush) return;
        const bool streamDue = stream.active && stream.skipCountdown-- == 0;
        if (!streamDue && !single.active) return;
        if (streamDue) stream.skipCountdown = stream.interval;

        const long timeMs = index * options.model.scanPeriodMs();
        const std::vector<long> ranges = measure(index);
        if (single.active) {
            output += single.prefix;
            output += '\n';
            scip::appendStatus(output, "00");
            appendScanBody(output, single, ranges, timeMs, false);
            single = Request{};
        }
        if (!streamDue) return;

        fireScanFaults(scansSent + 1, now);
        if (now < silenceUntil || output.size() - outputSent > kMaxBacklog) return;

        std::string reply;
        if (garbageNext) {
            std::uniform_int_distribution<int> printable(0x21, 0x7e);
            for (int i = 0; i < 48; ++i) reply += static_cast<char>(printable(garbageRandom));
            reply += '\n';
            garbageNext = false;
        }
        int left = 0;
        if (!stream.endless) left = --stream.remaining;
        char count[16];
        std::snprintf(count, sizeof count, "%02d", left);
        reply += stream.prefix + count + stream.tag + "\n";
        scip::appendStatus(reply, "99");
        const bool corrupt = corruptScans > 0;
        if (corrupt) --corruptScans;
        appendScanBody(reply, stream, ranges, timeMs, corrupt);
        if (!stream.endless && left == 0) stream = Request{};

        if (dropNext) { // the connection breaks in the middle of this scan
            reply.resize(reply.size() / 2);
            closeAfterFlush = true;
            dropNext = false;
        }
        output += reply;
        ++scansSent;
    }

    void writeOutput(Clock::time_point now) {
        size_t pending = output.size() - outputSent;
        if (pending > 0) {
            const bool trickling = now < trickleUntil;
            if (trickling) {
                if (now < nextTrickle) return;
                pending = std::min(pending, kTrickleBytes);
                nextTrickle = now + kTricklePeriod;
            }
            ssize_t sent = ::send(client, output.data() + outputSent, pending, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) dropClient("lost");
                return;
            }
            outputSent += static_cast<size_t>(sent);
            if (outputSent == output.size()) {
                output.clear();
                outputSent = 0;
            }
        }
        if (output.empty() && closeAfterFlush) dropClient("dropped (fault)");
    }
};

Scanner::Scanner(ScannerOptions options) : options_(std::move(options)) {}

Scanner::~Scanner() {
    stop();
}

bool Scanner::start(std::string& error) {
    if (state_) {
        error = "already started";
        return false;
    }
    if (options_.model.scanRpm <= 0) {
        error = "no scanner model";
        return false;
    }
    auto state = std::make_unique<State>(options_, scansSent_);
    state->bound.sin_family = AF_INET;
    state->bound.sin_port = htons(static_cast<uint16_t>(options_.port));
    if (options_.port < 0 || options_.port > 65535 ||
        ::inet_pton(AF_INET, options_.address.c_str(), &state->bound.sin_addr) != 1) {
        error = "not a numeric IPv4 address and port: " + options_.address + ":" + std::to_string(options_.port);
        return false;
    }
    if (!state->listen(error)) return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        state->closeListener();
        return false;
    }
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    port_ = ntohs(state->bound.sin_port);
    state->log("listening on " + describe(state->bound) + " as " + options_.model.name);
    state_ = std::move(state);
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void Scanner::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    const char wake = 1;
    (void)!::write(wakeWrite_, &wake, 1);
    thread_.join();
    state_->dropClient("disconnected (simulator stopped)");
    state_->closeListener();
    ::close(wakeRead_);
    ::close(wakeWrite_);
    wakeRead_ = wakeWrite_ = -1;
}

void Scanner::run() {
    State& s = *state_;
    const auto period = Ms(options_.model.scanPeriodMs());
    auto nextScan = s.startTime + period;
    while (!stopping_) {
        auto now = Clock::now();
        s.fireTimedFaults(now);
        s.reopenAfterRefusal(now);
        if (now >= nextScan) {
            s.produceScan(now);
            nextScan += period;
            if (now - nextScan > 4 * period) { // fell far behind (a stopped process): resume from now
                const long missed = static_cast<long>((now - nextScan) / period);
                s.tick += missed;
                nextScan += missed * period;
            }
        }
        if (s.client >= 0) s.writeOutput(now);

        pollfd fds[3];
        int count = 0;
        fds[count++] = {wakeRead_, POLLIN, 0};
        const int listenerIndex = s.listener >= 0 ? count : -1;
        if (s.listener >= 0) fds[count++] = {s.listener, POLLIN, 0};
        const int clientIndex = s.client >= 0 ? count : -1;
        const bool trickling = now < s.trickleUntil;
        if (s.client >= 0) {
            short events = POLLIN;
            if (s.output.size() > s.outputSent && !trickling) events |= POLLOUT;
            fds[count++] = {s.client, events, 0};
        }
        auto wakeAt = nextScan;
        if (trickling && s.output.size() > s.outputSent) wakeAt = std::min(wakeAt, std::max(now, s.nextTrickle));
        if (s.listener < 0) wakeAt = std::min(wakeAt, s.refuseUntil);
        long timeout = std::chrono::duration_cast<Ms>(wakeAt - now).count();
        for (const Fault& fault : options_.faults.faults) // wake up in time for timed faults
            if (fault.atMs >= 0 && fault.atMs >= s.elapsedMs(now))
                timeout = std::min<long>(timeout, fault.atMs - s.elapsedMs(now) + 1);
        ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(std::max<long>(0, timeout)));

        now = Clock::now();
        if (listenerIndex >= 0 && (fds[listenerIndex].revents & POLLIN)) s.acceptClient();
        if (clientIndex >= 0 && s.client >= 0) {
            if (fds[clientIndex].revents & (POLLIN | POLLHUP | POLLERR)) s.readInput(now);
            if (s.client >= 0 && (fds[clientIndex].revents & POLLOUT)) s.writeOutput(now);
        }
    }
}

} // namespace urgsim
