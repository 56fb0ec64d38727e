/*
 * Tests kpGLState, a scope that saves chosen pieces of GL state when asked and puts them back when
 * it ends or when pop_matrix is called. Most tests change state inside a block, then check after
 * it that GL is back at GLTest::resetState's defaults. They also read pixels back to prove that
 * the restored matrices and blend modes really change drawing. Refused calls are checked with
 * captureError and expectReport: each prints a report naming the header and line of its check,
 * then throws. All scopes share one static owner stack, so only the innermost live scope may save
 * new pieces, and the last test empties that stack for the tests after it.
 */
#include "kpglstate.h"

#include "ErrorCapture.h"
#include "GLTest.h"
#include "PixelReadback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace {

using Matrix = std::array<float, 16>;
using Floats = std::array<float, 4>;

const Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// GL matrices are column-major, so the translation sits in elements 12 and 13; translation(1, 0)
// moves x by half the two-unit clip width, which is 32 of the 64 pixels.
Matrix translation(float x, float y) {
    Matrix m = identity;
    m[12] = x;
    m[13] = y;
    return m;
}

Matrix matrix(GLenum name) {
    Matrix m;
    glGetFloatv(name, m.data());
    return m;
}

Floats floats(GLenum name) {
    Floats values;
    glGetFloatv(name, values.data());
    return values;
}

GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

bool blending() {
    return glIsEnabled(GL_BLEND) == GL_TRUE;
}

// Only the red channel is tested: white fills give 255 and a cleared window gives 0.
bool lit(int x, int y) {
    return readPixel(x, y)[0] > 127;
}

// The GL state of GLTest::resetState.
void expectDefaultState(const std::string& after) {
    EXPECT_FALSE(blending()) << after;
    EXPECT_EQ(integer(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD) << after;
    EXPECT_EQ(integer(GL_BLEND_EQUATION_ALPHA), GL_FUNC_ADD) << after;
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_ONE) << after;
    EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_ZERO) << after;
    EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), GL_ONE) << after;
    EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), GL_ZERO) << after;
    EXPECT_EQ(floats(GL_CURRENT_COLOR), (Floats{1, 1, 1, 1})) << after;
    EXPECT_EQ(floats(GL_COLOR_CLEAR_VALUE), (Floats{0, 0, 0, 0})) << after;
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW) << after;
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), identity) << after;
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), identity) << after;
    EXPECT_EQ(matrix(GL_TEXTURE_MATRIX), identity) << after;
}

void expectPopRefused(kpGLState& scope) {
    expectReport(captureError([&] { scope.pop_matrix(); }), "kpglstate.h", 220,
                 "Must call push_matrix() before pop_matrix()!!!");
}

using GLState = GLTest;

} // namespace

TEST_F(GLState, RestoresEveryPieceAtTheEnd) {
    {
        kpGLState scope;
        scope.push_matrix(false);
        glTranslatef(1, 0, 0);
        scope.set_blend_mode(2).set_color(ofFloatColor(1, 0, 0, 0.5f));
        scope.push_clear_color();
        glClearColor(0, 1, 0, 1);
        // The mode is not saved here; restoring the model-view matrix selects GL_MODELVIEW again,
        // which expectDefaultState checks.
        glMatrixMode(GL_TEXTURE);
    }
    expectDefaultState("after the scope");
    GLTest::fill(-1, -1, 0, 1);
    // Opaque white at the left half shows both that blending is off and that the colour is white
    // again.
    EXPECT_EQ(readPixel(16, 32), (std::array<int, 4>{255, 255, 255, 255}));
    // Had the translation by 1 survived, the left-half quad would have moved onto x from 0 to 1,
    // lighting pixel 48.
    EXPECT_FALSE(lit(48, 32)) << "the model-view matrix was not restored";
}

TEST_F(GLState, RestoresTheMatrixModeAfterTheMatrices) {
    {
        kpGLState scope;
        scope.push_matrix_mode();
        glMatrixMode(GL_PROJECTION);
        scope.push_matrix(false);
        glLoadMatrixf(translation(1, 0).data());
    }
    // Restoring the projection matrix selects GL_PROJECTION; the mode saved first comes back last.
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), identity);
}

