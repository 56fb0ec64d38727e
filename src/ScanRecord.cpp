/*
 * Holds one scan's parallel vectors. grab converts the driver's long distances to int32_t and
 * resizes intensities and points to match; it keeps the old values where the count is unchanged
 * and fills any new entries with zero.
 */
#include "ScanRecord.h"

#include "Urg_driver.h"

void ScanRecord::clear() {
    distances.clear();
    intensities.clear();
    points.clear();
}

void ScanRecord::resize(std::size_t count) {
    distances.resize(count, 0);
    intensities.resize(count, 0);
    points.resize(count, ofVec2f(0, 0));
}

bool ScanRecord::grab(qrk::Urg_driver& driver) {
    long timeStamp = 0; // requested, not used
    if (!driver.get_distance(readBuffer, &timeStamp)) return false;
    const std::size_t count = readBuffer.size();
    distances.resize(count);
    for (std::size_t i = 0; i < count; ++i) distances[i] = static_cast<int32_t>(readBuffer[i]);
    intensities.resize(count, 0);
    points.resize(count, ofVec2f(0, 0));
    return true;
}
