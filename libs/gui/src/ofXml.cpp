#include "ofXml.h"

#include "ofFileUtils.h"
#include "ofLog.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TiXmlElement* findChild(TiXmlElement& parent, const std::string& name) {
    return parent.FirstChildElement(name.c_str());
}

const TiXmlElement* findChild(const TiXmlElement& parent, const std::string& name) {
    return parent.FirstChildElement(name.c_str());
}

TiXmlElement& findOrAppendChild(TiXmlElement& parent, const std::string& name) {
    if (TiXmlElement* child = findChild(parent, name)) {
        return *child;
    }
    return *parent.LinkEndChild(new TiXmlElement(name.c_str()))->ToElement();
}

std::string elementNameOf(const ofAbstractParameter& parameter) {
    std::string name = ofXml::escapeName(parameter.getName());
    return name.empty() ? "UnknownName" : name;
}

void setText(TiXmlElement& element, const std::string& text) {
    element.Clear();
    if (!text.empty()) {
        element.LinkEndChild(new TiXmlText(text.c_str()));
    }
}

std::string textOf(const TiXmlElement& element) {
    const char* text = element.GetText();
    return text ? text : "";
}

// Numbers are read by stream extraction into a zero value, so text that does not start with a number gives 0.
template <typename T>
bool readNumber(ofAbstractParameter& parameter, const std::string& text) {
    auto* typed = dynamic_cast<ofParameter<T>*>(&parameter);
    if (!typed) {
        return false;
    }
    T value{};
    std::istringstream in(text);
    in >> value;
    typed->set(value);
    return true;
}

bool readBool(ofAbstractParameter& parameter, const std::string& text) {
    auto* typed = dynamic_cast<ofParameter<bool>*>(&parameter);
    if (!typed) {
        return false;
    }
    int value = 0;
    std::istringstream in(text);
    in >> value;
    typed->set(value == 1);
    return true;
}

bool readString(ofAbstractParameter& parameter, const std::string& text) {
    auto* typed = dynamic_cast<ofParameter<std::string>*>(&parameter);
    if (!typed) {
        return false;
    }
    typed->set(text);
    return true;
}

void readValue(ofAbstractParameter& parameter, const std::string& text) {
    if (readNumber<int>(parameter, text) || readNumber<float>(parameter, text) || readBool(parameter, text) ||
        readString(parameter, text) || readNumber<double>(parameter, text) ||
        readNumber<unsigned int>(parameter, text) || readNumber<short>(parameter, text) ||
        readNumber<unsigned short>(parameter, text) || readNumber<long>(parameter, text) ||
        readNumber<unsigned long>(parameter, text) || readNumber<long long>(parameter, text) ||
        readNumber<unsigned long long>(parameter, text)) {
        return;
    }
    parameter.fromString(text);
}

// TinyXML condenses runs of white space in text by default (a process-wide switch); string values must come
// back exactly as written, so condensing is off while this document parses.
class WhiteSpaceKept {
public:
    WhiteSpaceKept() : previous(TiXmlBase::IsWhiteSpaceCondensed()) { TiXmlBase::SetCondenseWhiteSpace(false); }
    ~WhiteSpaceKept() { TiXmlBase::SetCondenseWhiteSpace(previous); }

private:
    bool previous;
};

bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

ofXml::ofXml() : document(new TiXmlDocument) {}

ofXml::~ofXml() = default;

std::string ofXml::escapeName(const std::string& name) {
    std::string escaped = name;
    for (char& c : escaped) {
        if (std::strchr(" <>{}[],()/\\.", c) != nullptr && c != '\0') {
            c = '_';
        }
    }
    return escaped;
}

bool ofXml::load(const std::string& path) {
    const std::string fullPath = ofToDataPath(path);
    std::ifstream file(fullPath, std::ios::binary);
    if (!file || !fileExists(fullPath)) {
        ofLogError("ofXml") << "load(): \"" << fullPath << "\" not found";
        return false;
    }
    std::ostringstream contents;
    contents << file.rdbuf();

    auto parsed = std::make_unique<TiXmlDocument>();
    {
        WhiteSpaceKept keep;
        parsed->Parse(contents.str().c_str());
    }
    if (parsed->Error()) {
        ofLogError("ofXml") << "parse error: " << parsed->ErrorDesc() << " (" << fullPath << ", line "
                            << parsed->ErrorRow() << ", column " << parsed->ErrorCol() << ")";
        document = std::make_unique<TiXmlDocument>();
        return false;
    }
    document = std::move(parsed);
    return true;
}

