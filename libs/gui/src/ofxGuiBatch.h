#pragma once

#include "ofColor.h"
#include "ofGLUtils.h"
#include "ofImage.h"
#include "ofMesh.h"
#include "ofPath.h"
#include "ofRectangle.h"
#include "ofVbo.h"

#include <vector>

// The prepared drawing of a control and its children, in the order it is painted, kept in one vertex buffer
// with the GUI font bound. Shapes sample the font's white texel, so text and shapes of one colour each share
// a draw call: a run ends only where triangles give way to lines, the blending changes or an image comes.
// Drawing it gives the same pixels as drawing each shape and text on its own in the same order.
class ofxGuiBatch {
public:
    void clear();
    bool empty() const { return runs.empty(); }

    // Fill, then outline, as the path draws itself.
    void add(const ofPath& path);
    // A mesh of getTextMesh (font texels) in one colour.
    void addText(const ofMesh& text, const ofColor& color);
    // Triangles without texture coordinates, in one colour.
    void addTriangles(const ofMesh& triangles, const ofColor& color);
    void addRectangle(const ofRectangle& r, const ofColor& color);
    // The image stretched into the box, in the colour, without the texture edge offset.
    void addImage(const ofImage& image, const ofRectangle& box, const ofColor& color);

    // While it lives, what is added is drawn with alpha blending whatever blend mode draw() finds.
    class AlphaScope {
    public:
        explicit AlphaScope(ofxGuiBatch& batch);
        ~AlphaScope();
        AlphaScope(const AlphaScope&) = delete;
        AlphaScope& operator=(const AlphaScope&) = delete;

    private:
        ofxGuiBatch& batch;
        bool found;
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
        const ofImage* image = nullptr;
        ofRectangle box;
        ofColor color;
    };

    // The run that the next vertices of this mode join, started anew where it cannot.
    void extend(GLenum mode, float lineWidth, int count);
    void addVertex(float x, float y, float z, const ofFloatColor& color, const ofVec2f& texCoord);
    void addQuad(const ofRectangle& r, const ofColor& color);
    void addOutline(const ofRectangle& r, const ofColor& color, float lineWidth);

    ofMesh mesh;
    std::vector<Run> runs;
    bool alpha = false;
    mutable ofVbo vbo;
    mutable bool uploaded = false;
};
