#pragma once

#include "ofShader.h"

#include <string>
#include <vector>

// A shader program whose stages come from files when they exist and have content, and from
// the compiled-in shaderSourceCatalog otherwise, so that a deployed program needs no shader
// files while sources on disk can still be edited and reloaded.
class ShaderLoader : public ofShader {
public:
    // Loads every stage whose name is not empty, named relative to the directory of
    // sourceFile, then links. A failing stage does not stop the others. Returns the link result.
    bool loadProgram(std::string sourceFile, std::string vertName, std::string fragName, std::string geomName);

    // Reads one stage from its file, or from the catalogue when the file is missing or empty,
    // and sets it up in this program. Returns the framework's set-up result.
    bool loadStage(GLenum type, std::string path);

    // The catalogue's key form: '/' becomes '\', ASCII letters become lower case, a ".." segment
    // followed by a separator removes the segment before it, and a trailing separator goes.
    static std::string normalizePath(std::string path);

    // Expands "#pragma include" directives of a catalogue text from the catalogue, relative to
    // directory (key form), each include file once, to a nesting depth of 32.
    static std::string expandIncludes(const std::string& text, const std::string& directory);

private:
    static std::string expandIncludes(const std::string& text, std::vector<std::string>& included, int level,
                                      const std::string& directory);
};
