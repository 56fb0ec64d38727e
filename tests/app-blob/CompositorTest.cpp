/*
 * Runs the compositing app, ofApp, over scanner apps that are built but never set up. Each scanner
 * has its own BlobViewerUI, rendered once to either a bright disc or black. On update, the
 * compositor draws each scanner's blob image at its position parameter into combinedImage and
 * shares that image through a Spout sender named "URG". Stdout captured around update shows when
 * that sender is created. Tests read the combined image back directly or through a
 * SpoutFrameReceiver, and set sizes through the parameter group or a settings.xml in the temporary
 * data folder, including hand-edited and non-finite values.
 */
#include "BlobViewerUI.h"
#include "ofApp.h"
#include "ofxURGApp.h"

#include "HiddenWindow.h"
#include "TempDataFolder.h"
#include "SpoutFrameReceiver.h"

#include "ofMain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new HiddenWindowEnvironment(64, 48));

// Scanner applications that are never set up (so no controller thread connects anywhere), each given a
// blob renderer of its own whose image is a bright disc filling a small square.
class Compositor : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(HiddenWindowEnvironment::window, nullptr)
            << "no window: is DISPLAY set (run under scripts/with-xvfb)?";
    }
    void TearDown() override {
        // The compositor is released before the scanners it was built from.
        compositor.reset();
        scanners.clear();
    }

    // A scanner whose blob image is side by side pixels, bright (disc) or black (no points).
    std::shared_ptr<ofxURGApp> addScanner(int side, bool bright) {
        // The index is the count of scanners so far, so scanners are numbered 0, 1, … in the order
        // they are added.
        auto app = std::make_shared<ofxURGApp>(int(scanners.size()));
        app->blobViewerUI = std::make_shared<BlobViewerUI>();
        BlobViewerUI& blob = *app->blobViewerUI;
        // The shaders are loaded and the image rendered once here; the compositor then draws
        // whatever image each renderer already holds.
        blob.loadShaders();
        blob.fboWidth = side;
        blob.fboHeight = side;
        blob.strength = 1.0f;
        // The radius parameter is the disc's diameter, so 2 × side gives a disc of radius side,
        // which reaches past the square's corners.
        blob.radius = 2.0f * side;
        // (3000, 0) mm lands in the middle of the image; its disc is brighter than 0.9 everywhere in it.
        blob.homography(0, 0) = 1.0f / 6000;
        blob.homography(1, 1) = 1.0f / 6000;
        blob.homography(3, 1) = 0.5f;
        // Without points, the render leaves the opaque black ground.
        if (bright) {
            blob.points = {ofVec2f(3000, 0)};
        }
        blob.render();
        scanners.push_back(app);
        return app;
    }

    void startCompositor() {
        // The compositor is built from the current scanners, so every addScanner call must come
        // before this.
        compositor = std::make_shared<ofApp>(scanners);
        compositor->setup();
    }

    std::string updateCapturing() {
        // Captures stdout around one update, so a test can see whether the Spout sender was
        // created during it.
        testing::internal::CaptureStdout();
        compositor->update();
        return testing::internal::GetCapturedStdout();
    }

    ofPixels combined() {
        ofPixels pixels;
        compositor->combinedImage.readToPixels(pixels);
        return pixels;
    }

    // A threshold of 200 out of 255 separates the disc from black with a wide margin.
    static bool bright(const ofPixels& pixels, int x, int y) { return pixels.getColor(x, y).r > 200; }

    // Declared first, so it is destroyed after the compositor and the scanners.
    TempDataFolder data;
    std::vector<std::shared_ptr<ofxURGApp>> scanners;
    std::shared_ptr<ofApp> compositor;
};

// The exact line printed each time the Spout sender is created.
const std::string created = "[SpoutLib::Sender] 'URG' is created\n";

TEST_F(Compositor, GroupHoldsFboSizeThenOnePositionPerScannerInIndexOrder) {
    addScanner(100, false);
    addScanner(100, false);
    startCompositor();
    const ofParameterGroup& group = compositor->parameters;
    EXPECT_EQ(group.getName(), "kpOrrisline");
    ASSERT_EQ(group.size(), 3u);
    EXPECT_EQ(group.getName(0), "Fbo Size");
    EXPECT_EQ(group.getName(1), "urg_0 pos");
    EXPECT_EQ(group.getName(2), "urg_1 pos");
    EXPECT_EQ(compositor->positions[1].get(), ofVec2f(0, 0));
    EXPECT_EQ(compositor->positions[1].getMax(), ofVec2f(1000, 1000));
    // The default combined image is 960 × 240 and RGB, with no alpha.
    EXPECT_EQ(compositor->fboSize.get(), ofVec2f(960, 240));
    EXPECT_EQ(compositor->combinedImage.getWidth(), 960.0f);
    EXPECT_EQ(compositor->combinedImage.getHeight(), 240.0f);
    EXPECT_EQ(compositor->combinedImage.getTexture().getTextureData().glInternalFormat, GL_RGB);
}

