/*
 * Resolves paths against a mutex-guarded data root, queries files and folders through
 * std::filesystem using error codes instead of exceptions, and replaces files atomically with
 * POSIX calls. ofToDataPath is the hub: ofFile, ofBufferFromFile and the relativeToData variants
 * of ofFilePath and ofDirectory all pass through it. The data root starts as the executable's
 * folder plus data/ and changes only through ofSetDataPathRoot. ofReplaceFileAtomically writes a
 * temporary file beside the target, syncs it and renames it over the target.
 */
#include "ofFileUtils.h"

#include "ofLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::mutex& dataRootMutex() {
    // A function-local static, so the mutex exists on first use even when called during static
    // initialisation.
    static std::mutex mutex;
    return mutex;
}

std::string& dataRoot() {
    // Built on first use from the executable's folder: an executable in /opt/app/bin/ gives
    // /opt/app/bin/data/.
    static std::string root = ofFilePath::join(ofFilePath::getCurrentExeDir(), "data/");
    return root;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    // write may store fewer bytes than asked, so the loop resumes at the offset. An interrupted
    // call is retried, and any other failure returns false with errno left for the caller.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

std::string folderOf(const std::string& fullPath) {
    const fs::path folder = fs::path(fullPath).parent_path();
    // A bare file name has no parent, so "notes.txt" gives "." rather than an empty path.
    return folder.empty() ? "." : folder.string();
}

// Linux follows at most this many links in one path.
constexpr int maxLinksFollowed = 40;

// The file that the path names once every symbolic link at its end is followed, a relative link taken from the
// folder that holds it; the path itself when it is no link. Empty, with errno set, when a link cannot be read
// or the links go on beyond what the system follows.
std::string finalTargetOf(const std::string& fullPath) {
    std::string target = fullPath;
    for (int followed = 0; followed <= maxLinksFollowed; ++followed) {
        struct stat info;
        // A path that does not exist also ends the walk, so a link to a missing file yields that
        // missing target, and replacing through such a link creates the target.
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
        std::error_code error;
        const fs::path link = fs::read_symlink(target, error);
        if (error) {
            errno = error.value();
            return "";
        }
        // A relative target is taken from the link's own folder: /a/b/link pointing to ../c gives
        // /a/b/../c.
        target = link.is_absolute() ? link.string() : (fs::path(folderOf(target)) / link).string();
    }
    errno = ELOOP;
    return "";
}

} // namespace

void ofSetDataPathRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(dataRootMutex());
    // The slash is added so "/srv/data" and "/srv/data/" give the same root.
    dataRoot() = ofFilePath::addTrailingSlash(root);
}

std::string ofGetDataPathRoot() {
    std::lock_guard<std::mutex> lock(dataRootMutex());
    return dataRoot();
}

std::string ofToDataPath(const std::string& path, bool makeAbsolute) {
    fs::path result(path);
    // Only relative paths get the root: with root /app/data/, "img/a.png" gives
    // /app/data/img/a.png, while "/tmp/x" stays as it is.
    if (!result.is_absolute()) result = fs::path(ofGetDataPathRoot()) / result;
    if (makeAbsolute) {
        std::error_code error;
        fs::path absolute = fs::absolute(result, error);
        // If fs::absolute fails, the joined path is still normalised, so the result may stay
        // relative.
        if (!error) result = absolute;
        result = result.lexically_normal();
    }
    return result.string();
}

