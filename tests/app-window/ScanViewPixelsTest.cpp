// The scan view keeps its rings, axes and blind sector in a layer of its own, drawn again only when what it
// shows changes. Whatever the view, each part of the picture must be where the view's mapping puts it and of the
// colour the drawing gives it: rings in their grey, the blind sector shaded, the scan in green with red points and
// the scanning range's rays in black.
#include "HiddenWindow.h"
#include "TempDataFolder.h"
#include "URGViewerUI.h"
#include "ofxURGApp.h"

#include "Scanner.h"
#include "kpFrame.h"
#include "ofMain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int viewWidth = 1024;
constexpr int viewHeight = 768;
// The one wall the scanner sees: 600 mm ahead, 120 mm wide, so every direction beyond 6 degrees from straight
// ahead shows rings alone.
constexpr float wallDistance = 600;

urgsim::Scene wallAhead() {
    urgsim::Scene scene;
    scene.walls.push_back({{wallDistance, -60}, {wallDistance, 60}});
    return scene;
}

// The view's mapping of sensor millimetres to view pixels: scale s, offset o and angle t as its parameters say,
// e the distance from the view's centre to its edge along the angle: a ray from the centre leaves through the
// side edges at w/2 / |cos t| and through the top or bottom at h/2 / |sin t|, whichever it meets first.
struct ViewMapping {
    double s, o, t;

    ofVec2f operator()(double distance, double degrees) const {
        const double w = viewWidth, h = viewHeight, pi = std::acos(-1.0);
        const double e = std::min(w / 2 / std::fabs(std::cos(t)), h / 2 / std::fabs(std::sin(t)));
        const double a = degrees * pi / 180;
        const double u = s * distance * std::cos(a) - e * o, v = -s * distance * std::sin(a);
        return ofVec2f(float(u * std::cos(t) + v * std::sin(t) + w / 2),
                       float(-u * std::sin(t) + v * std::cos(t) + h / 2));
    }
};

bool inView(const ofVec2f& p) {
    return p.x >= 3 && p.y >= 3 && p.x < viewWidth - 3 && p.y < viewHeight - 3;
}

// The most opaque pixel within reach of p: a one-pixel line of a multisampled image covers the pixel it passes
// nearest most.
ofColor mostOpaqueNear(const ofPixels& pixels, const ofVec2f& p, int reach) {
    ofColor best(0, 0, 0, 0);
    for (int y = int(p.y) - reach; y <= int(p.y) + reach; ++y) {
        for (int x = int(p.x) - reach; x <= int(p.x) + reach; ++x) {
            const ofColor c = pixels.getColor(x, y);
            if (c.a > best.a) best = c;
        }
    }
    return best;
}

std::string text(const ofColor& c) {
    return "(" + std::to_string(int(c.r)) + ", " + std::to_string(int(c.g)) + ", " + std::to_string(int(c.b)) + ", " +
           std::to_string(int(c.a)) + ")";
}

// Opaque drawing in (r, g, b) of a multisampled line that covers a pixel partly gives that colour times the part
// covered, alpha included: each channel is its share of the alpha.
bool isShareOf(const ofColor& c, float r, float g, float b, float alpha) {
    const auto near = [&](int channel, float share) { return std::abs(channel - share * c.a / alpha) <= 12; };
    return c.a >= 40 && near(c.r, r) && near(c.g, g) && near(c.b, b);
}

