#pragma once
// A simulated URG scanner: a SCIP 2.0 server on TCP that serves one client at a time, paces its scans by
// its own clock at the model's rate, sees a Scene by ray casting and commits the faults of a FaultPlan.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "FaultPlan.h"
#include "Scene.h"
#include "SensorModel.h"

namespace urgsim {

struct ScannerOptions {
    std::string address = "127.0.0.1"; // numeric IPv4
    int port = 0;                      // 0: any free port (see Scanner::port)
    SensorModel model;
    Scene scene = Scene::defaultRoom();
    FaultPlan faults;
    unsigned seed = 1;
    std::function<void(const std::string&)> log; // one line per event; may be empty
};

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
    struct State;
    void run();

    ScannerOptions options_;
    std::unique_ptr<State> state_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<long> scansSent_{0};
    int port_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

} // namespace urgsim
