/*
 * Checks the memory layout, multiplication order, rotation, inversion and text form of the 4x4
 * matrix. Points are row vectors multiplied on the left (p * M), so translation sits in elements
 * 12 to 14 and A * B applies A first. postMult() and the scale/rotate/translate members append a
 * step after the existing transform. The gl-prefixed members insert a step before it, as the
 * fixed-function calls do. The expectNear helper compares transformed points with a tolerance.
 */
#include "ofMatrix4x4.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Compares each component within 1e-4 and attaches the label so a failure names its case.
void expectNear(const ofVec3f& actual, const ofVec3f& expected, const char* label) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4) << label;
    EXPECT_NEAR(actual.y, expected.y, 1e-4) << label;
    EXPECT_NEAR(actual.z, expected.z, 1e-4) << label;
}

TEST(Matrix, DefaultIsIdentityAndSixteenValuesAreRowsInMemoryOrder) {
    EXPECT_TRUE(ofMatrix4x4().isIdentity());
    const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ofMatrix4x4 fromPointer(values);
    ofMatrix4x4 fromList(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(fromPointer, fromList);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(fromList.getPtr()[i], values[i]);
    // Row 1, column 2 sits at memory index 1*4+2 = 6, which holds 7.
    EXPECT_EQ(fromList(1, 2), 7.0f);
}

TEST(Matrix, RowVectorsTranslationLivesInElementsTwelveToFourteen) {
    ofMatrix4x4 t = ofMatrix4x4::newTranslationMatrix(10, 20, 30);
    EXPECT_EQ(t.getPtr()[12], 10.0f);
    EXPECT_EQ(t.getPtr()[13], 20.0f);
    EXPECT_EQ(t.getPtr()[14], 30.0f);
    // As a row vector, (1,2,3,1) picks up the translation row: (1+10, 2+20, 3+30).
    expectNear(ofVec3f(1, 2, 3) * t, ofVec3f(11, 22, 33), "p * T");
    EXPECT_EQ(t.getTranslation(), ofVec3f(10, 20, 30));
}

TEST(Matrix, PostMultActsAfterAndGlCallsActBefore) {
    ofMatrix4x4 m = ofMatrix4x4::newTranslationMatrix(10, 0, 0);
    // Tracing (1,1,0): translation gives (11,1,0), then scaling gives (22,2,0).
    m.postMult(ofMatrix4x4::newScaleMatrix(2, 2, 2)); // translate, then scale
    expectNear(ofVec3f(1, 1, 0) * m, ofVec3f(22, 2, 0), "postMult");

    ofMatrix4x4 n = ofMatrix4x4::newTranslationMatrix(10, 0, 0);
    n.scale(2, 2, 2);
    EXPECT_EQ(n, m);

    ofMatrix4x4 g = ofMatrix4x4::newTranslationMatrix(10, 0, 0);
    g.glScale(2, 2, 2); // like glTranslate then glScale: vertices are scaled first
    // The scale goes in front of the translation: (1,1,0) scales to (2,2,0) and then moves to
    // (12,2,0).
    expectNear(ofVec3f(1, 1, 0) * g, ofVec3f(12, 2, 0), "glScale");

    // A * B applies A first.
    ofMatrix4x4 product = ofMatrix4x4::newTranslationMatrix(10, 0, 0) * ofMatrix4x4::newScaleMatrix(2, 2, 2);
    EXPECT_EQ(product, m);
}

TEST(Matrix, RotationMatchesGlRotateInDegreesAndMemory) {
    ofMatrix4x4 r;
    r.makeRotationMatrix(90, 0, 0, 1);
    expectNear(ofVec3f(1, 0, 0) * r, ofVec3f(0, 1, 0), "x axis to y axis");
    expectNear(ofVec3f(0, 1, 0) * r, ofVec3f(-1, 0, 0), "y axis to -x axis");
    // What glRotatef(90, 0, 0, 1) leaves in column-major memory.
    const float gl[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The tolerance absorbs the cosine of 90 degrees, which is not exactly zero in float.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(r.getPtr()[i], gl[i], 1e-6) << i;

    ofMatrix4x4 aboutX = ofMatrix4x4::newRotationMatrix(90, 2, 0, 0); // the axis is normalised
    expectNear(ofVec3f(0, 1, 0) * aboutX, ofVec3f(0, 0, 1), "about x");

    ofMatrix4x4 t = ofMatrix4x4::newTranslationMatrix(5, 0, 0);
    t.rotate(90, 0, 0, 1); // translate, then rotate
    // The origin first moves to (5,0,0) and is then turned a quarter turn about z to (0,5,0).
    expectNear(ofVec3f(0, 0, 0) * t, ofVec3f(0, 5, 0), "rotate after translate");
    ofMatrix4x4 u = ofMatrix4x4::newTranslationMatrix(5, 0, 0);
    u.glRotate(90, 0, 0, 1); // rotate, then translate
    // (1,0,0) is first turned to (0,1,0) and then moved by 5 along x.
    expectNear(ofVec3f(1, 0, 0) * u, ofVec3f(5, 1, 0), "glRotate before translate");
}

TEST(Matrix, InverseUndoesACompositeTransform) {
    ofMatrix4x4 m = ofMatrix4x4::newScaleMatrix(2, -3, 0.5f);
    m.rotate(33, 1, 2, 3);
    m.translate(400, 300, 7);
    // In the row-vector layout, column 3 feeds the output w, so w is no longer 1. That makes the
    // matrix a general projective matrix, which a purely affine inverse would not undo.
    m(0, 3) = 0.001f; // a projective part, as a homography has
    ofMatrix4x4 inverse = m.getInverse();
    // All 16 products are checked, not only the diagonal.
    ofMatrix4x4 shouldBeIdentity = m * inverse;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(shouldBeIdentity(row, col), row == col ? 1.0f : 0.0f, 1e-4) << row << "," << col;
    const ofVec3f p(12, -7, 3);
    expectNear((p * m) * inverse, p, "round trip");
    ofMatrix4x4 viaMake;
    EXPECT_TRUE(viaMake.makeInvertOf(m));
    // The result must equal getInverse() exactly, so both paths produce the same numbers.
    EXPECT_EQ(viaMake, inverse);
}

TEST(Matrix, SingularMatrixInvertsToZeros) {
    ofMatrix4x4 zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ofMatrix4x4 inverse;
    // Failure is reported by the return value, and the target is left all zeros.
    EXPECT_FALSE(inverse.makeInvertOf(zero));
    EXPECT_EQ(inverse, zero);
    EXPECT_EQ(zero.getInverse(), zero);
}

TEST(Matrix, VectorProductsBothWays) {
    ofMatrix4x4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const ofVec4f v(1, 0, 0, 0);
    EXPECT_EQ(v * m, ofVec4f(1, 2, 3, 4));  // first row
    // m * v treats v as a column, so it reads down a column instead of along a row.
    EXPECT_EQ(m * v, ofVec4f(1, 5, 9, 13)); // first column
    // Three-component forms divide by w.
    ofMatrix4x4 h;
    h(3, 3) = 2;
    // With only the w entry set to 2, the point becomes (4,6,8,2), and dividing by w gives
    // (2,3,4).
    expectNear(ofVec3f(4, 6, 8) * h, ofVec3f(2, 3, 4), "divided by w");
}

TEST(Matrix, TextFormRoundTrips) {
    ofMatrix4x4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16.5f);
    std::stringstream text;
    text << m;
    // Rows are separated by newlines and values by ", ", with no trailing newline. 16.5 shows that
    // fractions are written as well.
    EXPECT_EQ(text.str(), "1, 2, 3, 4\n5, 6, 7, 8\n9, 10, 11, 12\n13, 14, 15, 16.5");
    ofMatrix4x4 back;
    text >> back;
    EXPECT_EQ(back, m);
}

} // namespace
