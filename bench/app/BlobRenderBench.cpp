// Cost of one frame's blob image for a full scan (1081 points), and of one compositor frame (draw the
// blob image, read the combined image back and share it). glFinish makes the GL work count.
#include "BlobViewerUI.h"
#include "ofApp.h"
#include "ofxURGApp.h"

#include "ofMain.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

std::shared_ptr<ofAppBaseWindow> window() {
    static std::shared_ptr<ofAppBaseWindow> w = [] {
        ofGLFWWindowSettings settings;
        settings.setSize(64, 48);
        settings.visible = false;
        return ofCreateWindow(settings);
    }();
    return w;
}

// A 270 degree scan of a room 2 to 4 m away, calibrated onto the blob image; with `person` only a person of
// 40 points is inside, the rest pushed out to the far limit as the filters do with a learned background.
void prepare(BlobViewerUI& blob, int count, bool person = false) {
    blob.loadShaders();
    blob.homography(0, 0) = 1.0f / 8000;
    blob.homography(1, 1) = 1.0f / 8000;
    blob.homography(3, 0) = 0.5f;
    blob.homography(3, 1) = 0.5f;
    blob.points.clear();
    for (int i = 0; i < count; ++i) {
        const float angle = float(-0.75 * M_PI + 1.5 * M_PI * i / (count - 1));
        const float distance = 3000 + 1000 * std::sin(angle * 5);
        blob.points.emplace_back(distance * std::cos(angle), distance * std::sin(angle));
    }
    if (!person) return;
    for (int i = 0; i < count; ++i) {
        const float angle = float(-0.75 * M_PI + 1.5 * M_PI * i / (count - 1));
        const bool inPerson = std::fabs(angle - 0.3f) < 0.05f;
        const float distance = inPerson ? 2000 : 60000;
        blob.points[size_t(i)] = ofVec2f(distance * std::cos(angle), distance * std::sin(angle));
    }
}

void BM_BlobRender(benchmark::State& state) {
    if (!window()) {
        state.SkipWithError("no display: run under scripts/with-xvfb");
        return;
    }
    BlobViewerUI blob;
    prepare(blob, int(state.range(0)), state.range(1) != 0);
    blob.render();
    glFinish();
    for (auto _ : state) {
        blob.render();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BlobRender)
    ->ArgNames({"points", "person"})
    ->Args({1, 0})
    ->Args({1081, 0})
    ->Args({1081, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_CompositorFrame(benchmark::State& state) {
    if (!window()) {
        state.SkipWithError("no display: run under scripts/with-xvfb");
        return;
    }
    const auto data = std::filesystem::temp_directory_path() / ("app-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(data);
    ofSetDataPathRoot(data.string());
    // Never set up: no controller thread runs; only their blob renderers are used.
    std::vector<std::shared_ptr<ofxURGApp>> scanners;
    for (int i = 0; i < state.range(0); ++i) {
        auto scanner = std::make_shared<ofxURGApp>(i);
        scanner->blobViewerUI = std::make_shared<BlobViewerUI>();
        prepare(*scanner->blobViewerUI, 1081, true);
        scanner->blobViewerUI->render();
        scanners.push_back(scanner);
    }
    ofApp compositor(scanners);
    compositor.setup();
    for (auto _ : state) {
        compositor.update();
        glFinish();
    }
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_CompositorFrame)->ArgName("scanners")->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
