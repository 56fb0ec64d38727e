// Hostile calibration-point files: each is a file that cannot be read, the editor keeps its points, and one
// message names the file.
#include "HomoUI.h"
#include "HostileFiles.h"
#include "TempDataFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class Editor : public HomoUI {
public:
    using HomoUI::points;
};

// Loads the editor's calibration-point file and returns what was logged as errors.
std::string load(Editor& editor) {
    editor.filePath = "settings/urg_homo_0.xml";
    testing::internal::CaptureStderr();
    editor.load();
    return testing::internal::GetCapturedStderr();
}

struct Case {
    HostileFile kind;
    const char* error; // the start of the one error message after the file's name
};

const std::string valid = "<CALIBRATION_DATA>\n    <PT_PAIR>\n        <SRC_X>100.000000000</SRC_X>\n"
                          "        <SRC_Y>200.000000000</SRC_Y>\n    </PT_PAIR>\n</CALIBRATION_DATA>\n";
const std::string otherRoot = "<POINTS><PT_PAIR><SRC_X>1</SRC_X></PT_PAIR></POINTS>\n";

TEST(HomoUIHostileFile, LeavesThePointsAsTheyWereWithOneMessageNamingTheFile) {
    const Case cases[] = {
        {HostileFile::Empty, "is not valid XML: Error document empty"},
        {HostileFile::Truncated, "is not valid XML: "},
        {HostileFile::Binary, "is not valid XML: "},
        {HostileFile::DeeplyNested, "cannot be read: its elements nest deeper than 64 levels"},
        {HostileFile::Oversized, "cannot be read: it is larger than 1048576 bytes"},
        {HostileFile::Folder, "cannot be read: it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        TempDataFolder data;
        placeHostileFile(c.kind, data.path("settings/urg_homo_0.xml"), valid, otherRoot);
        Editor editor;
        const std::string errors = load(editor);
        EXPECT_EQ(editor.points, std::vector<ofVec2f>(4, ofVec2f(0, 0)));
        const std::string expected =
            "[error] ofxXmlSettings: loadFile(): \"" + data.path("settings/urg_homo_0.xml") + "\" " + c.error;
        EXPECT_EQ(errors.rfind(expected, 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

// A file of another root element is read, and the missing element is reported by the addon.
TEST(HomoUIHostileFile, AnotherRootElementLeavesThePoints) {
    TempDataFolder data;
    placeHostileFile(HostileFile::OtherRoot, data.path("settings/urg_homo_0.xml"), valid, otherRoot);
    Editor editor;
    const std::string errors = load(editor);
    EXPECT_EQ(editor.points, std::vector<ofVec2f>(4, ofVec2f(0, 0)));
    EXPECT_NE(errors.find("[error] ofxXmlSettings: pushTag(): tag \"CALIBRATION_DATA\""), std::string::npos) << errors;
}

} // namespace