std::string ofXml::toString() const {
    TiXmlPrinter printer;
    printer.SetIndent("\t");
    printer.SetLineBreak("\n");
    document->Accept(&printer);
    return printer.Str();
}

bool ofXml::save(const std::string& path) const {
    const std::string fullPath = ofToDataPath(path);
    const std::string text = toString();

    std::string temporary = fullPath + ".XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        ofLogError("ofXml") << "save(): cannot create a temporary file beside \"" << fullPath
                            << "\": " << std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; a settings file keeps the mode of the file it replaces.
    struct stat info;
    fchmod(fd, stat(fullPath.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644);

    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        written += static_cast<size_t>(n);
    }
    const bool complete = written == text.size() && fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    if (!complete) {
        ofLogError("ofXml") << "save(): writing \"" << temporary << "\" failed: " << std::strerror(writeError);
        ::unlink(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), fullPath.c_str()) != 0) {
        ofLogError("ofXml") << "save(): cannot replace \"" << fullPath << "\": " << std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void ofXml::serialize(const ofAbstractParameter& parameter) {
    if (!parameter.isSerializable()) {
        return;
    }
    const std::string name = elementNameOf(parameter);
    TiXmlElement* root = document->RootElement();
    const auto* group = dynamic_cast<const ofParameterGroup*>(&parameter);

    if (!root) {
        root = document->LinkEndChild(new TiXmlElement(name.c_str()))->ToElement();
        if (group) {
            writeMembers(*group, *root);
        } else {
            setText(*root, parameter.toString());
        }
        return;
    }

    TiXmlElement* target = nullptr;
    if (root->ValueStr() == name) {
        // The group's name is looked up among the root's children, where it is not found the first time:
        // that appends one empty element named like the root, while the values go into the root itself.
        findOrAppendChild(*root, name);
        target = root;
    } else {
        target = &findOrAppendChild(*root, name);
    }
    if (group) {
        writeMembers(*group, *target);
    } else {
        setText(*target, parameter.toString());
    }
}

void ofXml::writeMembers(const ofParameterGroup& group, TiXmlElement& element) {
    for (size_t i = 0; i < group.size(); ++i) {
        const ofAbstractParameter& member = group.get(i);
        if (!member.isSerializable()) {
            continue;
        }
        TiXmlElement& child = findOrAppendChild(element, elementNameOf(member));
        if (const auto* subGroup = dynamic_cast<const ofParameterGroup*>(&member)) {
            writeMembers(*subGroup, child);
        } else {
            setText(child, member.toString());
        }
    }
}

void ofXml::deserialize(ofAbstractParameter& parameter) {
    if (!parameter.isSerializable()) {
        return;
    }
    const TiXmlElement* root = document->RootElement();
    if (!root) {
        ofLogWarning("ofXml") << "setTo(): empty document";
        return;
    }
    const std::string name = elementNameOf(parameter);
    const TiXmlElement* element = root->ValueStr() == name ? root : findChild(*root, name);
    const std::string path = root->ValueStr() == name ? name : root->ValueStr() + "/" + name;
    if (!element) {
        ofLogWarning("ofXml") << "setTo(): invalid path \"" << path << "\"";
        return;
    }
    if (auto* group = dynamic_cast<ofParameterGroup*>(&parameter)) {
        readMembers(*group, *element, path);
    } else {
        readValue(parameter, textOf(*element));
    }
}

void ofXml::readMembers(ofParameterGroup& group, const TiXmlElement& element, const std::string& path) {
    for (size_t i = 0; i < group.size(); ++i) {
        ofAbstractParameter& member = group.get(i);
        if (!member.isSerializable()) {
            continue;
        }
        const std::string name = elementNameOf(member);
        const TiXmlElement* child = findChild(element, name);
        auto* subGroup = dynamic_cast<ofParameterGroup*>(&member);
        if (!child) {
            if (subGroup) {
                ofLogWarning("ofXml") << "setTo(): invalid path \"" << path << "/" << name << "\"";
            }
            continue;
        }
        if (subGroup) {
            readMembers(*subGroup, *child, path + "/" + name);
        } else {
            readValue(member, textOf(*child));
        }
    }
}
