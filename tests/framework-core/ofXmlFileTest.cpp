// Reading XML files guarded against hostile content, and replacing files so that no crash leaves a torn one.
#include "HostileFiles.h"
#include "TempDataFolder.h"
#include "ofFileUtils.h"
#include "ofXmlFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Status = ofXmlFileContent::Status;

// Each test gets its own temporary data folder. root is that folder's path, and the helpers read
// and write files inside it by name.
class XmlFileGuard : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return data.path(name); }
    void write(const std::string& name, const std::string& text) const { data.write(name, text); }
    std::string read(const std::string& name) const { return data.read(name); }

    TempDataFolder data;
    const fs::path root = data.path("");
};

// Opens levels elements and then closes them all, giving a nesting depth of exactly levels.
std::string nested(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<a>";
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text;
}

TEST_F(XmlFileGuard, AFileWithinTheBoundsIsReadWhole) {
    write("ok.xml", "<Main>\n\t<S>x</S>\n</Main>\n");
    const ofXmlFileContent file = ofReadXmlFile(path("ok.xml"));
    EXPECT_EQ(file.status, Status::Read);
    EXPECT_EQ(file.text, "<Main>\n\t<S>x</S>\n</Main>\n");
}

TEST_F(XmlFileGuard, AMissingFileIsMissingAndAnythingButARegularFileIsRefused) {
    EXPECT_EQ(ofReadXmlFile(path("none.xml")).status, Status::Missing);
    // A path whose folder does not exist counts as missing, not refused.
    EXPECT_EQ(ofReadXmlFile(path("none/inner.xml")).status, Status::Missing);

    fs::create_directories(root / "folder.xml");
    const ofXmlFileContent folder = ofReadXmlFile(path("folder.xml"));
    EXPECT_EQ(folder.status, Status::Refused);
    EXPECT_EQ(folder.reason, "it is not a regular file");

    // A pipe with no writer would block a plain open for ever.
    ASSERT_EQ(mkfifo(path("pipe.xml").c_str(), 0600), 0);
    // The pipe is refused without blocking, so the check does not rely on opening the file.
    EXPECT_EQ(ofReadXmlFile(path("pipe.xml")).status, Status::Refused);
}

TEST_F(XmlFileGuard, AFileLargerThanTheBoundIsRefused) {
    ofXmlFileLimits limits;
    limits.maxBytes = 100;
    // 3 + 93 + 4 bytes make a body of exactly 100 bytes, right at the bound.
    const std::string body = "<a>" + std::string(100 - 7, 'x') + "</a>";
    write("exact.xml", body);
    EXPECT_EQ(ofReadXmlFile(path("exact.xml"), limits).status, Status::Read);
    // One extra byte makes 101, just over the bound.
    write("over.xml", body + "\n");
    const ofXmlFileContent over = ofReadXmlFile(path("over.xml"), limits);
    EXPECT_EQ(over.status, Status::Refused);
    EXPECT_EQ(over.reason, "it is larger than 100 bytes");
    // The default bound is 1 << 20 = 1048576 bytes.
    EXPECT_EQ(ofXmlFileLimits().maxBytes, 1u << 20);
}

TEST_F(XmlFileGuard, NestingBeyondTheDepthBoundIsRefused) {
    write("64.xml", nested(64));
    // The default depth bound is 64: 64 levels are read, 65 are refused.
    EXPECT_EQ(ofReadXmlFile(path("64.xml")).status, Status::Read);
    write("65.xml", nested(65));
    const ofXmlFileContent deep = ofReadXmlFile(path("65.xml"));
    EXPECT_EQ(deep.status, Status::Refused);
    EXPECT_EQ(deep.reason, "its elements nest deeper than 64 levels");
    // The start-up crash: 300 000 levels, also unclosed.
    write("hostile.xml", deeplyNestedXml());
    EXPECT_EQ(ofReadXmlFile(path("hostile.xml")).status, Status::Refused);
}

struct DepthCase {
    const char* name;
    std::string text;
    bool accepted;
};

