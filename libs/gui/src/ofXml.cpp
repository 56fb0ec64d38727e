/*
 * Converts parameters to and from a TinyXML document that the object holds, and reads and writes
 * that document as files. Loading parses with white-space condensing off. It then records, by
 * element pointer, the white-space-only texts that the parser dropped, so textOf can return them;
 * setText removes those records for each element it clears. serialize and deserialize take the
 * root itself when its name matches the parameter, otherwise a child of the root, and recurse
 * through groups with writeMembers and readMembers. Values are written as toString text and read
 * back through readValue.
 */
#include "ofXml.h"

#include "ofFileUtils.h"
#include "ofLog.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofXmlFile.h"

#include <tinyxml.h>

#include <cstring>
#include <sstream>
#include <vector>

namespace {

TiXmlElement* findChild(TiXmlElement& parent, const std::string& name) {
    return parent.FirstChildElement(name.c_str());
}

const TiXmlElement* findChild(const TiXmlElement& parent, const std::string& name) {
    return parent.FirstChildElement(name.c_str());
}

// Returns the first child of that name or appends an empty one at the end, so serializing again
// reuses elements instead of adding duplicates.
TiXmlElement& findOrAppendChild(TiXmlElement& parent, const std::string& name) {
    if (TiXmlElement* child = findChild(parent, name)) {
        return *child;
    }
    return *parent.LinkEndChild(new TiXmlElement(name.c_str()))->ToElement();
}

// An empty escaped name is replaced by a fixed one, so two unnamed parameters in one parent end up
// in the same element.
std::string elementNameOf(const ofAbstractParameter& parameter) {
    std::string name = ofXml::escapeName(parameter.getName());
    return name.empty() ? "UnknownName" : name;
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
    // Only text read as the integer 1 gives true: "1" is true, while "0", "2" and "true" are
    // false.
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
    // The text is taken whole, including white space recovered by textOf.
    typed->set(text);
    return true;
}

void readValue(ofAbstractParameter& parameter, const std::string& text) {
    // Each reader casts to one exact parameter type, so at most one of them takes a given
    // parameter and the order only decides which casts run first; any other type is set through
    // its own fromString.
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
    // The earlier setting is saved here and restored by the destructor, so the process-wide switch
    // is back as it was once the scope ends.
    WhiteSpaceKept() : previous(TiXmlBase::IsWhiteSpaceCondensed()) { TiXmlBase::SetCondenseWhiteSpace(false); }
    ~WhiteSpaceKept() { TiXmlBase::SetCondenseWhiteSpace(previous); }

private:
    bool previous;
};

void collectElements(TiXmlNode& node, std::vector<TiXmlElement*>& elements) {
    // Pre-order walk: each element comes before its descendants, so positions follow the order in
    // which elements open in the text.
    for (TiXmlElement* child = node.FirstChildElement(); child; child = child->NextSiblingElement()) {
        elements.push_back(child);
        collectElements(*child, elements);
    }
}

// TinyXML's own reading of text content, references decoded, with every white space kept.
class TextDecoder : private TiXmlBase {
public:
    static std::string decode(const std::string& raw) {
        std::string decoded;
        // ReadText is protected, hence the private base. It reads up to a "<" or the end without
        // trimming white space.
        ReadText(raw.c_str(), &decoded, false, "<", false, TIXML_ENCODING_UTF8);
        return decoded;
    }
};

// Elements that the parser left without content although the file gives them text: that text was white
// space only.
std::map<const TiXmlElement*, std::string> blankTextsOf(TiXmlDocument& document, const std::string& text) {
    std::map<const TiXmlElement*, std::string> texts;
    std::vector<TiXmlElement*> elements;
    collectElements(document, elements);
    const ofXmlElementTexts found = ofFindXmlElementTexts(text);
    // The indices from the text scan are used as positions in the pre-order list, which holds only
    // when both counted the same elements; otherwise no blank text is kept.
    if (elements.size() != found.elementCount) return texts;
    for (const auto& [index, raw] : found.texts) {
        // Only elements left with no child node at all get an entry, so elements that kept text or
        // children are left to GetText.
        if (!elements[index]->FirstChild()) texts[elements[index]] = TextDecoder::decode(raw);
    }
    return texts;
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
    // Missing keeps the document as it was, Refused empties it, and any other status goes on to
    // parsing.
    const ofXmlFileContent file = ofReadXmlFile(fullPath);
    if (file.status == ofXmlFileContent::Status::Missing) {
        ofLogError("ofXml") << "load(): \"" << fullPath << "\" not found";
        return false;
    }
    if (file.status == ofXmlFileContent::Status::Refused) {
        ofLogError("ofXml") << "load(): \"" << fullPath << "\" cannot be read: " << file.reason;
        document = std::make_unique<TiXmlDocument>();
        blankTexts.clear();
        return false;
    }

    auto parsed = std::make_unique<TiXmlDocument>();
    std::map<const TiXmlElement*, std::string> blanks;
    {
        // Condensing is off only inside this block and is restored before any error is logged.
        WhiteSpaceKept keep;
        parsed->Parse(file.text.c_str());
        if (!parsed->Error()) blanks = blankTextsOf(*parsed, file.text);
    }
    if (parsed->Error()) {
        ofLogError("ofXml") << "parse error: " << parsed->ErrorDesc() << " (" << fullPath
                            << ofXmlErrorPosition(parsed->ErrorRow(), parsed->ErrorCol(), ", ") << ")";
        document = std::make_unique<TiXmlDocument>();
        blankTexts.clear();
        return false;
    }
    // The blank-text keys point into the parsed document, so both are replaced together; the old
    // map with the new document would be keyed by freed elements.
    document = std::move(parsed);
    blankTexts = std::move(blanks);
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
    std::string whyNot;
    if (!ofReplaceFileAtomically(fullPath, toString(), whyNot)) {
        ofLogError("ofXml") << "save(): \"" << fullPath << "\" not written: " << whyNot;
        return false;
    }
    return true;
}

void ofXml::serialize(const ofAbstractParameter& parameter) {
    if (!parameter.isSerializable()) {
        return;
    }
    const std::string name = elementNameOf(parameter);
    // RootElement is the document's first element; when there is none, the parameter itself
    // becomes the root.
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
        // Otherwise the parameter lives in a root child of its name: root "settings" and parameter
        // "gain" write into settings/gain.
        target = &findOrAppendChild(*root, name);
    }
    if (group) {
        writeMembers(*group, *target);
    } else {
        setText(*target, parameter.toString());
    }
}