// The saved matrix must return into its own mode even though a different mode is selected when the
// scope ends.
TEST_F(GLState, EachMatrixComesBackInItsOwnMode) {
    struct Case {
        GLenum mode;
        GLenum query;
    };
    for (const Case c : {Case{GL_MODELVIEW, GL_MODELVIEW_MATRIX}, Case{GL_PROJECTION, GL_PROJECTION_MATRIX},
                         Case{GL_TEXTURE, GL_TEXTURE_MATRIX}}) {
        glMatrixMode(c.mode);
        {
            kpGLState scope;
            scope.push_matrix(false);
            glLoadMatrixf(translation(0.5f, 0.25f).data());
            // The other mode's matrix is changed without being saved, so it stays changed after
            // the scope.
            glMatrixMode(c.mode == GL_MODELVIEW ? GL_PROJECTION : GL_MODELVIEW);
            glLoadMatrixf(translation(0.75f, 0).data());
        }
        EXPECT_EQ(integer(GL_MATRIX_MODE), static_cast<GLint>(c.mode)) << std::hex << c.mode;
        EXPECT_EQ(matrix(c.query), identity) << std::hex << c.mode;
        // Undoes that unsaved change, so the next case starts from the defaults.
        GLTest::resetState();
    }
}

// Each piece is saved, changed, saved again and changed again. After the scope the value from
// before the first save must return, so the second save must record nothing. For example, the
// colour is white, becomes (0.25, 0, 0, 1) and then (0.5, 0, 0, 1), and the scope puts back white.
TEST_F(GLState, SecondPushInAScopeReadsNothing) {
    struct Piece {
        const char* name;
        std::function<void(kpGLState&)> push;
        std::function<void(int step)> change;
    };
    const Piece pieces[] = {
        {"colour", [](kpGLState& s) { s.push_color(); }, [](int step) { glColor4f(0.25f * step, 0, 0, 1); }},
        {"clear colour", [](kpGLState& s) { s.push_clear_color(); },
         [](int step) { glClearColor(0, 0.25f * step, 0, 1); }},
        {"model-view matrix", [](kpGLState& s) { s.push_matrix(false); },
         [](int step) { glTranslatef(0.25f * step, 0, 0); }},
        {"matrix mode", [](kpGLState& s) { s.push_matrix_mode(); },
         [](int step) { glMatrixMode(step == 1 ? GL_PROJECTION : GL_TEXTURE); }},
        {"blend flag", [](kpGLState& s) { s.push_blend_enabled(); },
         [](int step) { step == 1 ? glEnable(GL_BLEND) : glDisable(GL_BLEND); }},
        {"blend equation", [](kpGLState& s) { s.push_blend_equation(); },
         [](int step) { glBlendEquation(step == 1 ? GL_FUNC_SUBTRACT : GL_FUNC_REVERSE_SUBTRACT); }},
        {"blend factors", [](kpGLState& s) { s.push_blend_func(); },
         [](int step) { glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, step == 1 ? GL_ZERO : GL_ONE, GL_DST_ALPHA); }},
        {"blend mode", [](kpGLState& s) { s.set_blend_mode(3); },
         [](int step) { glBlendFunc(GL_ONE, step == 1 ? GL_ONE : GL_SRC_COLOR); }},
    };
    for (const Piece& piece : pieces) {
        {
            kpGLState scope;
            piece.push(scope);
            piece.change(1);
            piece.push(scope);
            piece.change(2);
        }
        expectDefaultState(std::string("after saving the ") + piece.name + " twice");
        GLTest::resetState();
    }
}

// push_matrix(true) records on every call, and pops undo in reverse order. The trace is: save
// identity, translate to (1, 0), save that, translate to (1, 1), then select projection.
TEST_F(GLState, RepeatedMatricesComeBackLaterCopyFirst) {
    kpGLState scope;
    scope.push_matrix(true);
    glTranslatef(1, 0, 0);
    scope.push_matrix(true);
    glTranslatef(0, 1, 0);
    glMatrixMode(GL_PROJECTION);

    scope.pop_matrix();
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW) << "a restored matrix selects its mode";
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), translation(1, 0));
    // The bottom-left quadrant shifted right by 1 covers the bottom-right: (48, 16) is lit, (16,
    // 16) is not, and (48, 48) would be lit only if the y shift had survived.
    GLTest::fill(-1, -1, 0, 0);
    EXPECT_TRUE(lit(48, 16));
    EXPECT_FALSE(lit(16, 16));
    EXPECT_FALSE(lit(48, 48));

    scope.pop_matrix();
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), identity);
    glClear(GL_COLOR_BUFFER_BIT);
    GLTest::fill(-1, -1, 0, 0);
    EXPECT_TRUE(lit(16, 16));
    EXPECT_FALSE(lit(48, 16));

    // Only the matrix-mode record is left.
    expectPopRefused(scope);
}

// A save with true does not count as the once-only save. The first push_matrix(false) therefore
// still records translation(1, 0), while the second records nothing, which leaves exactly two
// pops.
TEST_F(GLState, RepeatedSaveIsNotTheOnceSave) {
    kpGLState scope;
    scope.push_matrix(true);
    glTranslatef(1, 0, 0);
    scope.push_matrix(false);
    glTranslatef(0, 1, 0);
    scope.push_matrix(false);
    scope.pop_matrix();
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), translation(1, 0));
    scope.pop_matrix();
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), identity);
}