TEST_F(Compositor, EachBlobImageLandsWithItsTopLeftCornerAtItsPosition) {
    addScanner(100, true);
    startCompositor();
    // 100 × 100 at (300, 50) covers x 300…399 and y 50…149, so the checks probe each edge and the
    // pixel just past it.
    compositor->positions[0] = ofVec2f(300, 50);
    updateCapturing();
    const ofPixels pixels = combined();
    EXPECT_TRUE(bright(pixels, 300, 50));
    EXPECT_TRUE(bright(pixels, 399, 149));
    EXPECT_TRUE(bright(pixels, 350, 100));
    EXPECT_FALSE(bright(pixels, 299, 100));
    EXPECT_FALSE(bright(pixels, 400, 100));
    EXPECT_FALSE(bright(pixels, 350, 49));
    EXPECT_FALSE(bright(pixels, 350, 150));
}

TEST_F(Compositor, AHigherIndexLiesOnTopWhereImagesOverlap) {
    addScanner(100, true);
    addScanner(100, false);
    startCompositor();
    // Scanner 1 is black and drawn after scanner 0, so it hides the disc over x 50…99, while x 25
    // still shows scanner 0.
    compositor->positions[1] = ofVec2f(50, 0);
    updateCapturing();
    const ofPixels pixels = combined();
    EXPECT_TRUE(bright(pixels, 25, 50));
    EXPECT_FALSE(bright(pixels, 75, 50));
}

TEST_F(Compositor, PixelsOfEarlierFramesStayWhereNothingCoversThemAnyMore) {
    addScanner(100, true);
    startCompositor();
    updateCapturing();
    // Nothing clears the image between frames, so the disc drawn at x 0 remains at (50, 50) after
    // the move to x 500.
    compositor->positions[0] = ofVec2f(500, 0);
    updateCapturing();
    const ofPixels pixels = combined();
    EXPECT_TRUE(bright(pixels, 50, 50));
    EXPECT_TRUE(bright(pixels, 550, 50));
}

TEST_F(Compositor, FboSizeIsTruncatedAndAChangedSizeCreatesTheSenderOnceMore) {
    startCompositor();
    // The sender is created on the first update only and then kept.
    EXPECT_EQ(updateCapturing(), created);
    EXPECT_EQ(updateCapturing(), "");

    compositor->fboSize = ofVec2f(640.9f, 480.2f);
    // Setting the size reallocates at once, truncating 640.9 × 480.2 to 640 × 480; the new size
    // makes the next update create the sender again.
    EXPECT_EQ(compositor->combinedImage.getWidth(), 640.0f);
    EXPECT_EQ(compositor->combinedImage.getHeight(), 480.0f);
    EXPECT_EQ(updateCapturing(), created);

    // Reallocated, but at the same truncated size: the sender stays.
    compositor->fboSize = ofVec2f(640.2f, 480.9f);
    EXPECT_EQ(updateCapturing(), "");
}

TEST_F(Compositor, WithoutScannersTheImageIsStillSharedEveryFrame) {
    startCompositor();
    SpoutFrameReceiver receiver;
    ASSERT_TRUE(receiver.setSenderName("URG"));
    SpoutFrame frame;
    updateCapturing();
    ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame);
    EXPECT_EQ(frame.width, 960u);
    EXPECT_EQ(frame.height, 240u);
    updateCapturing();
    EXPECT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame);
}

TEST_F(Compositor, ReceiversSeeTheBlobsWherePositionsPutThem) {
    addScanner(100, true);
    startCompositor();
    compositor->positions[0] = ofVec2f(700, 100);
    updateCapturing();
    SpoutFrameReceiver receiver;
    ASSERT_TRUE(receiver.setSenderName("URG"));
    SpoutFrame frame;
    ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame);
    // Frames hold 4 bytes per pixel with red at offset 2; (750, 150) is the middle of the
    // 100-pixel image placed at (700, 100).
    auto red = [&](int x, int y) { return frame.pixels[(size_t(y) * frame.width + x) * 4 + 2]; };
    EXPECT_GT(red(750, 150), 200);
    EXPECT_LT(red(650, 150), 50);
    compositor.reset();
    // Releasing the compositor removes the sender, so the receiver finds none.
    EXPECT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NoSender);
}

