// The scanner window application in a real window, with its scanner on 127.0.0.1: set-up, the order of its
// update, its keys, wheel and resize, and the window image it draws.
#include "BlobViewerUI.h"
#include "HiddenWindow.h"
#include "HomoTexUI.h"
#include "HomoUI.h"
#include "TempDataFolder.h"
#include "URGViewerUI.h"
#include "ofxURGApp.h"

#include "Scanner.h"
#include "kpFrame.h"
#include "ofMain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

const char* const field = "<CALIBRATION_DATA>\n"
                          "    <PT_PAIR><SRC_X>-1000</SRC_X><SRC_Y>2000</SRC_Y></PT_PAIR>\n"
                          "    <PT_PAIR><SRC_X>1000</SRC_X><SRC_Y>2000</SRC_Y></PT_PAIR>\n"
                          "    <PT_PAIR><SRC_X>1000</SRC_X><SRC_Y>0</SRC_Y></PT_PAIR>\n"
                          "    <PT_PAIR><SRC_X>-1000</SRC_X><SRC_Y>0</SRC_Y></PT_PAIR>\n"
                          "</CALIBRATION_DATA>\n";

ofVec2f mapThrough(const ofMatrix4x4& m, float x, float y) {
    const ofVec3f p = ofVec3f(x, y, 0) * m;
    return ofVec2f(p.x, p.y);
}

// One scanner window of 1024 by 768 whose controller points at a port on 127.0.0.1 before set-up.
class ScannerWindow : public testing::Test {
protected:
    void open(int index, const std::string& port, const std::string& homographyFile = "") {
        if (!homographyFile.empty()) data.write("settings/" + makeFileName("urg_homo", index), homographyFile);
        window = makeHiddenWindow(1024, 768);
        ASSERT_NE(window, nullptr) << "no window: run under scripts/with-xvfb";
        app = std::make_shared<ofxURGApp>(index);
        app->controller.getParameterGroup().get<std::string>("IP").set("127.0.0.1");
        app->controller.getParameterGroup().get<std::string>("Port").set(port);
        ofRunApp(window, app);
    }
    void TearDown() override {
        ofxURGApp::showPanels = true;
        app.reset();
        window.reset();
        closeAllWindows();
    }
    // One update with the window current, as the main loop runs it.
    void update() {
        ofGetMainLoop()->setCurrentWindow(window);
        app->update();
    }
    ofPixels windowImage() {
        ofPixels pixels;
        app->windowImage.readToPixels(pixels);
        return pixels;
    }
    ofCoreEvents& events() { return window->events(); }

    TempDataFolder data;
    std::shared_ptr<ofAppBaseWindow> window;
    std::shared_ptr<ofxURGApp> app;
};

// Nothing listens on port 1: the controller keeps failing to connect, the scan stays empty.
const char* const noScanner = "1";

TEST(FileNames, AreTheBaseTheIndexAndXml) {
    EXPECT_EQ(makeFileName("urg", 0), "urg_0.xml");
    EXPECT_EQ(makeFileName("urg_homo", 3), "urg_homo_3.xml");
}

TEST_F(ScannerWindow, SetUpHangsTheViewsIntoTheFrameAndNamesTheFiles) {
    open(3, noScanner);
    kpFrame* frame = kpFrame::get(window);
    EXPECT_EQ(frame->getTreeHeight(), 2u);
    EXPECT_EQ(app->homoTexUI->getParent(), frame);
    EXPECT_TRUE(app->homoTexUI->isVisible());
    EXPECT_TRUE(app->urgViewerUI->isVisible());
    EXPECT_EQ(app->urgViewerUI->getBlendMode(), 1);
    EXPECT_TRUE(app->homoUI->isVisible());
    EXPECT_FALSE(app->blobViewerUI->isVisible());
    // Bottom to top: a press over the window reaches the editor, the topmost visible view.
    EXPECT_EQ(frame->findTarget(ofVec2f(600, 600)), app->homoUI.get());

    EXPECT_EQ(app->parameters.getName(), "Main");
    ASSERT_EQ(app->parameters.size(), 4u);
    EXPECT_EQ(app->parameters.getName(0), "URG Controller");
    EXPECT_EQ(app->parameters.getName(1), "URG Viewer");
    EXPECT_EQ(app->parameters.getName(2), "Homography");
    EXPECT_EQ(app->parameters.getName(3), "Blob Viewer");

    EXPECT_TRUE(std::filesystem::is_directory(data.path("settings")));
    EXPECT_EQ(app->homoUI->filePath, "settings/urg_homo_3.xml");
    EXPECT_EQ(app->windowImage.getWidth(), 1024);
    EXPECT_EQ(app->windowImage.getHeight(), 768);
    EXPECT_EQ(app->windowImage.getTexture().getTextureData().glInternalFormat, GL_RGB8);
}

TEST_F(ScannerWindow, LoadsItsCalibrationPointsAtSetUp) {
    open(2, noScanner, field);
    const ofVec2f corner = mapThrough(app->homoUI->getHomography().getInverse(), 1, 1);
    EXPECT_NEAR(corner.x, 1000, 1e-2);
    EXPECT_NEAR(corner.y, 0, 1e-2);
}

