// The scan view keeps its rings, axes and blind sector in a layer of its own, drawn again only when what it
// shows changes. Its picture must stay the one that drawing everything afresh gives, sample for sample.
#include "HiddenWindow.h"
#include "PixelReadback.h"
#include "TempDataFolder.h"
#include "URGViewerUI.h"
#include "ofxURGApp.h"

#include "Scanner.h"
#include "kpFrame.h"
#include "ofMain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Picture {
    ofMatrix4x4 viewMatrix;
    float maxDistance = 0;
    float sensorMinDegree = 0;
    float sensorMaxDegree = 0;
    float minDegree = 0;
    float maxDegree = 0;
    std::vector<ofVec2f> points;
};

// Every ring, the axes, the sector, the scan and the rays, all drawn into one multisampled image.
void drawAfresh(ofFbo& image, const Picture& p) {
    const float d = p.maxDistance;
    image.begin();
    glPushMatrix();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glMultMatrixf(p.viewMatrix.getPtr());
    glLineWidth(1);
    glColor3f(0, 0, 0);
    ofDrawLine(-d, 0, d, 0);
    ofDrawLine(0, -d, 0, d);
    for (int i = 1; static_cast<float>(i) <= d / 100; ++i) {
        const int r = 100 * i;
        ofNoFill();
        const float g = r % 1000 == 0 ? 0.f : r % 500 == 0 ? 0.4f : 0.8f;
        glColor3f(g, g, g);
        ofDrawCircle(0, 0, r);
    }
    ofEnableBlendMode(OF_BLENDMODE_ALPHA);
    ofFill();
    glColor4f(0, 0, 0, 0.5f);
    const float lo = ofDegToRad(p.sensorMinDegree), hi = ofDegToRad(p.sensorMaxDegree);
    ofDrawTriangle(d * std::cos(lo), d * std::sin(lo), d * std::cos(hi), d * std::sin(hi), 0, 0);
    ofDisableBlendMode();
    std::vector<ofVec2f> fan{ofVec2f(0, 0)};
    fan.insert(fan.end(), p.points.begin(), p.points.end());
    glColor4f(0, 1, 0, 0.5f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(ofVec2f), &fan[0].x);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDrawArrays(GL_TRIANGLE_FAN, 0, GLsizei(fan.size()));
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor3f(1, 0, 0);
    glPointSize(2);
    glDrawArrays(GL_POINTS, 0, GLsizei(fan.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
    glColor3f(0, 0, 0);
    const float a = ofDegToRad(p.minDegree), b = ofDegToRad(p.maxDegree);
    ofDrawLine(0, 0, d * std::cos(a), d * std::sin(a));
    ofDrawLine(0, 0, d * std::cos(b), d * std::sin(b));
    glPopMatrix();
    image.end();
}

// What a view shows, copied pixel for pixel into a plain image.
ofPixels shown(const std::function<void()>& draw) {
    ofFbo copy;
    copy.allocate(1024, 768, GL_RGBA8);
    copy.begin();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ofDisableBlendMode();
    draw();
    copy.end();
    ofPixels pixels;
    copy.readToPixels(pixels);
    return pixels;
}

// Where two pictures differ: the count of pixels and the first one; empty when they are the same.
std::string differences(const ofPixels& a, const ofPixels& b) {
    int count = 0;
    std::string first;
    for (int y = 0; y < int(a.getHeight()); ++y) {
        for (int x = 0; x < int(a.getWidth()); ++x) {
            if (a.getColor(x, y) == b.getColor(x, y)) continue;
            if (count++ == 0) {
                first = " first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + rgba(a, x, y) +
                        " against " + rgba(b, x, y);
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ" + first;
}

// One scanner window with a live scan from a simulated scanner on 127.0.0.1.
class ScanViewPixels : public testing::Test {
protected:
    void SetUp() override {
        urgsim::ScannerOptions options;
        ASSERT_TRUE(urgsim::SensorModel::byName("UTM-30LX", options.model));
        scanner = std::make_unique<urgsim::Scanner>(options);
        std::string error;
        ASSERT_TRUE(scanner->start(error)) << error;
        window = makeHiddenWindow(1024, 768);
        ASSERT_NE(window, nullptr) << "no window: run under scripts/with-xvfb";
        app = std::make_shared<ofxURGApp>(0);
        app->controller.getParameterGroup().get<std::string>("IP").set("127.0.0.1");
        app->controller.getParameterGroup().get<std::string>("Port").set(std::to_string(scanner->port()));
        ofRunApp(window, app);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (app->controller.frontPoints().empty() && std::chrono::steady_clock::now() < deadline) {
            app->controller.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(app->controller.frontPoints().empty()) << "no scan from the simulator";
    }
    void TearDown() override {
        app.reset();
        window.reset();
        closeAllWindows();
        scanner.reset();
    }

    void set(const std::string& name, float value) {
        ofParameterGroup& viewer = app->urgViewerUI->getParameters();
        ofParameterGroup& controller = app->controller.getParameterGroup();
        (viewer.contains(name) ? viewer : controller).get<float>(name).set(value);
    }

    // The view's picture after a render, against the same scene drawn afresh.
    void expectSameAsDrawnAfresh(const std::string& what) {
        URGViewerUI& view = *app->urgViewerUI;
        view.render();
        const ofPixels rendered = shown([&] { view.drawContent(); });

        kpURGController& c = app->controller;
        const Picture picture{view.getViewMatrix(), c.getMaxDistance(), c.getSensorMinDegree(), c.getSensorMaxDegree(),
                              c.getMinDegree(),     c.getMaxDegree(),   c.frontPoints()};
        ofFbo afresh;
        afresh.allocate(1024, 768, GL_RGBA8, ofFbo::maxSamples());
        drawAfresh(afresh, picture);
        const ofPixels expected = shown([&] {
            glColor3f(1, 1, 1);
            afresh.draw(0, 0, 1024, 768);
        });
        EXPECT_EQ(differences(rendered, expected), "") << what;
    }

    std::unique_ptr<urgsim::Scanner> scanner;
    TempDataFolder data;
    std::shared_ptr<ofAppBaseWindow> window;
    std::shared_ptr<ofxURGApp> app;
};

TEST_F(ScanViewPixels, TheLayeredPictureIsTheOneDrawnAfreshForEveryView) {
    expectSameAsDrawnAfresh("default view");
    // A second render draws from the kept layer.
    expectSameAsDrawnAfresh("default view again");
    struct Case {
        const char* name;
        float value;
    };
    const Case cases[] = {
        {"Scale", 0.1f},     // rings out to the image corners and beyond
        {"Scale", 2.0f},     // a few rings, the sensor near the bottom
        {"URG Angle", 33},   // turned
        {"Offset", 0},       // the sensor in the centre
        {"Offset", 1},       // the sensor at the image edge
        {"Min Degree", -40}, // the rays move, the layer stays
        {"Max Degree", 70},
    };
    for (const Case& c : cases) {
        set(c.name, c.value);
        expectSameAsDrawnAfresh(std::string(c.name) + " " + std::to_string(c.value));
    }
}

TEST_F(ScanViewPixels, ZoomingWithTheWheelDrawsTheRingsOfTheNewScale) {
    expectSameAsDrawnAfresh("before zooming");
    for (int step = 0; step < 3; ++step) {
        app->urgViewerUI->setScale(app->urgViewerUI->getScale() * 0.7f);
        expectSameAsDrawnAfresh("zoomed out " + std::to_string(step + 1) + " times");
    }
}

TEST_F(ScanViewPixels, AResizedWindowGetsALayerOfItsNewSize) {
    kpFrame* frame = kpFrame::get(window);
    frame->setSize(ofVec2f(800, 600));
    app->urgViewerUI->render();
    frame->setSize(ofVec2f(1024, 768));
    expectSameAsDrawnAfresh("after a resize back to 1024 by 768");
}

} // namespace
