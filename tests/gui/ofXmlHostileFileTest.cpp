// Panel settings files that are hostile or odd: each is read as the serializer's documented paths say, with
// one message naming the file; and strings of any white space come back as they were written.
#include "HostileFiles.h"
#include "TempDataFolder.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class PanelFile : public ::testing::Test {
protected:
    void SetUp() override {
        port.set("Port", "10940");
        size.set("Fbo Size", 960);
        controller.setName("URG Controller");
        controller.add(port, size);
        main.setName("Main");
        main.add(controller);
    }

    void write(const std::string& text) const { data.write("settings.xml", text); }
    std::string read() const { return data.read("settings.xml"); }

    TempDataFolder data;
    const std::string file = data.path("settings.xml");
    ofParameter<std::string> port;
    ofParameter<int> size;
    ofParameterGroup controller;
    ofParameterGroup main;
};

struct Case {
    HostileFile kind;
    // The start of the one error message, "<file>" standing for the file's path; null for a file that parses.
    const char* error;
};

std::string withFile(const char* text, const std::string& file) {
    std::string result = text;
    const std::size_t at = result.find("<file>");
    return at == std::string::npos ? result : result.replace(at, 6, file);
}

const std::string valid = "<Main>\n\t<URG_Controller>\n\t\t<Port>1</Port>\n\t</URG_Controller>\n</Main>\n";
const std::string otherRoot = "<Other>\n\t<Port>1</Port>\n</Other>\n";

// A file the parser takes but cannot read is a parse error, with the parser's position when it has one; a
// file refused before parsing says why it cannot be read.
const Case cases[] = {
    {HostileFile::Empty, "parse error: Error document empty. (<file>)\n"},
    {HostileFile::Truncated, "parse error: "},
    {HostileFile::Binary, "parse error: "},
    {HostileFile::DeeplyNested, "load(): \"<file>\" cannot be read: its elements nest deeper than 64 levels\n"},
    {HostileFile::Oversized, "load(): \"<file>\" cannot be read: it is larger than 1048576 bytes\n"},
    {HostileFile::Folder, "load(): \"<file>\" cannot be read: it is not a regular file\n"},
    {HostileFile::OtherRoot, nullptr},
};

TEST_F(PanelFile, AHostileFileKeepsTheValuesWithOneMessageNamingIt) {
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        placeHostileFile(c.kind, file, valid, otherRoot);
        port = "10940";
        size = 960;
        ofXml xml;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(xml.load(file), c.error == nullptr);
        xml.deserialize(main);
        const std::string warnings = testing::internal::GetCapturedStdout();
        const std::string errors = testing::internal::GetCapturedStderr();

        EXPECT_EQ(port.get(), "10940");
        EXPECT_EQ(size.get(), 960);
        if (c.error) {
            EXPECT_EQ(errors.rfind("[error] ofXml: " + withFile(c.error, file), 0), 0u) << errors;
            EXPECT_NE(errors.find(file), std::string::npos) << errors;
            EXPECT_EQ(errors.find("line 0"), std::string::npos) << errors;
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
            EXPECT_NE(warnings.find("setTo(): empty document"), std::string::npos) << warnings;
        } else {
            EXPECT_EQ(errors, "");
            EXPECT_NE(warnings.find("setTo(): invalid path \"Other/Main\""), std::string::npos) << warnings;
        }
    }
}

// A save starts from what the load made of the file: a fresh file from the group alone after a parse error.
TEST_F(PanelFile, SavingOverAHostileFileWritesTheGroupOrSaysWhyNot) {
    const std::string fresh = "<Main>\n\t<URG_Controller>\n\t\t<Port>10940</Port>\n\t\t<Fbo_Size>960</Fbo_Size>\n"
                              "\t</URG_Controller>\n</Main>\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        placeHostileFile(c.kind, file, valid, otherRoot);
        ofXml xml;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        xml.load(file);
        xml.serialize(main);
        const bool saved = xml.save(file);
        testing::internal::GetCapturedStdout();
        const std::string errors = testing::internal::GetCapturedStderr();
        if (c.kind == HostileFile::Folder) {
            EXPECT_FALSE(saved);
            EXPECT_NE(errors.find("save(): \"" + file + "\" not written: cannot replace it: "), std::string::npos)
                << errors;
            EXPECT_TRUE(fs::is_directory(data.path("settings.xml/inner")));
        } else if (c.error) {
            EXPECT_TRUE(saved);
            EXPECT_EQ(read(), fresh);
        } else {
            EXPECT_TRUE(saved);
            EXPECT_EQ(read(), "<Other>\n\t<Port>1</Port>\n\t<Main>\n\t\t<URG_Controller>\n\t\t\t<Port>10940</Port>\n"
                              "\t\t\t<Fbo_Size>960</Fbo_Size>\n\t\t</URG_Controller>\n\t</Main>\n</Other>\n");
        }
    }
}

