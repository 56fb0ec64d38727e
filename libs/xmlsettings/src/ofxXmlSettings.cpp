/*
 * Holds a TinyXML document and a stack of entered elements. Every lookup, count, read and write
 * works on the children of the top of that stack, or on the document itself when the stack is
 * empty. loadFile empties the stack and the document before reading, so a failed load leaves an
 * empty document at the top level. saveFile prints the whole document and has the file replaced in
 * one step. setValue finds the element or appends it, then replaces its content with a single text
 * node.
 */
#include "ofxXmlSettings.h"

#include "ofFileUtils.h"
#include "ofLog.h"
#include "ofUtils.h"
#include "ofXmlFile.h"

namespace {

const char* const logModule = "ofxXmlSettings";

// The which-th element named tag directly inside parent, or null.
template <class Node>
auto nthChild(Node& parent, const std::string& tag, int which) -> decltype(parent.FirstChildElement(tag)) {
    // A negative index finds nothing, so pushTag fails and setValue appends.
    if (which < 0) return nullptr;
    auto element = parent.FirstChildElement(tag);
    // Only siblings with the same name are counted. With fewer than which + 1 of them, the result
    // is null.
    for (int i = 0; element && i < which; ++i) element = element->NextSiblingElement(tag);
    return element;
}

} // namespace

bool ofxXmlSettings::loadFile(const std::string& path) {
    // The stack holds pointers into the document, so it is emptied before the document frees those
    // elements.
    pushed.clear();
    document.Clear();
    const std::string fullPath = ofToDataPath(path);
    const ofXmlFileContent file = ofReadXmlFile(fullPath);
    // A missing file is not an error: the caller keeps its defaults.
    if (file.status == ofXmlFileContent::Status::Missing) return false;
    if (file.status == ofXmlFileContent::Status::Refused) {
        ofLogError(logModule) << "loadFile(): \"" << fullPath << "\" cannot be read: " << file.reason;
        return false;
    }
    document.Parse(file.text.c_str());
    if (!document.Error()) return true;
    ofLogError(logModule) << "loadFile(): \"" << fullPath << "\" is not valid XML: " << document.ErrorDesc()
                          << ofXmlErrorPosition(document.ErrorRow(), document.ErrorCol(), " at ");
    // Whatever was parsed before the error is dropped, leaving the empty document that callers are
    // promised.
    document.Clear();
    return false;
}

bool ofxXmlSettings::saveFile(const std::string& path) const {
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    const std::string fullPath = ofToDataPath(path);
    std::string whyNot;
    if (ofReplaceFileAtomically(fullPath, printer.Str(), whyNot)) return true;
    ofLogError(logModule) << "saveFile(): \"" << fullPath << "\" not written: " << whyNot;
    return false;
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
    // The depth is returned even after the error; it is then unchanged at 0.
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
    // Only a text node as the first child counts. For example, <x><y/>1</x> gives the default.
    if (!element || !element->FirstChild() || !element->FirstChild()->ToText()) return defaultValue;
    // Read as a float, so a stored 123.400001526 gives back the float that was written.
    return ofToFloat(element->FirstChild()->ToText()->ValueStr());
}

int ofxXmlSettings::setValue(const std::string& tag, double value, int which) {
    TiXmlElement* element = findTag(tag, which);
    int index = which;
    if (!element) {
        // For example, with two elements named tag and which 5, the new element is index 2, and 2
        // is returned.
        index = addTag(tag);
        element = findTag(tag, index);
    }
    // All child nodes are dropped first, so the text becomes the element's whole content.
    element->Clear();
    element->LinkEndChild(new TiXmlText(ofToString(value, 9)));
    return index;
}

int ofxXmlSettings::addTag(const std::string& tag) {
    const int index = getNumTags(tag);
    // Appended after the existing elements, so its index equals their previous count.
    current().LinkEndChild(new TiXmlElement(tag));
    return index;
}

TiXmlNode& ofxXmlSettings::current() {
    // An empty stack means the top level, so the document itself is the parent.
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
