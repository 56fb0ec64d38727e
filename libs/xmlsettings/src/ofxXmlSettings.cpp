#include "ofxXmlSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ofFileUtils.h"
#include "ofLog.h"
#include "ofUtils.h"

namespace {

const char* const logModule = "ofxXmlSettings";

bool writeAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

// Writes text to a temporary file in the target's folder, flushes it to disk and renames it over the
// target: readers and a crash see either the old file or the new one, never a part of it.
bool replaceFile(const std::string& fullPath, const std::string& text) {
    std::string temporary = fullPath + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        ofLogError(logModule) << "saveFile(): cannot create a temporary file beside \"" << fullPath
                              << "\": " << std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the new file keeps the mode of the one it replaces.
    struct stat info;
    fchmod(fd, ::stat(fullPath.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644);

    const bool complete = writeAll(fd, text) && fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    if (!complete) {
        ofLogError(logModule) << "saveFile(): writing \"" << temporary << "\" failed: " << std::strerror(writeError);
        ::unlink(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), fullPath.c_str()) != 0) {
        ofLogError(logModule) << "saveFile(): cannot replace \"" << fullPath << "\": " << std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with its folder.
    const int folder = ::open(ofFilePath::getEnclosingDirectory(fullPath, false).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        fsync(folder);
        ::close(folder);
    }
    return true;
}

// The which-th element named tag directly inside parent, or null.
template <class Node>
auto nthChild(Node& parent, const std::string& tag, int which) -> decltype(parent.FirstChildElement(tag)) {
    if (which < 0) return nullptr;
    auto element = parent.FirstChildElement(tag);
    for (int i = 0; element && i < which; ++i) element = element->NextSiblingElement(tag);
    return element;
}

} // namespace

bool ofxXmlSettings::loadFile(const std::string& path) {
    pushed.clear();
    const std::string fullPath = ofToDataPath(path);
    if (document.LoadFile(fullPath)) return true;
    // TinyXML reports a missing file as an error too; only a file that exists but does not parse is logged.
    if (document.ErrorId() != TiXmlBase::TIXML_ERROR_OPENING_FILE) {
        ofLogError(logModule) << "loadFile(): \"" << fullPath << "\" is not valid XML: " << document.ErrorDesc()
                              << " at line " << document.ErrorRow() << ", column " << document.ErrorCol();
    }
    document.Clear();
    return false;
}

bool ofxXmlSettings::saveFile(const std::string& path) const {
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    return replaceFile(ofToDataPath(path), printer.Str());
}

bool ofxXmlSettings::pushTag(const std::string& tag, int which) {
    TiXmlElement* element = findTag(tag, which);
    if (!element) {
        ofLogError(logModule) << "pushTag(): tag \"" << tag << "\" (index " << which << ") not found at depth "
                              << pushed.size();
        return false;
    }
    pushed.push_back(element);
    return true;
}

int ofxXmlSettings::popTag() {
    if (pushed.empty()) {
        ofLogError(logModule) << "popTag(): already at the top level";
    } else {
        pushed.pop_back();
    }
    return static_cast<int>(pushed.size());
}

int ofxXmlSettings::getNumTags(const std::string& tag) const {
    int count = 0;
    for (const TiXmlElement* child = current().FirstChildElement(tag); child; child = child->NextSiblingElement(tag)) {
        ++count;
    }
    return count;
}

double ofxXmlSettings::getValue(const std::string& tag, double defaultValue, int which) const {
    const TiXmlElement* element = findTag(tag, which);
    if (!element || !element->FirstChild() || !element->FirstChild()->ToText()) return defaultValue;
    // Read as a float, so a stored 123.400001526 gives back the float that was written.
    return ofToFloat(element->FirstChild()->ToText()->ValueStr());
}

int ofxXmlSettings::setValue(const std::string& tag, double value, int which) {
    TiXmlElement* element = findTag(tag, which);
    int index = which;
    if (!element) {
        index = addTag(tag);
        element = findTag(tag, index);
    }
    element->Clear();
    element->LinkEndChild(new TiXmlText(ofToString(value, 9)));
    return index;
}

int ofxXmlSettings::addTag(const std::string& tag) {
    const int index = getNumTags(tag);
    current().LinkEndChild(new TiXmlElement(tag));
    return index;
}

TiXmlNode& ofxXmlSettings::current() {
    if (pushed.empty()) return document;
    return *pushed.back();
}

const TiXmlNode& ofxXmlSettings::current() const {
    if (pushed.empty()) return document;
    return *pushed.back();
}

TiXmlElement* ofxXmlSettings::findTag(const std::string& tag, int which) {
    return nthChild(current(), tag, which);
}

const TiXmlElement* ofxXmlSettings::findTag(const std::string& tag, int which) const {
    return nthChild(current(), tag, which);
}
