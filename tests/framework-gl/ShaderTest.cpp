#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "HiddenWindow.h"
#include "PixelReadback.h"

namespace {
// The vertex is multiplied by the homo uniform before the fixed model-view-projection matrix, so a
// translation placed in homo shifts the drawn square in the framebuffer's pixel units.
const char* const passVertex = R"(#version 430 compatibility
uniform mat4 homo;
void main() { gl_Position = gl_ModelViewProjectionMatrix * (homo * gl_Vertex); }
)";

// Prepends the version line, the level uniform and the color output, so each body only has to
// define main and write color.
std::string fragmentOf(const std::string& body) {
    return "#version 430 compatibility\nuniform float level;\nout vec4 color;\n" + body;
}

// Clearing to opaque black makes every pixel the square misses read (0, 0, 0, 255). homo defaults
// to ofMatrix4x4(), the identity, which leaves the square at (0, 0) to (10, 10).
ofPixels drawnWith(ofShader& shader, float level, const ofMatrix4x4& homo = ofMatrix4x4()) {
    ofFbo image;
    image.allocate(40, 30, GL_RGBA8);
    image.begin();
    ofClear(0, 0, 0, 255);
    shader.begin();
    shader.setUniform1f("level", level);
    shader.setUniformMatrix4f("homo", homo);
    // No program here declares this name; the first test checks glGetError afterwards, so setting
    // an unknown uniform must leave no GL error behind.
    shader.setUniform1f("no such uniform", 1);
    ofDrawRectangle(0, 0, 10, 10);
    shader.end();
    image.end();
    ofPixels pixels;
    image.readToPixels(pixels);
    return pixels;
}

// A folder of its own for the include files of one test.
class TempFolder {
public:
    // The process id and the per-process counter keep folders apart across parallel test processes
    // and across several folders in one run. lib is created up front because include files are
    // written into it and write creates no directories.
    TempFolder() {
        path = std::filesystem::temp_directory_path() /
               ("framework-gl-shader-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path / "lib");
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file is complete before a parse reads it.
    void write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
    std::string str() const { return path.string(); }

private:
    // Shared by all instances; inline lets it be defined inside the class.
    static inline int counter = 0;
    std::filesystem::path path;
};
} // namespace

using Shader = HiddenWindowTest;

TEST_F(Shader, LinkedStagesDrawWithFloatAndMatrixUniformsAndIgnoreUnknownNames) {
    ofShader shader;
    ASSERT_TRUE(shader.setupShaderFromSource(GL_VERTEX_SHADER, passVertex));
    ASSERT_TRUE(
        shader.setupShaderFromSource(GL_FRAGMENT_SHADER, fragmentOf("void main() { color = vec4(level, 0, 0, 1); }")));
    ASSERT_TRUE(shader.linkProgram());
    EXPECT_TRUE(shader.isLoaded());
    // Level 0.5 gives 0.5 × 255 = 127.5 in an 8-bit channel, which may land on 127 or 128, hence
    // the tolerance of one.
    ofPixels pixels = drawnWith(shader, 0.5f);
    EXPECT_NEAR(pixels.getColor(5, 5).r, 128, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The matrix goes in as stored: a translation by (20, 0) moves the square right.
    pixels = drawnWith(shader, 1, ofMatrix4x4::newTranslationMatrix(20, 0, 0));
    // With the translation the square covers x 20 to 30, so (5, 5) keeps the clear colour and (25,
    // 5) gets level 1, which is 255.
    EXPECT_EQ(pixels.getColor(5, 5).r, 0);
    EXPECT_EQ(pixels.getColor(25, 5).r, 255);
}

TEST_F(Shader, CompileAndLinkErrorsAreLoggedUnderOfShader) {
    ofShader shader;
    testing::internal::CaptureStderr();
    // nope is undeclared, so compilation fails and the link after it fails too; both report on
    // stderr, which is captured for the checks below.
    EXPECT_FALSE(shader.setupShaderFromSource(GL_FRAGMENT_SHADER, fragmentOf("void main() { color = nope; }")));
    EXPECT_FALSE(shader.linkProgram());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[error] ofShader: setupShaderFromSource(): GL_FRAGMENT_SHADER shader failed to compile"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[error] ofShader: linkProgram()"), std::string::npos) << log;
    EXPECT_FALSE(shader.isLoaded());
}

TEST_F(Shader, SettingUpAStageAfterALinkStartsANewProgram) {
    ofShader shader;
    shader.setupShaderFromSource(GL_VERTEX_SHADER, passVertex);
    shader.setupShaderFromSource(GL_FRAGMENT_SHADER, fragmentOf("void main() { color = vec4(1, 0, 0, 1); }"));
    ASSERT_TRUE(shader.linkProgram());
    const GLuint first = shader.getProgram();
    // Setting up a stage on a linked shader releases the old program object, so glIsProgram
    // reports the old name as gone and isLoaded is false until the next link.
    ASSERT_TRUE(shader.setupShaderFromSource(GL_VERTEX_SHADER, passVertex));
    EXPECT_FALSE(shader.isLoaded()) << "the linked program was released";
    EXPECT_FALSE(glIsProgram(first));
    shader.setupShaderFromSource(GL_FRAGMENT_SHADER, fragmentOf("void main() { color = vec4(0, 0, level, 1); }"));
    ASSERT_TRUE(shader.linkProgram());
    const ofPixels pixels = drawnWith(shader, 1);
    // The new fragment stage writes level into blue; with level 1 the square reads (0, 0, 255,
    // 255).
    EXPECT_EQ(rgba(pixels, 5, 5), rgba(0, 0, 255, 255));
    shader.unload();
    EXPECT_FALSE(shader.isLoaded());
}

