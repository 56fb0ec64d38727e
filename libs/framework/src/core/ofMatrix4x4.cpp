/*
 * Implements the row-major 4x4 float matrix for row vectors: builders, exact comparison,
 * inversion, products, vector transforms and text input and output. Each make builder first resets
 * to identity and then writes only its own entries: the diagonal for scale, row 3 for translation,
 * the upper 3x3 block for rotation. Each new helper calls one of them on a fresh matrix. Rotation
 * and inversion compute in double before narrowing to float, while products and vector transforms
 * stay in float.
 */
#include "ofMatrix4x4.h"

#include "ofConstants.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>

ofMatrix4x4::ofMatrix4x4(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13,
                         float a20, float a21, float a22, float a23, float a30, float a31, float a32, float a33) {
    set(a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33);
}

void ofMatrix4x4::set(const float* ptr) {
    // ptr must point to at least 16 floats in row order; the copy relies on _mat being one
    // contiguous block.
    std::memcpy(_mat, ptr, sizeof(_mat));
}

void ofMatrix4x4::set(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13, float a20,
                      float a21, float a22, float a23, float a30, float a31, float a32, float a33) {
    // Arguments arrive row by row, so a30, a31 and a32 become the translation.
    const float v[16] = {a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33};
    set(v);
}

bool ofMatrix4x4::operator==(const ofMatrix4x4& m) const {
    // Entries are compared exactly, with no tolerance, so a NaN entry makes even a matrix unequal
    // to itself.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (_mat[r][c] != m._mat[r][c]) return false;
    return true;
}

bool ofMatrix4x4::isIdentity() const {
    return *this == ofMatrix4x4();
}

void ofMatrix4x4::makeIdentityMatrix() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) _mat[r][c] = (r == c) ? 1.0f : 0.0f;
}

void ofMatrix4x4::makeScaleMatrix(float x, float y, float z) {
    makeIdentityMatrix();
    _mat[0][0] = x;
    _mat[1][1] = y;
    _mat[2][2] = z;
}

void ofMatrix4x4::makeTranslationMatrix(float x, float y, float z) {
    makeIdentityMatrix();
    setTranslation(x, y, z);
}

void ofMatrix4x4::makeRotationMatrix(float angle, float x, float y, float z) {
    makeIdentityMatrix();
    double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    // A zero axis returns early, leaving the identity instead of dividing by zero.
    if (len == 0) return;
    double ux = x / len, uy = y / len, uz = z / len;
    double rad = angle * DEG_TO_RAD;
    double c = std::cos(rad), s = std::sin(rad), t = 1 - c;
    // The column-vector rotation of glRotatef, transposed for row vectors.
    double rc[3][3] = {
        {t * ux * ux + c, t * ux * uy - s * uz, t * ux * uz + s * uy},
        {t * ux * uy + s * uz, t * uy * uy + c, t * uy * uz - s * ux},
        {t * ux * uz - s * uy, t * uy * uz + s * ux, t * uz * uz + c},
    };
    // Stores the transpose of rc. For 90 degrees about z, c is about 0 and s is 1, so rc[1][0] is
    // 1 and goes to _mat[0][1]. Row 0 becomes about (0, 1, 0), and the row vector (1, 0, 0) turns
    // into (0, 1, 0), counter-clockwise.
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) _mat[r][col] = float(rc[col][r]);
}

bool ofMatrix4x4::makeInvertOf(const ofMatrix4x4& m) {
    // Cofactor expansion in double precision.
    double a[16];
    // All of m is copied before any output is written, so m may be this matrix itself.
    for (int i = 0; i < 16; ++i) a[i] = m.getPtr()[i];
    double inv[16];
    // inv fills with the adjugate, the transposed cofactors of a.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];

    // Expanding along row 0 reuses the cofactors inv[0], inv[4], inv[8] and inv[12].
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    float* out = getPtr();
    // Only an exactly zero or a non-finite determinant counts as singular; any other is divided
    // through.
    if (det == 0 || !std::isfinite(det)) {
        // A degenerate transform (such as a failed homography estimate) maps everything to the origin.
        for (int i = 0; i < 16; ++i) out[i] = 0.0f;
        return false;
    }
    for (int i = 0; i < 16; ++i) out[i] = float(inv[i] / det);
    return true;
}

