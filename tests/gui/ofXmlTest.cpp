// The panel settings file: what the serializer writes for a parameter tree and how it reads it back.
#include "ofFileUtils.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofRectangle.h"
#include "ofXml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Each test gets a folder of its own under /tmp, made by mkdtemp, and its settings.xml does not
// exist until a test writes or saves it.
class XmlFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the trailing six X's in place, so the pattern must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/gui-xml-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // If mkdtemp failed, the ASSERT has already returned from SetUp, so dir and file are only
        // set for a folder that exists.
        dir = pattern;
        file = dir + "/settings.xml";
    }
    void TearDown() override {
        // The entries are removed first because rmdir only removes an empty folder.
        for (const std::string& name : listDir()) {
            std::remove((dir + "/" + name).c_str());
        }
        rmdir(dir.c_str());
    }

    std::vector<std::string> listDir() const {
        std::vector<std::string> names;
        // "." and ".." are left out, so a folder holding only settings.xml lists as exactly that
        // one name, as the save test compares.
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* entry = readdir(d)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            closedir(d);
        }
        return names;
    }

    std::string read() const {
        std::ifstream in(file);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The stream is a temporary, so it is flushed and closed at the end of the statement, and the
    // file is complete before the next line reads it.
    void write(const std::string& text) const { std::ofstream(file) << text; }

    // What a panel's save does: read the file, write the group into that content, write the file.
    void save(ofXml& xml, const ofAbstractParameter& group) const {
        xml.load(file);
        xml.serialize(group);
        ASSERT_TRUE(xml.save(file));
    }

    // The load's result is not checked here either: deserialize reads whatever content the
    // serializer holds after the load, which the missing-file test relies on.
    void load(ofXml& xml, ofAbstractParameter& group) const {
        xml.load(file);
        xml.deserialize(group);
    }

    std::string dir;
    std::string file;
};

// Two levels, Main holding Blob Viewer; the spaces in the names come out as underscores in the
// file, so "Fbo Width" becomes Fbo_Width.
struct BlobViewerGroup {
    BlobViewerGroup() {
        width.set("Fbo Width", 960);
        strength.set("Strength", 0.25f);
        blobViewer.setName("Blob Viewer");
        blobViewer.add(width, strength);
        main.setName("Main");
        main.add(blobViewer);
    }
    ofParameter<int> width;
    ofParameter<float> strength;
    ofParameterGroup blobViewer;
    ofParameterGroup main;
};

// Tab indented, no XML declaration, a newline after the root: the expected result of a first save
// and of a save after a parse error.
const char* const sixLines = "<Main>\n"
                             "\t<Blob_Viewer>\n"
                             "\t\t<Fbo_Width>960</Fbo_Width>\n"
                             "\t\t<Strength>0.25</Strength>\n"
                             "\t</Blob_Viewer>\n"
                             "</Main>\n";

TEST_F(XmlFileTest, FirstSaveWritesSixTabIndentedLinesWithoutDeclaration) {
    BlobViewerGroup g;
    ofXml xml;
    // The first save loads a file that is not there yet, which writes an error to stderr;
    // capturing it keeps the output clean and lets the test check the message.
    testing::internal::CaptureStderr();
    save(xml, g.main);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read(), sixLines);
    // The file did not exist: the serializer says so before writing it.
    EXPECT_NE(errors.find("[error] ofXml:"), std::string::npos) << errors;
    EXPECT_NE(errors.find("not found"), std::string::npos) << errors;
    EXPECT_NE(errors.find(file), std::string::npos) << errors;
}

TEST_F(XmlFileTest, LaterSavesAddTheEmptyRootNamedElementOnce) {
    BlobViewerGroup g;
    ofXml xml;
    testing::internal::CaptureStderr();
    save(xml, g.main);
    testing::internal::GetCapturedStderr();
    // The second save loads a file whose root is already Main and writes the group Main into it,
    // which adds one empty <Main /> child. A third save adds no second one, as the check after the
    // save at 589 shows.
    const std::string twice = "<Main>\n"
                              "\t<Blob_Viewer>\n"
                              "\t\t<Fbo_Width>960</Fbo_Width>\n"
                              "\t\t<Strength>0.25</Strength>\n"
                              "\t</Blob_Viewer>\n"
                              "\t<Main />\n"
                              "</Main>\n";
    save(xml, g.main);
    EXPECT_EQ(read(), twice);
    // A fresh serializer (another panel, a new run) sees the same file the same way.
    ofXml other;
    g.width = 640;
    save(other, g.main);
    std::string expected = twice;
    // "960" occurs only once in the text, so this changes just the width value, 3 characters
    // replaced by "640".
    expected.replace(expected.find("960"), 3, "640");
    EXPECT_EQ(read(), expected);
}

