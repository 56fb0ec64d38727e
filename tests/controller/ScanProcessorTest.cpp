/*
 * Drives ScanProcessor through one controller turn per scan: the distances go into current(), then
 * prepare, learn, updateLimit (only after learning), the median filter and the slope filter, in
 * that order. prepare reports true, recorded as dropped, on each of the first forty scans while
 * history gathers and no background exists. The 41st scan learns a per-step median and a limit,
 * empties the history and is the first to be slope filtered. A scan of another size drops the
 * background and limit and restarts the history, and publish copies distances, intensities and
 * points into another record.
 */
#include "ScanProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int32_t wall = 2000;
constexpr int32_t maxRange = 60000;
constexpr std::size_t steps = 64;
constexpr int thick = 30;
constexpr int range = 15;

// A wall at 2000 mm; with an object, indices 20 ... 29 stand at 1000 mm.
std::vector<int32_t> scanOf(bool withObject, std::size_t count = steps) {
    std::vector<int32_t> distances(count, wall);
    if (withObject)
        for (std::size_t i = 20; i < 30 && i < count; ++i) distances[i] = 1000;
    return distances;
}

// One turn of the thread's processing, as the controller runs it, with a background always wanted.
struct Turn {
    bool dropped = false;
    bool learned = false;
};

// The defaults, window 1 and slope inverse 0.3, leave the median filter without effect, so the
// first test sees only the slope filter's changes.
Turn process(ScanProcessor& processor, std::vector<int32_t> distances, int window = 1, float slopeInverse = 0.3f) {
    ScanRecord& scan = processor.current();
    scan.resize(distances.size());
    scan.distances = std::move(distances);
    // Angles are rebuilt only when the step count changes, so scans of the same size keep the ones
    // already set.
    if (processor.angles.size() != scan.size())
        processor.angles.assign(scan.size(), [](int i) { return (i - 32) * 2.0 * M_PI / 1440.0; });
    Turn turn;
    turn.dropped = processor.prepare();
    turn.learned = processor.learn();
    // updateLimit runs only on the turn that learns, as the controller does.
    if (turn.learned) processor.updateLimit(range, thick);
    processor.applyMedian(window);
    processor.applySlope(slopeInverse, maxRange);
    return turn;
}

int replacedCount(const ScanRecord& record) {
    int count = 0;
    for (int32_t d : record.distances) count += d == maxRange;
    return count;
}

} // namespace

TEST(ScanProcessorTest, LearnsFromFortyOneScansAndFiltersFromTheFortyFirst) {
    ScanProcessor processor;
    // The object passes in the first ten scans: the median of the 41 still is the wall.
    for (int scan = 1; scan <= 40; ++scan) {
        const Turn turn = process(processor, scanOf(scan <= 10));
        EXPECT_TRUE(turn.dropped) << "scan " << scan;
        EXPECT_FALSE(turn.learned) << "scan " << scan;
        EXPECT_FALSE(processor.hasBackground());
        // A replaced point reads maxRange, so a count of zero shows the slope filter changed
        // nothing.
        EXPECT_EQ(replacedCount(processor.current()), 0) << "no slope filter before a background, scan " << scan;
    }
    const Turn turn = process(processor, scanOf(true));
    EXPECT_TRUE(turn.learned);
    EXPECT_EQ(processor.median(), std::vector<int32_t>(steps, wall));
    // The limit is the median moved toward the sensor by thick: 2000 - 30 = 1970 at every step.
    EXPECT_EQ(processor.limit(), std::vector<int32_t>(steps, wall - thick));
    EXPECT_EQ(processor.historySize(), 0u);
    // The 41st scan is filtered: the steep edge points of the object in front of the wall are pushed out.
    const ScanRecord& filtered = processor.current();
    EXPECT_EQ(filtered.distances[20], maxRange);
    EXPECT_EQ(filtered.distances[29], maxRange);
    EXPECT_EQ(filtered.distances[25], 1000); // the object's face is flat
    EXPECT_EQ(filtered.distances[19], wall); // on the background
    // Only the two edge steps 20 and 29 reach maxRange; the object's face and the wall keep their
    // distances.
    EXPECT_EQ(replacedCount(filtered), 2);
    // Later scans keep the background.
    EXPECT_FALSE(process(processor, scanOf(true)).dropped);
}

TEST(ScanProcessorTest, ScansOfAnotherSizeDropTheBackgroundAndRestartTheHistory) {
    ScanProcessor processor;
    for (int scan = 0; scan < 41; ++scan) process(processor, scanOf(false));
    ASSERT_TRUE(processor.hasBackground());
    for (int scan = 0; scan < 5; ++scan) process(processor, scanOf(false));
    // History emptied on learning, so five later scans leave exactly five.
    EXPECT_EQ(processor.historySize(), 5u);

    const Turn turn = process(processor, scanOf(false, 32));
    EXPECT_TRUE(turn.dropped);
    EXPECT_FALSE(processor.hasBackground());
    EXPECT_TRUE(processor.limit().empty());
    // History 1 is only the 32-step scan just read.
    EXPECT_EQ(processor.historySize(), 1u) << "the scans of the old size are thrown away";
}

TEST(ScanProcessorTest, MedianWindowOneLeavesTheScanAsRead) {
    ScanProcessor processor;
    std::vector<int32_t> spiky = scanOf(false);
    spiky[10] = 9000;
    process(processor, spiky, 1);
    EXPECT_EQ(processor.current().distances, spiky);
    process(processor, spiky, 3);
    // With window 3, step 10 takes the median of 2000, 9000 and 2000, which is 2000.
    EXPECT_EQ(processor.current().distances[10], wall);
}

TEST(ScanProcessorTest, PublishCopiesTheFilteredScanWithItsPoints) {
    ScanProcessor processor;
    process(processor, scanOf(true), 3);
    ScanRecord target;
    processor.publish(target);
    EXPECT_EQ(target.distances, processor.current().distances);
    // process never fills intensities, so after resize they hold 0 at every step.
    EXPECT_EQ(target.intensities, std::vector<uint16_t>(steps, 0));
    ASSERT_EQ(target.points.size(), steps);
    const double theta = processor.angles.radians[25];
    // Step 25 lies inside the object, so the median of its 1000 mm neighbours keeps it at 1000 mm,
    // and its point is that distance along its angle.
    EXPECT_FLOAT_EQ(target.points[25].x, static_cast<float>(1000 * std::cos(theta)));
    EXPECT_FLOAT_EQ(target.points[25].y, static_cast<float>(1000 * std::sin(theta)));
}
