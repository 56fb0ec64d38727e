/*
 * Runs one scan's filter steps over two records that exchange roles. Each filter reads the spare
 * record and writes current(), so the filtered scan ends in current(). The learned median and the
 * limit derived from it outlast single scans and are dropped when the scan size changes. learn()
 * gathers distance histories until backgroundScanCount scans are held.
 */
#include "ScanProcessor.h"

#include "ScanFilters.h"

bool ScanProcessor::prepare() {
    const std::size_t count = current().size();
    if (spare().size() != count) spare().resize(count);
    if (backgroundMedian.size() == count) return false;
    backgroundMedian.clear();
    backgroundLimit.clear();
    return true;
}

bool ScanProcessor::learn() {
    const std::size_t count = current().size();
    // A history of another scan size would mix indices, so it starts again from this scan.
    if (!scanHistory.empty() && scanHistory.front().size() != count) scanHistory.clear();
    scanHistory.push_back(current().distances);
    if (scanHistory.size() < static_cast<std::size_t>(ScanFilters::backgroundScanCount)) return false;
    ScanFilters::backgroundMedian(scanHistory, backgroundMedian);
    scanHistory.clear();
    return true;
}

const std::vector<int32_t>& ScanProcessor::updateLimit(int range, int thick) {
    ScanFilters::backgroundLimit(backgroundMedian, range, thick, backgroundLimit);
    return backgroundLimit;
}

void ScanProcessor::applyMedian(int window) {
    if (window <= 1) return;
    // After the exchange, the scan as read is spare() and the filter writes its result into
    // current().
    exchangeRoles();
    ScanFilters::medianFilter(spare(), current(), window);
}

void ScanProcessor::applySlope(float threshold, int32_t maxDistance) {
    if (backgroundLimit.size() != current().size()) return;
    exchangeRoles();
    ScanFilters::slopeFilter(backgroundLimit, spare(), current(), threshold, angles, maxDistance);
}

void ScanProcessor::publish(ScanRecord& target) const {
    const ScanRecord& source = current();
    target.distances = source.distances;
    target.intensities = source.intensities;
    ScanFilters::toPoints(target.distances, angles, target.points);
}