TEST_F(XmlFileTest, SaveStartsFromTheFileAndKeepsElementsOfVanishedMembers) {
    // Old and Gone match no member, and Fbo_Width is missing from the file.
    write("<Main>\n\t<Old>7</Old>\n\t<Blob_Viewer>\n\t\t<Strength>9</Strength>\n\t\t<Gone>x</Gone>\n"
          "\t</Blob_Viewer>\n</Main>\n");
    BlobViewerGroup g;
    ofXml xml;
    save(xml, g.main);
    // Elements already in the file keep their places and the ones matching no member stay.
    // Strength is rewritten where it was, Fbo_Width is appended at the end of Blob_Viewer, and
    // <Main /> is appended to the root.
    EXPECT_EQ(read(), "<Main>\n"
                      "\t<Old>7</Old>\n"
                      "\t<Blob_Viewer>\n"
                      "\t\t<Strength>0.25</Strength>\n"
                      "\t\t<Gone>x</Gone>\n"
                      "\t\t<Fbo_Width>960</Fbo_Width>\n"
                      "\t</Blob_Viewer>\n"
                      "\t<Main />\n"
                      "</Main>\n");
}

TEST_F(XmlFileTest, RelativeNamesAreTakenFromTheDataFolder) {
    // The data path root is process-wide, so the previous one is put back for later tests; read()
    // uses the absolute path and does not depend on it.
    const std::string previousRoot = ofGetDataPathRoot();
    ofSetDataPathRoot(dir + "/");
    BlobViewerGroup g;
    ofXml xml;
    xml.serialize(g.main);
    EXPECT_TRUE(xml.save("settings.xml"));
    ofSetDataPathRoot(previousRoot);
    EXPECT_EQ(read(), sixLines);
}