TEST_F(Compositor, StoredSettingsGiveTheImageItsSizeAtSetUp) {
    addScanner(100, true);
    startCompositor();
    compositor->fboSize = ofVec2f(320, 200);
    compositor->positions[0] = ofVec2f(12, 34);
    // Saved through the panel, then read back by the setup of a fresh compositor.
    compositor->panel.saveToFile("settings.xml");
    compositor.reset();

    startCompositor();
    EXPECT_EQ(compositor->combinedImage.getWidth(), 320.0f);
    EXPECT_EQ(compositor->combinedImage.getHeight(), 200.0f);
    EXPECT_EQ(compositor->positions[0].get(), ofVec2f(12, 34));
}

} // namespace

namespace {

// What a hand-edited "settings.xml" may hold for "Fbo Size", and the image that is made from it.
struct StoredFboSize {
    const char* text;
    int width;
    int height;
};

class CompositorFboSize : public Compositor, public testing::WithParamInterface<StoredFboSize> {};

TEST_P(CompositorFboSize, AStoredSizeIsUsedWithinItsRangeAndTheFileIsLeftAsItIs) {
    startCompositor();
    compositor->fboSize = ofVec2f(320, 200);
    compositor->panel.saveToFile("settings.xml");
    compositor.reset();
    // "320, 200" is 8 characters long, the span replaced with the case's text.
    std::string text = data.read("settings.xml");
    const std::string::size_type at = text.find("320, 200");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 8, GetParam().text);
    data.write("settings.xml", text);

    testing::internal::CaptureStdout();
    startCompositor();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(compositor->combinedImage.getWidth(), float(GetParam().width)) << console;
    EXPECT_EQ(compositor->combinedImage.getHeight(), float(GetParam().height)) << console;
    SpoutFrameReceiver receiver;
    // The update must create the sender at the size in use, not the size stored in the file.
    updateCapturing();
    ASSERT_TRUE(receiver.setSenderName("URG"));
    SpoutFrame frame;
    ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame) << receiver.getError();
    EXPECT_EQ(frame.width, unsigned(GetParam().width));
    // The file must be byte-identical to what was written, so setup must not write the clamped
    // value back.
    EXPECT_EQ(data.read("settings.xml"), text);
}

INSTANTIATE_TEST_SUITE_P(HandEdited, CompositorFboSize,
                         // The reader stops at a number too large for a float: the height reads as 0.
                         testing::Values(StoredFboSize{"1e308, 1e308", 960, 240},
                                         StoredFboSize{"500, 1e308", 500, 1000},
                                         StoredFboSize{"100000, 100000", 1000, 1000},
                                         StoredFboSize{"-1e9, 500", 960, 240}, StoredFboSize{"0, 240", 960, 240},
                                         StoredFboSize{"640.5, 1e30", 640, 1000}));

TEST_F(Compositor, ASizeThatGivesNoImageKeepsThePreviousOneWithOneMessage) {
    startCompositor();
    compositor->fboSize = ofVec2f(640, 480);
    updateCapturing();

    testing::internal::CaptureStdout();
    compositor->fboSize = ofVec2f(0, 480);
    const std::string console = testing::internal::GetCapturedStdout();
    // The message names both the rejected size and the size that is kept.
    EXPECT_EQ(console, "Fbo Size: no framebuffer of 0 x 480 can be made; it stays 640 x 480\n");
    EXPECT_TRUE(compositor->combinedImage.isAllocated());
    EXPECT_EQ(compositor->combinedImage.getWidth(), 640.0f);
    // The parameter keeps the rejected value; only the image stays at its old size.
    EXPECT_EQ(compositor->fboSize.get(), ofVec2f(0, 480));
    // Still shared, at the size in use: the sender is not made again.
    EXPECT_EQ(updateCapturing(), "");
}

TEST_F(Compositor, ANonFiniteSizeCountsAsTheDefaultAndPositionsStayInTheirRange) {
    addScanner(100, true);
    startCompositor();
    compositor->fboSize = ofVec2f(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(compositor->combinedImage.getWidth(), 960.0f);
    EXPECT_EQ(compositor->combinedImage.getHeight(), 240.0f);
    // The parameter keeps NaN; only the image falls back to the default size.
    EXPECT_TRUE(std::isnan(compositor->fboSize->x));

    // A position of -1e30 is used as 0: the blob image lands at the left edge.
    compositor->positions[0] = ofVec2f(-1e30f, std::numeric_limits<float>::quiet_NaN());
    updateCapturing();
    const ofPixels pixels = combined();
    EXPECT_TRUE(bright(pixels, 50, 50));
}

} // namespace
