/*
 * Sets up one program run in a copy of its own and removes it again. The constructor writes the
 * scene, calibration and data files, starts the simulators, and only then starts the program. The
 * destructor stops the program, then the simulators, then deletes the folder with every log in it.
 */
#include "ProgramWithSimulators.h"

ProgramWithSimulators::ProgramWithSimulators(const std::string& purpose, int scanners,
                                             const std::vector<std::string>& simulatorAddresses,
                                             const std::vector<std::pair<std::string, std::string>>& dataFiles) {
    folder = programCopy(purpose);
    writeFile((folder / "scene.txt").string(), personInALargeRoom);
    for (int i = 0; i < scanners; ++i)
        writeFile(data("settings/urg_homo_" + std::to_string(i) + ".xml"), calibrationAroundThePerson());
    // These are written after the calibration files, so a given file with the same name replaces
    // one of them. All files exist before the program starts.
    for (const auto& [name, text] : dataFiles) writeFile(data(name), text);
    for (const std::string& address : simulatorAddresses)
        simulators.push_back(startSimulator(address, (folder / "scene.txt").string(), simulatorLog(address)));
    program = std::make_unique<ChildProcess>(
        std::vector<std::string>{(folder / "urgcalib").string(), std::to_string(scanners)},
        (folder / "program.log").string());
}

ProgramWithSimulators::~ProgramWithSimulators() {
    program.reset();
    simulators.clear();
    // Logs are gone after this, so log() gives an empty string from here on.
    std::filesystem::remove_all(folder);
}

std::string ProgramWithSimulators::data(const std::string& name) const {
    return (folder / "data" / name).string();
}

std::string ProgramWithSimulators::log() const {
    return readFile((folder / "program.log").string());
}

std::string ProgramWithSimulators::simulatorLog(const std::string& address) const {
    return (folder / ("sim-" + address + ".log")).string();
}

bool ProgramWithSimulators::simulatorServes(const std::string& address) const {
    // This is true once " connected" appears anywhere in the log, even if that client has left
    // since.
    return readFile(simulatorLog(address)).find(" connected") != std::string::npos;
}