TEST(XmlNames, EscapedLikeTheFileFormatSays) {
    // Spaces, dots, brackets, braces, parentheses, commas and both slashes become '_', while
    // letters, digits, '-' and ':' stay. The twelve characters of "<>{}[],()/\\." give twelve
    // underscores.
    const std::pair<std::string, std::string> cases[] = {
        {"urg_0 pos", "urg_0_pos"},        {"a.b", "a_b"}, {"URG Controller", "URG_Controller"},
        {"<>{}[],()/\\.", "____________"}, {"IP", "IP"},   {"Fbo-Size:2", "Fbo-Size:2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ofXml::escapeName(c.first), c.second) << c.first;
    }
}

TEST(XmlNames, EmptyNameBecomesUnknownName) {
    // A member with an empty name is written under the element name UnknownName.
    ofParameter<int> unnamed("", 3);
    ofParameterGroup main("Main", unnamed);
    ofXml xml;
    xml.serialize(main);
    EXPECT_EQ(xml.toString(), "<Main>\n\t<UnknownName>3</UnknownName>\n</Main>\n");
}

// One member of each kind, its text in the file, and the value that text reads back as.
TEST(XmlValues, EveryTypeHasItsTextForm) {
    ofParameter<int> i("i", -12);
    // Floats get six significant digits: 123456.7 is written as 123457 and 1.5e6 as 1.5e+06, while
    // 4000 stays 4000.
    ofParameter<float> f1("f1", 0.05f), f2("f2", 4000), f3("f3", 123456.7f), f4("f4", 1.5e6f), f5("f5", 1e-5f);
    ofParameter<double> d("d", 0.125);
    // Booleans are written as 1 and 0.
    ofParameter<bool> yes("yes", true), no("no", false);
    ofParameter<std::string> ip("IP", "192.168.0.10");
    ofParameter<ofVec2f> v2("v2", ofVec2f(10, 10));
    ofParameter<ofVec3f> v3("v3", ofVec3f(1, 2.5f, -3));
    ofParameter<ofColor> c("c", ofColor(255, 0, 0, 255));
    ofParameter<ofShortColor> sc("sc", ofShortColor(65535, 0, 1, 2));
    ofParameter<ofFloatColor> fc("fc", ofFloatColor(1, 0.5f, 0, 1));
    // A rectangle is written as five numbers, x, y, a z of 0, width and height: "10, 20, 0, 300,
    // 200".
    ofParameter<ofRectangle> r("r", ofRectangle(10, 20, 300, 200));
    ofParameterGroup g("G", i, f1, f2, f3, f4, f5, d, yes, no, ip, v2, v3, c, sc, fc, r);
    ofXml xml;
    xml.serialize(g);
    EXPECT_EQ(xml.toString(), "<G>\n"
                              "\t<i>-12</i>\n"
                              "\t<f1>0.05</f1>\n"
                              "\t<f2>4000</f2>\n"
                              "\t<f3>123457</f3>\n"
                              "\t<f4>1.5e+06</f4>\n"
                              "\t<f5>1e-05</f5>\n"
                              "\t<d>0.125</d>\n"
                              "\t<yes>1</yes>\n"
                              "\t<no>0</no>\n"
                              "\t<IP>192.168.0.10</IP>\n"
                              "\t<v2>10, 10</v2>\n"
                              "\t<v3>1, 2.5, -3</v3>\n"
                              "\t<c>255, 0, 0, 255</c>\n"
                              "\t<sc>65535, 0, 1, 2</sc>\n"
                              "\t<fc>1, 0.5, 0, 1</fc>\n"
                              "\t<r>10, 20, 0, 300, 200</r>\n"
                              "</G>\n");
}

TEST_F(XmlFileTest, ValuesReadBackEqual) {
    ofParameter<int> i("i", -12);
    ofParameter<double> d("d", 0.125);
    ofParameter<bool> yes("yes", true);
    // Leading and trailing spaces, markup characters, quotes, non-ASCII text and a control
    // character must all come back unchanged.
    ofParameter<std::string> text("text", "  two  spaces <&> \"quoted\" Grüße \x01");
    ofParameter<ofVec2f> v2("v2", ofVec2f(10, 20));
    ofParameter<ofColor> c("c", ofColor(255, 1, 2, 3));
    ofParameter<ofFloatColor> fc("fc", ofFloatColor(1, 0.5f, 0, 1));
    ofParameter<ofRectangle> r("r", ofRectangle(10, 20, 300, 200));
    ofParameterGroup g("G", i, d, yes, text, v2, c, fc, r);
    ofXml writer;
    save(writer, g);
    // The markup characters are written as entity references, so the file still parses.
    EXPECT_NE(read().find("&lt;&amp;&gt;"), std::string::npos) << read();

    // The same names with zero values, so any value that matches afterwards can only have come
    // from the file.
    ofParameter<int> i2("i", 0);
    ofParameter<double> d2("d", 0);
    ofParameter<bool> yes2("yes", false);
    ofParameter<std::string> text2("text", "");
    ofParameter<ofVec2f> v22("v2", ofVec2f());
    ofParameter<ofColor> c2("c", ofColor());
    ofParameter<ofFloatColor> fc2("fc", ofFloatColor());
    ofParameter<ofRectangle> r2("r", ofRectangle());
    ofParameterGroup g2("G", i2, d2, yes2, text2, v22, c2, fc2, r2);
    ofXml reader;
    load(reader, g2);
    EXPECT_EQ(i2.get(), -12);
    EXPECT_EQ(d2.get(), 0.125);
    EXPECT_TRUE(yes2.get());
    EXPECT_EQ(text2.get(), text.get());
    EXPECT_EQ(v22.get(), ofVec2f(10, 20));
    EXPECT_EQ(c2.get(), ofColor(255, 1, 2, 3));
    EXPECT_EQ(fc2.get(), ofFloatColor(1, 0.5f, 0, 1));
    EXPECT_EQ(r2.get(), ofRectangle(10, 20, 300, 200));
}

TEST_F(XmlFileTest, UnparsableTextsGiveTheZeroValueAndNotify) {
    // "abc" is not an int, "true" is not read as a true boolean and "x1" is not a float, so those
    // three read as 0, false and 0.0. m parses normally and shows the rest of the file is still
    // read.
    write("<Main>\n\t<n>abc</n>\n\t<b>true</b>\n\t<f>x1</f>\n\t<m>2</m>\n</Main>\n");
    ofParameter<int> n("n", 5);
    ofParameter<bool> b("b", true);
    ofParameter<float> f("f", 1.5f);
    ofParameter<int> m("m", 1);
    ofParameterGroup main("Main", n, b, f, m);
    // The counter shows that a text that does not parse still sets n and notifies its listener
    // once (5 becomes 0).
    struct Counter {
        int calls = 0;
        void onInt(int&) { ++calls; }
    } counter;
    n.addListener(&counter, &Counter::onInt);
    ofXml xml;
    load(xml, main);
    EXPECT_EQ(n.get(), 0);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_FALSE(b.get());
    EXPECT_EQ(f.get(), 0.f);
    EXPECT_EQ(m.get(), 2);
    n.removeListener(&counter, &Counter::onInt);
}

TEST_F(XmlFileTest, MissingValueElementKeepsTheValueSilently) {
    // The file has no Fbo_Width element, so width keeps 960 and nothing is printed on either
    // stream.
    write("<Main>\n\t<Blob_Viewer>\n\t\t<Strength>0.5</Strength>\n\t</Blob_Viewer>\n</Main>\n");
    BlobViewerGroup g;
    ofXml xml;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    load(xml, g.main);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.width.get(), 960);
    EXPECT_EQ(g.strength.get(), 0.5f);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST_F(XmlFileTest, MissingGroupElementWarnsAndKeepsItsMembers) {
    // Strength sits under Other and not under Blob_Viewer, so it is not read. The warning names
    // the path that was not found, Main/Blob_Viewer.
    write("<Main>\n\t<Other>\n\t\t<Strength>0.5</Strength>\n\t</Other>\n</Main>\n");
    BlobViewerGroup g;
    ofXml xml;
    testing::internal::CaptureStdout();
    load(xml, g.main);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g.strength.get(), 0.25f);
    EXPECT_NE(out.find("[warning] ofXml:"), std::string::npos) << out;
    EXPECT_NE(out.find("Main/Blob_Viewer"), std::string::npos) << out;
}

