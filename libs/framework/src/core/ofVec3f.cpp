/*
 * Implements ofVec3f's conversion from ofVec4f, which keeps x, y and z, and its "x, y, z" text
 * input and output.
 */
#include "ofVec3f.h"

#include "ofVec4f.h"

#include <istream>
#include <ostream>

ofVec3f::ofVec3f(const ofVec4f& v) : x(v.x), y(v.y), z(v.z) {}

std::ostream& operator<<(std::ostream& os, const ofVec3f& v) {
    return os << v.x << ", " << v.y << ", " << v.z;
}

std::istream& operator>>(std::istream& is, ofVec3f& v) {
    is >> v.x;
    // Skips the ", " that operator<< writes after each number.
    is.ignore(2);
    is >> v.y;
    is.ignore(2);
    is >> v.z;
    return is;
}
