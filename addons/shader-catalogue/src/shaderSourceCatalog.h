#pragma once

#include <cstddef>
#include <map>
#include <string>

// Shader sources compiled into the program, keyed by the normalised absolute path that each
// stage file had in the source tree of the build (see ShaderLoader::normalizePath). The texts
// are string literals of the generated catalogue sources; the map only points at them.
// Complete before main() runs and read-only afterwards, so it needs no lock.
const std::map<std::string, const char*>& shaderSourceCatalog();

// One row as the catalogue generator writes it: the stage file's absolute build-time path
// (normalised on registration) and its text.
struct shaderSourceCatalogRow {
    const char* path;
    const char* text;
};

// Enters the rows of one generated catalogue source. Called only from the static
// initialisers that kp_add_shader_catalogue() generates.
struct shaderSourceCatalogRows {
    shaderSourceCatalogRows(const shaderSourceCatalogRow* rows, std::size_t count);
};