TEST_F(XmlFileTest, RootOfAnotherNameIsSearchedForTheGroup) {
    // The root is Root and not Main, yet the group Main is found one level down and Fbo_Width is
    // read as 12.
    write("<Root>\n\t<Main>\n\t\t<Blob_Viewer>\n\t\t\t<Fbo_Width>12</Fbo_Width>\n\t\t</Blob_Viewer>\n"
          "\t</Main>\n</Root>\n");
    BlobViewerGroup g;
    ofXml xml;
    load(xml, g.main);
    EXPECT_EQ(g.width.get(), 12);
}

TEST_F(XmlFileTest, NotSerializableMembersAreNeitherWrittenNorRead) {
    // Status and Hidden are not serializable, so Status keeps "connected." although the file holds
    // a Status element, and Port is read as 1.
    write("<Main>\n\t<Status>from file</Status>\n\t<Port>1</Port>\n</Main>\n");
    ofParameter<std::string> status("Status", "connected.");
    ofParameter<int> port("Port", 10940);
    ofParameter<int> hidden("Hidden", 3);
    status.setSerializable(false);
    hidden.setSerializable(false);
    ofParameterGroup main("Main", status, port, hidden);
    ofXml xml;
    load(xml, main);
    EXPECT_EQ(status.get(), "connected.");
    EXPECT_EQ(port.get(), 1);
    port = 10940;
    save(xml, main);
    // The file's Status element stays because the save starts from the file's content; Hidden is
    // never added, and <Main /> is appended as in the other saves.
    EXPECT_EQ(read(), "<Main>\n\t<Status>from file</Status>\n\t<Port>10940</Port>\n\t<Main />\n</Main>\n");
}

TEST_F(XmlFileTest, MalformedFileIsReportedAndReadsAsEmpty) {
    // Blob_Viewer is never closed, so the parse fails, the content reads as empty and width keeps
    // 960.
    write("<Main><Blob_Viewer><Fbo_Width>1</Fbo_Width></Main>");
    BlobViewerGroup g;
    ofXml xml;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    load(xml, g.main);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.width.get(), 960);
    EXPECT_NE(err.find("[error] ofXml: parse error: "), std::string::npos) << err;
    EXPECT_NE(out.find("[warning] ofXml: setTo(): empty document"), std::string::npos) << out;

    // A save writes a fresh file from the group alone.
    save(xml, g.main);
    EXPECT_EQ(read(), sixLines);
}

TEST_F(XmlFileTest, MissingFileKeepsTheContentLastReadOrWritten) {
    BlobViewerGroup g;
    ofXml xml;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    load(xml, g.main); // never read anything: empty
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("not found"), std::string::npos) << err;
    EXPECT_NE(out.find("setTo(): empty document"), std::string::npos) << out;

    // This save writes the file with width 960. After width is set to 1 and the file is removed,
    // the load at 820 fails with "not found", but the serializer still holds what it wrote, so
    // deserialize gives back 960.
    save(xml, g.main);
    g.width = 1;
    std::remove(file.c_str());
    testing::internal::CaptureStderr();
    load(xml, g.main);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.width.get(), 960);
}

TEST_F(XmlFileTest, SaveReplacesTheFileAndLeavesNoTemporaryBehind) {
    BlobViewerGroup g;
    write("<Main />\n");
    // The inode is recorded before and after the save. A different inode means a new file took the
    // path, and the folder listing shows no other file was left beside it.
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    ofXml xml;
    save(xml, g.main);
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // A new file took the old one's place, rather than the old one being rewritten in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(listDir(), std::vector<std::string>{"settings.xml"});
}

TEST_F(XmlFileTest, SaveIntoAMissingFolderFailsWithAnError) {
    BlobViewerGroup g;
    ofXml xml;
    xml.serialize(g.main);
    testing::internal::CaptureStderr();
    // The parent folder was never created, so the save returns false and its error names the
    // missing folder.
    EXPECT_FALSE(xml.save(dir + "/no-such-folder/settings.xml"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no-such-folder"), std::string::npos) << err;
}

} // namespace
