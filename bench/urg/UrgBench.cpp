// Cost of the scanner link: decoding one 1081-step MD scan, and the driver's CPU while it reads a
// 40 Hz stream from the simulator on 127.0.0.1 (bounded to 80 scans, two seconds).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ScanReplyParser.h"
#include "Scanner.h"
#include "ScipEncoder.h"
#include "Urg_driver.h"

namespace {

// Builds an MD reply as the simulator encodes it and splits it into lines without their LF. Each
// distance takes three characters and is 500 + (i * 37) % 20000, so step 1 gives 537 and step 541
// gives 537 again after wrapping.
std::vector<std::string> mdScanLines(int steps) {
    std::string data;
    for (int i = 0; i < steps; ++i) urgsim::scip::appendEncoded(data, 500 + (i * 37) % 20000, 3);
    std::string reply = "MD0000108000000\n";
    urgsim::scip::appendStatus(reply, "99");
    std::string stamp;
    urgsim::scip::appendEncoded(stamp, 123456, 4);
    // The four-character timestamp is followed by its checksum character, as in a real reply.
    reply += stamp + urgsim::scip::checksum(stamp) + "\n";
    urgsim::scip::appendDataLines(reply, data);
    // The empty line that ends the reply becomes the last element of lines.
    reply += '\n';
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t lf; (lf = reply.find('\n', start)) != std::string::npos; start = lf + 1)
        lines.push_back(reply.substr(start, lf - start));
    return lines;
}

void BM_DecodeMdScan1081(benchmark::State& state) {
    const auto lines = mdScanLines(1081);
    qrk::ScanReplyParser parser;
    parser.begin("MD00001080000", 3, 1081);
    std::vector<long> distances;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            // Only a line that completes the scan triggers decoding, and distances is reused
            // across iterations.
            if (parser.feed(line) == qrk::ScanReplyParser::Result::Scan) parser.decodeInto(distances);
        }
        benchmark::DoNotOptimize(distances.data());
    }
    // The size is checked after the loop, so the check adds nothing to the measured time.
    if (distances.size() != 1081) state.SkipWithError("the scan did not decode");
    state.SetItemsProcessed(state.iterations());
    // 3400 is a round figure for one reply. The data alone is 1081 * 3 = 3243 characters, before
    // line checksums and headers.
    state.SetBytesProcessed(state.iterations() * 3400);
}
BENCHMARK(BM_DecodeMdScan1081)->Unit(benchmark::kMicrosecond);

// CPU time (of the reading thread) per scan received at 40 Hz; real time is the scanner's pace.
void BM_DriverReads40HzStream(benchmark::State& state) {
    urgsim::ScannerOptions options;
    urgsim::SensorModel::byName("UTM-30LX", options.model);
    urgsim::Scanner scanner(options);
    std::string error;
    qrk::Urg_driver driver;
    if (!scanner.start(error) || !driver.open("127.0.0.1", scanner.port(), qrk::Lidar::Ethernet) ||
        !driver.start_measurement()) {
        state.SkipWithError(driver.what());
        return;
    }
    std::vector<long> distances;
    for (auto _ : state) {
        if (!driver.get_distance(distances)) {
            state.SkipWithError(driver.what());
            break;
        }
    }
    // Measurement is stopped before the driver and the simulated scanner are destroyed.
    driver.stop_measurement();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DriverReads40HzStream)->Iterations(80)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
