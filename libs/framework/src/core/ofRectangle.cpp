/*
 * Implements an axis-aligned rectangle whose x and y are references into position. The copy
 * constructor must therefore rebind them to its own position, and assignment copies only the
 * stored values. Extents use min and max of the start and start plus size, so a negative width or
 * height covers the same span as a positive one.
 */
#include "ofRectangle.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

ofRectangle::ofRectangle(float px, float py, float w, float h)
    : position(px, py, 0), x(position.x), y(position.y), width(w), height(h) {}

ofRectangle::ofRectangle(const ofVec3f& p, float w, float h)
    : position(p), x(position.x), y(position.y), width(w), height(h) {}

// Rebinds x and y to this object's position; copying r's references would leave them pointing into
// r.
ofRectangle::ofRectangle(const ofRectangle& r)
    : position(r.position), x(position.x), y(position.y), width(r.width), height(r.height) {}

// Copies values only; the references x and y keep pointing into this object's position.
ofRectangle& ofRectangle::operator=(const ofRectangle& r) {
    position = r.position;
    width = r.width;
    height = r.height;
    return *this;
}

void ofRectangle::set(float px, float py, float w, float h) {
    position.x = px;
    position.y = py;
    width = w;
    height = h;
}

void ofRectangle::set(const ofVec3f& p, float w, float h) {
    position = p;
    width = w;
    height = h;
}

void ofRectangle::setPosition(float px, float py) {
    position.x = px;
    position.y = py;
}

float ofRectangle::getArea() const {
    return std::fabs(width) * std::fabs(height);
}

// With x = 10 and width = -4 the span is 6 to 10, so min is 6 and max is 10.
float ofRectangle::getMinX() const {
    return std::min(position.x, position.x + width);
}
float ofRectangle::getMaxX() const {
    return std::max(position.x, position.x + width);
}
float ofRectangle::getMinY() const {
    return std::min(position.y, position.y + height);
}
float ofRectangle::getMaxY() const {
    return std::max(position.y, position.y + height);
}

bool ofRectangle::inside(float px, float py) const {
    return px > getMinX() && py > getMinY() && px < getMaxX() && py < getMaxY();
}

// Tests only the two opposite corners. Because inside() is strict, a rectangle that shares an edge
// with this one is not inside.
bool ofRectangle::inside(const ofRectangle& r) const {
    return inside(r.getMinX(), r.getMinY()) && inside(r.getMaxX(), r.getMaxY());
}

bool ofRectangle::operator==(const ofRectangle& r) const {
    return position == r.position && width == r.width && height == r.height;
}

std::ostream& operator<<(std::ostream& os, const ofRectangle& r) {
    return os << r.position << ", " << r.width << ", " << r.height;
}

// Each ignore(2) skips the ", " that operator<< writes; ofVec3f's reader takes the first three
// numbers.
std::istream& operator>>(std::istream& is, ofRectangle& r) {
    is >> r.position;
    is.ignore(2);
    is >> r.width;
    is.ignore(2);
    is >> r.height;
    return is;
}
