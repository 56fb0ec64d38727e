/*
 * Reads and writes four-float vectors as text in the form "x, y, z, w", each reader skipping the
 * separator the writer puts out.
 */
#include "ofVec4f.h"

#include <istream>
#include <ostream>

std::ostream& operator<<(std::ostream& os, const ofVec4f& v) {
    return os << v.x << ", " << v.y << ", " << v.z << ", " << v.w;
}

std::istream& operator>>(std::istream& is, ofVec4f& v) {
    is >> v.x;
    is.ignore(2);
    is >> v.y;
    is.ignore(2);
    is >> v.z;
    is.ignore(2);
    is >> v.w;
    return is;
}
