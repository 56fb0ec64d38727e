#pragma once

#include <map>
#include <memory>
#include <string>

class TiXmlDocument;
class TiXmlElement;
class ofAbstractParameter;
class ofParameterGroup;

// The GUI's settings serializer: one XML document per widget that parameter groups are written into and read
// from. The document outlives a failed load (a missing file keeps what was last read or written), so a save
// always starts from the newest content it knows of.
class ofXml {
public:
    ofXml();
    ~ofXml();
    ofXml(const ofXml&) = delete;
    ofXml& operator=(const ofXml&) = delete;

    // Reads a file (relative paths from the data folder). A missing file keeps the document and returns false;
    // a file that is not well-formed XML empties it, and so does one that is no regular file, is too large or
    // nests too deeply to be parsed safely.
    bool load(const std::string& path);
    // Writes the document with tab indentation and no declaration. The text goes to a temporary file beside
    // the target that then replaces it, so an interrupted save never leaves a truncated file.
    bool save(const std::string& path) const;

    // Writes a parameter (normally the panel's group) into the document: existing elements get new text,
    // missing ones are appended, elements of members that no longer exist stay.
    void serialize(const ofAbstractParameter& parameter);
    // Sets every member found in the document through its setter; members without an element keep their value.
    void deserialize(ofAbstractParameter& parameter);

    // The document as save() writes it.
    std::string toString() const;

    // The element name of a parameter name: space, <, >, {, }, [, ], comma, (, ), /, \ and . become '_'.
    static std::string escapeName(const std::string& name);

private:
    void writeMembers(const ofParameterGroup& group, TiXmlElement& element);
    void readMembers(ofParameterGroup& group, const TiXmlElement& element, const std::string& path);
    void setText(TiXmlElement& element, const std::string& text);
    std::string textOf(const TiXmlElement& element) const;

    std::unique_ptr<TiXmlDocument> document;
    // Texts of white space only, which TinyXML drops while parsing, by the element that held them in the file.
    std::map<const TiXmlElement*, std::string> blankTexts;
};
