/*
 * Defines a three-float vector, also named ofPoint, with component-wise arithmetic, length and
 * distance, dot and cross products, and normalisation. x, y and z are adjacent members read as a
 * float array by getPtr() and operator[]. An ofVec2f converts implicitly with z set to 0; the
 * ofVec4f conversion is defined in the source file.
 */
#pragma once

#include "ofVec2f.h"

class ofVec3f {
public:
    static constexpr int DIM = 3;

    float x;
    float y;
    float z;

    ofVec3f() : x(0), y(0), z(0) {}
    explicit ofVec3f(float scalar) : x(scalar), y(scalar), z(scalar) {}
    // z defaults to 0, so ofVec3f(1, 2) is (1, 2, 0).
    ofVec3f(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    ofVec3f(const ofVec2f& v) : x(v.x), y(v.y), z(0) {}
    // Drops w.
    ofVec3f(const ofVec4f& v);

    void set(float x_, float y_, float z_ = 0) {
        x = x_;
        y = y_;
        z = z_;
    }
    void set(float scalar) { x = y = z = scalar; }

    float* getPtr() { return &x; }
    const float* getPtr() const { return &x; }
    // Index 0 is x, 1 is y and 2 is z; there is no range check.
    float& operator[](int n) { return (&x)[n]; }
    float operator[](int n) const { return (&x)[n]; }

    bool operator==(const ofVec3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const ofVec3f& v) const { return !(*this == v); }
    // Each of the three differences must be strictly below tolerance.
    bool match(const ofVec3f& v, float tolerance = 0.0001f) const {
        return std::fabs(x - v.x) < tolerance && std::fabs(y - v.y) < tolerance && std::fabs(z - v.z) < tolerance;
    }

    ofVec3f operator+(const ofVec3f& v) const { return {x + v.x, y + v.y, z + v.z}; }
    ofVec3f operator-(const ofVec3f& v) const { return {x - v.x, y - v.y, z - v.z}; }
    ofVec3f operator*(const ofVec3f& v) const { return {x * v.x, y * v.y, z * v.z}; }
    ofVec3f operator/(const ofVec3f& v) const { return {x / v.x, y / v.y, z / v.z}; }
    ofVec3f operator+(float f) const { return {x + f, y + f, z + f}; }
    ofVec3f operator-(float f) const { return {x - f, y - f, z - f}; }
    ofVec3f operator*(float f) const { return {x * f, y * f, z * f}; }
    ofVec3f operator/(float f) const { return {x / f, y / f, z / f}; }
    ofVec3f operator-() const { return {-x, -y, -z}; }
    ofVec3f& operator+=(const ofVec3f& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    ofVec3f& operator-=(const ofVec3f& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    ofVec3f& operator*=(const ofVec3f& v) {
        x *= v.x;
        y *= v.y;
        z *= v.z;
        return *this;
    }
    ofVec3f& operator/=(const ofVec3f& v) {
        x /= v.x;
        y /= v.y;
        z /= v.z;
        return *this;
    }
    ofVec3f& operator+=(float f) {
        x += f;
        y += f;
        z += f;
        return *this;
    }
    ofVec3f& operator-=(float f) {
        x -= f;
        y -= f;
        z -= f;
        return *this;
    }
    ofVec3f& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    ofVec3f& operator/=(float f) {
        x /= f;
        y /= f;
        z /= f;
        return *this;
    }

    float length() const { return std::sqrt(x * x + y * y + z * z); }
    float lengthSquared() const { return x * x + y * y + z * z; }
    float distance(const ofVec3f& v) const { return (*this - v).length(); }
    float squareDistance(const ofVec3f& v) const { return (*this - v).lengthSquared(); }
    float dot(const ofVec3f& v) const { return x * v.x + y * v.y + z * v.z; }
    // (1, 0, 0) crossed with (0, 1, 0) gives (0, 0, 1); swapping the operands flips the sign.
    ofVec3f getCrossed(const ofVec3f& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
    // getCrossed reads all the old components before the assignment, so none is overwritten before
    // it is used.
    ofVec3f& cross(const ofVec3f& v) { return *this = getCrossed(v); }
    // A zero vector stays zero.
    ofVec3f& normalize() {
        float len = length();
        // (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8); a zero vector is left as it is.
        if (len > 0) {
            x /= len;
            y /= len;
            z /= len;
        }
        return *this;
    }
    ofVec3f getNormalized() const { return ofVec3f(*this).normalize(); }
};

// ofPoint is the same type, not a separate one.
typedef ofVec3f ofPoint;

// Lets the scalar come first, as in 2 * v, by forwarding to v * 2.
inline ofVec3f operator*(float f, const ofVec3f& v) {
    return v * f;
}

// Text form "x, y, z".
std::ostream& operator<<(std::ostream& os, const ofVec3f& v);
std::istream& operator>>(std::istream& is, ofVec3f& v);