TEST_F(Shader, PragmaIncludesAreExpandedFromFilesRelativeToTheSourceFolder) {
    TempFolder folder;
    // green.glsl is named relative to lib, where tint.glsl lives, not relative to the folder
    // passed with the main source.
    folder.write("lib/tint.glsl", "#pragma include \"green.glsl\"\nvec4 tint() { return vec4(0, green(), 0, 1); }\n");
    folder.write("lib/green.glsl", "float green() { return 1.0; }\n");
    // The second directive has extra spaces and angle brackets but names the same file. It must be
    // dropped, or tint would be defined twice and the compile would fail.
    const std::string main = fragmentOf("#pragma include \"lib/tint.glsl\"\n"
                                        "  #  pragma include <lib/tint.glsl>\n"
                                        "void main() { color = tint(); }\n");
    ofShader shader;
    ASSERT_TRUE(shader.setupShaderFromSource(GL_VERTEX_SHADER, passVertex));
    ASSERT_TRUE(shader.setupShaderFromSource(GL_FRAGMENT_SHADER, main, folder.str()))
        << "nested include relative to its own folder, a repeated one left out";
    ASSERT_TRUE(shader.linkProgram());
    EXPECT_EQ(rgba(drawnWith(shader, 0), 5, 5), rgba(0, 255, 0, 255));
}

TEST_F(Shader, IncludeFormsMissingFilesAndCycles) {
    TempFolder folder;
    folder.write("h.glsl", "H\n");
    folder.write("a.glsl", "A\n#pragma include \"b.glsl\"\n");
    folder.write("b.glsl", "B\n#pragma include \"a.glsl\"\n");
    struct Case {
        std::string source;
        std::string expected;
    };
    // Each expansion puts the file's text in place of the directive, followed by a newline, so
    // h.glsl's "H\n" becomes "H\n\n". An unclosed quote keeps the line as written, and a second
    // include of a file is dropped. In the a/b cycle a.glsl is not entered again, giving
    // "A\nB\n\n\n". A missing file removes the line and logs an error.
    const Case cases[] = {
        {"#pragma include \"h.glsl\"", "H\n\n"},
        {"#pragma include <h.glsl>", "H\n\n"},
        {"#pragma include 'h.glsl'", "H\n\n"},
        {"#pragma include \"h.glsl", "#pragma include \"h.glsl\n"},
        {"#pragma include \"h.glsl\"\n#pragma include \"h.glsl\"", "H\n\n"},
        {"#pragma include \"a.glsl\"", "A\nB\n\n\n"},
        {"x\n#pragma include \"missing.glsl\"\ny", "x\ny\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const std::string expanded = ofShader::parseForIncludes(c.source, folder.str());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(expanded, c.expected) << c.source;
        const bool missing = c.source.find("missing") != std::string::npos;
        // The error message must appear for the case naming the missing file and for no other.
        EXPECT_EQ(log.find("Could not open glsl include file") != std::string::npos, missing) << log;
    }
}

TEST_F(Shader, AGeometryStageTurnsPointsIntoSquares) {
    const char* vertex = R"(#version 430 compatibility
out block { vec4 pos; } Out;
void main() { Out.pos = gl_Vertex; gl_Position = gl_Vertex; }
)";
    // Each point becomes a four-vertex strip offset by ±0.5 × radius before the
    // model-view-projection matrix. With radius 8 that reaches 4 pixels either side: (10, 10)
    // covers 6 to 14 in both axes, and (30, 20) covers 26 to 34 by 16 to 24.
    const char* geometry = R"(#version 430 compatibility
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;
uniform float radius;
in block { vec4 pos; } In[];
void main() {
    vec2 corners[4] = vec2[](vec2(-0.5, -0.5), vec2(0.5, -0.5), vec2(-0.5, 0.5), vec2(0.5, 0.5));
    for (int i = 0; i < 4; ++i) {
        vec4 p = In[0].pos;
        p.xy += corners[i] * radius;
        gl_Position = gl_ModelViewProjectionMatrix * p;
        EmitVertex();
    }
    EndPrimitive();
}
)";
    const char* fragment = "#version 430 compatibility\nout vec4 color;\nvoid main() { color = vec4(1); }\n";
    ofShader shader;
    ASSERT_TRUE(shader.setupShaderFromSource(GL_VERTEX_SHADER, vertex));
    ASSERT_TRUE(shader.setupShaderFromSource(GL_GEOMETRY_SHADER, geometry));
    ASSERT_TRUE(shader.setupShaderFromSource(GL_FRAGMENT_SHADER, fragment));
    ASSERT_TRUE(shader.linkProgram());

    const ofVec2f points[] = {{10, 10}, {30, 20}};
    ofVbo buffer;
    buffer.setVertexData(points, 2, GL_DYNAMIC_DRAW);
    ofFbo image;
    image.allocate(40, 30, GL_RGBA8);
    image.begin();
    ofClear(0, 0, 0, 255);
    shader.begin();
    shader.setUniform1f("radius", 8);
    // Drawing as GL_POINTS feeds the geometry stage the points primitive its layout declares.
    buffer.draw(GL_POINTS, 0, 2);
    shader.end();
    image.end();
    ofPixels pixels;
    image.readToPixels(pixels);
    // (7, 7) lies inside the first square, while (20, 15) between the squares and (10, 16) just
    // below the first stay black.
    EXPECT_EQ(pixels.getColor(10, 10).r, 255);
    EXPECT_EQ(pixels.getColor(7, 7).r, 255);
    EXPECT_EQ(pixels.getColor(30, 20).r, 255);
    EXPECT_EQ(pixels.getColor(20, 15).r, 0);
    EXPECT_EQ(pixels.getColor(10, 16).r, 0);
}