ofMatrix4x4 ofMatrix4x4::getInverse() const {
    ofMatrix4x4 inverse;
    // The result of makeInvertOf is dropped, so a singular matrix gives the all-zero matrix with
    // no other signal.
    inverse.makeInvertOf(*this);
    return inverse;
}

ofMatrix4x4 ofMatrix4x4::getTransposedOf() const {
    ofMatrix4x4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t._mat[r][c] = _mat[c][r];
    return t;
}

ofMatrix4x4 ofMatrix4x4::newScaleMatrix(float x, float y, float z) {
    ofMatrix4x4 m;
    m.makeScaleMatrix(x, y, z);
    return m;
}

ofMatrix4x4 ofMatrix4x4::newTranslationMatrix(float x, float y, float z) {
    ofMatrix4x4 m;
    m.makeTranslationMatrix(x, y, z);
    return m;
}

ofMatrix4x4 ofMatrix4x4::newRotationMatrix(float angle, float x, float y, float z) {
    ofMatrix4x4 m;
    m.makeRotationMatrix(angle, x, y, z);
    return m;
}

// p[r][c] is row r of this times column c of m, so for row vectors this acts first, then m; the
// sum stays in float.
ofMatrix4x4 ofMatrix4x4::operator*(const ofMatrix4x4& m) const {
    ofMatrix4x4 p;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += _mat[r][k] * m._mat[k][c];
            p._mat[r][c] = sum;
        }
    return p;
}

ofVec3f ofMatrix4x4::preMult(const ofVec3f& v) const {
    ofVec4f p = preMult(ofVec4f(v.x, v.y, v.z, 1.0f));
    // w is 1 for affine matrices, and a zero w is left undivided rather than producing infinities.
    // With translation (2, 0, 0), the point (1, 1, 1) becomes (3, 1, 1).
    float d = p.w != 0 ? 1.0f / p.w : 1.0f;
    return {p.x * d, p.y * d, p.z * d};
}

ofVec4f ofMatrix4x4::preMult(const ofVec4f& v) const {
    ofVec4f p;
    for (int c = 0; c < 4; ++c) p[c] = v.x * _mat[0][c] + v.y * _mat[1][c] + v.z * _mat[2][c] + v.w * _mat[3][c];
    return p;
}

ofVec3f ofMatrix4x4::postMult(const ofVec3f& v) const {
    ofVec4f p = postMult(ofVec4f(v.x, v.y, v.z, 1.0f));
    // Row 3 feeds only w here, so translation (2, 0, 0) on the point (1, 1, 1) gives w = 3 and the
    // result (1/3, 1/3, 1/3).
    float d = p.w != 0 ? 1.0f / p.w : 1.0f;
    return {p.x * d, p.y * d, p.z * d};
}

ofVec4f ofMatrix4x4::postMult(const ofVec4f& v) const {
    ofVec4f p;
    for (int r = 0; r < 4; ++r) p[r] = _mat[r][0] * v.x + _mat[r][1] * v.y + _mat[r][2] * v.z + _mat[r][3] * v.w;
    return p;
}

std::ostream& operator<<(std::ostream& os, const ofMatrix4x4& m) {
    for (int r = 0; r < 4; ++r) {
        os << m._mat[r][0] << ", " << m._mat[r][1] << ", " << m._mat[r][2] << ", " << m._mat[r][3];
        if (r < 3) os << '\n';
    }
    return os;
}

std::istream& operator>>(std::istream& is, ofMatrix4x4& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            is >> m._mat[r][c];
            // ignore(2) skips the ", " after each of the first three numbers; >> skips the newline
            // between rows by itself as whitespace.
            if (c < 3) is.ignore(2);
        }
    return is;
}
