#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ofBitmapFont.h"
#include "ofColor.h"
#include "ofGLUtils.h"
#include "ofStyle.h"

// The fixed-function renderer of one window: its drawing style, the stack of render surfaces (the window
// and the offscreen images begun in it) and its bitmap font. Drawing uses the current GL colour, which
// setColor sets, so direct glColor calls colour the shapes too.
class ofGLRenderer {
public:
    ofGLRenderer();

    // Puts the GL state of the style into a fresh context.
    void setupGraphicDefaults();
    // Start of a window frame: the window is the only surface, with viewport and screen set-up for it,
    // cleared with the background colour.
    void startRender(int windowWidth, int windowHeight);

    // An offscreen image of the given size becomes the surface. The style, viewport and matrices are
    // saved; with setupScreen the viewport and matrices are set for the image (top-left origin, y down;
    // the image's row 0 is its top). endSurface puts everything saved back.
    void beginSurface(int width, int height, bool setupScreen);
    void endSurface();

    // Top-left-origin viewport on the current surface; a negative width or height means the surface's.
    void viewport(float x, float y, float width, float height);
    // Orthographic projection of the current surface's size with top-left origin and y down; model-view identity.
    void setupScreen();

    const ofStyle& getStyle() const { return style; }
    void setStyle(const ofStyle& style);
    void pushStyle();
    void popStyle();
    void setColor(const ofColor& color);
    void setFillMode(bool fill);
    void setBlendMode(ofBlendMode mode);
    void setCircleResolution(int resolution);
    void setLineWidth(float width);
    void setBackgroundColor(const ofColor& color);
    void clear(const ofFloatColor& color);

    void drawLine(float x1, float y1, float z1, float x2, float y2, float z2) const;
    void drawRectangle(float x, float y, float z, float w, float h) const;
    void drawCircle(float x, float y, float z, float radius) const;
    void drawTriangle(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3) const;
    // The anchor (x, y, z) goes through the current matrices; the glyphs are drawn unscaled in surface
    // pixels from there, baseline at the anchor.
    void drawBitmapString(const std::string& text, float x, float y, float z);

    ofBitmapFont& getBitmapFont() { return bitmapFont; }

private:
    struct Surface {
        int width = 0;
        int height = 0;
        bool isWindow = true;
        GLint viewport[4] = {0, 0, 0, 0};
        GLfloat projection[16] = {};
        GLfloat modelview[16] = {};
        GLint matrixMode = GL_MODELVIEW;
    };
    void loadScreenProjection(int width, int height, bool isWindow) const;
    const Surface& currentSurface() const;

    ofStyle style;
    std::vector<ofStyle> styleStack;
    std::vector<Surface> surfaces;
    ofBitmapFont bitmapFont;
};

// The current window's renderer (a process-wide one while no window exists).
ofGLRenderer& ofGetCurrentRenderer();
