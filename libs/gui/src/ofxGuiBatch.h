#pragma once

#include "ofColor.h"
#include "ofGLUtils.h"
#include "ofImage.h"
#include "ofMesh.h"
#include "ofPath.h"
#include "ofRectangle.h"
#include "ofTexture.h"
#include "ofVbo.h"

#include <optional>
#include <vector>

// The prepared drawing of a control and its children, in the order it is painted, kept in one vertex buffer
// with the GUI font bound. Shapes sample the font's white texel, so text and shapes of one colour each share
// a draw call: a run ends only where triangles give way to lines, the blending changes or an image comes.
// Drawing it gives the same pixels as drawing each shape and text on its own in the same order.
class ofxGuiBatch {
public:
    // Empties it for a drawing that starts from the drawing colour found where it is drawn.
    void clear(const ofColor& foundColor);
    bool empty() const { return runs.empty(); }
    // The drawing colour at this point of the drawing, as a control drawn here would find it set.
    const ofColor& getColor() const { return color; }

    // Fill, then outline, each in the path's own colour, as the path draws itself.
    void add(const ofPath& path);
    // What follows is drawn in the current drawing colour.
    // A mesh of getTextMesh (font texels).
    void addText(const ofMesh& text);
    // Triangles without texture coordinates.
    void addTriangles(const ofMesh& triangles);
    // The two triangles of a fan over the corners, clockwise from the top-left, as a path fills a rectangle.
    void addRectangle(const ofRectangle& r);
    // The image's texture stretched into the box, without the texture edge offset. The batch holds the texture
    // (copies share the GL texture), so it stays valid for as long as the batch draws it.
    void addImage(ofImage& image, const ofRectangle& box);

    // While it lives, what is added is drawn as text is: in this colour, which is the drawing colour controls
    // added meanwhile find, and with alpha blending whatever blend mode draw() finds.
    class TextScope {
    public:
        TextScope(ofxGuiBatch& batch, const ofColor& color);
        ~TextScope();
        TextScope(const TextScope&) = delete;
        TextScope& operator=(const TextScope&) = delete;

    private:
        ofxGuiBatch& batch;
        bool foundAlpha;
        ofColor foundColor;
    };

    // Leaves the drawing colour, blend mode, line width and texture state as it found them.
    void draw() const;

private:
    struct Run {
        GLenum mode = GL_TRIANGLES;
        int first = 0;
        int count = 0;
        bool alpha = false;
        float lineWidth = 1;
        std::optional<ofTexture> image;
        ofRectangle box;
        ofColor color;
    };

    // The run that the next vertices of this mode join, started anew where it cannot.
    void extend(GLenum mode, float lineWidth, int count);
    void addVertex(float x, float y, float z, const ofVec2f& texCoord);
    void addOutline(const ofRectangle& r, float lineWidth);

    ofMesh mesh;
    std::vector<Run> runs;
    bool alpha = false;
    ofColor color;
    mutable ofVbo vbo;
    mutable bool uploaded = false;
};
