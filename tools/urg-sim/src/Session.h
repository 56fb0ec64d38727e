#pragma once
// The scanner's side of SCIP 2.0 without sockets: bytes from the client in, replies out, scans produced by a
// clock that the caller gives (milliseconds since the scanner started). It keeps what lasts over connections
// (the scan clock, the scans sent, the faults) and what one connection has asked for.
#include <random>
#include <string>
#include <string_view>

#include "FaultSchedule.h"
#include "ScanRequest.h"
#include "ScannerOptions.h"

namespace urgsim {

class Session {
public:
    // The options must outlive the session.
    explicit Session(const ScannerOptions& options);

    // Time passes: timed faults fire and every scan due by now is produced (sent when a client asked for it).
    void advance(long nowMs);
    // When advance has something to do next: the next scan or the next timed fault.
    long nextEventMs() const;

    // A client came: what the previous one asked for is forgotten.
    void connect(const std::string& clientName);
    // The client went, or is sent away; `why` ends the log line.
    void disconnect(const std::string& why);
    // False also once the session has sent the client away (a drop fault, replies left unread).
    bool connected() const { return client; }
    const std::string& clientName() const { return peer; }

    // Bytes from the client; every complete command is answered.
    void receive(std::string_view bytes, long nowMs);
    // The replies not yet sent, and how many of them went out.
    std::string_view unsent() const { return std::string_view(output).substr(outputSent); }
    void sent(size_t count);

    // A silence under way ends now.
    void endSilence() { faultSchedule.endSilence(); }
    // A refusal under way ends now.
    void endRefusal() { faultSchedule.endRefusal(); }

    long scansSent() const { return sentScans; }
    const FaultSchedule& faults() const { return faultSchedule; }

private:
    void log(const std::string& line) const;
    void reply(const std::string& echo, const char* status);
    void handleCommand(const std::string& line, bool tooLong, long nowMs);
    void handleScanRequest(const std::string& line, const std::string& command, const std::string& tag);
    void appendVersion();
    void appendParameters();
    void appendState(long nowMs);
    void appendScanBody(std::string& out, const ScanRequest& request, const std::vector<long>& readings, long timeMs,
                        bool corrupt) const;
    void produceScan(long nowMs);
    void sendStreamScan(const std::vector<long>& readings, long timeMs, long nowMs);

    const ScannerOptions& options;
    FaultSchedule faultSchedule;
    std::mt19937 garbageRandom;
    long periodMs;
    long nextScanMs;
    long tick = 0; // scans produced by the clock since the start
    long sentScans = 0;

    bool client = false;
    std::string peer;
    std::string input;
    bool inputOverflow = false;
    bool lastWasCR = false;
    std::string output;
    size_t outputSent = 0;
    bool closeAfterFlush = false;
    bool laserOn = false;
    ScanRequest stream; // MD/MS
    ScanRequest single; // GD/GS, served at the next scan
};

} // namespace urgsim
