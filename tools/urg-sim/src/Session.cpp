/*
 * Keeps one client's SCIP 2.0 conversation and the scan clock. The socket loop hands received
 * bytes to receive, which splits them into commands and appends replies to output. The loop calls
 * advance as time passes, which produces each scan due at the model's period, and reports written
 * bytes through sent. Faults fire by time in advance and by scan number in sendStreamScan. connect
 * resets the per-client state but not tick or sentScans, so the scan clock runs on across clients.
 */
#include "Session.h"

#include <algorithm>
#include <cstdio>

#include "Measurement.h"
#include "ScipEncoder.h"

namespace urgsim {

namespace {
constexpr size_t kMaxCommandLength = 64;      // longer commands are answered with 0D
constexpr size_t kMaxBacklog = 64 * 1024;     // a scan is skipped while this much is still unsent
constexpr size_t kMaxUnreadReplies = 1 << 20; // a client that only sends commands is let go
constexpr long kMaxLagScans = 4;              // further behind (a stopped process), the clock resumes from now
} // namespace

Session::Session(const ScannerOptions& options)
    : options(options), faultSchedule(options.faults, options.log), garbageRandom(options.seed),
      periodMs(options.model.scanPeriodMs()), nextScanMs(periodMs) {}

void Session::log(const std::string& line) const {
    if (options.log) options.log(line);
}

// --- time --------------------------------------------------------------------------------------------------

void Session::advance(long nowMs) {
    faultSchedule.fireTimed(nowMs);
    while (nowMs >= nextScanMs) {
        produceScan(nowMs);
        nextScanMs += periodMs;
        // Once more than kMaxLagScans periods behind, the missed scans are added to tick without
        // being produced. Example: with period 25, nextScanMs 100 and now 1000, the scan at 100 is
        // produced and the next is due at 125. That is 875 behind, so 35 ticks are skipped, the
        // next becomes 1000, and one more scan is produced there.
        if (nowMs - nextScanMs > kMaxLagScans * periodMs) {
            const long missed = (nowMs - nextScanMs) / periodMs;
            tick += missed;
            nextScanMs += missed * periodMs;
        }
    }
}

long Session::nextEventMs() const {
    const long fault = faultSchedule.nextTimedMs();
    // A negative time from the schedule means no timed fault is pending.
    return fault >= 0 ? std::min(fault, nextScanMs) : nextScanMs;
}

// --- the connection ----------------------------------------------------------------------------------------

void Session::connect(const std::string& name) {
    client = true;
    peer = name;
    input.clear();
    inputOverflow = lastWasCR = false;
    output.clear();
    outputSent = 0;
    closeAfterFlush = false;
    laserOn = false;
    stream = ScanRequest{};
    single = ScanRequest{};
    log("client " + peer + " connected");
}

void Session::disconnect(const std::string& why) {
    // Repeat calls are ignored, and pending output stays until connect clears it.
    if (!client) return;
    client = false;
    log("client " + peer + " " + why);
}

void Session::receive(std::string_view bytes, long nowMs) {
    for (const char c : bytes) {
        // CR, LF and CR LF each end a command. The LF of a pair is skipped so that it does not end
        // a second, empty command.
        if (c == '\n' && lastWasCR) { // CR LF ends one command
            lastWasCR = false;
            continue;
        }
        lastWasCR = c == '\r';
        if (c == '\n' || c == '\r') {
            handleCommand(input, inputOverflow, nowMs);
            input.clear();
            inputOverflow = false;
        } else if (input.size() < kMaxCommandLength) {
            input += c;
        } else {
            // Overlong input keeps its first 64 characters and is answered with 0D when its line
            // ends.
            inputOverflow = true;
        }
    }
    if (unsent().size() > kMaxUnreadReplies) disconnect("dropped: it does not read its replies");
}

void Session::sent(size_t count) {
    // Clamped so that a count larger than what is pending cannot run past the buffer.
    outputSent += std::min(count, unsent().size());
    if (outputSent == output.size()) {
        output.clear();
        outputSent = 0;
        // A dropped-connection fault closes the connection only after the half scan it left has
        // been fully sent.
        if (closeAfterFlush) disconnect("dropped (fault)");
    }
}

// --- commands ----------------------------------------------------------------------------------------------

void Session::reply(const std::string& echo, const char* status) {
    output += echo;
    output += '\n';
    scip::appendStatus(output, status);
    output += '\n';
}

void Session::appendVersion() {
    scip::appendParameter(output, "VEND", "urg-sim (simulated scanner)");
    scip::appendParameter(output, "PROD", options.model.product);
    scip::appendParameter(output, "FIRM", "1.0.0 (urg-sim)");
    scip::appendParameter(output, "PROT", "SCIP 2.0");
    char serial[16];
    // Example: seed 1 gives S00000001, and only the seed's last eight digits show.
    std::snprintf(serial, sizeof serial, "S%08u", options.seed % 100000000u);
    scip::appendParameter(output, "SERI", serial);
}

void Session::appendParameters() {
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

void Session::appendState(long nowMs) {
    char time[16];
    // The low 24 bits go into six hex digits, so 1000 ms gives 0003E8.
    std::snprintf(time, sizeof time, "%06lX", static_cast<unsigned long>(nowMs & 0xFFFFFF));
    scip::appendParameter(output, "MODL", options.model.name);
    scip::appendParameter(output, "LASR", laserOn ? "ON" : "OFF");
    scip::appendParameter(output, "SCSP", std::to_string(options.model.scanRpm) + "[rpm]");
    scip::appendParameter(output, "MESM", stream.active ? "Measuring by Normal Mode" : "Idle");
    scip::appendParameter(output, "SBPS", "Ethernet 100[Mbps]");
    scip::appendParameter(output, "TIME", time);
    scip::appendParameter(output, "STAT", "Sensor works well.");
}

void Session::handleCommand(const std::string& line, bool tooLong, long nowMs) {
    if (line.empty() && !tooLong) return; // an empty line only flushes a half-sent command
    if (tooLong) {
        reply(line, "0D");
        return;
    }
    const size_t semicolon = line.find(';');
    const std::string command = line.substr(0, semicolon);
    // The tag keeps its ';', so a limit of 17 characters allows a tag of up to 16.
    const std::string tag = semicolon == std::string::npos ? "" : line.substr(semicolon);
    if (tag.size() > 17) {
        reply(line, "0D");
        return;
    }

    if (command == "VV" || command == "PP" || command == "II") {
        output += line;
        output += '\n';
        scip::appendStatus(output, "00");
        if (command == "VV") appendVersion();
        if (command == "PP") appendParameters();
        if (command == "II") appendState(nowMs);
        output += '\n';
    } else if (command == "BM") {
        // 02 tells the client that the laser was already on.
        reply(line, laserOn ? "02" : "00");
        laserOn = true;
    } else if (command == "QT" || command == "RS") {
        stream = ScanRequest{};
        single = ScanRequest{};
        laserOn = false;
        reply(line, "00");
    } else if (command == "SCIP2.0") {
        reply(line, "0E"); // already speaking SCIP 2.0
    } else {
        handleScanRequest(line, command, tag);
    }
}

void Session::handleScanRequest(const std::string& line, const std::string& command, const std::string& tag) {
    const std::string code = command.substr(0, 2);
    const bool continuous = code == "MD" || code == "MS";
    if (!continuous && code != "GD" && code != "GS") {
        reply(line, "0E");
        return;
    }
    ScanRequest request;
    // parse returns a status code to reply with, or null on success.
    if (const char* error = ScanRequest::parse(command.substr(2), continuous, options.model.amax, request)) {
        reply(line, error);
        return;
    }
    request.active = true;
    request.twoChars = code == "MS" || code == "GS";
    if (continuous) {
        // Kept as the echo for each streamed scan, to which the remaining count and the tag are
        // appended.
        request.prefix = command.substr(0, 13);
        request.tag = tag;
        stream = request;
        single = ScanRequest{};
        laserOn = true;
        // A stream answers 00 at once and turns the laser on, and its scans follow with status 99.
        reply(line, "00");
    } else if (!laserOn) {
        reply(line, "10");
    } else {
        // A single scan's echo and its 00 are held back until the next scan is produced.
        request.prefix = line;
        single = request;
    }
}

// --- scans -------------------------------------------------------------------------------------------------

void Session::appendScanBody(std::string& out, const ScanRequest& request, const std::vector<long>& readings,
                             long timeMs, bool corrupt) const {
    // The 4-character timestamp line gets its own checksum, separate from the data lines.
    scip::appendEncoded(out, timeMs & 0xFFFFFF, 4);
    out += scip::checksum(std::string_view(out).substr(out.size() - 4));
    out += '\n';
    const int width = request.twoChars ? 2 : 3;
    std::string data;
    // The last argument is the largest value that width characters can hold: 4095 for two, 262143
    // for three.
    for (long value : groupReadings(readings, request.start, request.end, request.cluster, options.model.dmin,
                                    (1L << (6 * width)) - 1))
        scip::appendEncoded(data, value, width);
    scip::appendDataLines(out, data, corrupt);
    out += '\n';
}

void Session::produceScan(long nowMs) {
    // tick advances even with no client or request, so scan indices and timestamps follow the
    // clock.
    const long index = tick++;
    if (!client || closeAfterFlush) return;
    // The countdown is only decremented for an active stream. A scan is due at 0, after which the
    // countdown restarts at interval, so interval 2 sends every third scan.
    const bool streamDue = stream.active && stream.skipCountdown-- == 0;
    if (!streamDue && !single.active) return;
    if (streamDue) stream.skipCountdown = stream.interval;

    const long timeMs = index * periodMs;
    // One set of readings serves both a pending single scan and the stream.
    const std::vector<long> readings = measureScan(options.model, options.scene, options.seed, index);
    if (single.active) {
        output += single.prefix;
        output += '\n';
        scip::appendStatus(output, "00");
        appendScanBody(output, single, readings, timeMs, false);
        single = ScanRequest{};
    }
    if (streamDue) sendStreamScan(readings, timeMs, nowMs);
}

void Session::sendStreamScan(const std::vector<long>& readings, long timeMs, long nowMs) {
    // Faults keyed to a scan number fire for the number this scan would get.
    faultSchedule.fireForScan(sentScans + 1, nowMs);
    // A silenced or backlogged scan is dropped before remaining is decremented or sentScans is
    // counted, so it does not use up the stream's count.
    if (faultSchedule.silent(nowMs) || unsent().size() > kMaxBacklog) return;

    std::string scan;
    if (faultSchedule.takeGarbage()) {
        std::uniform_int_distribution<int> printable(0x21, 0x7e);
        for (int i = 0; i < 48; ++i) scan += static_cast<char>(printable(garbageRandom));
        scan += '\n';
    }
    int left = 0;
    // left counts down and is echoed in two digits, and an endless stream always echoes 00.
    if (!stream.endless) left = --stream.remaining;
    char count[16];
    std::snprintf(count, sizeof count, "%02d", left);
    scan += stream.prefix + count + stream.tag + "\n";
    scip::appendStatus(scan, "99");
    appendScanBody(scan, stream, readings, timeMs, faultSchedule.takeCorruption());
    // The scan that echoes 00 ends a counted stream.
    if (!stream.endless && left == 0) stream = ScanRequest{};

    if (faultSchedule.takeDrop()) { // the connection breaks in the middle of this scan
        // Only the first half goes out, and closeAfterFlush also stops produceScan from adding
        // more.
        scan.resize(scan.size() / 2);
        closeAfterFlush = true;
    }
    output += scan;
    ++sentScans;
}

} // namespace urgsim
