// The blob renderer sends only the points whose discs can reach its image. The image must stay the one that
// sending every point gives, value for value.
#include "BlobViewerUI.h"
#include "HiddenWindow.h"
#include "ShaderLoader.h"

#include "ofMain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new HiddenWindowEnvironment(64, 48));

const int width = 960;
const int height = 540;

// Every point through the point program into a fresh image, as the renderer drew before it chose points.
ofFloatPixels drawEveryPoint(const BlobViewerUI& blob, ShaderLoader& program) {
    ofMatrix4x4 m = blob.homography;
    for (int row = 0; row < 4; ++row) {
        m(row, 0) *= width;
        m(row, 1) *= height;
    }
    ofFbo::Settings settings;
    settings.width = width;
    settings.height = height;
    settings.internalformat = GL_RGBA32F;
    ofFbo image;
    image.allocate(settings);
    ofVbo buffer;
    image.begin();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    buffer.setVertexData(blob.points.data(), int(blob.points.size()), GL_DYNAMIC_DRAW);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    program.begin();
    program.setUniform1f("strength", blob.strength);
    program.setUniform1f("radius", blob.radius);
    program.setUniformMatrix4f("homo", m);
    buffer.draw(GL_POINTS, 0, int(blob.points.size()));
    program.end();
    glDisable(GL_BLEND);
    image.end();
    ofFloatPixels pixels;
    image.readToPixels(pixels);
    return pixels;
}

// Sensor millimetres to the unit square: (x, y) / 8000 + (0.5, 0.5), with a perspective term on x.
ofMatrix4x4 homography(float perspective) {
    ofMatrix4x4 m;
    m(0, 0) = 1.0f / 8000;
    m(1, 1) = 1.0f / 8000;
    m(3, 0) = 0.5f;
    m(3, 1) = 0.5f;
    m(0, 3) = perspective;
    return m;
}

// The sensor millimetres that the plain homography takes to image pixel (x, y).
ofVec2f fromPixel(float x, float y) {
    return ofVec2f((x / width - 0.5f) * 8000, (y / height - 0.5f) * 8000);
}

// A live scan: a person inside the target, the background pushed to the far limit all round, and points
// just inside and just outside the reach of a disc past every edge.
std::vector<ofVec2f> liveScan(float radius) {
    std::vector<ofVec2f> points;
    for (int i = 0; i < 1081; ++i) {
        const float angle = float(-0.75 * M_PI + 1.5 * M_PI * i / 1080);
        points.emplace_back(60000 * std::cos(angle), 60000 * std::sin(angle));
    }
    for (int i = 0; i < 40; ++i) points.push_back(fromPixel(400 + 2.5f * i, 260 + 0.5f * (i % 7)));
    const float half = radius * 0.5f;
    for (float beyond : {half - 1, half - 0.25f, half + 0.25f, half + 3}) {
        points.push_back(fromPixel(-beyond, 100));
        points.push_back(fromPixel(width + beyond, 200));
        points.push_back(fromPixel(300, -beyond));
        points.push_back(fromPixel(500, height + beyond));
        points.push_back(fromPixel(-beyond * 0.7f, -beyond * 0.7f));
    }
    return points;
}

// Where two images differ: the count of values and the first one; empty when they are the same.
std::string differences(const ofFloatPixels& a, const ofFloatPixels& b) {
    if (a.size() != b.size()) return "sizes differ";
    int count = 0;
    std::string first;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a.getData()[i] == b.getData()[i]) continue;
        if (count++ == 0) {
            first = " first at value " + std::to_string(i) + ": " + std::to_string(a.getData()[i]) + " against " +
                    std::to_string(b.getData()[i]);
        }
    }
    return count == 0 ? "" : std::to_string(count) + " values differ" + first;
}

class BlobPixels : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(HiddenWindowEnvironment::window, nullptr) << "no window: run under scripts/with-xvfb";
        blob.loadShaders();
        ASSERT_TRUE(reference.loadProgram(PROJECT_SOURCE_DIR "/src/ui/BlobViewerUI.cpp", "shader/point.vert",
                                          "shader/point.frag", "shader/point.geom"));
    }

    void expectSameAsEveryPointSent(const std::string& what) {
        blob.render();
        ofFloatPixels rendered;
        blob.getTexture().readToPixels(rendered);
        EXPECT_EQ(differences(rendered, drawEveryPoint(blob, reference)), "") << what;
    }

    BlobViewerUI blob;
    ShaderLoader reference;
};

TEST_F(BlobPixels, ALiveScanGivesTheImageOfEveryPointSent) {
    struct Case {
        float radius;
        float perspective;
    };
    const Case cases[] = {{100, 0}, {200, 0}, {7, 0}, {0, 0}, {100, 0.0001f}, {100, -0.00005f}};
    for (const Case& c : cases) {
        blob.radius = c.radius;
        blob.homography = homography(c.perspective);
        blob.points = liveScan(c.radius);
        expectSameAsEveryPointSent("radius " + std::to_string(c.radius) + ", perspective " +
                                   std::to_string(c.perspective));
    }
}

TEST_F(BlobPixels, PointsThatMapNowhereAreLeftToTheGL) {
    blob.points = liveScan(100);
    blob.homography = ofMatrix4x4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    expectSameAsEveryPointSent("a failed estimation, all zeros");
    blob.homography = homography(1.0f / 4000);
    blob.points.emplace_back(-4000, 0); // w = 0
    expectSameAsEveryPointSent("a point on the horizon");
}

TEST_F(BlobPixels, AScanWithEveryPointOutsideGivesTheBlackImage) {
    blob.homography = homography(0);
    for (int i = 0; i < 100; ++i) blob.points.emplace_back(60000, float(i));
    expectSameAsEveryPointSent("all points far away");
}

} // namespace
