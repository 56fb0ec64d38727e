#pragma once

#include "ofVec3f.h"
#include "ofVec4f.h"

#include <iosfwd>

// A 4x4 float matrix acting on row vectors: p' = p * M. M.postMult(X) makes M := M * X, so X acts after M.
// The 16 floats are stored row after row; that memory is what glMultMatrixf and an untransposed
// matrix uniform take. Angles are in degrees.
class ofMatrix4x4 {
public:
    // _mat[row][column]; the translation lives in row 3.
    float _mat[4][4];

    ofMatrix4x4() { makeIdentityMatrix(); }
    explicit ofMatrix4x4(const float* ptr) { set(ptr); }
    ofMatrix4x4(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13, float a20,
                float a21, float a22, float a23, float a30, float a31, float a32, float a33);

    void set(const float* ptr);
    void set(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13, float a20,
             float a21, float a22, float a23, float a30, float a31, float a32, float a33);

    float* getPtr() { return &_mat[0][0]; }
    const float* getPtr() const { return &_mat[0][0]; }
    float& operator()(int row, int col) { return _mat[row][col]; }
    float operator()(int row, int col) const { return _mat[row][col]; }

    bool operator==(const ofMatrix4x4& m) const;
    bool operator!=(const ofMatrix4x4& m) const { return !(*this == m); }
    bool isIdentity() const;

    void makeIdentityMatrix();
    void makeScaleMatrix(float x, float y, float z);
    void makeScaleMatrix(const ofVec3f& v) { makeScaleMatrix(v.x, v.y, v.z); }
    void makeTranslationMatrix(float x, float y, float z);
    void makeTranslationMatrix(const ofVec3f& v) { makeTranslationMatrix(v.x, v.y, v.z); }
    // Rotation by angle degrees about the axis (x, y, z), counter-clockwise looking down the axis, as glRotatef.
    void makeRotationMatrix(float angle, float x, float y, float z);
    void makeRotationMatrix(float angle, const ofVec3f& axis) { makeRotationMatrix(angle, axis.x, axis.y, axis.z); }

    // Returns false when m is singular; this matrix then becomes all zeros.
    bool makeInvertOf(const ofMatrix4x4& m);
    ofMatrix4x4 getInverse() const;
    static ofMatrix4x4 getInverseOf(const ofMatrix4x4& m) { return m.getInverse(); }
    ofMatrix4x4 getTransposedOf() const;
    static ofMatrix4x4 getTransposedOf(const ofMatrix4x4& m) { return m.getTransposedOf(); }

    static ofMatrix4x4 newIdentityMatrix() { return ofMatrix4x4(); }
    static ofMatrix4x4 newScaleMatrix(float x, float y, float z);
    static ofMatrix4x4 newTranslationMatrix(float x, float y, float z);
    static ofMatrix4x4 newTranslationMatrix(const ofVec3f& v) { return newTranslationMatrix(v.x, v.y, v.z); }
    static ofMatrix4x4 newRotationMatrix(float angle, float x, float y, float z);

    // Product in row-vector order: (A * B) applies A first, then B.
    ofMatrix4x4 operator*(const ofMatrix4x4& m) const;
    ofMatrix4x4& operator*=(const ofMatrix4x4& m) { return *this = *this * m; }
    void makeFromMultiplicationOf(const ofMatrix4x4& a, const ofMatrix4x4& b) { *this = a * b; }

    // this := this * m (m acts after this)
    void postMult(const ofMatrix4x4& m) { *this = *this * m; }
    // this := m * this (m acts before this)
    void preMult(const ofMatrix4x4& m) { *this = m * *this; }

    // Row vector times matrix, p * M. The three-component forms take w = 1 and divide by the resulting w.
    ofVec3f preMult(const ofVec3f& v) const;
    ofVec4f preMult(const ofVec4f& v) const;
    // Matrix times column vector, M * p.
    ofVec3f postMult(const ofVec3f& v) const;
    ofVec4f postMult(const ofVec4f& v) const;

    // After the current transform.
    void translate(float x, float y, float z) { postMult(newTranslationMatrix(x, y, z)); }
    void translate(const ofVec3f& v) { translate(v.x, v.y, v.z); }
    void rotate(float angle, float x, float y, float z) { postMult(newRotationMatrix(angle, x, y, z)); }
    void scale(float x, float y, float z) { postMult(newScaleMatrix(x, y, z)); }
    void scale(const ofVec3f& v) { scale(v.x, v.y, v.z); }

    // Like the GL calls of the same name: the new transform acts on vertices before the current one.
    void glTranslate(float x, float y, float z) { preMult(newTranslationMatrix(x, y, z)); }
    void glTranslate(const ofVec3f& v) { glTranslate(v.x, v.y, v.z); }
    void glRotate(float angle, float x, float y, float z) { preMult(newRotationMatrix(angle, x, y, z)); }
    void glScale(float x, float y, float z) { preMult(newScaleMatrix(x, y, z)); }

    ofVec3f getTranslation() const { return {_mat[3][0], _mat[3][1], _mat[3][2]}; }
    void setTranslation(float x, float y, float z) {
        _mat[3][0] = x;
        _mat[3][1] = y;
        _mat[3][2] = z;
    }
    void setTranslation(const ofVec3f& v) { setTranslation(v.x, v.y, v.z); }
    ofVec4f getRowAsVec4f(int row) const { return {_mat[row][0], _mat[row][1], _mat[row][2], _mat[row][3]}; }
};

// p * M
inline ofVec3f operator*(const ofVec3f& v, const ofMatrix4x4& m) {
    return m.preMult(v);
}
inline ofVec4f operator*(const ofVec4f& v, const ofMatrix4x4& m) {
    return m.preMult(v);
}
// M * p
inline ofVec3f operator*(const ofMatrix4x4& m, const ofVec3f& v) {
    return m.postMult(v);
}
inline ofVec4f operator*(const ofMatrix4x4& m, const ofVec4f& v) {
    return m.postMult(v);
}

// Four rows of four numbers, separated by ", ", one row per line.
std::ostream& operator<<(std::ostream& os, const ofMatrix4x4& m);
std::istream& operator>>(std::istream& is, ofMatrix4x4& m);
