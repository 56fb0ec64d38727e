// The scanner window's settings files in a real window: hostile files never stop its start-up, a save that
// fails is not announced, and a data folder that does not exist yet is made so that saves are kept.
#include "HiddenWindow.h"
#include "HomoUI.h"
#include "HostileFiles.h"
#include "TempDataFolder.h"
#include "ofxURGApp.h"

#include "ofMain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// Counts notifications of the panel's save event; the tests compare the count before and after a
// click to tell an announced save from one that was not announced.
class SaveCounter {
public:
    void onSave(const void*) { ++saves; }
    int saves = 0;
};

// Scanner window 0 on 127.0.0.1 port 1, where nothing listens.
class ScannerWindowFiles : public testing::Test {
protected:
    // The order matters: the scanner's address is set on the controller before ofRunApp runs
    // set-up, and stderr is captured only around ofRunApp, so startUpErrors holds just what set-up
    // logged while loading its files.
    void open() {
        window = makeHiddenWindow(640, 480);
        // A failed ASSERT in a void helper returns from open() alone, leaving app null, which is
        // why TearDown checks app before using it.
        ASSERT_NE(window, nullptr) << "no window: run under scripts/with-xvfb";
        app = std::make_shared<ofxURGApp>(0);
        app->controller.getParameterGroup().get<std::string>("IP").set("127.0.0.1");
        app->controller.getParameterGroup().get<std::string>("Port").set("1");
        testing::internal::CaptureStderr();
        ofRunApp(window, app);
        startUpErrors = testing::internal::GetCapturedStderr();
        // The listener is added after set-up with priority 100, so only saves made by the test's
        // clicks are counted; TearDown removes it with the same object, method and priority.
        app->panel.savePressed.add(&counter, &SaveCounter::onSave, 100);
    }
    void TearDown() override {
        if (app) app->panel.savePressed.remove(&counter, &SaveCounter::onSave, 100);
        // The app is released before its window, and then every window is closed, so the next test
        // starts with no window left over.
        app.reset();
        window.reset();
        closeAllWindows();
    }
    // One frame, then a click on the panel's save icon; returns what was logged as errors.
    std::string clickSave() {
        // Makes this window current, so the frame's update and draw act on it as they would inside
        // the main loop.
        ofGetMainLoop()->setCurrentWindow(window);
        app->update();
        app->draw();
        testing::internal::CaptureStderr();
        // Press and release go to the same point, so the panel sees one complete click; stderr is
        // captured only around them, so the returned text holds just what the save logged.
        window->events().notifyMousePressed(10 + 190, 10 + 8, 0);
        window->events().notifyMouseReleased(10 + 190, 10 + 8, 0);
        return testing::internal::GetCapturedStderr();
    }

    // Declared first, so it is destroyed after window and app.
    TempDataFolder data;
    std::shared_ptr<ofAppBaseWindow> window;
    std::shared_ptr<ofxURGApp> app;
    SaveCounter counter;
    std::string startUpErrors;
};

TEST_F(ScannerWindowFiles, StartsWithADeeplyNestedPanelFileAndAFolderForItsCalibrationPoints) {
    data.write("settings/urg_0.xml", deeplyNestedXml());
    fs::create_directories(data.path("settings/urg_homo_0.xml/inner"));
    // Both settings paths are unreadable before start-up, one too deeply nested and one a folder,
    // so open() shows that set-up continues past both failures.
    open();
    EXPECT_NE(startUpErrors.find("[error] ofXml: load(): \"" + data.path("settings/urg_0.xml") +
                                 "\" cannot be read: its elements nest deeper than 64 levels\n"),
              std::string::npos)
        << startUpErrors;
    EXPECT_NE(startUpErrors.find("\"" + data.path("settings/urg_homo_0.xml") + "\" cannot be read"), std::string::npos)
        << startUpErrors;
    // The port is still the "1" set before set-up, so the unreadable panel file changed no
    // parameter.
    EXPECT_EQ(app->controller.getParameterGroup().get<std::string>("Port").get(), "1");
    // One update after both failed loads must run without crashing.
    app->update();
}

TEST_F(ScannerWindowFiles, StartsWithAFolderForItsPanelFileAndADeeplyNestedCalibrationFile) {
    fs::create_directories(data.path("settings/urg_0.xml/inner"));
    data.write("settings/urg_homo_0.xml", deeplyNestedXml());
    open();
    EXPECT_NE(startUpErrors.find("[error] ofXml: load(): \"" + data.path("settings/urg_0.xml") +
                                 "\" cannot be read: it is not a regular file\n"),
              std::string::npos)
        << startUpErrors;
    EXPECT_NE(startUpErrors.find("cannot be read: its elements nest deeper"), std::string::npos) << startUpErrors;
    app->update();
}

TEST_F(ScannerWindowFiles, AFailedSaveIsNotAnnouncedAndSaysWhy) {
    open();
    // The folder is made after open(), so start-up loads normally and only the save meets a path
    // it cannot replace.
    fs::create_directories(data.path("settings/urg_0.xml/inner"));
    const std::string errors = clickSave();
    EXPECT_EQ(counter.saves, 0);
    EXPECT_NE(errors.find("save(): \"" + data.path("settings/urg_0.xml") + "\" not written: cannot replace it: "),
              std::string::npos)
        << errors;

    // With the folder gone, the same click must now write the file and be announced once.
    fs::remove_all(data.path("settings/urg_0.xml"));
    clickSave();
    EXPECT_EQ(counter.saves, 1);
    // rfind with position 0 only matches at the start, so this checks that the file begins with
    // the "<Main>" element.
    EXPECT_EQ(data.read("settings/urg_0.xml").rfind("<Main>\n", 0), 0u);
}

TEST_F(ScannerWindowFiles, MakesTheSettingsFolderWithItsParentsSoThatSavesAreKept) {
    // The data root points two folders below one that exists, so set-up has to create the settings
    // folder with all its parents before a save can be kept.
    ofSetDataPathRoot(data.path("absent/data/"));
    open();
    EXPECT_TRUE(fs::is_directory(data.path("absent/data/settings")));
    clickSave();
    EXPECT_EQ(counter.saves, 1);
    EXPECT_EQ(data.read("absent/data/settings/urg_0.xml").rfind("<Main>\n", 0), 0u);
}

} // namespace
