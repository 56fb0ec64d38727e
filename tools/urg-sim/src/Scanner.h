#pragma once
// A simulated URG scanner: a SCIP 2.0 server on TCP that serves one client at a time, paces its scans by
// its own clock at the model's rate, sees a Scene by ray casting and commits the faults of a FaultPlan.
// The protocol is the Session's; this is the socket loop around it, on a thread of its own.
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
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
    // Ends a silence under way, so the next scan is sent; thread-safe. For a test that lets a silence last
    // until its client has timed out as often as it needs, whatever the machine's load makes of the time.
    void endSilence();
    // Ends a refusal under way, so the scanner listens again; thread-safe. For a test that needs the refusal
    // to last until it has done what it must while the scanner refuses.
    void endRefusal();
    // Replaces the scene from the next scan on; thread-safe.
    void setScene(Scene scene);
    // When the first scan of the scene of the last setScene was sent (steady clock, nanoseconds since its
    // epoch); 0 until then.
    std::int64_t sceneSentNanos() const { return sceneSentNanos_; }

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
    void wake();
    void drainWakes();
    void log(const std::string& line) const;
    // Takes a scene handed over by setScene before the session produces its next scan.
    void takeNextScene();
    void noteSceneSent();

    ScannerOptions options_;
    std::unique_ptr<Session> session_;
    std::chrono::steady_clock::time_point startTime_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> endSilence_{false};
    std::atomic<bool> endRefusal_{false};
    std::atomic<long> scansSent_{0};
    int port_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    sockaddr_in bound_{};
    int listener_ = -1;
    int client_ = -1;
    long nextTrickleMs_ = 0;
    long nextListenMs_ = 0;         // after a failed listen, the next try
    long listenErrorLoggedMs_ = -1; // when a failed listen was last logged; -1: never
    std::mutex sceneMutex_;
    std::unique_ptr<Scene> nextScene_;
    long scansBeforeScene_ = -1; // the scans sent before the new scene's first; -1: none awaited
    std::atomic<std::int64_t> sceneSentNanos_{0};
};

} // namespace urgsim
