#include "ShaderLoader.h"
#include "ConsoleCapture.h"
#include "ShaderTestFiles.h"

#include "ofLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string h = "const float kpH = 0.25;\n";

// The key-form directory of a folder of the test stage files.
std::string includeDir(const std::string& folder) {
    return ShaderLoader::normalizePath(testShaderDir() + "/include" + folder);
}

class ExpandIncludes : public testing::Test {
protected:
    void SetUp() override {
        level = ofGetLogLevel();
        ofSetLogLevel(OF_LOG_VERBOSE);
    }
    void TearDown() override { ofSetLogLevel(level); }

    ofLogLevel level = OF_LOG_NOTICE;
};

struct DirectiveCase {
    const char* line;
    // The expanded output: the header's text, or the line itself when it is no directive.
    bool expands;
};

class IncludeDirective : public ExpandIncludes, public testing::WithParamInterface<DirectiveCase> {};

TEST_P(IncludeDirective, ResolvesOnlyWellFormedDirectives) {
    const std::string line = GetParam().line;
    ConsoleCapture console;
    const std::string expanded = ShaderLoader::expandIncludes(line + "\n", includeDir("/sub"));
    console.stop();
    if (GetParam().expands) {
        EXPECT_EQ(expanded, h + "\n");
        EXPECT_EQ(console.err(), "");
    } else {
        EXPECT_EQ(expanded, line + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, IncludeDirective,
    testing::Values(
        // The three quotation forms, from a stage in a sub-folder to the header one folder up.
        DirectiveCase{"#pragma include \"../h.glsl\"", true}, DirectiveCase{"#pragma include <../h.glsl>", true},
        DirectiveCase{"#pragma include '../h.glsl'", true},
        // White space before and after '#' and between the words.
        DirectiveCase{"  \t#  pragma \t include   \"../h.glsl\"   // trailing words are ignored", true},
        // Any other first character is stripped along with the last.
        DirectiveCase{"#pragma include x../h.glslx", true},
        // Unpaired quotes or brackets make an ordinary line.
        DirectiveCase{"#pragma include \"../h.glsl", false}, DirectiveCase{"#pragma include <../h.glsl\"", false},
        DirectiveCase{"#pragma include '../h.glsl\"", false},
        // A name with white space never matches.
        DirectiveCase{"#pragma include \"../h .glsl\"", false},
        // Other words, too few words, a too short name, no '#' first.
        DirectiveCase{"#pragma once", false}, DirectiveCase{"#pragma inclusion \"../h.glsl\"", false},
        DirectiveCase{"#include \"../h.glsl\"", false}, DirectiveCase{"#pragma include x", false},
        DirectiveCase{"// #pragma include \"../h.glsl\"", false},
        DirectiveCase{"x #pragma include \"../h.glsl\"", false}));

TEST_F(ExpandIncludes, EndsEveryLineWithALineFeedAndKeepsEmptyTextEmpty) {
    EXPECT_EQ(ShaderLoader::expandIncludes("", includeDir("")), "");
    EXPECT_EQ(ShaderLoader::expandIncludes("a\nb", includeDir("")), "a\nb\n");
    EXPECT_EQ(ShaderLoader::expandIncludes("a\n\nb\n", includeDir("")), "a\n\nb\n");
}

TEST_F(ExpandIncludes, ResolvesNestedIncludesAgainstTheIncludingFilesFolder) {
    // sub/nested.glsl includes "../h.glsl", relative to sub/, not to the stage's folder.
    const std::string expanded =
        ShaderLoader::expandIncludes("void a();\n#pragma include \"sub/nested.glsl\"\nvoid b();\n", includeDir(""));
    EXPECT_EQ(expanded, "void a();\n// nested\n" + h + "\nconst float kpNested = kpH;\n\nvoid b();\n");
}

TEST_F(ExpandIncludes, DropsAMissingIncludeWithAnError) {
    ConsoleCapture console;
    const std::string expanded =
        ShaderLoader::expandIncludes("before\n#pragma include \"missing.glsl\"\nafter\n", includeDir(""));
    console.stop();
    EXPECT_EQ(expanded, "before\nafter\n");
    EXPECT_NE(console.err().find("ofShader: Could not open glsl include file " + includeDir("") + "\\missing.glsl"),
              std::string::npos)
        << console.err();
}

TEST_F(ExpandIncludes, DropsARepeatedIncludeWithAVerboseNotice) {
    ConsoleCapture console;
    const std::string expanded = ShaderLoader::expandIncludes(
        "#pragma include \"h.glsl\"\n#pragma include <sub/../h.glsl>\nend\n", includeDir(""));
    console.stop();
    EXPECT_EQ(expanded, h + "\nend\n");
    EXPECT_EQ(occurrences(console.out() + console.err(), "sub/../h.glsl already included"), 1) << console.out();
}

TEST_F(ExpandIncludes, CutsACycleAtTheFirstRepetition) {
    ConsoleCapture console;
    const std::string expanded = ShaderLoader::expandIncludes("#pragma include \"a.glsl\"\n", includeDir("/cycle"));
    console.stop();
    EXPECT_EQ(expanded, "// a\n// b\n\n\n");
    EXPECT_EQ(occurrences(console.out() + console.err(), "a.glsl already included"), 1);
    EXPECT_EQ(occurrences(console.err(), "depth limit"), 0);
}

TEST_F(ExpandIncludes, StopsNestingBeyondThirtyTwoLevels) {
    // level00 holds level01, and so on: the stage's own text is level 0, so level 32 is the
    // deepest text expanded and level 33 is replaced by nothing.
    const std::string dir = ShaderLoader::normalizePath(testBuildDir() + "/depth");
    const std::string stage = readFile(testBuildDir() + "/depth/level00.glsl");
    ConsoleCapture console;
    const std::string expanded = ShaderLoader::expandIncludes(stage, dir);
    console.stop();
    EXPECT_NE(expanded.find("// level 32\n"), std::string::npos);
    EXPECT_EQ(expanded.find("// level 33"), std::string::npos);
    EXPECT_EQ(occurrences(console.err(), "ofShader: glsl header inclusion depth limit reached, might be caused by "
                                         "cyclic header inclusion"),
              1)
        << console.err();
    std::string expected;
    for (int level = 0; level <= 32; ++level) {
        expected += (level < 10 ? "// level 0" : "// level ") + std::to_string(level) + "\n";
    }
    expected += std::string(33, '\n');
    EXPECT_EQ(expanded, expected);
}

} // namespace