// Markup inside comments, CDATA sections, attribute values and declarations neither opens nor closes an
// element; a declaration that parsers could end in different places is refused.
TEST(XmlNesting, CountsOnlyTheElementsAParserDescendsInto) {
    ofXmlFileLimits limits;
    // A bound of 3 means a fourth open level is refused.
    limits.maxDepth = 3;
    const std::string three = "<a><b><c/><c></c></b><b>t</b></a>";
    const std::string four = "<a><b><c><d></d></c></b></a>";
    // Example: in "end tags in a comment" the comment is skipped, so a, b, c and d are all open at
    // once, which makes four levels and a refusal. "end tags above the root" ignores closings that
    // match no open element, so the depth reaches 3.
    const DepthCase cases[] = {
        {"three levels and empty elements", three, true},
        {"four levels", four, false},
        {"end tags in a comment", "<a><b><!-- </b></a> --><c><d>", false},
        {"end tags in CDATA", "<a><b><![CDATA[</b></a>]]><c><d>", false},
        {"end tags in attribute values", "<a><b x=\"</b></a>\" y='/>'><c><d>", false},
        {"start tags in a comment", "<a><!--<b><c><d>--></a>", true},
        {"start tags in an attribute value", "<a x='<b><c><d>'></a>", true},
        {"end tags in a doctype end at its first '>'", "<!DOCTYPE a \"</x>\"><a><b><c><d>", false},
        {"a plain declaration", "<?xml version=\"1.0\" encoding='UTF-8' ?>" + three, true},
        {"a declaration with a quoted '>'", "<?xml version=\"1>\"?>" + three, false},
        {"a declaration with a value holding a space", "<?XML version=\"1 .0\"?>" + three, false},
        {"a declaration with a stray quote", "<?xml a\" version=\"1.0\"?>" + three, false},
        {"end tags above the root", "</a></a></a><a><b><c>", true},
    };
    for (const DepthCase& c : cases) {
        std::string whyNot;
        // whyNot is printed only when a case fails.
        EXPECT_EQ(ofCheckXmlText(c.text, limits, whyNot), c.accepted) << c.name << ": " << whyNot;
    }
}

TEST(XmlNesting, NotesTheTextOfEveryElementThatHoldsOnlyText) {
    const ofXmlElementTexts found = ofFindXmlElementTexts(
        "<Main>\n\t<A> </A>\n\t<B/>\n\t<C>&#x09; x</C>\n\t<!-- <E> </E> -->\n\t<D></D>\n</Main>\n");
    // Main, A, B, C and D make five; E sits inside a comment and is not counted.
    EXPECT_EQ(found.elementCount, 5u);
    // Indices follow document order from Main at 0: A is 1 and C is 3. B and D hold no text and
    // get no entry. The character reference is kept undecoded.
    const std::vector<std::pair<std::size_t, std::string>> texts{{1, " "}, {3, "&#x09; x"}};
    EXPECT_EQ(found.texts, texts);
}

// As the XML standard has parsers read them, so every reader of the file sees the same text.
TEST_F(XmlFileGuard, LineBreaksOfAnyPlatformAreReadAsNewLines) {
    const struct {
        const char* file;
        const char* text;
    } cases[] = {
        {"<a>\r\n</a>\r\n", "<a>\n</a>\n"},
        {"<a>\r\r\n\n</a>", "<a>\n\n\n</a>"},
        {"<a>\r</a>\r", "<a>\n</a>\n"},
        {"<a>&#x0D;</a>", "<a>&#x0D;</a>"},
    };
    for (const auto& c : cases) {
        write("breaks.xml", c.file);
        const ofXmlFileContent file = ofReadXmlFile(path("breaks.xml"));
        EXPECT_EQ(file.status, Status::Read);
        EXPECT_EQ(file.text, c.text);
    }
}

TEST_F(XmlFileGuard, ReplacingAFileKeepsItsModeAndLeavesNoTemporaryFile) {
    write("settings.xml", "old");
    fs::permissions(root / "settings.xml", fs::perms(0640));
    std::string whyNot;
    ASSERT_TRUE(ofReplaceFileAtomically(path("settings.xml"), "new", whyNot)) << whyNot;
    EXPECT_EQ(read("settings.xml"), "new");
    // The existing file's mode, 0640, carries over to the replacement.
    EXPECT_EQ(fs::status(root / "settings.xml").permissions(), fs::perms(0640));
    ASSERT_TRUE(ofReplaceFileAtomically(path("fresh.xml"), "", whyNot)) << whyNot;
    // A file that did not exist before is created with mode 0644.
    EXPECT_EQ(fs::status(root / "fresh.xml").permissions(), fs::perms(0644));
    // Only the two targets are left, so no temporary file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
}

