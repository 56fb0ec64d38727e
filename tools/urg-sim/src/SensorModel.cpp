/*
 * Looks models up by name in a fixed table and hands out copies.
 */
#include "SensorModel.h"

namespace urgsim {

namespace {
// Fields follow SensorModel's order, and the last one is scanRpm, so scanPeriodMs gives 100 ms for
// the first model and 25 ms for the others.
const SensorModel kModels[] = {
    {"URG-04LX-UG01", "SOKUIKI Sensor URG-04LX-UG01", 20, 5600, 1024, 44, 725, 384, 600},
    {"UTM-30LX", "SOKUIKI Sensor TOP-URG UTM-30LX", 23, 60000, 1440, 0, 1080, 540, 2400},
    {"UST-10LX", "SOKUIKI Sensor UST-10LX", 20, 30000, 1440, 0, 1080, 540, 2400},
};
} // namespace

bool SensorModel::byName(const std::string& name, SensorModel& model) {
    for (const SensorModel& candidate : kModels) {
        if (candidate.name == name) {
            model = candidate;
            return true;
        }
    }
    return false;
}

std::vector<std::string> SensorModel::names() {
    std::vector<std::string> result;
    for (const SensorModel& model : kModels) result.push_back(model.name);
    return result;
}

} // namespace urgsim