ofBuffer ofBufferFromFile(const std::string& path, bool binary) {
    std::ifstream in(ofToDataPath(path), binary ? std::ios::in | std::ios::binary : std::ios::in);
    // A file that cannot be opened gives an empty buffer, just as an empty file does.
    if (!in) return ofBuffer();
    return ofBuffer(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

void ofFile::open(const std::string& path) {
    // Only stores the resolved path; the disk is not touched.
    filePath = ofToDataPath(path);
}

std::string ofFile::getAbsolutePath() const {
    return ofFilePath::getAbsolutePath(filePath, false);
}

std::string ofFile::getEnclosingDirectory() const {
    return ofFilePath::getEnclosingDirectory(filePath, false);
}

std::string ofFile::getFileName() const {
    return fs::path(filePath).filename().string();
}

std::string ofFile::getExtension() const {
    std::string extension = fs::path(filePath).extension().string();
    // Drops the leading dot: "a.tar.gz" gives "gz", and a name without an extension gives an empty
    // string.
    return extension.empty() ? extension : extension.substr(1);
}

bool ofFile::exists() const {
    std::error_code error;
    return !filePath.empty() && fs::exists(filePath, error);
}

bool ofFile::isFile() const {
    std::error_code error;
    return fs::is_regular_file(filePath, error);
}

bool ofFile::isDirectory() const {
    std::error_code error;
    return fs::is_directory(filePath, error);
}

std::string ofFilePath::join(const std::string& path1, const std::string& path2) {
    return (fs::path(path1) / fs::path(path2)).string();
}

std::string ofFilePath::getEnclosingDirectory(const std::string& path, bool relativeToData) {
    fs::path file(relativeToData ? ofToDataPath(path) : path);
    // /a/b/c.txt gives /a/b/; a bare name has an empty parent, which stays empty.
    return addTrailingSlash(file.parent_path().string());
}

std::string ofFilePath::getAbsolutePath(const std::string& path, bool relativeToData) {
    if (relativeToData) return ofToDataPath(path, true);
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return (error ? fs::path(path) : absolute).lexically_normal().string();
}

std::string ofFilePath::getFileName(const std::string& path, bool relativeToData) {
    return fs::path(relativeToData ? ofToDataPath(path) : path).filename().string();
}

bool ofFilePath::isAbsolute(const std::string& path) {
    return fs::path(path).is_absolute();
}

std::string ofFilePath::addTrailingSlash(const std::string& path) {
    // An empty path stays empty instead of becoming the root "/".
    if (path.empty() || path.back() == '/') return path;
    return path + "/";
}

std::string ofFilePath::removeTrailingSlash(const std::string& path) {
    // The loop stops at one character so that "/" survives; "a//" gives "a".
    std::string result = path;
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

std::string ofFilePath::getCurrentExeDir() {
    std::error_code error;
    // /proc/self/exe names the running executable on Linux. If it cannot be read, the working
    // directory is used instead, and that is empty when it fails too.
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) return addTrailingSlash(getCurrentWorkingDirectory());
    return addTrailingSlash(exe.parent_path().string());
}

std::string ofFilePath::getCurrentWorkingDirectory() {
    std::error_code error;
    fs::path cwd = fs::current_path(error);
    return error ? std::string() : cwd.string();
}

bool ofReplaceFileAtomically(const std::string& fullPath, const std::string& bytes, std::string& whyNot) {
    // Through a symbolic link the link's target is replaced, so the link stays and leads to the new file.
    const std::string target = finalTargetOf(fullPath);
    if (target.empty()) {
        // errno is saved at once, before another call can change it.
        const int linkError = errno;
        whyNot = std::string("cannot follow its symbolic link: ") + std::strerror(linkError);
        return false;
    }
    struct stat info;
    // stat follows links; a missing target means the file is created rather than replaced.
    const bool replacing = ::stat(target.c_str(), &info) == 0;
    // What the readers refuse is not overwritten either: a folder, a pipe or a device stays what it is.
    if (replacing && !S_ISREG(info.st_mode)) {
        whyNot = "cannot replace it: it is not a regular file";
        return false;
    }
    // The temporary file lies in the target's folder, so the rename below stays within one
    // filesystem and swaps the name in one step. mkostemp replaces XXXXXX with unique characters.
    std::string temporary = target + ".XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        const int createError = errno;
        whyNot = std::string("cannot create a temporary file beside it: ") + std::strerror(createError);
        return false;
    }
    // mkostemp makes the file private; a replaced file keeps its mode.
    fchmod(fd, replacing ? (info.st_mode & 07777) : 0644);

    // fsync before the rename puts the data on disk before the name can point to it.
    const bool complete = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Saved before close, which may change errno.
    const int writeError = errno;
    ::close(fd);
    if (!complete) {
        whyNot = "writing \"" + temporary + "\" failed: " + std::strerror(writeError);
        ::unlink(temporary.c_str());
        return false;
    }
    // rename replaces the target in one step, so a reader sees either the whole old file or the
    // whole new one.
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        whyNot = std::string("cannot replace it: ") + std::strerror(renameError);
        ::unlink(temporary.c_str());
        return false;
    }
    // Syncing the folder records the rename itself on disk; a failure here is ignored, because the
    // file has already been replaced.
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool ofDirectory::createDirectory(const std::string& path, bool relativeToData, bool recursive) {
    fs::path folder(relativeToData ? ofToDataPath(path) : path);
    std::error_code error;
    // An existing folder counts as success without anything being created.
    if (fs::is_directory(folder, error)) return true;
    if (recursive)
        fs::create_directories(folder, error);
    else
        fs::create_directory(folder, error);
    if (error) {
        ofLogError("ofDirectory") << "createDirectory(): couldn't create \"" << folder.string()
                                  << "\": " << error.message();
        return false;
    }
    return true;
}

bool ofDirectory::doesDirectoryExist(const std::string& path, bool relativeToData) {
    std::error_code error;
    // A path that cannot be examined counts as not a folder.
    return fs::is_directory(relativeToData ? ofToDataPath(path) : path, error);
}
