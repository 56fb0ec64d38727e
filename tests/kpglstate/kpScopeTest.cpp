/*
 * Tests kpScope, which begins an ofFbo or binds an ofShader on push and ends those bindings when
 * the scope ends, with at most one of each type per scope. The BindScope fixture prepares two 16
 * by 16 framebuffers cleared to transparent black and two programs that paint green, then resets
 * the GL state. Tests draw red with paint and read the centre of each framebuffer back. They also
 * check that only the innermost scope may push, that kpScope nests with kpGLState in either order,
 * and that ending scopes out of order ends the program.
 */
#include "kpscope.h"

#include "ErrorCapture.h"
#include "GLTest.h"
#include "PixelReadback.h"
#include "kpglstate.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <string>

namespace {

// GLSL 1.20 fits the GL 2.1 context; the built-in matrices let fill's coordinates pass through
// whatever the framebuffer set up.
const char* const vertexSource = R"(#version 120
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }
)";

// Paints green whatever the drawing colour.
const char* const fragmentSource = R"(#version 120
void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }
)";

// RGBA bytes as readPixel returns them.
const std::array<int, 4> red = {255, 0, 0, 255};
const std::array<int, 4> green = {0, 255, 0, 255};
const std::array<int, 4> clear = {0, 0, 0, 0};

GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

GLint drawTarget() {
    return integer(GL_DRAW_FRAMEBUFFER_BINDING);
}

GLint id(const ofFbo& fbo) {
    return static_cast<GLint>(fbo.getId());
}

GLint id(const ofShader& shader) {
    return static_cast<GLint>(shader.getProgram());
}

class BindScope : public GLTest {
protected:
    static constexpr int side = 16;

    void SetUp() override {
        GLTest::SetUp();
        // begin(true) applies the screen set-up; the clear leaves the centre at clear until
        // something is drawn.
        for (ofFbo* fbo : {&first, &second}) {
            fbo->allocate(side, side, GL_RGBA);
            ASSERT_TRUE(fbo->isAllocated());
            fbo->begin(true);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            fbo->end();
        }
        // Both programs come from the same sources; otherShader differs only in its program id.
        for (ofShader* shader : {&paintGreen, &otherShader}) {
            ASSERT_TRUE(shader->setupShaderFromSource(GL_VERTEX_SHADER, vertexSource));
            ASSERT_TRUE(shader->setupShaderFromSource(GL_FRAGMENT_SHADER, fragmentSource));
            ASSERT_TRUE(shader->linkProgram());
        }
        // So each test starts from the defaults whatever allocation, begin/end and linking left
        // behind.
        GLTest::resetState();
    }

    // Fills the whole of the current target's set-up screen (pixel coordinates) in red.
    static void paint() {
        glColor4f(1, 0, 0, 1);
        GLTest::fill(0, 0, side, side);
        // Puts back white so the default colour still holds afterwards.
        glColor4f(1, 1, 1, 1);
    }

    static std::array<int, 4> centre(const ofFbo& fbo) {
        // Reads through the read binding and then restores it, which leaves the draw binding that
        // tests check untouched.
        const GLint previous = integer(GL_READ_FRAMEBUFFER_BINDING);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.getId());
        const std::array<int, 4> rgba = readPixel(side / 2, side / 2);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
        return rgba;
    }

    static void expectNothingBound(const std::string& after) {
        EXPECT_EQ(drawTarget(), 0) << after;
        EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0) << after;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        // A full-window viewport shows that the framebuffer's viewport was undone.
        EXPECT_EQ(viewport[2], GLTest::size) << after;
        EXPECT_EQ(viewport[3], GLTest::size) << after;
    }

    ofFbo first;
    ofFbo second;
    ofShader paintGreen;
    ofShader otherShader;
};

void expectDuplicate(const ErrorCapture& outcome, const std::string& message) {
    expectReport(outcome, "kpscope.h", 51, message);
}

} // namespace

