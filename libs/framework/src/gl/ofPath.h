#pragma once

#include <vector>

#include "ofColor.h"
#include "ofRectangle.h"

// A vector path of rectangles, filled with one colour and outlined with another. Filled with white and
// without outline at start; turning the fill off gives a 1-pixel outline when there was none.
class ofPath {
public:
    void rectangle(float x, float y, float w, float h);
    void rectangle(const ofRectangle& r);
    void clear();

    void setFilled(bool filled);
    bool isFilled() const { return filled; }
    void setFillColor(const ofColor& color) { fillColor = color; }
    const ofColor& getFillColor() const { return fillColor; }
    void setStrokeColor(const ofColor& color) { strokeColor = color; }
    const ofColor& getStrokeColor() const { return strokeColor; }
    // Fill and stroke alike.
    void setColor(const ofColor& color);
    void setStrokeWidth(float width) { strokeWidth = width; }
    float getStrokeWidth() const { return strokeWidth; }
    bool hasOutline() const { return strokeWidth > 0; }
    const std::vector<ofRectangle>& getRectangles() const { return rectangles; }

    // Leaves the current colour and line width as they were.
    void draw() const;
    void draw(float x, float y) const;

private:
    std::vector<ofRectangle> rectangles;
    bool filled = true;
    ofColor fillColor{255, 255, 255, 255};
    ofColor strokeColor{255, 255, 255, 255};
    float strokeWidth = 0;
};
