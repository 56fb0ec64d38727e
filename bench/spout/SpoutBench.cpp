// Per-frame cost of sharing the compositor's 960 x 240 image: publishing and copying it through shared
// memory, and SendTexture with its GL read-back. Compare with the 16.7 ms of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "SpoutSender.h"
#include "SpoutSharedFrame.h"
#include "ofMain.h"

namespace {

// The process id keeps the shared-memory names of two benchmark runs apart, and `what` keeps the
// three benchmarks of one run apart.
std::string benchName(const char* what) {
    return "bench-" + std::to_string(getpid()) + "-" + what;
}

void BM_SharedFrameWrite(benchmark::State& state) {
    const auto width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
    std::string error;
    auto shared = SpoutSharedFrame::create(benchName("write"), width, height, error);
    if (!shared) return state.SkipWithError(error.c_str());
    // Four bytes per pixel, each set to 7. The row stride passed to write is width * 4, so 3840
    // bytes for a 960-pixel row.
    const std::vector<uint8_t> pixels(size_t(width) * height * 4, 7);
    for (auto _ : state) shared->write(pixels.data(), size_t(width) * 4, false);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_SharedFrameWrite)->Args({960, 240})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

void BM_SharedFrameRead(benchmark::State& state) {
    const auto width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
    std::string error;
    auto shared = SpoutSharedFrame::create(benchName("read"), width, height, error);
    if (!shared) return state.SkipWithError(error.c_str());
    // A second handle on the same frame, opened by name as a receiving process would open it.
    auto reader = SpoutSharedFrame::open(shared->getName(), error);
    if (!reader) return state.SkipWithError(error.c_str());
    const std::vector<uint8_t> pixels(size_t(width) * height * 4, 7);
    // One write before the loop gives the reader a frame to find.
    shared->write(pixels.data(), size_t(width) * 4, false);
    SpoutFrame frame;
    for (auto _ : state) {
        // Any read that does not report a new frame marks the benchmark as skipped.
        if (reader->read(frame, 0) != SpoutSharedFrame::ReadResult::NewFrame) state.SkipWithError("no frame");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_SharedFrameRead)->Args({960, 240})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// The whole send of an RGB framebuffer texture, as the compositor makes it.
void BM_SendTexture(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    ofGLFWWindowSettings settings;
    settings.setSize(64, 48);
    settings.visible = false;
    auto window = ofCreateWindow(settings);
    // The hidden window supplies the GL context that the fbo and SendTexture need.
    if (!window) return state.SkipWithError("no window: run under scripts/with-xvfb");
    {
        ofFbo fbo;
        ofFbo::Settings fboSettings;
        fboSettings.width = width;
        fboSettings.height = height;
        fboSettings.colorFormats = {GL_RGB};
        fbo.allocate(fboSettings);
        const ofTextureData& data = fbo.getTexture().getTextureData();
        SpoutSender sender;
        if (!sender.CreateSender(benchName("send").c_str(), unsigned(width), unsigned(height), 87)) {
            return state.SkipWithError("CreateSender failed");
        }
        for (auto _ : state) {
            if (!sender.SendTexture(data.textureID, GLuint(data.textureTarget), unsigned(width), unsigned(height),
                                    false, 0)) {
                state.SkipWithError("SendTexture failed");
                break;
            }
        }
        // Counts four bytes per pixel although the texture is RGB: 960 * 240 * 4 = 921600 bytes
        // per send.
        state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
    }
    // Closing the window and running the main loop tears it down before the next benchmark creates
    // its own.
    window->setWindowShouldClose();
    ofGetMainLoop()->loop();
}
BENCHMARK(BM_SendTexture)->Args({960, 240})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
