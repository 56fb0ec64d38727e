#include "ofShader.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "ofFileUtils.h"
#include "ofLog.h"

namespace {
// Deepest include nesting accepted. A file reached at level 33 expands to nothing, which also ends
// any cycle that the included list did not catch.
constexpr int includeDepthLimit = 32;

std::string stageName(GLenum type) {
    switch (type) {
    case GL_VERTEX_SHADER: return "GL_VERTEX_SHADER";
    case GL_FRAGMENT_SHADER: return "GL_FRAGMENT_SHADER";
    case GL_GEOMETRY_SHADER: return "GL_GEOMETRY_SHADER";
    default: return "shader type " + std::to_string(type);
    }
}

std::string shaderInfoLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating NUL, so trailing NULs and newlines are trimmed
    // off; a length of 0 gives an empty string.
    std::string log(size_t(std::max(length, 0)), '\0');
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, &log[0]);
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

std::string programInfoLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(std::max(length, 0)), '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, &log[0]);
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

// The file name of a "#pragma include" line, or nothing.
bool includedName(const std::string& line, std::string& name) {
    const size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] != '#') return false;
    std::istringstream words(line.substr(start + 1));
    std::string pragma, include, quoted;
    if (!(words >> pragma >> include >> quoted)) return false;
    if (pragma != "pragma" || include != "include" || quoted.size() < 2) return false;
    const char open = quoted.front(), close = quoted.back();
    const bool matched =
        (open == '"' && close == '"') || (open == '\'' && close == '\'') || (open == '<' && close == '>');
    if (!matched) return false;
    name = quoted.substr(1, quoted.size() - 2);
    return true;
}
} // namespace

ofShader::ofShader() = default;

ofShader::~ofShader() {
    unload();
}

std::string ofShader::parseForIncludes(const std::string& source, const std::string& sourceDirectoryPath) {
    std::vector<std::string> included;
    return parseForIncludes(source, sourceDirectoryPath, included, 0);
}

std::string ofShader::parseForIncludes(const std::string& source, const std::string& directory,
                                       std::vector<std::string>& included, int level) {
    if (level > includeDepthLimit) {
        ofLogError("ofShader")
            << "glsl header inclusion depth limit reached, might be caused by cyclic header inclusion";
        return "";
    }
    std::ostringstream output;
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
        std::string name;
        if (!includedName(line, name)) {
            output << line << "\n";
            continue;
        }
        // Paths are made absolute, so the same file reached through different relative paths
        // matches in included.
        const std::string path =
            ofFilePath::getAbsolutePath(directory.empty() ? name : ofFilePath::join(directory, name));
        if (std::find(included.begin(), included.end(), path) != included.end()) {
            ofLogVerbose("ofShader") << name << " already included";
            continue;
        }
        // The path is recorded before the existence check, so a missing file is reported once and
        // later includes of it are skipped silently.
        included.push_back(path);
        if (!ofFile(path).isFile()) {
            ofLogError("ofShader") << "Could not open glsl include file " << path;
            continue;
        }
        // Nested files resolve their own includes against their own folder and share the included
        // list, so a header pulled in by two files appears only at its first place.
        output << parseForIncludes(ofBufferFromFile(path).getText(), ofFilePath::getEnclosingDirectory(path, false),
                                   included, level + 1)
               << "\n";
    }
    return output.str();
}

bool ofShader::setupShaderFromSource(GLenum type, std::string source, std::string sourceDirectoryPath) {
    // A linked program is released together with all its stages, so linking again needs every
    // stage set up anew. Before the first link, stages accumulate.
    if (loaded) unload();
    if (program == 0) {
        program = glCreateProgram();
        shareGroup = ofGLCurrentShareGroupId();
    }
    const std::string expanded = parseForIncludes(source, sourceDirectoryPath);
    const GLuint shader = glCreateShader(type);
    if (shader == 0) {
        ofLogError("ofShader") << "setupShaderFromSource(): could not create a " << stageName(type) << " shader";
        return false;
    }
    const char* text = expanded.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        ofLogError("ofShader") << "setupShaderFromSource(): " << stageName(type)
                               << " shader failed to compile: " << shaderInfoLog(shader);
        glDeleteShader(shader);
        return false;
    }
    const std::string warnings = shaderInfoLog(shader);
    if (!warnings.empty()) ofLogVerbose("ofShader") << stageName(type) << " shader: " << warnings;
    // A stage of the same type replaces the earlier one, whose shader is deleted. After a compile
    // failure above, the earlier stage stays.
    auto previous = shaders.find(type);
    if (previous != shaders.end()) glDeleteShader(previous->second);
    shaders[type] = shader;
    return true;
}

bool ofShader::linkProgram() {
    if (shaders.empty() || program == 0) {
        ofLogError("ofShader") << "linkProgram(): no compiled stage to link";
        return false;
    }
    // On a failed link, loaded stays false and the stages and program are kept, so another stage
    // can be set up and the link tried again.
    for (const auto& stage : shaders) glAttachShader(program, stage.second);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        ofLogError("ofShader") << "linkProgram(): program failed to link: " << programInfoLog(program);
        return false;
    }
    loaded = true;
    return true;
}

void ofShader::unload() {
    // GL objects are deleted only in the share group the program was made in. Elsewhere the names
    // are just forgotten, since they would refer to other objects in that context.
    const bool deletable = shareGroup != 0 && ofGLCurrentShareGroupId() == shareGroup;
    if (deletable) {
        for (const auto& stage : shaders) {
            glDetachShader(program, stage.second);
            glDeleteShader(stage.second);
        }
        if (program) glDeleteProgram(program);
    }
    shaders.clear();
    program = 0;
    loaded = false;
}

void ofShader::begin() const {
    if (loaded) glUseProgram(program);
}

void ofShader::end() const {
    if (loaded) glUseProgram(0);
}

// Returns -1, GL's value for a name the program lacks, also before linking; the setters skip -1.
GLint ofShader::getUniformLocation(const std::string& name) const {
    return loaded ? glGetUniformLocation(program, name.c_str()) : -1;
}

void ofShader::setUniform1i(const std::string& name, int v) const {
    const GLint location = getUniformLocation(name);
    if (location != -1) glUniform1i(location, v);
}

void ofShader::setUniform1f(const std::string& name, float v) const {
    const GLint location = getUniformLocation(name);
    if (location != -1) glUniform1f(location, v);
}

void ofShader::setUniformMatrix4f(const std::string& name, const ofMatrix4x4& m, int count) const {
    const GLint location = getUniformLocation(name);
    if (location != -1) glUniformMatrix4fv(location, count, GL_FALSE, m.getPtr());
}
