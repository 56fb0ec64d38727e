/*
 * Tests the scan pipeline pieces one by one: ScanRecord storage, the per-index median over a
 * history of scans, the background limit window, the median filter that carries intensities with
 * distances, the slope filter that pushes steep points in front of the background out to the
 * maximum range, and the polar to point conversion. Small helpers build evenly spaced angle tables
 * and records of given distances. The median filter is also checked against a plain reference, a
 * stable sort of each clamped window, over random scans of many sizes and windows 1 to 16.
 */
#include "ScanFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace {

// 2π / 1440 is 0.25 degree, about 0.00436 rad per index.
constexpr double stepRadians = 2.0 * M_PI / 1440.0; // a 0.25-degree scanner

// Index i gets angle (firstStep + i) steps, so the default -540 puts index 0 at -135 degrees.
ScanAngles uniformAngles(std::size_t count, int firstStep = -540) {
    ScanAngles angles;
    angles.assign(count, [firstStep](int i) { return (firstStep + i) * stepRadians; });
    return angles;
}

// resize() first makes all three arrays the same length. The distances are then replaced, and the
// intensities only when some are given, otherwise they stay zero.
ScanRecord recordOf(std::vector<int32_t> distances, std::vector<uint16_t> intensities = {}) {
    ScanRecord record;
    record.resize(distances.size());
    record.distances = std::move(distances);
    if (!intensities.empty()) record.intensities = std::move(intensities);
    return record;
}

constexpr int32_t int32Max = std::numeric_limits<int32_t>::max();

} // namespace

// clear() empties every array but keeps the distance capacity, so a record can be refilled without
// reallocating.
TEST(ScanRecordTest, ResizeFillsZerosAndClearKeepsCapacity) {
    ScanRecord record;
    record.resize(3);
    EXPECT_EQ(record.size(), 3u);
    EXPECT_EQ(record.distances, std::vector<int32_t>(3, 0));
    EXPECT_EQ(record.intensities, std::vector<uint16_t>(3, 0));
    ASSERT_EQ(record.points.size(), 3u);
    EXPECT_EQ(record.points[2].x, 0.0f);
    EXPECT_EQ(record.points[2].y, 0.0f);
    const std::size_t capacity = record.distances.capacity();
    record.clear();
    EXPECT_TRUE(record.empty());
    EXPECT_TRUE(record.intensities.empty());
    EXPECT_TRUE(record.points.empty());
    EXPECT_EQ(record.distances.capacity(), capacity);
}

// With 41 scans the median is the 21st smallest value. Index 0 holds -10 ... 30, giving 10. Index
// 1 holds 20 readings of 700 and 21 of 2000, so the passer-by is outvoted and 2000 wins. Index 2
// gives 1234.
TEST(BackgroundMedianTest, TakesTheMiddleOfFortyOneScansPerIndex) {
    std::vector<std::vector<int32_t>> history;
    std::mt19937 random(7);
    std::vector<int32_t> shuffled(ScanFilters::backgroundScanCount);
    std::iota(shuffled.begin(), shuffled.end(), -10); // -10 ... 30: signed order matters
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (int k = 0; k < ScanFilters::backgroundScanCount; ++k) {
        // index 0: a permutation of -10 ... 30; index 1: a wall at 2000 with a passer-by in 20 scans;
        // index 2: every scan the same.
        history.push_back({shuffled[k], k < 20 ? 700 : 2000, 1234});
    }
    std::vector<int32_t> median;
    ScanFilters::backgroundMedian(history, median);
    EXPECT_EQ(median, (std::vector<int32_t>{10, 2000, 1234}));
}

// An empty history must also clear the output, leaving no stale values behind.
TEST(BackgroundMedianTest, EmptyHistoryGivesEmptyMedian) {
    std::vector<int32_t> median{1, 2};
    ScanFilters::backgroundMedian({}, median);
    EXPECT_TRUE(median.empty());
}

struct LimitCase {
    int range;
    int thick;
    std::vector<int32_t> expected;
};

class BackgroundLimitTest : public testing::TestWithParam<LimitCase> {};