TEST_F(XmlFileGuard, AFailedReplacementSaysWhyAndLeavesTheTargetAsItWas) {
    std::string whyNot;
    EXPECT_FALSE(ofReplaceFileAtomically(path("none/settings.xml"), "new", whyNot));
    // The system's error text follows the reason.
    EXPECT_EQ(whyNot, "cannot create a temporary file beside it: No such file or directory");

    fs::create_directories(root / "folder.xml" / "inner");
    EXPECT_FALSE(ofReplaceFileAtomically(path("folder.xml"), "new", whyNot));
    EXPECT_EQ(whyNot.rfind("cannot replace it: ", 0), 0u) << whyNot;
    // The refused directory is left with its contents.
    EXPECT_TRUE(fs::is_directory(root / "folder.xml" / "inner"));
    // Only the directory is left, so no temporary file was created beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

// A settings file linked to a shared place: the save lands in the shared file and the link stays a link.
TEST_F(XmlFileGuard, ReplacingThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
    fs::create_directories(root / "shared");
    write("shared/real.xml", "old");
    fs::permissions(root / "shared" / "real.xml", fs::perms(0600));
    // A relative link, a link pointing at that link by absolute path, and a link whose target does
    // not exist yet.
    fs::create_symlink("shared/real.xml", root / "relative.xml");
    fs::create_symlink(root / "relative.xml", root / "absolute.xml");
    fs::create_symlink("shared/later.xml", root / "dangling.xml");
    const struct {
        const char* link;
        const char* target;
    } cases[] = {
        {"relative.xml", "shared/real.xml"},
        {"absolute.xml", "shared/real.xml"}, // a link to the link above
        {"dangling.xml", "shared/later.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string bytes = std::string("new through ") + c.link;
        std::string whyNot;
        ASSERT_TRUE(ofReplaceFileAtomically(path(c.link), bytes, whyNot)) << whyNot;
        EXPECT_TRUE(fs::is_symlink(root / c.link));
        // The bytes land in the final target. For the dangling link, that target file is created.
        EXPECT_EQ(read(c.target), bytes);
    }
    // The target's mode of 0600 is kept through the links.
    EXPECT_EQ(fs::status(root / "shared" / "real.xml").permissions(), fs::perms(0600));
    // root holds shared and three links; shared holds real.xml and the later.xml created through
    // the dangling link.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 4);
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "shared"), fs::directory_iterator()), 2);
}

// What a reader refuses is not written over either, linked or not; a loop of links is followed no further.
TEST_F(XmlFileGuard, ReplacingRefusesWhatIsNoRegularFileAndLinksWithoutEnd) {
    fs::create_directories(root / "folder" / "inner");
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    fs::create_symlink("folder", root / "to-folder.xml");
    fs::create_symlink("pipe", root / "to-pipe.xml");
    fs::create_symlink("loop-b.xml", root / "loop-a.xml");
    // Two links that point at each other, so following them never reaches a file.
    fs::create_symlink("loop-a.xml", root / "loop-b.xml");
    const struct {
        const char* name;
        const char* whyNot;
    } cases[] = {
        {"folder", "cannot replace it: it is not a regular file"},
        {"pipe", "cannot replace it: it is not a regular file"},
        {"to-folder.xml", "cannot replace it: it is not a regular file"},
        {"to-pipe.xml", "cannot replace it: it is not a regular file"},
        {"loop-a.xml", "cannot follow its symbolic link: Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        std::string whyNot;
        EXPECT_FALSE(ofReplaceFileAtomically(path(c.name), "new", whyNot)) << c.name;
        EXPECT_EQ(whyNot, c.whyNot) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(root / "folder" / "inner"));
    EXPECT_TRUE(fs::is_fifo(root / "pipe"));
    EXPECT_TRUE(fs::is_symlink(root / "to-folder.xml"));
    EXPECT_TRUE(fs::is_symlink(root / "to-pipe.xml"));
    // The folder, the pipe and four links: nothing was added and nothing was replaced.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 6);
}

// A process killed at any moment of its saves leaves the whole old file or the whole new one.
TEST_F(XmlFileGuard, KillsDuringSavesNeverLeaveATornFile) {
    // The two contents differ in both length and byte, so any mix of them, or a partly written
    // file, matches neither.
    const std::string first(200000, 'a');
    const std::string second(300000, 'b');
    write("settings.xml", first);
    for (int kill = 0; kill < 20; ++kill) {
        // The child saves first and second alternately, with no end, until it is killed.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string whyNot;
            for (int i = 0;; ++i) ofReplaceFileAtomically(path("settings.xml"), i % 2 ? first : second, whyNot);
        }
        // Each round waits 1.5 ms longer, so the kills land at different points in the save cycle.
        usleep(2000 + 1500 * kill);
        ::kill(child, SIGKILL);
        // Reaps the child before reading, so no save is still under way.
        waitpid(child, nullptr, 0);
        const std::string text = read("settings.xml");
        EXPECT_TRUE(text == first || text == second) << "kill " << kill << ": " << text.size() << " bytes";
    }
}

} // namespace
