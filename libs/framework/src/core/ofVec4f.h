/*
 * A four-component float vector with component-wise arithmetic, exact and tolerant comparison,
 * length and dot product. The four floats are declared one after another, and getPtr and
 * operator[] index them as one array starting at x. Narrower vectors widen implicitly with zeros
 * in the missing components. A lone scalar fills all four only when that constructor is named
 * explicitly.
 */
#pragma once

#include "ofVec3f.h"

class ofVec4f {
public:
    static constexpr int DIM = 4;

    float x;
    float y;
    float z;
    float w;

    ofVec4f() : x(0), y(0), z(0), w(0) {}
    // Explicit, so a float passed where a vector is expected does not compile instead of silently
    // becoming (f, f, f, f).
    explicit ofVec4f(float scalar) : x(scalar), y(scalar), z(scalar), w(scalar) {}
    ofVec4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    ofVec4f(const ofVec2f& v) : x(v.x), y(v.y), z(0), w(0) {}
    // Implicit widening gives w = 0, not 1: (1, 2, 3) becomes (1, 2, 3, 0).
    ofVec4f(const ofVec3f& v) : x(v.x), y(v.y), z(v.z), w(0) {}

    void set(float x_, float y_, float z_, float w_) {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }
    void set(float scalar) { x = y = z = w = scalar; }

    float* getPtr() { return &x; }
    const float* getPtr() const { return &x; }
    // n must be 0 to 3, picking x to w through the field layout.
    float& operator[](int n) { return (&x)[n]; }
    float operator[](int n) const { return (&x)[n]; }

    // Exact float comparison; match suits values that came out of arithmetic.
    bool operator==(const ofVec4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const ofVec4f& v) const { return !(*this == v); }
    // Every component must differ by strictly less than tolerance: with 0.0001, (1, 0, 0, 0)
    // matches (1.00005, 0, 0, 0) but not (1.0002, 0, 0, 0).
    bool match(const ofVec4f& v, float tolerance = 0.0001f) const {
        return std::fabs(x - v.x) < tolerance && std::fabs(y - v.y) < tolerance && std::fabs(z - v.z) < tolerance &&
               std::fabs(w - v.w) < tolerance;
    }

    ofVec4f operator+(const ofVec4f& v) const { return {x + v.x, y + v.y, z + v.z, w + v.w}; }
    ofVec4f operator-(const ofVec4f& v) const { return {x - v.x, y - v.y, z - v.z, w - v.w}; }
    // Component-wise product, not a dot product: (1, 2, 3, 4) * (2, 2, 2, 2) gives (2, 4, 6, 8).
    ofVec4f operator*(const ofVec4f& v) const { return {x * v.x, y * v.y, z * v.z, w * v.w}; }
    ofVec4f operator/(const ofVec4f& v) const { return {x / v.x, y / v.y, z / v.z, w / v.w}; }
    ofVec4f operator+(float f) const { return {x + f, y + f, z + f, w + f}; }
    ofVec4f operator-(float f) const { return {x - f, y - f, z - f, w - f}; }
    ofVec4f operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
    ofVec4f operator/(float f) const { return {x / f, y / f, z / f, w / f}; }
    ofVec4f operator-() const { return {-x, -y, -z, -w}; }
    ofVec4f& operator+=(const ofVec4f& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    ofVec4f& operator-=(const ofVec4f& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    ofVec4f& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        w *= f;
        return *this;
    }
    ofVec4f& operator/=(float f) {
        x /= f;
        y /= f;
        z /= f;
        w /= f;
        return *this;
    }

    // Euclidean length over all four components, w included: (1, 2, 2, 4) has squared length 25
    // and length 5.
    float length() const { return std::sqrt(lengthSquared()); }
    float lengthSquared() const { return x * x + y * y + z * z + w * w; }
    float dot(const ofVec4f& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
};

// Lets the scalar come first, as in 2 * v, by forwarding to the member operator.
inline ofVec4f operator*(float f, const ofVec4f& v) {
    return v * f;
}

// Text form "x, y, z, w".
std::ostream& operator<<(std::ostream& os, const ofVec4f& v);
std::istream& operator>>(std::istream& is, ofVec4f& v);
