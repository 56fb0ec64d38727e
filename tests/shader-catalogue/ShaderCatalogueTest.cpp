/*
 * Checks the generated catalogue of shader stage texts against the files it was built from. Each
 * listed stage must be found under its normalised path and hold exactly that file's bytes. The
 * catalogue must hold 39 rows, and every key must already be in normalised form. A lookup matches
 * only that exact key.
 */
#include "ShaderLoader.h"
#include "ShaderTestFiles.h"
#include "shaderSourceCatalog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShaderSourceCatalog, HoldsEveryListedStageUnderItsNormalisedBuildTimePath) {
    const std::string stages[] = {
        testShaderDir() + "/include/h.glsl",       testShaderDir() + "/include/sub/nested.glsl",
        testShaderDir() + "/include/cycle/a.glsl", testShaderDir() + "/include/cycle/b.glsl",
        testBuildDir() + "/depth/level00.glsl",    testBuildDir() + "/depth/level34.glsl",
    };
    for (const std::string& stage : stages) {
        // The catalogue is keyed by the normalised path, not by the path as the build wrote it.
        const auto row = shaderSourceCatalog().find(ShaderLoader::normalizePath(stage));
        ASSERT_NE(row, shaderSourceCatalog().end()) << stage;
        // Byte for byte, quotes, backslashes and line feeds included.
        EXPECT_EQ(std::string(row->second), readFile(stage)) << stage;
    }
}

TEST(ShaderSourceCatalog, HoldsOnlyTheListedStagesAndOnlyKeysInKeyForm) {
    // 4 headers of the source tree and the 35 generated levels.
    EXPECT_EQ(shaderSourceCatalog().size(), 39u);
    for (const auto& row : shaderSourceCatalog()) {
        EXPECT_EQ(ShaderLoader::normalizePath(row.first), row.first);
        // Normalising turns every separator into a backslash, so a '/' left in a key would mean
        // the key was never normalised.
        EXPECT_EQ(row.first.find('/'), std::string::npos) << row.first;
    }
}

TEST(ShaderSourceCatalog, FindsAStageOnlyByItsExactKey) {
    const std::string stage = testShaderDir() + "/include/h.glsl";
    EXPECT_EQ(shaderSourceCatalog().count(stage), 0u); // the raw path is no key
    // A trailing backslash gives a different key: lookup does no normalising of its own.
    EXPECT_EQ(shaderSourceCatalog().count(ShaderLoader::normalizePath(stage) + "\\"), 0u);
    EXPECT_EQ(shaderSourceCatalog().count(ShaderLoader::normalizePath(stage)), 1u);
}

} // namespace
