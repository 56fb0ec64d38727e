/*
 * Implements ofVec2f's conversions from the wider vectors, which keep x and y, and its "x, y" text
 * input and output.
 */
#include "ofVec2f.h"

#include "ofVec4f.h"

#include <istream>
#include <ostream>

ofVec2f::ofVec2f(const ofVec3f& v) : x(v.x), y(v.y) {}
ofVec2f::ofVec2f(const ofVec4f& v) : x(v.x), y(v.y) {}

std::ostream& operator<<(std::ostream& os, const ofVec2f& v) {
    return os << v.x << ", " << v.y;
}

std::istream& operator>>(std::istream& is, ofVec2f& v) {
    is >> v.x;
    // Skips the ", " that operator<< writes between the numbers.
    is.ignore(2);
    is >> v.y;
    return is;
}
