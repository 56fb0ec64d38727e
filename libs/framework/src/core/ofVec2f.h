/*
 * Defines a two-float vector with component-wise arithmetic against vectors and scalars, length
 * and distance measures, and normalisation. x and y are adjacent members, so getPtr() and
 * operator[] treat them as a float array with index 0 for x and 1 for y. ofVec3f and ofVec4f are
 * only forward-declared here, so the converting constructors are defined in the source file.
 */
#pragma once

#include <cmath>
#include <iosfwd>

class ofVec3f;
class ofVec4f;

class ofVec2f {
public:
    static constexpr int DIM = 2;

    float x;
    float y;

    ofVec2f() : x(0), y(0) {}
    // Explicit, so a bare float never turns into a vector through an implicit conversion.
    explicit ofVec2f(float scalar) : x(scalar), y(scalar) {}
    ofVec2f(float x_, float y_) : x(x_), y(y_) {}
    // Drops z (and w), as the framework's conversions do.
    ofVec2f(const ofVec3f& v);
    ofVec2f(const ofVec4f& v);

    void set(float x_, float y_) {
        x = x_;
        y = y_;
    }
    void set(float scalar) { x = y = scalar; }

    float* getPtr() { return &x; }
    const float* getPtr() const { return &x; }
    // No range check; only 0 and 1 name components.
    float& operator[](int n) { return (&x)[n]; }
    float operator[](int n) const { return (&x)[n]; }

    bool operator==(const ofVec2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const ofVec2f& v) const { return !(*this == v); }
    // Compares strictly: with the default 0.0001, (1, 2) and (1.00005, 2) match, but a difference
    // of exactly the tolerance does not.
    bool match(const ofVec2f& v, float tolerance = 0.0001f) const {
        return std::fabs(x - v.x) < tolerance && std::fabs(y - v.y) < tolerance;
    }

    ofVec2f operator+(const ofVec2f& v) const { return {x + v.x, y + v.y}; }
    ofVec2f operator-(const ofVec2f& v) const { return {x - v.x, y - v.y}; }
    // Component-wise, not a dot product: (2, 3) * (4, 5) is (8, 15).
    ofVec2f operator*(const ofVec2f& v) const { return {x * v.x, y * v.y}; }
    // A zero component in v gives infinity or NaN by float rules.
    ofVec2f operator/(const ofVec2f& v) const { return {x / v.x, y / v.y}; }
    ofVec2f operator+(float f) const { return {x + f, y + f}; }
    ofVec2f operator-(float f) const { return {x - f, y - f}; }
    ofVec2f operator*(float f) const { return {x * f, y * f}; }
    ofVec2f operator/(float f) const { return {x / f, y / f}; }
    ofVec2f operator-() const { return {-x, -y}; }
    ofVec2f& operator+=(const ofVec2f& v) {
        x += v.x;
        y += v.y;
        return *this;
    }
    ofVec2f& operator-=(const ofVec2f& v) {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    ofVec2f& operator*=(const ofVec2f& v) {
        x *= v.x;
        y *= v.y;
        return *this;
    }
    ofVec2f& operator/=(const ofVec2f& v) {
        x /= v.x;
        y /= v.y;
        return *this;
    }
    ofVec2f& operator+=(float f) {
        x += f;
        y += f;
        return *this;
    }
    ofVec2f& operator-=(float f) {
        x -= f;
        y -= f;
        return *this;
    }
    ofVec2f& operator*=(float f) {
        x *= f;
        y *= f;
        return *this;
    }
    ofVec2f& operator/=(float f) {
        x /= f;
        y /= f;
        return *this;
    }

    float length() const { return std::sqrt(x * x + y * y); }
    float lengthSquared() const { return x * x + y * y; }
    float distance(const ofVec2f& v) const { return (*this - v).length(); }
    // Skips the square root; it orders distances the same way distance() does.
    float squareDistance(const ofVec2f& v) const { return (*this - v).lengthSquared(); }
    float dot(const ofVec2f& v) const { return x * v.x + y * v.y; }
    // A zero vector stays zero.
    ofVec2f& normalize() {
        float len = length();
        // The check keeps a zero vector from being divided by zero; (3, 4) has length 5 and
        // becomes (0.6, 0.8).
        if (len > 0) {
            x /= len;
            y /= len;
        }
        return *this;
    }
    ofVec2f getNormalized() const { return ofVec2f(*this).normalize(); }
};

// Lets the scalar come first, as in 2 * v, by forwarding to v * 2.
inline ofVec2f operator*(float f, const ofVec2f& v) {
    return v * f;
}

// Text form "x, y"; parsing skips the two-character separator.
std::ostream& operator<<(std::ostream& os, const ofVec2f& v);
std::istream& operator>>(std::istream& is, ofVec2f& v);
