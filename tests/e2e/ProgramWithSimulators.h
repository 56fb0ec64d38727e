#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ProgramRun.h"

// The program copied into a folder of its own, so that its data folder (next to the executable) is the test's,
// started with the given number of scanners. Every scanner is calibrated around the person, the data files given
// (path in the data folder, text) are written before the start, and a simulator of the person in the large room
// listens at each of the addresses (port 10940).
class ProgramWithSimulators {
public:
    ProgramWithSimulators(const std::string& purpose, int scanners, const std::vector<std::string>& simulatorAddresses,
                          const std::vector<std::pair<std::string, std::string>>& dataFiles = {});
    ~ProgramWithSimulators();
    ProgramWithSimulators(const ProgramWithSimulators&) = delete;
    ProgramWithSimulators& operator=(const ProgramWithSimulators&) = delete;

    // A path in the program's data folder.
    std::string data(const std::string& name) const;
    std::string log() const;
    std::string simulatorLog(const std::string& address) const;
    bool simulatorServes(const std::string& address) const;

    std::filesystem::path folder;
    std::vector<std::unique_ptr<ChildProcess>> simulators;
    std::unique_ptr<ChildProcess> program;
};
