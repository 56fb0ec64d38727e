#include "ShaderLoader.h"

#include "shaderSourceCatalog.h"

#include "ofFileUtils.h"
#include "ofLog.h"

#include <algorithm>
#include <sstream>

namespace {

const int maxIncludeDepth = 32;

// "#pragma include" followed by a name in double quotes, single quotes or angle brackets
// (any first and last character are stripped; only quotes and brackets must be paired).
bool readIncludeName(const std::string& line, std::string& name) {
    std::string::size_type hash = line.find_first_not_of(" \t\r\n\v\f");
    if (hash == std::string::npos || line[hash] != '#') {
        return false;
    }
    std::istringstream words(line.substr(hash + 1));
    std::string pragma, include, quoted;
    if (!(words >> pragma >> include >> quoted)) {
        return false;
    }
    if (pragma != "pragma" || include != "include" || quoted.size() < 2) {
        return false;
    }
    const char first = quoted.front();
    const char last = quoted.back();
    if ((first == '<' && last != '>') || ((first == '"' || first == '\'') && last != first)) {
        return false;
    }
    name = quoted.substr(1, quoted.size() - 2);
    return true;
}

// Enclosing directory of a path in key form, without its trailing separator.
std::string keyDirectory(const std::string& keyPath) {
    std::string::size_type separator = keyPath.rfind('\\');
    if (separator == std::string::npos) {
        return std::string();
    }
    return ShaderLoader::normalizePath(keyPath.substr(0, separator));
}

// The first segment of an absolute path (empty before a leading separator, or a drive such
// as "c:") is the root: a ".." cannot climb above it.
bool isRootSegment(const std::vector<std::string>& segments) {
    if (segments.size() != 1) {
        return false;
    }
    const std::string& first = segments.front();
    return first.empty() || (first.size() == 2 && first[1] == ':');
}

} // namespace

bool ShaderLoader::loadProgram(std::string sourceFile, std::string vertName, std::string fragName,
                               std::string geomName) {
    const std::string directory = ofFile(sourceFile).getEnclosingDirectory();
    if (!vertName.empty()) {
        loadStage(GL_VERTEX_SHADER, directory + vertName);
    }
    if (!fragName.empty()) {
        loadStage(GL_FRAGMENT_SHADER, directory + fragName);
    }
    if (!geomName.empty()) {
        loadStage(GL_GEOMETRY_SHADER_EXT, directory + geomName);
    }
    return linkProgram();
}

bool ShaderLoader::loadStage(GLenum type, std::string path) {
    std::string text = ofBufferFromFile(path).getText();
    // The framework resolves the includes of a text read from disk against the file's real
    // directory; the key form with its backslashes names no directory on this system.
    const std::string fileDirectory = ofFile(path).getEnclosingDirectory();
    const std::string key = normalizePath(path);
    if (text.empty()) {
        const auto row = shaderSourceCatalog().find(key);
        if (row != shaderSourceCatalog().end()) {
            ofLogNotice() << "Load \"" << key << "\" from memory!!!";
            text = row->second;
        }
        text = expandIncludes(text, keyDirectory(key));
    }
    return setupShaderFromSource(type, text, fileDirectory);
}

std::string ShaderLoader::normalizePath(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }

    std::vector<std::string> segments;
    std::string::size_type start = 0;
    for (std::string::size_type separator = path.find('\\'); separator != std::string::npos;
         separator = path.find('\\', start)) {
        std::string segment = path.substr(start, separator - start);
        start = separator + 1;
        if (segment != "..") {
            segments.push_back(segment);
        } else if (isRootSegment(segments)) {
            // Above the root is the root.
        } else if (segments.empty() || segments.back() == "..") {
            // A relative path that climbs above its start keeps the climb.
            segments.push_back(segment);
        } else {
            segments.pop_back();
        }
    }
    std::string last = path.substr(start);
    if (!last.empty()) {
        segments.push_back(last);
    }

    std::string normalized;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            normalized += '\\';
        }
        normalized += segments[i];
    }
    return normalized;
}

std::string ShaderLoader::expandIncludes(const std::string& text, const std::string& directory) {
    std::vector<std::string> included;
    return expandIncludes(text, included, 0, directory);
}

std::string ShaderLoader::expandIncludes(const std::string& text, std::vector<std::string>& included, int level,
                                         const std::string& directory) {
    if (level > maxIncludeDepth) {
        ofLogError("ofShader")
            << "glsl header inclusion depth limit reached, might be caused by cyclic header inclusion";
        return std::string();
    }

    std::string output;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string name;
        if (!readIncludeName(line, name)) {
            output += line;
            output += '\n';
            continue;
        }
        const std::string resolved = normalizePath(directory + "\\" + name);
        if (std::find(included.begin(), included.end(), resolved) != included.end()) {
            ofLogVerbose("ofShader") << name << " already included";
            continue;
        }
        included.push_back(resolved);
        const auto row = shaderSourceCatalog().find(resolved);
        if (row == shaderSourceCatalog().end()) {
            ofLogError("ofShader") << "Could not open glsl include file " << resolved;
            continue;
        }
        output += expandIncludes(row->second, included, level + 1, keyDirectory(resolved));
        output += '\n';
    }
    return output;
}
