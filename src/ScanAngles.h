#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

// The angle of every index of the current scanning range, with its cosine and sine, computed once per
// range so that each scan costs no trigonometry.
class ScanAngles {
public:
    // indexToRadians(i) gives the angle of index i, in radians from the sensor's front direction.
    template <class IndexToRadians>
    void assign(std::size_t count, IndexToRadians indexToRadians);

    std::size_t size() const { return radians.size(); }
    void clear();

    std::vector<double> radians;
    std::vector<double> cosines;
    std::vector<double> sines;
};

template <class IndexToRadians>
void ScanAngles::assign(std::size_t count, IndexToRadians indexToRadians) {
    radians.resize(count);
    cosines.resize(count);
    sines.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double theta = indexToRadians(static_cast<int>(i));
        radians[i] = theta;
        cosines[i] = std::cos(theta);
        sines[i] = std::sin(theta);
    }
}

inline void ScanAngles::clear() {
    radians.clear();
    cosines.clear();
    sines.clear();
}
