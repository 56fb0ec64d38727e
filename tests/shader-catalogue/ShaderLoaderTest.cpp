#include "HiddenWindow.h"
#include "PixelReadback.h"
#include "ShaderLoader.h"
#include "ConsoleCapture.h"
#include "ShaderTestFiles.h"
#include "shaderSourceCatalog.h"

#include "ofMain.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

const int side = 16;

// One small window for the whole program: the loader needs a current GL context.
testing::Environment* const context = testing::AddGlobalTestEnvironment(new HiddenWindowEnvironment(side, side));

std::string deployedDir() {
    return testBuildDir() + "/deployed";
}

// The pixel at the centre of a square drawn with the program.
std::array<int, 4> drawnColour(ofShader& shader) {
    ofFbo fbo;
    fbo.allocate(side, side, GL_RGBA);
    fbo.begin();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    shader.begin();
    ofDrawRectangle(0, 0, side, side);
    shader.end();
    const std::array<int, 4> pixel = readPixel(side / 2, side / 2);
    fbo.end();
    return pixel;
}

const std::array<int, 4> blue = {0, 0, 255, 255};
const std::array<int, 4> green = {0, 255, 0, 255};

// The deployed stage files start every test as the build made them, whatever a test before
// did to them, and are put back afterwards.
class ShaderLoaderTest : public testing::Test {
protected:
    void SetUp() override { restoreDeployedFiles(); }
    void TearDown() override { restoreDeployedFiles(); }

    static void restoreDeployedFiles() {
        for (const char* stage : {"/stages/solid.vert", "/stages/colour.frag", "/common/colour.glsl"}) {
            const std::string path = deployedDir() + stage;
            const auto row = shaderSourceCatalog().find(ShaderLoader::normalizePath(path));
            ASSERT_NE(row, shaderSourceCatalog().end()) << path;
            writeFile(path, row->second);
        }
    }

    static std::string notice(const std::string& path) {
        return "Load \"" + ShaderLoader::normalizePath(path) + "\" from memory!!!";
    }

    // loadProgram names its stages relative to the folder of a source file.
    const std::string sourceFile = deployedDir() + "/stages/BlobViewer.cpp";
    const std::string fragment = deployedDir() + "/stages/colour.frag";
};

TEST_F(ShaderLoaderTest, UsesTheFilesWithoutNoticeWhenTheyHaveContent) {
    ShaderLoader shader;
    ConsoleCapture console;
    const bool linked = shader.loadProgram(sourceFile, "solid.vert", "colour.frag", "");
    console.stop();
    EXPECT_TRUE(linked) << console.err();
    EXPECT_EQ(console.out().find("from memory"), std::string::npos) << console.out();
    EXPECT_EQ(drawnColour(shader), blue);
}

TEST_F(ShaderLoaderTest, TakesAMissingStageFromTheCatalogueWithItsIncludes) {
    // The header goes too: the catalogue's copy of the include is used.
    std::remove(fragment.c_str());
    std::remove((deployedDir() + "/common/colour.glsl").c_str());
    ShaderLoader shader;
    ConsoleCapture console;
    const bool linked = shader.loadProgram(sourceFile, "solid.vert", "colour.frag", "");
    console.stop();
    EXPECT_TRUE(linked) << console.err();
    EXPECT_EQ(occurrences(console.out(), notice(fragment)), 1) << console.out();
    EXPECT_EQ(occurrences(console.out(), "from memory"), 1) << console.out();
    EXPECT_EQ(drawnColour(shader), blue);
}

TEST_F(ShaderLoaderTest, TakesAnEmptyStageFromTheCatalogueLikeAMissingOne) {
    writeFile(fragment, "");
    ShaderLoader shader;
    ConsoleCapture console;
    const bool loaded = shader.loadStage(GL_FRAGMENT_SHADER, fragment);
    console.stop();
    EXPECT_TRUE(loaded) << console.err();
    EXPECT_EQ(occurrences(console.out(), notice(fragment)), 1) << console.out();
}

TEST_F(ShaderLoaderTest, UsesAStageOfWhiteSpaceAsReadAndFailsToCompile) {
    writeFile(fragment, " \n\t\n");
    ShaderLoader shader;
    ConsoleCapture console;
    const bool loaded = shader.loadStage(GL_FRAGMENT_SHADER, fragment);
    console.stop();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(console.out().find("from memory"), std::string::npos) << console.out();
    EXPECT_NE(console.err().find("ofShader"), std::string::npos) << console.err();
}

TEST_F(ShaderLoaderTest, FailsWithoutNoticeForAStageNeitherOnDiskNorInTheCatalogueAndGoesOn) {
    ShaderLoader shader;
    ConsoleCapture console;
    const bool loaded = shader.loadStage(GL_VERTEX_SHADER, deployedDir() + "/stages/absent.vert");
    // The fragment stage after the failed vertex stage is still loaded and linked.
    const bool linked = shader.loadProgram(sourceFile, "absent.vert", "colour.frag", "");
    console.stop();
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(linked) << console.err();
    EXPECT_EQ(console.out().find("from memory"), std::string::npos) << console.out();
    EXPECT_NE(console.err().find("ofShader"), std::string::npos) << console.err();
    EXPECT_EQ(drawnColour(shader), blue);
}

TEST_F(ShaderLoaderTest, ResolvesTheIncludesOfAFileOnDiskAgainstItsFolder) {
    // The file's own header on disk, not the catalogue's, decides the colour.
    writeFile(deployedDir() + "/common/colour.glsl", "vec4 kpColour() { return vec4(0.0, 1.0, 0.0, 1.0); }\n");
    ShaderLoader shader;
    ConsoleCapture console;
    const bool linked = shader.loadProgram(sourceFile, "solid.vert", "colour.frag", "");
    console.stop();
    EXPECT_TRUE(linked) << console.err();
    EXPECT_EQ(console.out().find("from memory"), std::string::npos) << console.out();
    EXPECT_EQ(drawnColour(shader), green);
}

TEST_F(ShaderLoaderTest, LoadingAgainRebuildsTheProgramFromTheCurrentFiles) {
    std::remove(fragment.c_str());
    ShaderLoader shader;
    ASSERT_TRUE(shader.loadProgram(sourceFile, "solid.vert", "colour.frag", ""));
    EXPECT_EQ(drawnColour(shader), blue);
    ASSERT_TRUE(shader.loadProgram(sourceFile, "solid.vert", "colour.frag", ""));
    EXPECT_EQ(drawnColour(shader), blue);

    // As after an edit on disk and F5.
    writeFile(fragment, "#version 120\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    ASSERT_TRUE(shader.loadProgram(sourceFile, "solid.vert", "colour.frag", ""));
    EXPECT_EQ(drawnColour(shader), green);
}

TEST_F(ShaderLoaderTest, LoadsAGeometryStageBetweenTheOthers) {
    // Files of the source tree. The fragment stage reads what only the geometry stage writes:
    // without it the link fails, with it the square is green.
    ShaderLoader shader;
    ConsoleCapture console;
    const bool linked =
        shader.loadProgram(testShaderDir() + "/program/Renderer.cpp", "pass.vert", "tinted.frag", "tint.geom");
    console.stop();
    ASSERT_TRUE(linked) << console.err();
    EXPECT_EQ(drawnColour(shader), green);

    ShaderLoader withoutGeometry;
    ConsoleCapture quiet(ConsoleCapture::Afterwards::Dropped);
    EXPECT_FALSE(
        withoutGeometry.loadProgram(testShaderDir() + "/program/Renderer.cpp", "pass.vert", "tinted.frag", ""));
}

} // namespace
