#include "ScanFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ScanFilters {

namespace {

// Index i + offset, clamped to 0 ... count - 1.
inline std::size_t clampedIndex(std::size_t i, long offset, std::size_t count) {
    const long j = static_cast<long>(i) + offset;
    if (j < 0) return 0;
    if (j >= static_cast<long>(count)) return count - 1;
    return static_cast<std::size_t>(j);
}

} // namespace

void backgroundMedian(const std::vector<std::vector<int32_t>>& history, std::vector<int32_t>& median) {
    if (history.empty()) {
        median.clear();
        return;
    }
    const std::size_t count = history.front().size();
    median.resize(count);
    std::vector<int32_t> column(history.size());
    const std::size_t middle = history.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < history.size(); ++k) column[k] = history[k][i];
        std::nth_element(column.begin(), column.begin() + static_cast<long>(middle), column.end());
        median[i] = column[middle];
    }
}

void backgroundLimit(const std::vector<int32_t>& median, int range, int thick, std::vector<int32_t>& limit) {
    const std::size_t count = median.size();
    limit.resize(count);
    const long first = -static_cast<long>(range / 2);
    for (std::size_t i = 0; i < count; ++i) {
        int32_t smallest = std::numeric_limits<int32_t>::max();
        for (long k = 0; k < range; ++k) smallest = std::min(smallest, median[clampedIndex(i, first + k, count)]);
        // Formed in 64 bits: a thickness from a hand-edited settings file must not overflow.
        const int64_t value = static_cast<int64_t>(smallest) - thick;
        limit[i] = static_cast<int32_t>(
            std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    }
}

void medianFilter(const ScanRecord& source, ScanRecord& destination, int window) {
    const std::size_t count = source.size();
    if (destination.size() != count) destination.resize(count);
    if (count == 0 || window < 1) return;

    // The window of index i holds the unclamped slots u = i - window/2 ... i - window/2 + window - 1, each
    // with the value at u clamped to the scan. Kept sorted by (distance, slot): ascending distances, equal
    // distances in window order. Sliding to the next index removes one slot and inserts one, so each index
    // costs a shift of at most window entries instead of a sort.
    struct Entry {
        int32_t distance;
        long slot;
        uint16_t intensity;
    };
    const auto before = [](const Entry& a, const Entry& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.slot < b.slot);
    };
    const auto entryAt = [&](long slot) {
        const std::size_t j = clampedIndex(0, slot, count);
        return Entry{source.distances[j], slot, source.intensities[j]};
    };

    std::vector<Entry> sorted;
    sorted.reserve(static_cast<std::size_t>(window));
    const long first = -static_cast<long>(window / 2);
    for (long k = 0; k < window; ++k) sorted.push_back(entryAt(first + k));
    std::sort(sorted.begin(), sorted.end(), before);

    const std::size_t middle = static_cast<std::size_t>(window / 2);
    for (std::size_t i = 0;; ++i) {
        destination.distances[i] = sorted[middle].distance;
        destination.intensities[i] = sorted[middle].intensity;
        if (i + 1 == count) break;
        const long leaving = static_cast<long>(i) + first;
        const Entry out = entryAt(leaving);
        sorted.erase(std::lower_bound(sorted.begin(), sorted.end(), out, before));
        const Entry in = entryAt(leaving + window);
        sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), in, before), in);
    }
}

void slopeFilter(const std::vector<int32_t>& limit, const ScanRecord& source, ScanRecord& destination, float threshold,
                 const ScanAngles& angles, int32_t maxDistance) {
    const std::size_t count = source.size();
    if (destination.size() != count) destination.resize(count);
    const bool hasLimit = limit.size() == count;
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t d = source.distances[i];
        const std::size_t a = clampedIndex(i, -1, count);
        const std::size_t b = clampedIndex(i, 1, count);
        const double arc = std::fabs(angles.radians[b] - angles.radians[a]) * d;
        const int64_t rise = std::llabs(static_cast<int64_t>(source.distances[b]) - source.distances[a]);
        // 0 / 0 gives NaN, which fails the test below and leaves the decision to the background.
        const float ratio = static_cast<float>(arc / static_cast<double>(rise));
        const bool keep = ratio >= threshold || !hasLimit || d >= limit[i];
        destination.distances[i] = keep ? d : maxDistance;
    }
}

void toPoints(const std::vector<int32_t>& distances, const ScanAngles& angles, std::vector<ofVec2f>& points) {
    const std::size_t count = distances.size();
    if (points.size() != count) points.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double d = distances[i];
        points[i] = ofVec2f(static_cast<float>(d * angles.cosines[i]), static_cast<float>(d * angles.sines[i]));
    }
}

} // namespace ScanFilters
