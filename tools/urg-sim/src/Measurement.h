#pragma once
// What the simulated scanner reads: its scene seen by ray casting, scan by scan.
#include <vector>

#include "Scene.h"
#include "SensorModel.h"

namespace urgsim {

// Below DMIN: no valid reading at a step.
constexpr long kErrorDistance = 1;

// The readings of scan number `scanIndex` of the scanner's clock, one per step from 0 to AMAX; the scene's
// objects are where they are at that scan's time, and the noise depends only on the seed and the index.
std::vector<long> measureScan(const SensorModel& model, const Scene& scene, unsigned seed, long scanIndex);

// The values for steps first..last in groups of `cluster` steps: the smallest valid reading of each group
// (the smallest of all when none is valid), limited to `limit`.
std::vector<long> groupReadings(const std::vector<long>& readings, int first, int last, int cluster, long dmin,
                                long limit);

} // namespace urgsim
