#pragma once
// A simulated URG scanner: a SCIP 2.0 server on TCP that serves one client at a time, paces its scans by
// its own clock at the model's rate, sees a Scene by ray casting and commits the faults of a FaultPlan.
// The protocol is the Session's; this is the socket loop around it, on a thread of its own.
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ScannerOptions.h"

namespace urgsim {

class Session;

class Scanner {
public:
    explicit Scanner(ScannerOptions options);
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // Binds, listens and starts serving on a thread of its own.
    bool start(std::string& error);
    // Ends the serving thread and closes every socket; safe to call twice.
    void stop();

    int port() const { return port_; }
    long scansSent() const { return scansSent_; }

private:
    void run();
    long elapsedMs() const;
    bool listen(std::string& error);
    void closeListener();
    void followRefusal(long nowMs);
    void acceptClient();
    void readInput();
    void writeOutput(long nowMs);
    void closeClientIfGone();
    void log(const std::string& line) const;

    ScannerOptions options_;
    std::unique_ptr<Session> session_;
    std::chrono::steady_clock::time_point startTime_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<long> scansSent_{0};
    int port_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    sockaddr_in bound_{};
    int listener_ = -1;
    int client_ = -1;
    long nextTrickleMs_ = 0;
};

} // namespace urgsim
