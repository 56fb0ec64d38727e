/*
 * Helpers shared by the shader tests. They find the source and build folders of these tests from
 * environment variables that the test runner sets. They read and write files byte for byte, and
 * count how often a text occurs in another.
 */
#include "ShaderTestFiles.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset or empty variable throws instead of yielding a path like
    // "/tests/shader-catalogue/shader" rooted at the file system's top.
    if (value == nullptr || *value == '\0') {
        throw std::runtime_error(std::string(name) + " is not set: run the test through ctest");
    }
    return value;
}

} // namespace

std::string testShaderDir() {
    return environment("URGCALIB_SOURCE_DIR") + "/tests/shader-catalogue/shader";
}

std::string testBuildDir() {
    return environment("URGCALIB_BINARY_DIR") + "/tests/shader-catalogue";
}

std::string readFile(const std::string& path) {
    // Binary mode keeps line endings untouched, so the text compares byte for byte with the
    // catalogue.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    // Truncating means that writing "" leaves an empty file, which the loader tests rely on.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

int occurrences(const std::string& text, const std::string& needle) {
    int count = 0;
    // The search resumes one past each match, so overlapping matches all count: "aa" occurs 3
    // times in "aaaa".
    for (std::string::size_type at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}
