// Cost of the acquisition thread's work on one 1081-step scan: filters, background limit and the copy
// into the published record with its points, against the 25 ms between two scans of a UTM-30LX.
#include "ScanProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr std::size_t steps = 1081;
constexpr double stepRadians = 2.0 * M_PI / 1440.0;
constexpr int32_t maxDistance = 60000;

// A room with walls 2.5 to 4.7 m away and 3 mm of noise; with a person, a round object 1.5 m ahead.
std::vector<int32_t> roomScan(std::mt19937& random, bool withPerson) {
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<int32_t> distances(steps);
    for (std::size_t i = 0; i < steps; ++i) {
        const double theta = (static_cast<double>(i) - 540.0) * stepRadians;
        const double c = std::cos(theta), s = std::sin(theta);
        double d = 1e9;
        if (c > 1e-9) d = std::min(d, 4000.0 / c);
        if (c < -1e-9) d = std::min(d, -800.0 / c);
        if (std::fabs(s) > 1e-9) d = std::min(d, 2500.0 / std::fabs(s));
        if (withPerson && i >= 520 && i < 560) d = 1500.0;
        distances[i] = static_cast<int32_t>(d + noise(random));
    }
    return distances;
}

ScanProcessor learnedProcessor(std::mt19937& random) {
    ScanProcessor processor;
    processor.angles.assign(steps, [](int i) { return (i - 540) * stepRadians; });
    for (int scan = 0; scan < 41; ++scan) {
        processor.current().resize(steps);
        processor.current().distances = roomScan(random, false);
        processor.prepare();
        processor.learn();
    }
    return processor;
}

void processOneScan(benchmark::State& state, bool rebuildLimit) {
    const int window = static_cast<int>(state.range(0));
    std::mt19937 random(11);
    ScanProcessor processor = learnedProcessor(random);
    processor.updateLimit(15, 30);
    const std::vector<int32_t> raw = roomScan(random, true);
    ScanRecord published;
    for (auto _ : state) {
        processor.current().distances = raw; // stands for the driver's read, which reuses the same storage
        processor.prepare();
        if (rebuildLimit) processor.updateLimit(15, 30);
        processor.applyMedian(window);
        processor.applySlope(0.3f, maxDistance);
        processor.publish(published);
        benchmark::DoNotOptimize(published.points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Every scan: median filter, slope filter, copy and points.
static void BM_ProcessScan(benchmark::State& state) {
    processOneScan(state, false);
}
// The same with the background limit rebuilt (after a change of "BG Thick" or "BG Range").
static void BM_ProcessScanWithLimit(benchmark::State& state) {
    processOneScan(state, true);
}

// Once per learned background: the per-index median of 41 scans.
static void BM_LearnBackground(benchmark::State& state) {
    std::mt19937 random(5);
    std::vector<std::vector<int32_t>> history;
    for (int scan = 0; scan < 41; ++scan) history.push_back(roomScan(random, scan % 3 == 0));
    ScanProcessor processor;
    for (auto _ : state) {
        for (const auto& scan : history) {
            processor.current().distances = scan;
            processor.prepare();
            processor.learn();
        }
        benchmark::DoNotOptimize(processor.median().data());
    }
}

BENCHMARK(BM_ProcessScan)->Arg(5)->Arg(15)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessScanWithLimit)->Arg(5)->Arg(15)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LearnBackground)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
