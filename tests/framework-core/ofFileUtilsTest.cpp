/*
 * Tests the path and file helpers against a data folder. ofSetDataPathRoot sets the folder that
 * relative paths resolve under. The fixture points it at a fresh temporary folder for each test
 * and restores the previous root afterwards. ofToDataPath, ofFile, ofFilePath, ofBufferFromFile
 * and ofDirectory are then checked against files the tests write with std::filesystem.
 */
#include "ofFileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets a data folder of its own; the default root is put back afterwards.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousRoot = ofGetDataPathRoot();
        // The process id and test name keep the folders of different tests and concurrent runs
        // apart. remove_all first clears anything left behind by an earlier run that had the same
        // pid.
        root = fs::temp_directory_path() / ("framework-core-files-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        ofSetDataPathRoot(root.string());
    }
    // The root is process-wide. The next SetUp reads it as previousRoot, so failing to restore it
    // here would break the default-folder test.
    void TearDown() override {
        ofSetDataPathRoot(previousRoot);
        fs::remove_all(root);
    }
    void write(const fs::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    std::string previousRoot;
    fs::path root;
};

TEST_F(FileUtilsTest, DefaultDataFolderIsNextToTheExecutable) {
    // Holds only if every earlier test restored the root in TearDown, since previousRoot is read
    // in SetUp.
    EXPECT_EQ(previousRoot, fs::read_symlink("/proc/self/exe").parent_path().string() + "/data/");
}

TEST_F(FileUtilsTest, RelativePathsGoUnderTheDataFolderAbsoluteOnesStay) {
    // The root comes back with a trailing slash added. With true as the second argument,
    // "shader/.." is folded away.
    EXPECT_EQ(ofGetDataPathRoot(), root.string() + "/");
    EXPECT_EQ(ofToDataPath("settings/urg_0.xml"), root.string() + "/settings/urg_0.xml");
    EXPECT_EQ(ofToDataPath("/etc/hosts"), "/etc/hosts");
    EXPECT_EQ(ofToDataPath("shader/../settings.xml", true), root.string() + "/settings.xml");
}

TEST_F(FileUtilsTest, FileReportsPathsAndExistence) {
    ofFile file("shader/point.vert");
    EXPECT_EQ(file.path(), root.string() + "/shader/point.vert");
    EXPECT_EQ(file.getEnclosingDirectory(), root.string() + "/shader/");
    EXPECT_EQ(file.getAbsolutePath(), root.string() + "/shader/point.vert");
    EXPECT_EQ(file.getFileName(), "point.vert");
    EXPECT_EQ(file.getExtension(), "vert");
    // ofFile gives its paths before the file exists. Existence is checked on each call, so writing
    // the file afterwards changes exists() on the same object.
    EXPECT_FALSE(file.exists());
    fs::create_directories(root / "shader");
    write(root / "shader/point.vert", "void main() {}\n");
    EXPECT_TRUE(file.exists());
    EXPECT_TRUE(file.isFile());
    EXPECT_TRUE(ofFile("shader").isDirectory());
    EXPECT_FALSE(ofFile().exists());
}

TEST_F(FileUtilsTest, WholeFileAsTextAndMissingGivesEmpty) {
    write(root / "a.txt", "line one\n\tline two");
    EXPECT_EQ(ofBufferFromFile("a.txt").getText(), "line one\n\tline two");
    EXPECT_EQ(ofBufferFromFile("missing.txt").getText(), "");
    EXPECT_EQ(ofBufferFromFile("missing.txt").size(), 0u);
    // 18 bytes: "line one" and "line two" are 8 each, plus one newline and one tab. An absolute
    // path reads the same file.
    EXPECT_EQ(ofBufferFromFile((root / "a.txt").string()).size(), 18u);
}

TEST_F(FileUtilsTest, PathFunctions) {
    EXPECT_EQ(ofFilePath::join("/a/b", "c.txt"), "/a/b/c.txt");
    EXPECT_EQ(ofFilePath::join("/a/b/", "c.txt"), "/a/b/c.txt");
    EXPECT_EQ(ofFilePath::getEnclosingDirectory("/src/ui/shader/point.vert", false), "/src/ui/shader/");
    EXPECT_EQ(ofFilePath::getEnclosingDirectory("shader/point.vert"), root.string() + "/shader/");
    // A bare file name has no folder part, so the result is empty. By contrast, the defaulted call
    // above resolves under the data folder.
    EXPECT_EQ(ofFilePath::getEnclosingDirectory("point.vert", false), "");
    EXPECT_EQ(ofFilePath::getAbsolutePath("x/../y.txt"), root.string() + "/y.txt");
    // Every trailing slash is removed, not just one.
    EXPECT_EQ(ofFilePath::removeTrailingSlash("/a/b//"), "/a/b");
    EXPECT_EQ(ofFilePath::addTrailingSlash("/a/b"), "/a/b/");
    EXPECT_TRUE(ofFilePath::isAbsolute("/a"));
    EXPECT_FALSE(ofFilePath::isAbsolute("a"));
}

TEST_F(FileUtilsTest, CreateDirectoryUnderTheDataFolder) {
    EXPECT_TRUE(ofDirectory::createDirectory("settings/"));
    EXPECT_TRUE(fs::is_directory(root / "settings"));
    EXPECT_TRUE(ofDirectory::createDirectory("settings/")); // already there
    testing::internal::CaptureStderr();
    // Without the extra arguments a missing parent folder is not created: the call fails and logs
    // the error, which is captured from stderr. With true, true the whole chain is made.
    EXPECT_FALSE(ofDirectory::createDirectory("deep/er/folder"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[error] ofDirectory: createDirectory(): couldn't create"), std::string::npos) << err;
    EXPECT_TRUE(ofDirectory::createDirectory("deep/er/folder", true, true));
    EXPECT_TRUE(ofDirectory::doesDirectoryExist("deep/er/folder"));
    // A file in the way is reported, not taken for a folder.
    write(root / "plain", "x");
    // Captured only to keep the expected error line out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ofDirectory::createDirectory("plain"));
    testing::internal::GetCapturedStderr();
}

} // namespace
