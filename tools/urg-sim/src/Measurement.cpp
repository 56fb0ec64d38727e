/*
 * Casts one ray per step of the sensor model into the scene as it stands at the scan's time. It
 * adds seeded Gaussian noise and keeps only distances within DMIN..DMAX. groupReadings then
 * reduces the steps to the cluster values a request asks for.
 */
#include "Measurement.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace urgsim {

std::vector<long> measureScan(const SensorModel& model, const Scene& scene, unsigned seed, long scanIndex) {
    const double seconds = static_cast<double>(scanIndex) * model.scanPeriodMs() / 1000.0;
    const std::vector<Point> positions = scene.positionsAt(seconds);
    // Seed and scan index are mixed into the generator's seed, so the same pair gives the same
    // noise each time.
    std::mt19937 random(seed * 2654435761u ^ static_cast<unsigned>(scanIndex));
    std::normal_distribution<double> noise(0.0, scene.noise > 0 ? scene.noise : 1.0);
    std::vector<long> readings(static_cast<size_t>(model.amax) + 1, kErrorDistance);
    for (int step = model.amin; step <= model.amax; ++step) {
        // Step afrt is angle 0, and ares steps make a full turn.
        const double angle = 2 * M_PI * (step - model.afrt) / model.ares;
        double d = scene.castRay(angle, positions);
        // A negative distance means the ray hit nothing, and the step keeps kErrorDistance.
        if (d < 0) continue;
        if (scene.noise > 0) d += noise(random);
        const long mm = std::lround(d);
        if (mm >= model.dmin && mm <= model.dmax) readings[static_cast<size_t>(step)] = mm;
    }
    return readings;
}

std::vector<long> groupReadings(const std::vector<long>& readings, int first, int last, int cluster, long dmin,
                                long limit) {
    std::vector<long> values;
    for (int groupStart = first; groupStart <= last; groupStart += cluster) {
        const int groupEnd = std::min(last, groupStart + cluster - 1);
        // best is the smallest reading at or above dmin. any, the smallest of all, is used when
        // none is valid: a group of only kErrorDistance gives 1.
        long best = -1, any = -1;
        for (int step = groupStart; step <= groupEnd; ++step) {
            const long v = readings[static_cast<size_t>(step)];
            if (any < 0 || v < any) any = v;
            if (v >= dmin && (best < 0 || v < best)) best = v;
        }
        values.push_back(std::min(limit, best >= 0 ? best : any));
    }
    return values;
}

} // namespace urgsim