// Once its once-only record has been popped, push_matrix(false) records nothing, so the next pop
// is refused.
TEST_F(GLState, MatrixSavedOnceIsNotSavedAgainAfterItsPop) {
    kpGLState scope;
    scope.push_matrix(false);
    glTranslatef(1, 0, 0);
    scope.pop_matrix();
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), identity);

    scope.push_matrix(false);
    glTranslatef(1, 0, 0);
    expectPopRefused(scope);
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), translation(1, 0)) << "a refused pop changed the matrix";

    // A repeated save records even after that.
    scope.push_matrix(true);
    glTranslatef(0, 1, 0);
    EXPECT_NO_THROW(scope.pop_matrix()) << "a repeated save always saves";
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), translation(1, 0));
}

// A scope with no records refuses the pop, and so does one whose newest record is not a matrix.
// Neither refusal restores anything, yet the scope still restores everything when it ends.
TEST_F(GLState, PopMatrixNeedsAMatrixOnTop) {
    {
        kpGLState empty;
        expectPopRefused(empty);
    }
    {
        kpGLState scope;
        scope.push_matrix(false);
        glTranslatef(1, 0, 0);
        // set_color records the colour above the matrix record, so the top is no longer a matrix.
        scope.set_color(ofFloatColor(1, 0, 0, 1));
        expectPopRefused(scope);
        EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), translation(1, 0)) << "a refused pop changed the matrix";
        EXPECT_EQ(floats(GL_CURRENT_COLOR), (Floats{1, 0, 0, 1})) << "a refused pop restored the colour";
    }
    expectDefaultState("after a scope with a refused pop");
}

// With a program matrix selected, push_matrix(false) records only the matrix mode. The refused pop
// shows that no matrix was recorded, and the mode returns after the scope.
TEST_F(GLState, OtherMatrixModesSaveOnlyTheMode) {
    if (!GLEW_ARB_vertex_program) {
        GTEST_SKIP() << "no program matrices (GL_ARB_vertex_program) to select";
    }
    glMatrixMode(GL_MATRIX0_ARB);
    {
        kpGLState scope;
        scope.push_matrix(false);
        expectPopRefused(scope);
        glMatrixMode(GL_PROJECTION);
    }
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MATRIX0_ARB);
}

// Each case clears the window to the destination colour, draws the source colour in the given mode
// and compares the centre pixel with the formula. For mode 1, red: 0.8 * 0.5 + 0.5 * 0.5 = 0.65,
// so about 166.
TEST_F(GLState, BlendModesGiveTheirPixels) {
    const Floats destination = {0.5f, 0.25f, 0.75f, 1.0f};
    const Floats source = {0.8f, 0.4f, 0.2f, 0.5f};
    struct Case {
        int mode;
        GLenum equation, sourceFactor, destinationFactor;
        std::function<float(float s, float d, float a)> blend;
    };
    const Case cases[] = {
        {0, GL_FUNC_ADD, GL_ONE, GL_ZERO, [](float s, float, float) { return s; }},
        {1, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
         [](float s, float d, float a) { return s * a + d * (1 - a); }},
        {2, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE, [](float s, float d, float a) { return std::min(1.0f, s * a + d); }},
        {3, GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE,
         [](float s, float d, float a) { return std::max(0.0f, d - s * a); }},
        // Not the framework renderer's multiply, which would keep d * (1 - a) of the destination.
        {4, GL_FUNC_ADD, GL_DST_COLOR, GL_ZERO, [](float s, float d, float) { return s * d; }},
        {5, GL_FUNC_ADD, GL_ONE_MINUS_DST_COLOR, GL_ONE, [](float s, float d, float) { return s * (1 - d) + d; }},
    };
    // Mode 0 has GL_ONE, GL_ZERO only because that is the default; it simply disables blending.
    for (const Case& c : cases) {
        glClearColor(destination[0], destination[1], destination[2], destination[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        {
            kpGLState scope;
            scope.set_blend_mode(c.mode).set_color(ofFloatColor(source[0], source[1], source[2], source[3]));
            EXPECT_EQ(blending(), c.mode != 0) << "mode " << c.mode;
            EXPECT_EQ(integer(GL_BLEND_EQUATION_RGB), static_cast<GLint>(c.equation)) << "mode " << c.mode;
            EXPECT_EQ(integer(GL_BLEND_EQUATION_ALPHA), static_cast<GLint>(c.equation)) << "mode " << c.mode;
            EXPECT_EQ(integer(GL_BLEND_SRC_RGB), static_cast<GLint>(c.sourceFactor)) << "mode " << c.mode;
            EXPECT_EQ(integer(GL_BLEND_DST_RGB), static_cast<GLint>(c.destinationFactor)) << "mode " << c.mode;
            EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), static_cast<GLint>(c.sourceFactor)) << "mode " << c.mode;
            EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), static_cast<GLint>(c.destinationFactor)) << "mode " << c.mode;
            GLTest::fill(-1, -1, 1, 1);
        }
        const std::array<int, 4> got = readPixel(32, 32);
        for (int channel = 0; channel < 3; ++channel) {
            // The window stores the cleared colour as bytes, so d is rounded the same way: 0.25
            // gives 64 / 255, not 63.75 / 255.
            const float d = std::round(destination[channel] * 255) / 255;
            const float expected = 255 * c.blend(source[channel], d, source[3]);
            EXPECT_NEAR(got[channel], expected, 2.0) << "mode " << c.mode << " channel " << channel;
        }
        // The test set the clear colour itself, outside any scope, so it is reset by hand before
        // the default check.
        glClearColor(0, 0, 0, 0);
        expectDefaultState("after blend mode " + std::to_string(c.mode));
    }
}

