#pragma once

#include <string>
#include <vector>

#include <tinyxml.h>

// An XML document walked like a directory: pushTag enters an element, popTag leaves it, and the other
// operations work on the elements directly inside the current one (at the top level: the document's own).
// Numbers are written in fixed notation with 9 decimals; files are written by TinyXML's printer with
// 4-space indentation and no declaration. File paths are relative to the data folder.
class ofxXmlSettings {
public:
    ofxXmlSettings() = default;
    ofxXmlSettings(const ofxXmlSettings&) = delete;
    ofxXmlSettings& operator=(const ofxXmlSettings&) = delete;

    // Replaces the document with the file's and returns to the top level. A missing file, one that is not
    // well-formed XML (logged with its line and column) and one that cannot be read safely (no regular file,
    // too large or nested too deeply; logged with the reason) leave an empty document and return false.
    bool loadFile(const std::string& path);
    bool load(const std::string& path) { return loadFile(path); }
    // Writes the whole document. The text goes to a temporary file beside the target that then replaces it,
    // so a crash mid-save never leaves a truncated file. False (and logged) when it could not be written.
    bool saveFile(const std::string& path) const;
    bool save(const std::string& path) const { return saveFile(path); }

    // Enters the which-th element named tag; false when there is none (logged as an error).
    bool pushTag(const std::string& tag, int which = 0);
    // Leaves the current element; returns the new depth (0 is the top level).
    int popTag();

    // The number of elements named tag directly inside the current element.
    int getNumTags(const std::string& tag) const;

    // The text of the which-th element named tag, read as a float; defaultValue when that element or its
    // text is missing, 0 when the text is not a number.
    double getValue(const std::string& tag, double defaultValue, int which = 0) const;

    // Puts the value as the whole text of the which-th element named tag, appending an element when there
    // is no such one. Returns the index of the element written among those named tag.
    int setValue(const std::string& tag, double value, int which = 0);

    // Appends an empty element named tag; returns its index among those named tag.
    int addTag(const std::string& tag);

private:
    TiXmlNode& current();
    const TiXmlNode& current() const;
    TiXmlElement* findTag(const std::string& tag, int which);
    const TiXmlElement* findTag(const std::string& tag, int which) const;

    TiXmlDocument document;
    // The entered elements, outermost first.
    std::vector<TiXmlElement*> pushed;
};
