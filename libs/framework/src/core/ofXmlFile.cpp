#include "ofXmlFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The depth is counted the way a recursive XML parser such as TinyXML descends: one level per start tag that is
// not empty, one back per end tag. Comments and CDATA sections end where such a parser ends them, other
// declarations at their first '>', and quoted attribute values are skipped in start tags, so markup inside them
// never counts as an end tag. An XML declaration with anything but plain name="value" pairs is refused, because
// parsers differ on where such a one ends.

namespace {

constexpr std::size_t npos = std::string::npos;

bool startsWith(const std::string& text, std::size_t at, const char* prefix) {
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

bool startsWithIgnoringCase(const std::string& text, std::size_t at, const char* prefix) {
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        if (at + i >= text.size() || std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Bytes from 127 up start a name too: they are parts of UTF-8 characters.
bool startsName(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 127 || std::isalpha(byte) || c == '_';
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One past the first of `end` at or after `from`, or the end of the text.
std::size_t after(const std::string& text, std::size_t from, const char* end) {
    const std::size_t at = text.find(end, from);
    return at == npos ? text.size() : at + std::strlen(end);
}

// One past the '>' that closes the start tag at `at`, outside quoted values; npos when it never closes.
std::size_t endOfStartTag(const std::string& text, std::size_t at) {
    char quote = 0;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return npos;
}

// Between `at` and the declaration's first '>' at `end`: every quote opens a value right after '=' and the value
// holds no quote, white space or angle bracket.
bool isPlainDeclaration(const std::string& text, std::size_t at, std::size_t end) {
    for (std::size_t i = at + 1; i < end; ++i) {
        const char c = text[i];
        if (c == '<') return false;
        if (c != '"' && c != '\'') continue;
        std::size_t before = i - 1;
        while (isWhiteSpace(text[before])) --before;
        if (text[before] != '=') return false;
        const std::size_t close = text.find(c, i + 1);
        if (close == npos || close > end) return false;
        for (std::size_t j = i + 1; j < close; ++j) {
            if (std::strchr("\"'<> \t\r\n", text[j]) != nullptr) return false;
        }
        i = close;
    }
    return true;
}

// Walks the markup of text the way a recursive XML parser such as TinyXML reads it (see the top of this file):
// onStartTag(end, empty) for every start tag, end one past its '>'; onEndTag() for every end tag; and
// onDeclaration(at, end) for every XML declaration, end at its '>'. A visitor returning false ends the walk and
// makes the result false; a tag that never closes ends it too, as it ends the parser.
template <class StartTag, class EndTag, class Declaration>
bool walkMarkup(const std::string& text, StartTag onStartTag, EndTag onEndTag, Declaration onDeclaration) {
    for (std::size_t i = text.find('<'); i != npos; i = text.find('<', i)) {
        if (startsWith(text, i, "<!--")) {
            i = after(text, i + 4, "-->");
        } else if (startsWith(text, i, "<![CDATA[")) {
            i = after(text, i + 9, "]]>");
        } else if (startsWith(text, i, "</")) {
            if (!onEndTag()) return false;
            i = after(text, i, ">");
        } else if (i + 1 < text.size() && startsName(text[i + 1])) {
            const std::size_t end = endOfStartTag(text, i);
            if (end == npos) return true;
            if (!onStartTag(end, text[end - 2] == '/')) return false;
            i = end;
        } else if (startsWithIgnoringCase(text, i, "<?xml")) {
            const std::size_t end = text.find('>', i);
            if (end == npos) return true;
            if (!onDeclaration(i, end)) return false;
            i = end + 1;
        } else {
            i = after(text, i, ">");
        }
    }
    return true;
}

// "\r\n" and a lone '\r' become '\n'.
void normaliseLineBreaks(std::string& text) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            text[out++] = text[i];
        } else {
            text[out++] = '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    text.resize(out);
}

class FdCloser {
public:
    explicit FdCloser(int fd) : fd(fd) {}
    ~FdCloser() { ::close(fd); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int fd;
};

} // namespace

bool ofCheckXmlText(const std::string& text, const ofXmlFileLimits& limits, std::string& whyNot) {
    int depth = 0;
    return walkMarkup(
        text,
        [&](std::size_t, bool empty) {
            if (empty || ++depth <= limits.maxDepth) return true;
            whyNot = "its elements nest deeper than " + std::to_string(limits.maxDepth) + " levels";
            return false;
        },
        [&] {
            if (depth > 0) --depth;
            return true;
        },
        [&](std::size_t at, std::size_t end) {
            if (isPlainDeclaration(text, at, end)) return true;
            whyNot = "its XML declaration holds more than plain name=\"value\" pairs";
            return false;
        });
}

ofXmlElementTexts ofFindXmlElementTexts(const std::string& text) {
    ofXmlElementTexts found;
    walkMarkup(
        text,
        [&](std::size_t end, bool empty) {
            const std::size_t index = found.elementCount++;
            const std::size_t next = text.find('<', end);
            if (!empty && next != npos && next > end && startsWith(text, next, "</")) {
                found.texts.emplace_back(index, text.substr(end, next - end));
            }
            return true;
        },
        [] { return true; }, [](std::size_t, std::size_t) { return true; });
    return found;
}

ofXmlFileContent ofReadXmlFile(const std::string& fullPath, const ofXmlFileLimits& limits) {
    ofXmlFileContent content;
    const int fd = ::open(fullPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        const bool missing = openError == ENOENT || openError == ENOTDIR;
        content.status = missing ? ofXmlFileContent::Status::Missing : ofXmlFileContent::Status::Refused;
        content.reason = std::string(missing ? "" : "it cannot be opened: ") + std::strerror(openError);
        return content;
    }
    FdCloser closer(fd);
    content.status = ofXmlFileContent::Status::Refused;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int statError = errno;
        content.reason = std::string("it cannot be examined: ") + std::strerror(statError);
        return content;
    }
    if (!S_ISREG(info.st_mode)) {
        content.reason = "it is not a regular file";
        return content;
    }
    const std::string tooLarge = "it is larger than " + std::to_string(limits.maxBytes) + " bytes";
    if (static_cast<unsigned long long>(info.st_size) > limits.maxBytes) {
        content.reason = tooLarge;
        return content;
    }
    // Read one byte more than allowed, so a file that grew since fstat is caught too.
    std::string text(std::min<std::size_t>(info.st_size, limits.maxBytes) + 1, '\0');
    std::size_t length = 0;
    while (length < text.size()) {
        const ssize_t n = ::read(fd, &text[length], text.size() - length);
        const int readError = errno;
        if (n < 0 && readError == EINTR) continue;
        if (n < 0) {
            content.reason = std::string("it cannot be read: ") + std::strerror(readError);
            return content;
        }
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
    }
    if (length > limits.maxBytes) {
        content.reason = tooLarge;
        return content;
    }
    text.resize(length);
    normaliseLineBreaks(text);
    if (!ofCheckXmlText(text, limits, content.reason)) return content;
    content.status = ofXmlFileContent::Status::Read;
    content.text = std::move(text);
    return content;
}

std::string ofXmlErrorPosition(int row, int column, const std::string& before) {
    if (row <= 0) return "";
    return before + "line " + std::to_string(row) + ", column " + std::to_string(column);
}