// Mode 0 only disables blending and leaves the equation and factors as they were. The scope then
// re-enables blending, because it saved the enabled flag.
TEST_F(GLState, BlendModeZeroKeepsEquationAndFactors) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_SUBTRACT);
    glBlendFunc(GL_ONE, GL_ONE);
    {
        kpGLState scope;
        scope.set_blend_mode(0);
        EXPECT_FALSE(blending());
        EXPECT_EQ(integer(GL_BLEND_EQUATION_RGB), GL_FUNC_SUBTRACT);
        EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_ONE);
        EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_ONE);
    }
    EXPECT_TRUE(blending()) << "blending was enabled before the scope";
}

// Out-of-range modes change nothing but still record the blend flag, equation and factors, so the
// changes made afterwards are undone.
TEST_F(GLState, UnknownBlendModesChangeNothingButSaveTheBlendPieces) {
    for (int mode : {6, -1}) {
        {
            kpGLState scope;
            scope.set_blend_mode(mode);
            expectDefaultState("inside the scope of blend mode " + std::to_string(mode));
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_SUBTRACT);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        }
        expectDefaultState("after the scope of blend mode " + std::to_string(mode));
    }
}

// While an inner scope lives, the outer scope cannot save a new piece, but saving an already saved
// piece needs no allocation and succeeds. After the inner scope ends, the outer one can save
// again. It restores the colour and the blend flag but not the matrix mode, whose save was
// refused.
TEST_F(GLState, OnlyTheInnermostScopeSaves) {
    {
        kpGLState outer;
        outer.push_color();
        {
            kpGLState inner;
            inner.push_clear_color();
            glClearColor(0, 1, 0, 1);
            expectReport(captureError([&] { outer.push_matrix_mode(); }), "kpstackmemory.h", 65,
                         "Can't allocate other owner's memory!!!");
            EXPECT_NO_THROW(outer.push_color()) << "a piece saved already needs no allocation";
            glColor4f(1, 0, 0, 1);
            // The inner scope's own matrix save and pop leave the model-view matrix at identity.
            inner.push_matrix(true);
            glTranslatef(1, 0, 0);
            inner.pop_matrix();
        }
        EXPECT_EQ(floats(GL_COLOR_CLEAR_VALUE), (Floats{0, 0, 0, 0})) << "the inner scope restored nothing";

        EXPECT_NO_THROW(outer.push_blend_enabled()) << "the outer scope saves again once the inner one ended";
        glEnable(GL_BLEND);
        // The refused matrix-mode save is not retried.
        outer.push_matrix_mode();
        glMatrixMode(GL_PROJECTION);
    }
    EXPECT_EQ(floats(GL_CURRENT_COLOR), (Floats{1, 1, 1, 1}));
    EXPECT_FALSE(blending());
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_PROJECTION);
}

// Deleting the outer scope while an inner one lives raises the report and restores nothing, so the
// colour stays red. The inner scope can still end normally afterwards.
TEST_F(GLState, EndingAScopeBeforeAnInnerOneRaisesBeforeRestoring) {
    auto* outer = new kpGLState;
    outer->push_color();
    glColor4f(1, 0, 0, 1);
    auto* inner = new kpGLState;
    expectReport(captureError([&] { delete outer; }), "kpstackmemory.h", 129,
                 "The last pushed owner must be popped first!!!");
    EXPECT_EQ(floats(GL_CURRENT_COLOR), (Floats{1, 0, 0, 1}));
    EXPECT_NO_THROW(delete inner);
    // The failed scope stays on the owner stack; take it off for the tests that follow.
    kpGLState::stack_memory().pop_owner();
    // With the stack empty, checking for a null top owner passes.
    EXPECT_NO_THROW(kpGLState::stack_memory().check_top_owner(nullptr));
}
