/*
 * Tests ofxXmlSettings against the calibration files of PT_PAIR points under a CALIBRATION_DATA
 * element, each test in its own temporary data folder holding a "settings/" folder. SetUp points
 * the data path root at that folder and TearDown deletes it, so relative paths given to saveFile
 * and loadFile land inside it. saveCalibration and loadCalibration walk the tree with pushTag and
 * popTag in balanced pairs, one level per element. The tests check the exact saved text, that
 * floats read back unchanged, what is logged to standard error on failure, and which defaults
 * missing or unreadable values give.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ofFileUtils.h"
#include "ofxXmlSettings.h"

namespace fs = std::filesystem;

namespace {

// One calibration point, saved as SRC_X and SRC_Y.
struct Point {
    float x, y;
};

// The data folder is a fresh temporary folder with a "settings/" folder, as the application has it.
class XmlSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep concurrent runs and separate tests out of each
        // other's folders; remove_all first clears anything left by an earlier run with the same
        // id.
        root = fs::temp_directory_path() / ("xmlsettings-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "settings");
        // From here on a relative path such as "settings/urg_homo_0.xml" resolves under root.
        ofSetDataPathRoot(root.string());
    }
    void TearDown() override { fs::remove_all(root); }

    void writeFile(const std::string& relative, const std::string& text) { std::ofstream(root / relative) << text; }
    std::string readFile(const std::string& relative) {
        // Binary mode compares the bytes exactly as written, with no newline translation.
        std::ifstream in(root / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> filesIn(const std::string& relative) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root / relative)) names.push_back(entry.path().filename());
        return names;
    }

    // What the homography editor writes.
    bool saveCalibration(const std::vector<Point>& points, const std::string& path) {
        ofxXmlSettings xml;
        xml.addTag("CALIBRATION_DATA");
        // EXPECT rather than ASSERT, because ASSERT cannot return from a function returning bool;
        // a failure is recorded and the save still goes on.
        EXPECT_TRUE(xml.pushTag("CALIBRATION_DATA"));
        for (size_t i = 0; i < points.size(); ++i) {
            // addTag returns the new element's index among same-named siblings at the current
            // level, so the i-th PT_PAIR gets i and pushTag(i) enters that very element.
            EXPECT_EQ(xml.addTag("PT_PAIR"), int(i));
            EXPECT_TRUE(xml.pushTag("PT_PAIR", int(i)));
            xml.setValue("SRC_X", points[i].x);
            xml.setValue("SRC_Y", points[i].y);
            // Each popTag undoes one pushTag; the level must be back at the root before the next
            // PT_PAIR is added beside the others.
            xml.popTag();
        }
        xml.popTag();
        return xml.saveFile(path);
    }

    // What the homography editor reads; false when the file or its root element is missing.
    bool loadCalibration(const std::string& path, std::vector<Point>& points) {
        ofxXmlSettings xml;
        if (!xml.loadFile(path)) return false;
        if (!xml.pushTag("CALIBRATION_DATA")) return false;
        // Counted after entering CALIBRATION_DATA, so only its direct PT_PAIR children count; a
        // count of zero empties any points the caller passed in.
        points.resize(size_t(xml.getNumTags("PT_PAIR")));
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_TRUE(xml.pushTag("PT_PAIR", int(i)));
            // The double default makes getValue return a double, narrowed to float; a missing
            // SRC_X reads as 0.
            points[i].x = float(xml.getValue("SRC_X", 0.0));
            points[i].y = float(xml.getValue("SRC_Y", 0.0));
            xml.popTag();
        }
        xml.popTag();
        return true;
    }

    fs::path root;
};

// Expected save format: four spaces of indent per level and fixed notation with nine decimals, so
// the float 0.1f appears as 0.100000001.
const char* const calibrationText = "<CALIBRATION_DATA>\n"
                                    "    <PT_PAIR>\n"
                                    "        <SRC_X>100.000000000</SRC_X>\n"
                                    "        <SRC_Y>-250.500000000</SRC_Y>\n"
                                    "    </PT_PAIR>\n"
                                    "    <PT_PAIR>\n"
                                    "        <SRC_X>0.100000001</SRC_X>\n"
                                    "        <SRC_Y>123.400001526</SRC_Y>\n"
                                    "    </PT_PAIR>\n"
                                    "    <PT_PAIR>\n"
                                    "        <SRC_X>-1000.000000000</SRC_X>\n"
                                    "        <SRC_Y>0.000000000</SRC_Y>\n"
                                    "    </PT_PAIR>\n"
                                    "    <PT_PAIR>\n"
                                    "        <SRC_X>1e-05</SRC_X>\n"
                                    "        <SRC_Y>3.141592741</SRC_Y>\n"
                                    "    </PT_PAIR>\n"
                                    "</CALIBRATION_DATA>\n";

} // namespace

TEST_F(XmlSettings, CalibrationFileHasTheExactTextAndReadsBackTheSameFloats) {
    // Values are compared with exact equality below, so the nine-decimal text must parse back to
    // the very same floats.
    const std::vector<Point> points = {{100.f, -250.5f}, {0.1f, 123.4f}, {-1000.f, 0.f}, {1e-5f, 3.14159265f}};
    ASSERT_TRUE(saveCalibration(points, "settings/urg_homo_3.xml"));
    std::string expected = calibrationText;
    // 1e-5 in fixed notation with nine decimals.
    expected.replace(expected.find("1e-05"), 5, "0.000010000");
    EXPECT_EQ(readFile("settings/urg_homo_3.xml"), expected);

    std::vector<Point> loaded;
    ASSERT_TRUE(loadCalibration("settings/urg_homo_3.xml", loaded));
    ASSERT_EQ(loaded.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(loaded[i].x, points[i].x) << "point " << i;
        EXPECT_EQ(loaded[i].y, points[i].y) << "point " << i;
    }
}

TEST_F(XmlSettings, SavingReplacesTheWholeFileAndLeavesNoTemporaryFile) {
    // Four pairs, then one, to the same file: only the second document may remain.
    ASSERT_TRUE(saveCalibration({{1, 2}, {3, 4}, {5, 6}, {7, 8}}, "settings/urg_homo_0.xml"));
    ASSERT_TRUE(saveCalibration({{9, 9}}, "settings/urg_homo_0.xml"));
    EXPECT_EQ(readFile("settings/urg_homo_0.xml"),
              "<CALIBRATION_DATA>\n    <PT_PAIR>\n        <SRC_X>9.000000000</SRC_X>\n"
              "        <SRC_Y>9.000000000</SRC_Y>\n    </PT_PAIR>\n</CALIBRATION_DATA>\n");
    // The folder must hold just the target file, with no leftover from the save.
    EXPECT_EQ(filesIn("settings"), std::vector<std::string>{"urg_homo_0.xml"});
}

TEST_F(XmlSettings, SavingIntoAMissingFolderFailsAndLeavesNothing) {
    // The library's log goes to standard error, which is captured here to check the message.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(saveCalibration({{1, 2}}, "nowhere/urg_homo_0.xml"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[error] ofxXmlSettings: saveFile(): \"" + (root / "nowhere/urg_homo_0.xml").string() +
                       "\" not written: cannot create a temporary file beside it"),
              std::string::npos)
        << log;
    // A failed save must not create the missing folder.
    EXPECT_FALSE(fs::exists(root / "nowhere"));
}

TEST_F(XmlSettings, AnEmptyDocumentSavesAsAnEmptyFile) {
    ofxXmlSettings xml;
    // A document with no elements still saves successfully, as a zero-byte file.
    ASSERT_TRUE(xml.saveFile("settings/empty.xml"));
    EXPECT_EQ(readFile("settings/empty.xml"), "");
}

TEST_F(XmlSettings, SetValueReplacesTheTextOfAnExistingElement) {
    ofxXmlSettings xml;
    // setValue returns the index it wrote; a second write at index 0 replaces the text instead of
    // adding a sibling.
    EXPECT_EQ(xml.setValue("A", 1.0), 0);
    EXPECT_EQ(xml.setValue("A", 2.5), 0);
    EXPECT_EQ(xml.setValue("A", 3.0, 1), 1) << "a missing index appends";
    EXPECT_EQ(xml.getNumTags("A"), 2);
    EXPECT_EQ(xml.getValue("A", -1.0), 2.5);
    EXPECT_EQ(xml.getValue("A", -1.0, 1), 3.0);
    // Index 2 does not exist, so the default comes back.
    EXPECT_EQ(xml.getValue("A", -1.0, 2), -1.0);
}

TEST_F(XmlSettings, AMissingFileLoadsNothingAndSaysNothing) {
    ofxXmlSettings xml;
    testing::internal::CaptureStderr();
    // Unlike a malformed file, a missing one fails silently.
    EXPECT_FALSE(xml.loadFile("settings/urg_homo_7.xml"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(xml.getNumTags("CALIBRATION_DATA"), 0);
}

TEST_F(XmlSettings, AMalformedFileIsReportedWithItsPlaceAndLeavesAnEmptyDocument) {
    writeFile("settings/urg_homo_0.xml", "<CALIBRATION_DATA>\n    <PT_PAIR>\n        <SRC_X>1</SRC_Y>\n");
    ofxXmlSettings xml;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(xml.loadFile("settings/urg_homo_0.xml"));
    // A failed load leaves no elements, so this push fails and logs too.
    EXPECT_FALSE(xml.pushTag("CALIBRATION_DATA"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("urg_homo_0.xml\" is not valid XML"), std::string::npos) << log;
    EXPECT_NE(log.find("at line 3"), std::string::npos) << log;
    EXPECT_NE(log.find("[error] ofxXmlSettings: pushTag(): tag \"CALIBRATION_DATA\""), std::string::npos) << log;
}

// An empty file has no place the parser could name, so none is given.
TEST_F(XmlSettings, AnEmptyFileIsReportedWithoutAPlace) {
    writeFile("settings/urg_homo_0.xml", "");
    ofxXmlSettings xml;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(xml.loadFile("settings/urg_homo_0.xml"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("urg_homo_0.xml\" is not valid XML: Error document empty.\n"), std::string::npos) << log;
}

TEST_F(XmlSettings, AMissingRootElementIsLoggedByPushTag) {
    // Well-formed XML with the wrong root loads fine; only entering CALIBRATION_DATA fails.
    writeFile("settings/urg_homo_0.xml", "<OTHER/>\n");
    ofxXmlSettings xml;
    ASSERT_TRUE(xml.loadFile("settings/urg_homo_0.xml"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(xml.pushTag("CALIBRATION_DATA"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[error] ofxXmlSettings: pushTag()"), std::string::npos);
    // The level stays at the root after the failed push, so OTHER is still visible there.
    EXPECT_EQ(xml.getNumTags("OTHER"), 1) << "a failed push enters nothing";
}

TEST_F(XmlSettings, MissingOrUnreadableValuesGiveTheDefaultOrZero) {
    // Cases: no SRC_Y gives the default -1; "abc" gives 0 while an empty SRC_Y gives the default;
    // " 7x" gives 7; with two SRC_Y, -3 wins over 99.
    writeFile("settings/urg_homo_0.xml",
              "<CALIBRATION_DATA>\n"
              "  <PT_PAIR><SRC_X>12.5</SRC_X></PT_PAIR>\n"        // no SRC_Y: default
              "  <PT_PAIR><SRC_X>abc</SRC_X><SRC_Y/></PT_PAIR>\n" // text not a number: 0; empty: default
              "  <PT_PAIR><SRC_X> 7x</SRC_X><SRC_Y>-3</SRC_Y><SRC_Y>99</SRC_Y></PT_PAIR>\n"
              "</CALIBRATION_DATA>\n");
    ofxXmlSettings xml;
    ASSERT_TRUE(xml.loadFile("settings/urg_homo_0.xml"));
    ASSERT_TRUE(xml.pushTag("CALIBRATION_DATA"));
    ASSERT_EQ(xml.getNumTags("PT_PAIR"), 3);
    struct Expected {
        double x, y;
    };
    const Expected expected[] = {{12.5, -1.0}, {0.0, -1.0}, {7.0, -3.0}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(xml.pushTag("PT_PAIR", i));
        EXPECT_EQ(xml.getValue("SRC_X", -1.0), expected[i].x) << "pair " << i;
        EXPECT_EQ(xml.getValue("SRC_Y", -1.0), expected[i].y) << "pair " << i << ": the first SRC_Y counts";
        // popTag returns the depth reached: 1 inside CALIBRATION_DATA, 0 at the root.
        EXPECT_EQ(xml.popTag(), 1);
    }
    EXPECT_EQ(xml.popTag(), 0);
}

TEST_F(XmlSettings, AnEmptyCalibrationElementHasNoPairs) {
    writeFile("settings/urg_homo_0.xml", "<CALIBRATION_DATA></CALIBRATION_DATA>");
    // Four points beforehand show that loading resizes the vector down to none.
    std::vector<Point> points(4);
    ASSERT_TRUE(loadCalibration("settings/urg_homo_0.xml", points));
    EXPECT_TRUE(points.empty());
}
