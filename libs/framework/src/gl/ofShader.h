#pragma once

#include <map>
#include <string>
#include <vector>

#include "ofGLUtils.h"
#include "ofMatrix4x4.h"

// A GLSL program built from stages (GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER) given as
// source text. Errors of compiling and linking are logged under "ofShader".
class ofShader {
public:
    ofShader();
    virtual ~ofShader();
    ofShader(const ofShader&) = delete;
    ofShader& operator=(const ofShader&) = delete;

    // Compiles one stage for the next link. A program linked before is released first, so the next link
    // holds the stages set up since. "#pragma include" lines ("file", <file> or 'file') are replaced by the
    // file, read relative to sourceDirectoryPath (relative to the data folder when not absolute), and nested
    // includes relative to their own file's folder; a file already included is left out.
    bool setupShaderFromSource(GLenum type, std::string source, std::string sourceDirectoryPath = "");
    bool linkProgram();
    void unload();
    bool isLoaded() const { return loaded; }

    void begin() const;
    void end() const;

    // Uniforms of the program, which must be begun; a name the program lacks is ignored.
    void setUniform1i(const std::string& name, int v) const;
    void setUniform1f(const std::string& name, float v) const;
    // count matrices stored one after another from m, their 16 floats each as they are in memory
    // (column-major for GL), untransposed.
    void setUniformMatrix4f(const std::string& name, const ofMatrix4x4& m, int count = 1) const;
    GLint getUniformLocation(const std::string& name) const;

    GLuint getProgram() const { return program; }

    static std::string parseForIncludes(const std::string& source, const std::string& sourceDirectoryPath);

private:
    static std::string parseForIncludes(const std::string& source, const std::string& sourceDirectoryPath,
                                        std::vector<std::string>& included, int level);

    GLuint program = 0;
    std::map<GLenum, GLuint> shaders;
    bool loaded = false;
    int shareGroup = 0;
};