TEST_F(PanelFile, AParseErrorNamesTheLineAndColumnTheParserStoppedAt) {
    write("<Main>\n  <URG_Controller>\n    <Port>1</Fbo_Size>\n  </URG_Controller>\n</Main>\n");
    ofXml xml;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(xml.load(file));
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(" (" + file + ", line 3, column "), std::string::npos) << errors;
}

// Line breaks of any platform read as '\n', whatever wrote the file; a written "\r" is a reference and stays.
TEST_F(PanelFile, LineBreaksOfAnyPlatformReadAsNewLines) {
    const struct {
        const char* file;
        const char* value;
    } cases[] = {
        {"<Main>\r\n<URG_Controller>\r\n<Port>a\r\nb\rc\n</Port>\r\n</URG_Controller>\r\n</Main>\r\n", "a\nb\nc\n"},
        {"<Main><URG_Controller><Port>\r\n</Port></URG_Controller></Main>", "\n"},
        {"<Main><URG_Controller><Port>&#x0D;&#x0A;</Port></URG_Controller></Main>", "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file);
        ofXml xml;
        ASSERT_TRUE(xml.load(file));
        port = "sentinel";
        xml.deserialize(main);
        EXPECT_EQ(port.get(), c.value);
    }
}

// A panel file linked to a shared place: the save goes into the shared file, the link stays and reads it back.
TEST_F(PanelFile, ASettingsFileThatIsASymbolicLinkIsSavedIntoItsTarget) {
    data.write("shared/real.xml", valid);
    fs::create_symlink("shared/real.xml", file);
    port = "10941";
    ofXml writer;
    ASSERT_TRUE(writer.load(file));
    writer.serialize(main);
    ASSERT_TRUE(writer.save(file));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_NE(data.read("shared/real.xml").find("<Port>10941</Port>"), std::string::npos)
        << data.read("shared/real.xml");
    port = "sentinel";
    ofXml reader;
    ASSERT_TRUE(reader.load(file));
    reader.deserialize(main);
    EXPECT_EQ(port.get(), "10941");
}

TEST_F(PanelFile, StringsOfAnyWhiteSpaceReadBackAsWritten) {
    const std::string texts[] = {" ", "   ", "\t", "\n", "\r\n", " \t\n ", " lead", "trail ", "in  ner", "&<>\"'", ""};
    for (const std::string& text : texts) {
        SCOPED_TRACE("\"" + text + "\"");
        port = text;
        ofXml writer;
        writer.serialize(main);
        ASSERT_TRUE(writer.save(file));
        port = "sentinel";
        ofXml reader;
        ASSERT_TRUE(reader.load(file));
        reader.deserialize(main);
        EXPECT_EQ(port.get(), text);
    }
    port = " ";
    ofXml xml;
    xml.serialize(main);
    ASSERT_TRUE(xml.save(file));
    EXPECT_NE(read().find("\t\t<Port> </Port>\n"), std::string::npos) << read();
}

TEST_F(PanelFile, AWhiteSpaceTextReplacedAfterLoadingReadsAsItsNewValue) {
    write("<Main>\n\t<URG_Controller>\n\t\t<Port>  </Port>\n\t</URG_Controller>\n</Main>\n");
    ofXml xml;
    ASSERT_TRUE(xml.load(file));
    port = "";
    xml.serialize(main);
    port = "sentinel";
    xml.deserialize(main);
    EXPECT_EQ(port.get(), "");
}

} // namespace
