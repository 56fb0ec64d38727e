#pragma once
// The scanner models the simulator can be: what they answer to PP, VV and II, and their scan rate.
#include <string>
#include <vector>

namespace urgsim {

struct SensorModel {
    std::string name;    // MODL
    std::string product; // PROD of VV
    int dmin = 0;
    int dmax = 0;
    int ares = 0;
    int amin = 0;
    int amax = 0;
    int afrt = 0;
    int scanRpm = 0;

    int scanPeriodMs() const { return 60000 / scanRpm; }

    // One of "URG-04LX-UG01", "UTM-30LX", "UST-10LX"; false for any other name.
    static bool byName(const std::string& name, SensorModel& model);
    static std::vector<std::string> names();
};

} // namespace urgsim
