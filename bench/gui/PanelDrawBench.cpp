// CPU time of one draw of a scanner window's settings panel (its four groups and twenty-odd controls) into
// a window like a scanner's (1024 x 768, four samples), as prepared and with one value changing every frame.
// glFinish makes the GL work count.
#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofWindowSettings.h"
#include "ofxKPPanel.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::shared_ptr<ofAppBaseWindow> window() {
    static std::shared_ptr<ofAppBaseWindow> w = [] {
        ofGLFWWindowSettings settings;
        settings.setSize(1024, 768);
        settings.numSamples = 4;
        settings.visible = false;
        return ofCreateWindow(settings);
    }();
    return w;
}

// The groups a scanner window's panel shows, with their kinds of control.
struct ScannerPanel {
    ScannerPanel() {
        status.set("", "connected.");
        status.setSerializable(false);
        controller.setName("URG Controller");
        controller.add(status, address.set("IP", "127.0.0.1"), port.set("Port", "10940"));
        controller.add(minDegree.set("Min Degree", -135, -135, 135), maxDegree.set("Max Degree", 135, -135, 135));
        controller.add(median.set("Median", 5, 1, 15), slope.set("Slope Inverse", 1, 0, 2.5f));
        controller.add(thick.set("BG Thick", 10, 0, 100), range.set("BG Range", 10, 0, 100));
        controller.add(calc.set("BG Calc", false));
        viewer.setName("URG Viewer");
        viewer.add(angle.set("URG Angle", 90, 0, 360), offset.set("Offset", 0.1f, 0, 1),
                   scale.set("Scale", 0.5f, 0, 1));
        homography.setName("Homography");
        homography.add(grid.set("Show homo grid", true));
        homography.add(roi.set("ROI", ofRectangle(0, 0, 1, 1), ofRectangle(0, 0, 0, 0), ofRectangle(1, 1, 1, 1)));
        blob.setName("Blob Viewer");
        blob.add(fboWidth.set("Fbo Width", 960, 100, 1000), fboHeight.set("Fbo Height", 540, 100, 1000));
        blob.add(strength.set("Strength", 0.25f, 0, 1), radius.set("Radius", 100, 0, 200));
        blob.add(threshold.set("Threshold", 0.5f, 0, 2));
        main.setName("Main");
        main.add(controller, viewer, homography, blob);
        panel.buildFromGroup(main, "", 10, 10);
    }

    ofParameter<std::string> status, address, port;
    ofParameter<float> minDegree, maxDegree, slope, angle, offset, scale, strength, radius, threshold;
    ofParameter<int> median, thick, range, fboWidth, fboHeight;
    ofParameter<bool> calc, grid;
    ofParameter<ofRectangle> roi;
    ofParameterGroup controller, viewer, homography, blob, main;
    ofxKPPanel panel;
};

template <class Change>
void drawPanel(benchmark::State& state, Change change) {
    if (!window()) {
        state.SkipWithError("no display: run under scripts/with-xvfb");
        return;
    }
    ScannerPanel scanner;
    scanner.panel.draw();
    glFinish();
    int frame = 0;
    for (auto _ : state) {
        change(scanner, ++frame);
        scanner.panel.draw();
        glFinish();
    }
}

void BM_PanelDraw(benchmark::State& state) {
    drawPanel(state, [](ScannerPanel&, int) {});
}
BENCHMARK(BM_PanelDraw)->Unit(benchmark::kMicrosecond);

// The status line of a connecting scanner, or a slider being dragged, changes every frame.
void BM_PanelDrawValueChanging(benchmark::State& state) {
    drawPanel(state, [](ScannerPanel& scanner, int frame) { scanner.slope = float(frame % 100) / 40; });
}
BENCHMARK(BM_PanelDrawValueChanging)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