// The framebuffer's screen set-up gives a 16-wide viewport. The shader turns paint's red into
// green at the framebuffer's centre, and after the scope drawing reaches the window again in
// white.
TEST_F(BindScope, BindsFramebufferAndShaderUntilItsEnd) {
    {
        kpScope scope;
        scope.push(first);
        EXPECT_EQ(drawTarget(), id(first));
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], side) << "the framebuffer was begun without its screen set-up";
        scope.push(paintGreen);
        EXPECT_EQ(integer(GL_CURRENT_PROGRAM), id(paintGreen));
        paint();
    }
    expectNothingBound("after the scope");
    EXPECT_EQ(centre(first), green);

    GLTest::fill(-1, -1, 1, 1);
    EXPECT_EQ(readPixel(32, 32), (std::array<int, 4>{255, 255, 255, 255}))
        << "drawing after the scope does not reach the window";
}

TEST_F(BindScope, ScopeWithoutPushBindsNothing) {
    { kpScope scope; }
    expectNothingBound("after an empty scope");
}

// The refused second framebuffer is never begun. The red paint lands in the first framebuffer and
// the second stays clear.
TEST_F(BindScope, SecondFramebufferInOneScopeIsRefused) {
    {
        kpScope scope;
        scope.push(first);
        expectDuplicate(captureError([&] { scope.push(second); }), "Class ofFbo already exist!!!");
        EXPECT_EQ(drawTarget(), id(first)) << "the refused push changed the target";
        paint();
    }
    expectNothingBound("after the scope");
    EXPECT_EQ(centre(first), red);
    EXPECT_EQ(centre(second), clear);
}

TEST_F(BindScope, SecondShaderInOneScopeIsRefused) {
    {
        kpScope scope;
        scope.push(paintGreen);
        expectDuplicate(captureError([&] { scope.push(otherShader); }), "Class ofShader already exist!!!");
        EXPECT_EQ(integer(GL_CURRENT_PROGRAM), id(paintGreen));
    }
    expectNothingBound("after the scope");
}

// Each inner scope undoes only its own binding. After the shader scope the program is 0, and after
// the second framebuffer's scope the draw target is the first framebuffer again.
TEST_F(BindScope, InnerScopeEndsItsBindingsFirst) {
    {
        kpScope outer;
        outer.push(first);
        {
            kpScope inner;
            inner.push(paintGreen);
            paint();
        }
        EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
        EXPECT_EQ(drawTarget(), id(first)) << "the inner scope ended the outer scope's framebuffer";
        {
            kpScope inner;
            inner.push(second);
            paint();
        }
        EXPECT_EQ(drawTarget(), id(first)) << "ending an inner framebuffer does not bring back the outer one";
    }
    expectNothingBound("after the scopes");
    EXPECT_EQ(centre(first), green);
    EXPECT_EQ(centre(second), red);
}

// A push on the outer scope while the inner one lives is refused by the stack memory before its
// framebuffer is begun. It still records the type, so pushing first again later is a duplicate,
// while a shader is accepted.
TEST_F(BindScope, OnlyTheInnermostScopePushes) {
    kpScope outer;
    {
        kpScope inner;
        inner.push(paintGreen);
        expectReport(captureError([&] { outer.push(first); }), "kpstackmemory.h", 65,
                     "Can't allocate other owner's memory!!!");
        EXPECT_EQ(drawTarget(), 0) << "a refused push began its framebuffer";
    }
    // The refused push recorded its type.
    expectDuplicate(captureError([&] { outer.push(first); }), "Class ofFbo already exist!!!");
    EXPECT_NO_THROW(outer.push(otherShader));
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), id(otherShader));
}

// Blend mode 2 stays on through the inner scopes until its own kpGLState scope ends, and the
// framebuffer stays bound until kpScope ends.
TEST_F(BindScope, NestsWithGLStateScopesEitherWay) {
    {
        kpScope bind;
        bind.push(first);
        {
            kpGLState state;
            state.set_blend_mode(2);
            {
                kpScope inner;
                inner.push(paintGreen);
                kpGLState innerState;
                innerState.set_color(ofFloatColor(0, 0, 1, 1));
            }
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
        }
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(drawTarget(), id(first));
    }
    expectNothingBound("after the scopes");
}

TEST(BindScopeDeathTest, EndingAScopeBeforeAnInnerOneEndsTheProgram) {
    // The threadsafe style runs the statement in a freshly started copy of the test program;
    // [^\n]* in the pattern lets any directory precede the header name.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The report goes to standard output; joined to standard error it is matched too.
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            auto* outer = new kpScope;
            new kpScope;
            delete outer;
        },
        "Error:\nFile: [^\n]*kpstackmemory.h\n Line: 129\nMessage: The last pushed owner must be popped first!!!");
}
