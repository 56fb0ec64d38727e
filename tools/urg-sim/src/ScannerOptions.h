#pragma once
// What a simulated scanner is: where it listens, which model it is, what it sees and which faults it commits.
#include <functional>
#include <string>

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

} // namespace urgsim
