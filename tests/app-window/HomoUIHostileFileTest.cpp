// Hostile calibration-point files: each is a file that cannot be read, the editor keeps its points, and one
// message names the file.
#include "HomoUI.h"
#include "TempDataFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Editor : public HomoUI {
public:
    using HomoUI::points;
};

std::string nested(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<a>";
    return text;
}

struct Hostile {
    const char* kind;
    std::string content;
    bool isFolder;
    const char* error; // the start of the one error message after the file's name
};

const std::string valid = "<CALIBRATION_DATA>\n    <PT_PAIR>\n        <SRC_X>100.000000000</SRC_X>\n"
                          "        <SRC_Y>200.000000000</SRC_Y>\n    </PT_PAIR>\n</CALIBRATION_DATA>\n";

TEST(HomoUIHostileFile, LeavesThePointsAsTheyWereWithOneMessageNamingTheFile) {
    const Hostile cases[] = {
        {"empty", "", false, "is not valid XML: Error document empty"},
        {"truncated", valid.substr(0, valid.size() / 2), false, "is not valid XML: "},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR<\x80\xff", 19), false, "is not valid XML: "},
        {"deeply nested", nested(300000), false, "cannot be read: its elements nest deeper than 64 levels"},
        {"oversized", "<CALIBRATION_DATA>" + std::string(1 << 20, ' ') + "</CALIBRATION_DATA>", false,
         "cannot be read: it is larger than 1048576 bytes"},
        {"a folder", "", true, "cannot be read: it is not a regular file"},
    };
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.kind);
        TempDataFolder data;
        if (h.isFolder) {
            fs::create_directories(data.path("settings/urg_homo_0.xml/inner"));
        } else {
            data.write("settings/urg_homo_0.xml", h.content);
        }
        Editor editor;
        editor.filePath = "settings/urg_homo_0.xml";
        testing::internal::CaptureStderr();
        editor.load();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(editor.points, std::vector<ofVec2f>(4, ofVec2f(0, 0)));
        const std::string expected =
            "[error] ofxXmlSettings: loadFile(): \"" + data.path("settings/urg_homo_0.xml") + "\" " + h.error;
        EXPECT_EQ(errors.rfind(expected, 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

// A file of another root element is read, and the missing element is reported by the addon.
TEST(HomoUIHostileFile, AnotherRootElementLeavesThePoints) {
    TempDataFolder data;
    data.write("settings/urg_homo_0.xml", "<POINTS><PT_PAIR><SRC_X>1</SRC_X></PT_PAIR></POINTS>\n");
    Editor editor;
    editor.filePath = "settings/urg_homo_0.xml";
    testing::internal::CaptureStderr();
    editor.load();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(editor.points, std::vector<ofVec2f>(4, ofVec2f(0, 0)));
    EXPECT_NE(errors.find("[error] ofxXmlSettings: pushTag(): tag \"CALIBRATION_DATA\""), std::string::npos) << errors;
}

} // namespace