TEST_F(ScannerWindow, DrawsTheTreeOnWhiteWithTheBlobImageWarpedUnderTheScan) {
    open(0, noScanner, field);
    update();
    // The field maps onto the blob image (black without points); in view pixels it covers x < 512 of the
    // window (sensor y from 0 to 2000 mm at 0.5 pixels per millimetre, to the left of the sensor).
    const ofPixels image = windowImage();
    EXPECT_EQ(image.getColor(200, 300), ofColor(0, 0, 0, 255));
    EXPECT_EQ(image.getColor(800, 300), ofColor(255, 255, 255, 255));
    EXPECT_EQ(app->blobViewerUI->homography, app->homoUI->getHomography());
    EXPECT_TRUE(app->blobViewerUI->points.empty());
}

TEST_F(ScannerWindow, MFlipsScanViewEditorAndBlobViewButNotTheWarpedTexture) {
    open(0, noScanner);
    events().notifyKeyPressed('m');
    EXPECT_FALSE(app->urgViewerUI->isVisible());
    EXPECT_FALSE(app->homoUI->isVisible());
    EXPECT_TRUE(app->blobViewerUI->isVisible());
    EXPECT_TRUE(app->homoTexUI->isVisible());
    update();
    // The blob image, 960 by 540 and black, is fitted into the window: 1024 by 576 at (0, 96).
    const ofPixels image = windowImage();
    EXPECT_EQ(image.getColor(800, 300), ofColor(0, 0, 0, 255));
    EXPECT_EQ(image.getColor(800, 50), ofColor(255, 255, 255, 255));

    events().notifyKeyPressed('M');
    EXPECT_TRUE(app->urgViewerUI->isVisible());
    EXPECT_TRUE(app->homoUI->isVisible());
    EXPECT_FALSE(app->blobViewerUI->isVisible());
}

TEST_F(ScannerWindow, F1HidesThePanelsOfEveryScannerWindowAndF5ReloadsTheShaders) {
    open(0, noScanner);
    events().notifyKeyPressed(OF_KEY_F1);
    EXPECT_FALSE(ofxURGApp::showPanels);
    events().notifyKeyPressed(OF_KEY_F1);
    EXPECT_TRUE(ofxURGApp::showPanels);
    testing::internal::CaptureStdout();
    events().notifyKeyPressed(OF_KEY_F5);
    std::fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("_load_shader()\n"), std::string::npos);
}

TEST_F(ScannerWindow, OtherKeysAndTheMouseReachTheEditorWhichWritesItsFileOnRelease) {
    open(1, noScanner, field);
    update();
    // At 0.1 pixels per millimetre every calibration point lies inside the window.
    app->urgViewerUI->setScale(0.1f);
    update();
    const ofVec2f ur = mapThrough(app->urgViewerUI->getViewMatrix(), 1000, 2000);
    events().notifyMousePressed(static_cast<int>(ur.x), static_cast<int>(ur.y), 0);
    events().notifyKeyPressed(OF_KEY_SHIFT);
    events().notifyKeyPressed(OF_KEY_RIGHT);
    events().notifyKeyReleased(OF_KEY_SHIFT);
    events().notifyKeyPressed(OF_KEY_RIGHT);
    events().notifyMouseReleased(static_cast<int>(ur.x), static_cast<int>(ur.y), 0);
    // Eleven view pixels to the right at 0.1 pixels per millimetre: 110 mm less along the sensor's y.
    const std::string saved = data.read("settings/urg_homo_1.xml");
    EXPECT_NE(saved.find("<SRC_Y>1890.000"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<SRC_X>1000.000"), std::string::npos) << saved;
}

TEST_F(ScannerWindow, TheWheelZoomsTheScanViewWithinItsRange) {
    open(0, noScanner);
    struct Case {
        float start, scroll, scale;
    };
    for (const Case& c : {Case{0.5f, 1, 0.525f}, Case{0.5f, -1, 0.475f}, Case{2, 1, 2}, Case{0.1f, -1, 0.1f}}) {
        app->urgViewerUI->setScale(c.start);
        events().notifyMouseScrolled(500, 500, 0, c.scroll);
        EXPECT_FLOAT_EQ(app->urgViewerUI->getScale(), c.scale) << c.start << " " << c.scroll;
    }
}

TEST_F(ScannerWindow, AResizeReallocatesTheWindowImage) {
    open(0, noScanner);
    app->windowResized(800, 600);
    EXPECT_EQ(app->windowImage.getWidth(), 800);
    EXPECT_EQ(app->windowImage.getHeight(), 600);
    EXPECT_EQ(app->windowImage.getTexture().getTextureData().glInternalFormat, GL_RGB8);
}

TEST_F(ScannerWindow, EachUpdateHandsTheNewestScanToTheViews) {
    urgsim::ScannerOptions options;
    options.scene = urgsim::Scene::defaultRoom();
    options.address = "127.0.0.1";
    options.port = 0;
    ASSERT_TRUE(urgsim::SensorModel::byName("UTM-30LX", options.model));
    urgsim::Scanner scanner(options);
    std::string error;
    ASSERT_TRUE(scanner.start(error)) << error;
    open(0, std::to_string(scanner.port()));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (app->controller.frontPoints().empty() && std::chrono::steady_clock::now() < deadline) {
        update();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(app->controller.frontPoints().empty()) << "no scan from the simulator";
    EXPECT_EQ(app->blobViewerUI->points, app->controller.frontPoints());
    // The scan's fan and points are drawn over the white ground in front of the sensor.
    const ofPixels image = windowImage();
    int coloured = 0;
    for (int y = 100; y < 400; y += 10) {
        const ofColor c = image.getColor(512 + 37, y);
        if (c != ofColor(255, 255, 255, 255)) ++coloured;
    }
    EXPECT_GT(coloured, 0);
    app.reset();
    window->setWindowShouldClose();
    ofGetMainLoop()->loop();
    window.reset();
}

} // namespace
