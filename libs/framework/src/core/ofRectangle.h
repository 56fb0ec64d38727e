#pragma once

#include "ofVec3f.h"

#include <iosfwd>

// An axis-aligned rectangle: a position (with z, normally 0), a width and a height.
// x and y are the position's x and y.
class ofRectangle {
public:
    ofVec3f position;
    float& x;
    float& y;
    float width;
    float height;

    ofRectangle() : ofRectangle(0, 0, 0, 0) {}
    ofRectangle(float px, float py, float w, float h);
    ofRectangle(const ofVec3f& p, float w, float h);
    ofRectangle(const ofRectangle& r);
    ofRectangle& operator=(const ofRectangle& r);

    void set(float px, float py, float w, float h);
    void set(const ofVec3f& p, float w, float h);
    void setPosition(float px, float py);
    void setPosition(const ofVec3f& p) { position = p; }
    void setSize(float w, float h) {
        width = w;
        height = h;
    }
    void setWidth(float w) { width = w; }
    void setHeight(float h) { height = h; }

    float getX() const { return position.x; }
    float getY() const { return position.y; }
    float getWidth() const { return width; }
    float getHeight() const { return height; }
    const ofVec3f& getPosition() const { return position; }
    ofVec3f getCenter() const { return {position.x + width * 0.5f, position.y + height * 0.5f, position.z}; }
    float getArea() const;

    // Extents, correct for negative width or height too.
    float getMinX() const;
    float getMaxX() const;
    float getMinY() const;
    float getMaxY() const;
    float getLeft() const { return getMinX(); }
    float getRight() const { return getMaxX(); }
    float getTop() const { return getMinY(); }
    float getBottom() const { return getMaxY(); }

    // Strictly inside: a point on an edge is not inside.
    bool inside(float px, float py) const;
    bool inside(const ofVec3f& p) const { return inside(p.x, p.y); }
    bool inside(const ofRectangle& r) const;

    bool operator==(const ofRectangle& r) const;
    bool operator!=(const ofRectangle& r) const { return !(*this == r); }
};

// Text form "x, y, z, width, height"; parsing reads the five numbers, skipping each two-character separator.
std::ostream& operator<<(std::ostream& os, const ofRectangle& r);
std::istream& operator>>(std::istream& is, ofRectangle& r);
