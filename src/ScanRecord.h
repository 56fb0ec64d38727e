#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ofVec2f.h"

namespace qrk {
class Urg_driver;
} // namespace qrk

// One scan: three parallel vectors of equal length (a background record carries only distances).
class ScanRecord {
public:
    std::vector<int32_t> distances;    // millimetres, index 0 at the first step of the scanning range
    std::vector<uint16_t> intensities; // always 0 here (distances only), carried along by the median filter
    std::vector<ofVec2f> points;       // millimetres in the sensor frame

    // Empties all three vectors; their capacity stays for the next scan.
    void clear();
    // New distances and intensities are 0, new points (0, 0).
    void resize(std::size_t count);
    std::size_t size() const { return distances.size(); }
    bool empty() const { return distances.empty(); }

    // Reads one distance scan; on success the intensities and points follow the new count.
    bool grab(qrk::Urg_driver& driver);

private:
    std::vector<long> readBuffer; // the driver's element type, kept to reuse its storage
};
