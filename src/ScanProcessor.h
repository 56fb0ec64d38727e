#pragma once

#include <cstdint>
#include <vector>

#include "ScanAngles.h"
#include "ScanRecord.h"

// The acquisition thread's working state and its steps for one scan, in the order the thread runs them:
// read into current(), prepare(), learn() while a new background is wanted, updateLimit() when the limit
// is stale, then applyMedian(), applySlope() and publish(). The thread owns it alone.
class ScanProcessor {
public:
    // The record the next scan is read into (the raw scan, until the filters exchange roles).
    ScanRecord& current() { return records[currentIndex]; }
    const ScanRecord& current() const { return records[currentIndex]; }

    // The angles of the current scanning range; assigned by the thread when the range or scan size changes.
    ScanAngles angles;

    // Sizes the spare record to the scan. Returns true when the learned background does not hold one value
    // per index and was dropped (always so before the first background is learned).
    bool prepare();

    // Adds the scan to the history; once it holds 41 scans their per-index median becomes the background and
    // the history is emptied. Returns true when a background was learned by this call.
    bool learn();

    bool hasBackground() const { return !backgroundMedian.empty(); }

    // Rebuilds the background limit from the learned median (see ScanFilters::backgroundLimit).
    const std::vector<int32_t>& updateLimit(int range, int thick);

    // Median over window neighbours; a window of 1 or less leaves the scan as read.
    void applyMedian(int window);

    // The slope test against the background limit, skipped while no limit of the scan's size exists.
    void applySlope(float threshold, int32_t maxDistance);

    // Copies the filtered scan into target, reusing its storage, with points computed from the angles.
    void publish(ScanRecord& target) const;

    std::size_t historySize() const { return scanHistory.size(); }
    const std::vector<int32_t>& median() const { return backgroundMedian; }
    const std::vector<int32_t>& limit() const { return backgroundLimit; }

private:
    void exchangeRoles() { currentIndex = 1 - currentIndex; }
    ScanRecord& spare() { return records[1 - currentIndex]; }

    ScanRecord records[2];
    int currentIndex = 0;
    std::vector<std::vector<int32_t>> scanHistory;
    std::vector<int32_t> backgroundMedian;
    std::vector<int32_t> backgroundLimit;
};