// Members are written in group order, and members that are not serializable leave any element they
// already have untouched.
void ofXml::writeMembers(const ofParameterGroup& group, TiXmlElement& element) {
    for (size_t i = 0; i < group.size(); ++i) {
        const ofAbstractParameter& member = group.get(i);
        if (!member.isSerializable()) {
            continue;
        }
        // Members whose names escape alike, such as "a b" and "a_b", reuse the same first child
        // and write into one element.
        TiXmlElement& child = findOrAppendChild(element, elementNameOf(member));
        if (const auto* subGroup = dynamic_cast<const ofParameterGroup*>(&member)) {
            writeMembers(*subGroup, child);
        } else {
            setText(child, member.toString());
        }
    }
}

void ofXml::setText(TiXmlElement& element, const std::string& text) {
    // The element and every descendant lose their blank-text records before Clear deletes the
    // descendants. A later element allocated at a freed address would otherwise pick up a stale
    // text.
    std::vector<TiXmlElement*> removed{&element};
    collectElements(element, removed);
    for (const TiXmlElement* gone : removed) blankTexts.erase(gone);
    element.Clear();
    // Empty text leaves the element with no children, and textOf then returns an empty string
    // because the element's record is gone.
    if (!text.empty()) {
        element.LinkEndChild(new TiXmlText(text.c_str()));
    }
}

std::string ofXml::textOf(const TiXmlElement& element) const {
    // GetText gives text only when the first child is a text node; otherwise the recorded blank
    // text is used, or an empty string.
    if (const char* text = element.GetText()) return text;
    const auto blank = blankTexts.find(&element);
    return blank == blankTexts.end() ? "" : blank->second;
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
    // The parameter is the root itself when the names match, else the first root child of its
    // name; deeper elements are reached only through groups.
    const TiXmlElement* element = root->ValueStr() == name ? root : findChild(*root, name);
    // Used only in warnings: "gain" under root "settings" is reported as settings/gain.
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
        // A missing group is warned about, a missing value is skipped silently; either way the
        // member keeps its value.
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
