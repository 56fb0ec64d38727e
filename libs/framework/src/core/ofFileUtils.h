#pragma once

#include <cstddef>
#include <string>

// The data folder: <executable's directory>/data/ unless set otherwise. Relative paths of files are taken
// from it.
void ofSetDataPathRoot(const std::string& root);
std::string ofGetDataPathRoot();
// A relative path is put under the data folder; an absolute one stays as it is. With makeAbsolute the result
// is also made absolute and lexically normal.
std::string ofToDataPath(const std::string& path, bool makeAbsolute = false);

// Bytes of a whole file.
class ofBuffer {
public:
    ofBuffer() = default;
    explicit ofBuffer(std::string bytes) : buffer(std::move(bytes)) {}

    const std::string& getText() const { return buffer; }
    const char* getData() const { return buffer.data(); }
    std::size_t size() const { return buffer.size(); }
    void set(const std::string& bytes) { buffer = bytes; }
    void clear() { buffer.clear(); }

private:
    std::string buffer;
};

// The whole file as text; a file that is missing or cannot be read gives an empty buffer.
ofBuffer ofBufferFromFile(const std::string& path, bool binary = false);

// Replaces the file at fullPath with bytes so that readers and a crash see either the old file or the new one,
// never a part of it: the bytes go to a temporary file beside the target and reach the disk, the temporary file
// is renamed over the target and the folder is synced so that the rename lasts too. The new file keeps the mode
// of the one it replaces (0644 when there was none). A symbolic link at fullPath stays: the file it leads to is
// the one replaced, its temporary file beside it. Anything but a regular file (a folder, a pipe, a device) is not
// replaced. On failure the target is untouched, no temporary file is left and whyNot says what went wrong.
bool ofReplaceFileAtomically(const std::string& fullPath, const std::string& bytes, std::string& whyNot);

// A file by path (relative paths under the data folder).
class ofFile {
public:
    ofFile() = default;
    explicit ofFile(const std::string& path) { open(path); }

    void open(const std::string& path);
    // The path as opened, put under the data folder.
    std::string path() const { return filePath; }
    std::string getAbsolutePath() const;
    // Ends with a path separator.
    std::string getEnclosingDirectory() const;
    std::string getFileName() const;
    std::string getExtension() const;
    bool exists() const;
    bool isFile() const;
    bool isDirectory() const;

private:
    std::string filePath;
};

class ofFilePath {
public:
    // path1 and path2 with one separator between them.
    static std::string join(const std::string& path1, const std::string& path2);
    // The folder holding path, ending with a separator; relative to the data folder unless told otherwise.
    static std::string getEnclosingDirectory(const std::string& path, bool relativeToData = true);
    static std::string getAbsolutePath(const std::string& path, bool relativeToData = true);
    static std::string getFileName(const std::string& path, bool relativeToData = true);
    static bool isAbsolute(const std::string& path);
    static std::string addTrailingSlash(const std::string& path);
    static std::string removeTrailingSlash(const std::string& path);
    // Ends with a separator.
    static std::string getCurrentExeDir();
    static std::string getCurrentWorkingDirectory();
};

class ofDirectory {
public:
    // Creates the folder (relative paths under the data folder). Without recursive the parent must exist.
    // True when the folder exists afterwards; failures are logged under "ofDirectory".
    static bool createDirectory(const std::string& path, bool relativeToData = true, bool recursive = false);
    static bool doesDirectoryExist(const std::string& path, bool relativeToData = true);
};
