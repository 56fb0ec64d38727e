#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Reading an XML settings file whole, with the checks that keep a hostile file away from a recursive parser:
// only a regular file within a size bound, whose elements nest within a depth bound, gets through.
struct ofXmlFileLimits {
    // Settings files are a few kilobytes; a thousand times that still reads and parses in milliseconds.
    std::size_t maxBytes = 1 << 20;
    // Settings files nest four levels deep; 64 leaves room for any parameter tree and keeps a recursive
    // parser's stack in the kilobytes, also in sanitizer builds.
    int maxDepth = 64;
};

struct ofXmlFileContent {
    enum class Status {
        Read,    // text holds the file
        Missing, // no such file
        Refused, // reason says why the file is not given to a parser
    };
    Status status = Status::Missing;
    std::string text;
    std::string reason;
};

// Reads the file at fullPath (an absolute path, or relative to the working folder). It is opened without
// blocking, so a pipe or device under the name is refused rather than waited on. Line breaks in the text are
// those an XML parser sees: "\r\n" and a lone '\r' each become '\n', as the XML standard asks, so every reader
// of the text gets the same characters whatever platform wrote the file.
ofXmlFileContent ofReadXmlFile(const std::string& fullPath, const ofXmlFileLimits& limits = {});

// The nesting check of ofReadXmlFile on text already in memory: true when it nests within the limits, otherwise
// false with the reason in whyNot.
bool ofCheckXmlText(const std::string& text, const ofXmlFileLimits& limits, std::string& whyNot);

// The elements of a text that ofCheckXmlText accepted, as a parser reads them.
struct ofXmlElementTexts {
    // For each element whose whole content is text (in document order, counted from 0 over every element),
    // that text as it stands in the file, references undecoded. Parsers that drop white-space-only text can
    // take it back from here.
    std::vector<std::pair<std::size_t, std::string>> texts;
    // The number of elements found.
    std::size_t elementCount = 0;
};
ofXmlElementTexts ofFindXmlElementTexts(const std::string& text);

// Where a parser's error lies: `before`, then "line R, column C"; nothing when the parser gives no position (a row
// of 0, as TinyXML reports for an empty document), so no message names a line that does not exist.
std::string ofXmlErrorPosition(int row, int column, const std::string& before);