// Each limit is the smallest median in a window of range indices around i, minus thick. For
// example, with range 3 at i = 1 the window is 0 ... 2, min(100, 200, 50) = 50, and 50 - 10 = 40.
TEST_P(BackgroundLimitTest, SmallestMedianInTheWindowMinusThickness) {
    const std::vector<int32_t> median{100, 200, 50, 300, 400};
    std::vector<int32_t> limit;
    ScanFilters::backgroundLimit(median, GetParam().range, GetParam().thick, limit);
    EXPECT_EQ(limit, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Windows, BackgroundLimitTest,
                         testing::Values(
                             // Range 0: no index is visited, every limit is the largest value minus the thickness.
                             LimitCase{0, 30, std::vector<int32_t>(5, int32Max - 30)},
                             LimitCase{1, 10, {90, 190, 40, 290, 390}},
                             // Even range: the window is i - 1 ... i.
                             LimitCase{2, 10, {90, 90, 40, 40, 290}},
                             // Odd range centred on i, the borders clamped.
                             LimitCase{3, 10, {90, 40, 40, 40, 290}}, LimitCase{15, 0, {50, 50, 50, 50, 50}}));

// Range 0 starts from the int32 maximum, and subtracting -5 would pass it; the limit is expected
// to stay at int32Max.
TEST(BackgroundLimitTest, NegativeThicknessDoesNotOverflow) {
    std::vector<int32_t> limit;
    ScanFilters::backgroundLimit({100}, 0, -5, limit);
    EXPECT_EQ(limit, std::vector<int32_t>{int32Max});
}

struct MedianCase {
    const char* name;
    std::vector<int32_t> distances;
    int window;
    std::vector<int32_t> expected;
};

class MedianFilterTest : public testing::TestWithParam<MedianCase> {};

// Only the distances are compared, but the intensity and point arrays must also come out the size
// of the source.
TEST_P(MedianFilterTest, MedianOverClampedWindow) {
    const ScanRecord source = recordOf(GetParam().distances);
    ScanRecord destination;
    ScanFilters::medianFilter(source, destination, GetParam().window);
    EXPECT_EQ(destination.distances, GetParam().expected);
    EXPECT_EQ(destination.intensities.size(), source.size());
    EXPECT_EQ(destination.points.size(), source.size());
}

// Window 2 spans i - 1 ... i and takes the larger value, so index 2 sees {50, 20} and gives 50.
// Window 5 on three values clamps indices 0, 0, 0, 1, 2 at index 0, which sorts to 10, 10, 10, 20,
// 50 and gives 10.
INSTANTIATE_TEST_SUITE_P(Windows, MedianFilterTest,
                         testing::Values(MedianCase{"WindowOneIsIdentity", {10, 50, 20}, 1, {10, 50, 20}},
                                         MedianCase{"BorderValuesRepeat", {10, 50, 20}, 3, {10, 20, 20}},
                                         MedianCase{"WindowWiderThanScan", {10, 50, 20}, 5, {10, 20, 20}},
                                         MedianCase{"EvenWindowTakesUpperMiddle", {10, 50, 20}, 2, {10, 50, 50}},
                                         MedianCase{"SpikeRemoved",
                                                    {500, 500, 9000, 500, 500, 0, 500},
                                                    3,
                                                    {500, 500, 500, 500, 500, 500, 500}},
                                         MedianCase{"EmptyScan", {}, 5, {}}),
                         [](const testing::TestParamInfo<MedianCase>& info) { return info.param.name; });

// Index 2 sees (5,2) (5,3) (9,4), giving intensity 3. Index 0 sees the border twice, (7,1) (7,1)
// (5,2), giving 1.
TEST(MedianFilterTest, IntensitiesTravelWithTheirDistancesInWindowOrder) {
    const ScanRecord source = recordOf({7, 5, 5, 9}, {1, 2, 3, 4});
    ScanRecord destination;
    ScanFilters::medianFilter(source, destination, 3);
    EXPECT_EQ(destination.distances, (std::vector<int32_t>{7, 5, 5, 9}));
    // Index 1 sees (7,1) (5,2) (5,3): the stable order puts (5,3) in the middle.
    EXPECT_EQ(destination.intensities, (std::vector<uint16_t>{1, 3, 3, 4}));
}

// limit holds one background distance per index; an empty limit means there is no background, so
// nothing is replaced.
struct SlopeCase {
    const char* name;
    std::vector<int32_t> distances;
    std::vector<int32_t> limit;
    float threshold;
    std::vector<int32_t> expected;
};

class SlopeFilterTest : public testing::TestWithParam<SlopeCase> {};

// Replaced readings are set to this value.
constexpr int32_t maxRange = 30000;

// A point is replaced only when it lies below its limit and its arc to rise ratio is under the
// threshold. A NaN ratio from 0 / 0 never reaches the threshold, so such a point is replaced
// whenever it lies in front.
TEST_P(SlopeFilterTest, PushesSteepPointsInFrontOfTheBackgroundOut) {
    const ScanRecord source = recordOf(GetParam().distances);
    ScanRecord destination;
    destination.resize(source.size());
    ScanFilters::slopeFilter(GetParam().limit, source, destination, GetParam().threshold, uniformAngles(source.size()),
                             maxRange);
    EXPECT_EQ(destination.distances, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlopeFilterTest,
    testing::Values(
        // The mixed readings on the edge of an object: in front of the background and steep.
        SlopeCase{"SteepEdgeInFrontReplaced",
                  {1000, 1000, 700, 500, 500},
                  std::vector<int32_t>(5, 990),
                  0.3f,
                  {1000, 1000, maxRange, maxRange, 500}},
        SlopeCase{"NoBackgroundKeepsAll", {1000, 1000, 700, 500, 500}, {}, 0.3f, {1000, 1000, 700, 500, 500}},
        SlopeCase{"BehindBackgroundKept",
                  {1000, 1000, 700, 500, 500},
                  std::vector<int32_t>(5, 400),
                  0.3f,
                  {1000, 1000, 700, 500, 500}},
        // 0.0044 rad x 501 mm over 2 mm: about 1.1, a gentle surface in front of the background.
        SlopeCase{"GentleSurfaceInFrontKept", {500, 501, 502}, std::vector<int32_t>(3, 990), 0.3f, {500, 501, 502}},
        // Threshold 0: every ratio passes except 0 / 0.
        SlopeCase{"ThresholdZeroOnlyNaNReplaced",
                  {1000, 1000, 700, 0, 0, 0},
                  std::vector<int32_t>(6, 990),
                  0.0f,
                  {1000, 1000, 700, 0, maxRange, maxRange}},
        SlopeCase{"ZeroInsideBackgroundReplaced",
                  {1000, 0, 1000},
                  std::vector<int32_t>(3, 990),
                  0.3f,
                  {1000, maxRange, 1000}},
        // One value: both neighbours are index 0, the ratio is NaN, the background decides.
        SlopeCase{"SingleValueInFront", {50}, {100}, 0.3f, {maxRange}},
        SlopeCase{"SingleValueBehind", {200}, {100}, 0.3f, {200}},
        // The first and last index take their single inner neighbour: steep at both ends.
        SlopeCase{"BordersUseInnerNeighbour",
                  {500, 1000, 1000, 1000, 500},
                  std::vector<int32_t>(5, 990),
                  0.3f,
                  {maxRange, 1000, 1000, 1000, maxRange}}),
    [](const testing::TestParamInfo<SlopeCase>& info) { return info.param.name; });

TEST(SlopeFilterTest, BorderRatioUsesOneSidedAngle) {
    // Index 0 of {900, 1000}: arc = step x 900, rise 100, ratio = 0.0393. A threshold just above keeps
    // nothing, just below keeps the point: the angle span is one step, not two.
    const double ratio = stepRadians * 900.0 / 100.0;
    const ScanRecord source = recordOf({900, 1000});
    const std::vector<int32_t> limit(2, 990);
    ScanRecord destination;
    // The threshold sits just above the ratio, so the border point counts as steep and in front of
    // 990, and is replaced.
    ScanFilters::slopeFilter(limit, source, destination, static_cast<float>(ratio * 1.01), uniformAngles(2), maxRange);
    EXPECT_EQ(destination.distances[0], maxRange);
    ScanFilters::slopeFilter(limit, source, destination, static_cast<float>(ratio * 0.99), uniformAngles(2), maxRange);
    EXPECT_EQ(destination.distances[0], 900);
}

// Expected values repeat the double-precision formula d·cos θ, d·sin θ before the cast to float,
// so exact equality holds only if toPoints rounds at the same place.
TEST(ToPointsTest, PolarToSensorFrameInDoublePrecision) {
    ScanAngles angles;
    const std::vector<double> thetas{0.0, M_PI / 2, M_PI, -M_PI / 2, 0.3};
    angles.assign(thetas.size(), [&](int i) { return thetas[static_cast<std::size_t>(i)]; });
    const std::vector<int32_t> distances{1000, 2000, 3000, 4000, 12345};
    std::vector<ofVec2f> points;
    ScanFilters::toPoints(distances, angles, points);
    ASSERT_EQ(points.size(), distances.size());
    for (std::size_t i = 0; i < thetas.size(); ++i) {
        EXPECT_EQ(points[i].x, static_cast<float>(distances[i] * std::cos(thetas[i]))) << i;
        EXPECT_EQ(points[i].y, static_cast<float>(distances[i] * std::sin(thetas[i]))) << i;
    }
    // Empty input must clear the points that the first call left.
    ScanFilters::toPoints({}, ScanAngles{}, points);
    EXPECT_TRUE(points.empty());
}

namespace {

// The median filter as plainly stated: a stable sort by distance of each clamped window.
ScanRecord referenceMedian(const ScanRecord& source, int window) {
    // Signed long, so that i - window / 2 + k can go below zero before it is clamped.
    const long n = static_cast<long>(source.size());
    ScanRecord result;
    result.resize(source.size());
    std::vector<std::pair<int32_t, uint16_t>> buffer;
    for (long i = 0; i < n; ++i) {
        buffer.clear();
        for (long k = 0; k < window; ++k) {
            // Clamping repeats the border value for every position outside the scan.
            const long j = std::clamp(i - window / 2 + k, 0L, n - 1);
            buffer.emplace_back(source.distances[static_cast<std::size_t>(j)],
                                source.intensities[static_cast<std::size_t>(j)]);
        }
        // A stable sort keeps equal distances in window order, and that order decides which
        // intensity is taken.
        std::stable_sort(buffer.begin(), buffer.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // window / 2 is the middle for odd windows and the upper middle for even ones, for example
        // index 1 of 2.
        result.distances[static_cast<std::size_t>(i)] = buffer[static_cast<std::size_t>(window / 2)].first;
        result.intensities[static_cast<std::size_t>(i)] = buffer[static_cast<std::size_t>(window / 2)].second;
    }
    return result;
}

} // namespace

// Distances are multiples of 100 from 0 to 500, and each intensity is its own index, so a wrong
// tie order shows up. Counts from 1 up to 1081 meet windows wider than the scan.
TEST(MedianFilterTest, MatchesAStableSortOfEveryWindow) {
    std::mt19937 random(3);
    for (std::size_t count : {1u, 2u, 7u, 40u, 1081u}) {
        // Few distinct distances, so that ties and their order matter; intensities tell equal distances apart.
        std::uniform_int_distribution<int32_t> distance(0, 5);
        ScanRecord source;
        source.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            source.distances[i] = distance(random) * 100;
            source.intensities[i] = static_cast<uint16_t>(i);
        }
        for (int window = 1; window <= 16; ++window) {
            ScanRecord destination;
            ScanFilters::medianFilter(source, destination, window);
            const ScanRecord expected = referenceMedian(source, window);
            EXPECT_EQ(destination.distances, expected.distances) << "count " << count << " window " << window;
            EXPECT_EQ(destination.intensities, expected.intensities) << "count " << count << " window " << window;
        }
    }
}
