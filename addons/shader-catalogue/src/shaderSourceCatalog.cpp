#include "shaderSourceCatalog.h"

#include "ShaderLoader.h"

namespace {

// Built on first use, so rows registered from any translation unit's static initialiser find it.
std::map<std::string, const char*>& catalogue() {
    static std::map<std::string, const char*> rows;
    return rows;
}

} // namespace

const std::map<std::string, const char*>& shaderSourceCatalog() {
    return catalogue();
}

shaderSourceCatalogRows::shaderSourceCatalogRows(const shaderSourceCatalogRow* rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // A stage listed twice keeps its first row; both hold the same file's text.
        catalogue().emplace(ShaderLoader::normalizePath(rows[i].path), rows[i].text);
    }
}
