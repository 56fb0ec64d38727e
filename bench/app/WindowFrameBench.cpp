// CPU time of a scanner window's whole frame (update and draw: panel, scan view, blob image, warped view)
// with a live scan from a simulated scanner on 127.0.0.1, panels shown and hidden. The main thread's CPU and
// the whole process's (the renderer's threads included) per frame are reported as counters; glFinish makes
// the GL work count in the frame that asked for it.
#include "ofxURGApp.h"

#include "Scanner.h"
#include "ofMain.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Two metres deep and wide in front of the sensor, where the simulated person walks.
const char* const field = "<CALIBRATION_DATA>\n"
                          "    <PT_PAIR><SRC_X>3000</SRC_X><SRC_Y>1500</SRC_Y></PT_PAIR>\n"
                          "    <PT_PAIR><SRC_X>3000</SRC_X><SRC_Y>-1500</SRC_Y></PT_PAIR>\n"
                          "    <PT_PAIR><SRC_X>500</SRC_X><SRC_Y>-1500</SRC_Y></PT_PAIR>\n"
                          "    <PT_PAIR><SRC_X>500</SRC_X><SRC_Y>1500</SRC_Y></PT_PAIR>\n"
                          "</CALIBRATION_DATA>\n";

void BM_ScannerWindowFrame(benchmark::State& state) {
    urgsim::ScannerOptions options;
    urgsim::SensorModel::byName("UTM-30LX", options.model);
    urgsim::Scanner scanner(options);
    std::string error;
    if (!scanner.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ofGLFWWindowSettings settings;
    settings.setSize(1024, 768);
    settings.setGLVersion(2, 1);
    settings.numSamples = 4;
    settings.visible = false;
    std::shared_ptr<ofAppBaseWindow> window = ofCreateWindow(settings);
    if (!window) {
        state.SkipWithError("no display: run under scripts/with-xvfb");
        return;
    }
    const auto data = std::filesystem::temp_directory_path() / ("window-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(data / "settings");
    std::ofstream(data / "settings" / "urg_homo_0.xml") << field;
    ofSetDataPathRoot(data.string() + "/");

    auto app = std::make_shared<ofxURGApp>(0);
    app->controller.getParameterGroup().get<std::string>("IP").set("127.0.0.1");
    app->controller.getParameterGroup().get<std::string>("Port").set(std::to_string(scanner.port()));
    ofRunApp(window, app);
    ofxURGApp::showPanels = state.range(0) != 0;
    auto frame = [&] {
        window->makeCurrent();
        window->update();
        window->draw();
        glFinish();
    };
    // The background is learned from the first scans; the person then stands out, the rest is pushed away.
    const auto start = std::chrono::steady_clock::now();
    while (app->controller.frontPoints().empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        frame();
    app->controller.getParameterGroup().get<bool>("BG Calc").set(true);
    for (int i = 0; i < 60; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }

    double mainCpu = 0, processCpu = 0;
    for (auto _ : state) {
        const double m0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), p0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        frame();
        mainCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - m0;
        processCpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0;
    }
    state.counters["main_ms"] = benchmark::Counter(1e3 * mainCpu / double(state.iterations()));
    state.counters["process_ms"] = benchmark::Counter(1e3 * processCpu / double(state.iterations()));
    state.counters["points"] = benchmark::Counter(double(app->controller.frontPoints().size()));

    ofxURGApp::showPanels = true;
    app.reset();
    window->setWindowShouldClose();
    ofGetMainLoop()->loop();
    window.reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_ScannerWindowFrame)->ArgName("panels")->Arg(1)->Arg(0)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
