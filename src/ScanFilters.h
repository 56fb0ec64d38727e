#pragma once

#include <cstdint>
#include <vector>

#include "ScanAngles.h"
#include "ScanRecord.h"

// The per-scan filters of the acquisition thread and the background it learns. Pure functions: the
// sensor's geometry comes in as a ScanAngles table, its maximum distance as a value.
namespace ScanFilters {

// Number of scans whose per-index median is the learned background.
constexpr int backgroundScanCount = 41;

// Per-index median of the scans in history (all of the first scan's size): the element at position
// count / 2 of the ascending values. median is resized to that size.
void backgroundMedian(const std::vector<std::vector<int32_t>>& history, std::vector<int32_t>& median);

// For every index i: the smallest median over the range indices i - range/2 ... i - range/2 + range - 1
// (clamped to the scan), minus thick. With range < 1 the minimum stays at the largest 32-bit value.
void backgroundLimit(const std::vector<int32_t>& median, int range, int thick, std::vector<int32_t>& limit);

// Median over window neighbouring indices (clamped, so border values repeat), carrying each distance's
// intensity along. Equal distances keep their order in the window; an even window takes the upper of the
// two middle values. destination takes source's size; its points are left alone.
void medianFilter(const ScanRecord& source, ScanRecord& destination, int window);

// Pushes to maxDistance each distance that lies in front of limit on a steep edge: the arc between its two
// neighbours over their difference in range is below threshold. Only destination's distances are written;
// angles must hold one angle per index of source.
void slopeFilter(const std::vector<int32_t>& limit, const ScanRecord& source, ScanRecord& destination, float threshold,
                 const ScanAngles& angles, int32_t maxDistance);

// x = d cos(theta), y = d sin(theta), formed in double precision; points takes distances' size.
void toPoints(const std::vector<int32_t>& distances, const ScanAngles& angles, std::vector<ofVec2f>& points);

} // namespace ScanFilters
