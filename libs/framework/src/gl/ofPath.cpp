/*
 * Holds a list of rectangles and draws them as filled fans, outline loops or both, using the
 * path's own colours and stroke width. draw reads the current GL colour and line width first and
 * restores them afterwards, so the caller's state is unchanged.
 */
#include "ofPath.h"

#include "ofGLDraw.h"

void ofPath::rectangle(float x, float y, float w, float h) {
    rectangles.emplace_back(x, y, w, h);
}
void ofPath::rectangle(const ofRectangle& r) {
    rectangles.push_back(r);
}
void ofPath::clear() {
    rectangles.clear();
}

// Turning fill off while the stroke width is 0 sets the width to 1, so an unfilled path still has
// a stroke width.
void ofPath::setFilled(bool fill) {
    if (fill == filled) return;
    filled = fill;
    if (!filled && strokeWidth == 0) strokeWidth = 1;
}

// Sets the fill and stroke colours together.
void ofPath::setColor(const ofColor& color) {
    fillColor = color;
    strokeColor = color;
}

// The translation is bracketed by a push and pop of the current GL matrix, so it does not leak to
// later drawing.
void ofPath::draw(float x, float y) const {
    glPushMatrix();
    glTranslatef(x, y, 0);
    draw();
    glPopMatrix();
}

void ofPath::draw() const {
    if (rectangles.empty()) return;
    GLfloat color[4];
    GLfloat lineWidth = 1;
    glGetFloatv(GL_CURRENT_COLOR, color);
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    // The corners run (x0,y0), (x1,y0), (x1,y1), (x0,y1), an order around the rectangle that suits
    // both a triangle fan and a line loop.
    auto corners = [](const ofRectangle& r) {
        const float x0 = r.getX(), y0 = r.getY(), x1 = x0 + r.getWidth(), y1 = y0 + r.getHeight();
        return std::vector<float>{x0, y0, x1, y0, x1, y1, x0, y1};
    };
    if (filled) {
        glColor4ub(fillColor.r, fillColor.g, fillColor.b, fillColor.a);
        for (const ofRectangle& r : rectangles) ofGLDrawVertices2D(GL_TRIANGLE_FAN, corners(r).data(), 4);
    }
    if (hasOutline()) {
        glColor4ub(strokeColor.r, strokeColor.g, strokeColor.b, strokeColor.a);
        glLineWidth(strokeWidth);
        for (const ofRectangle& r : rectangles) ofGLDrawVertices2D(GL_LINE_LOOP, corners(r).data(), 4);
    }
    glColor4fv(color);
    glLineWidth(lineWidth);
}