// What a view shows, copied pixel for pixel into a plain image.
ofPixels shown(const std::function<void()>& draw) {
    ofFbo copy;
    copy.allocate(viewWidth, viewHeight, GL_RGBA8);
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

// One scanner window with a live scan from a simulated scanner on 127.0.0.1.
class ScanViewPixels : public testing::Test {
protected:
    void SetUp() override {
        urgsim::ScannerOptions options;
        ASSERT_TRUE(urgsim::SensorModel::byName("UTM-30LX", options.model));
        options.scene = wallAhead();
        scanner = std::make_unique<urgsim::Scanner>(options);
        std::string error;
        ASSERT_TRUE(scanner->start(error)) << error;
        window = makeHiddenWindow(viewWidth, viewHeight);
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

    // The view's picture after a render, probed where each part of it must be.
    void expectPictureByTheRules(const std::string& what) {
        SCOPED_TRACE(what);
        URGViewerUI& view = *app->urgViewerUI;
        view.render();
        const ofPixels picture = shown([&] { view.drawContent(); });
        kpURGController& c = app->controller;
        ASSERT_EQ(c.getSensorMinDegree(), -135.0f);
        ASSERT_EQ(c.getSensorMaxDegree(), 135.0f);
        ofParameterGroup& viewer = view.getParameters();
        const double degree = std::acos(-1.0) / 180;
        const ViewMapping at{view.getScale(), viewer.get<float>("Offset").get(),
                             viewer.get<float>("URG Angle").get() * degree};
        int probes = 0;
        const auto probe = [&](const ofVec2f& p, const char* part, auto check) {
            if (!inView(p)) return;
            ++probes;
            check(p, std::string(part) + " at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
        };

        // Rings every 100 mm: black at every metre, dark grey at the half metres, light grey between; nothing
        // halfway between two rings. Seen along 60 and -60 degrees, away from the axes, the wall, the sector and
        // the rays; the nearest ring of each grey that the view shows far enough from the sensor.
        for (const double direction : {60.0, -60.0}) {
            bool black = false, darkGrey = false, lightGrey = false;
            for (int r = 100; at.s * r <= 400 && r <= c.getMaxDistance(); r += 100) {
                const float grey = r % 1000 == 0 ? 0.f : r % 500 == 0 ? 0.4f : 0.8f;
                bool& seen = r % 1000 == 0 ? black : r % 500 == 0 ? darkGrey : lightGrey;
                if (seen || at.s * r < 20 || !inView(at(r, direction))) continue;
                seen = true;
                probe(at(r, direction), "ring", [&](const ofVec2f& p, const std::string& where) {
                    const ofColor found = mostOpaqueNear(picture, p, 2);
                    EXPECT_TRUE(isShareOf(found, grey, grey, grey, 1))
                        << where << " of " << r << " mm: " << text(found);
                });
                probe(at(r + 50, direction), "between rings", [&](const ofVec2f& p, const std::string& where) {
                    EXPECT_EQ(picture.getColor(int(p.x), int(p.y)).a, 0) << where;
                });
            }
        }
        // Between the first two rings that lie far enough from the sensor to be told apart from it.
        const double midRing = 50 + 100 * std::ceil(std::max(0.0, 20 / at.s - 50) / 100);
        // The blind sector: black at half opacity blended over the clear image, so alpha 0.5 x 0.5.
        probe(at(midRing, 200), "blind sector", [&](const ofVec2f& p, const std::string& where) {
            const ofColor found = picture.getColor(int(p.x), int(p.y));
            EXPECT_EQ(found.r + found.g + found.b, 0) << where << ": " << text(found);
            EXPECT_NEAR(found.a, 64, 3) << where << ": " << text(found);
        });
        // The scan: green lines at half opacity from the sensor to the wall's points, unblended; red points.
        if (midRing < wallDistance) {
            probe(at(midRing, 3), "scan polygon", [&](const ofVec2f& p, const std::string& where) {
                const ofColor found = mostOpaqueNear(picture, p, 1);
                EXPECT_TRUE(isShareOf(found, 0, 1, 0, 0.5f)) << where << ": " << text(found);
            });
        }
        // The wall's points lie closer than their 2-pixel dots are wide: a red bar that covers most of the pixel.
        probe(at(wallDistance, 0), "scan point", [&](const ofVec2f& p, const std::string& where) {
            const ofColor found = picture.getColor(int(p.x), int(p.y));
            EXPECT_TRUE(found.r >= 170 && found.g <= 40 && found.b == 0) << where << ": " << text(found);
        });
        // The rays of the scanning range, opaque black.
        for (const float rayDegree : {c.getMinDegree(), c.getMaxDegree()}) {
            probe(at(midRing, rayDegree), "ray", [&](const ofVec2f& p, const std::string& where) {
                const ofColor found = mostOpaqueNear(picture, p, 1);
                EXPECT_TRUE(isShareOf(found, 0, 0, 0, 1))
                    << where << " of " << rayDegree << " degrees: " << text(found);
            });
        }
        EXPECT_GE(probes, 4) << "too little of the picture lies in the view to tell";
    }

    std::unique_ptr<urgsim::Scanner> scanner;
    TempDataFolder data;
    std::shared_ptr<ofAppBaseWindow> window;
    std::shared_ptr<ofxURGApp> app;
};

TEST_F(ScanViewPixels, EveryViewShowsEachPartInItsPlaceAndColour) {
    expectPictureByTheRules("default view");
    // A second render draws from the kept layer.
    expectPictureByTheRules("default view again");
    struct Case {
        const char* name;
        float value;
    };
    const Case cases[] = {
        {"Scale", 0.1f},                         // rings out to the image corners and beyond
        {"URG Angle", 33},                       // turned
        {"Offset", 0},                           // the sensor in the centre
        {"Offset", 1},                           // the sensor at the image edge, on either side of each corner:
        {"URG Angle", 40},   {"URG Angle", 140}, // top edge
        {"URG Angle", 146},  {"URG Angle", 214}, // left edge
        {"URG Angle", 220},  {"URG Angle", 320}, // bottom edge
        {"URG Angle", 326},  {"URG Angle", 33},  // right edge
        {"Min Degree", -40},                     // the rays move, the layer stays
        {"Max Degree", 70},  {"Offset", 0.1f},   // the sensor back near its default place
        {"Scale", 2.0f},                         // a few rings
    };
    for (const Case& c : cases) {
        set(c.name, c.value);
        expectPictureByTheRules(std::string(c.name) + " " + std::to_string(c.value));
    }
}

TEST_F(ScanViewPixels, ZoomingWithTheWheelDrawsTheRingsOfTheNewScale) {
    expectPictureByTheRules("before zooming");
    for (int step = 0; step < 3; ++step) {
        app->urgViewerUI->setScale(app->urgViewerUI->getScale() * 0.7f);
        expectPictureByTheRules("zoomed out " + std::to_string(step + 1) + " times");
    }
}

TEST_F(ScanViewPixels, AResizedWindowGetsALayerOfItsNewSize) {
    kpFrame* frame = kpFrame::get(window);
    frame->setSize(ofVec2f(800, 600));
    app->urgViewerUI->render();
    frame->setSize(ofVec2f(1024, 768));
    expectPictureByTheRules("after a resize back to 1024 by 768");
}

} // namespace
