/*
 * Collects GUI shapes, text and images into one coloured, textured mesh plus a list of runs. Each
 * run is either a range of vertices drawn with one primitive mode, blend state and line width, or
 * a single image. Additions with matching state extend the last run, so a whole panel draws with
 * few calls. The mesh is uploaded once after each change. draw binds the bitmap font texture for
 * the runs, switches blending and line width only where a run needs it, and restores the state it
 * found.
 */
#include "ofxGuiBatch.h"

#include "ofBitmapFont.h"
#include "ofGraphics.h"

void ofxGuiBatch::clear(const ofColor& foundColor) {
    mesh.clear();
    runs.clear();
    alpha = false;
    // New vertices take this colour until a text scope or a path changes it.
    color = foundColor;
    uploaded = false;
}

void ofxGuiBatch::extend(GLenum mode, float lineWidth, int count) {
    // A new run starts after an image or on a change of mode, blend state, or line width for
    // lines. For example, two rectangles in a row share one run of 12 vertices, while a rectangle
    // after an outline starts a new one.
    if (runs.empty() || runs.back().image || runs.back().mode != mode || runs.back().alpha != alpha ||
        (mode == GL_LINES && runs.back().lineWidth != lineWidth)) {
        Run run;
        run.mode = mode;
        run.first = int(mesh.getNumVertices());
        run.alpha = alpha;
        run.lineWidth = lineWidth;
        runs.push_back(run);
    }
    runs.back().count += count;
    // Any new geometry makes draw upload the mesh again.
    uploaded = false;
}

void ofxGuiBatch::addVertex(float x, float y, float z, const ofVec2f& texCoord) {
    mesh.addVertex(ofVec3f(x, y, z));
    mesh.addColor(ofFloatColor(color));
    mesh.addTexCoord(texCoord);
}

void ofxGuiBatch::addRectangle(const ofRectangle& r) {
    const float x0 = r.getX(), y0 = r.getY(), x1 = x0 + r.getWidth(), y1 = y0 + r.getHeight();
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    // Shapes sample a white texel of the font texture, so they share its binding with text.
    const ofVec2f white = ofBitmapFont::getWhiteTexel();
    extend(GL_TRIANGLES, 1, 6);
    // Two triangles over the corners: 0-1-2 and 0-2-3.
    for (int corner : {0, 1, 2, 0, 2, 3}) {
        addVertex(corners[corner][0], corners[corner][1], 0, white);
    }
}

// The four sides of the loop a path outlines a rectangle with, each its own line.
void ofxGuiBatch::addOutline(const ofRectangle& r, float lineWidth) {
    const float x0 = r.getX(), y0 = r.getY(), x1 = x0 + r.getWidth(), y1 = y0 + r.getHeight();
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const ofVec2f white = ofBitmapFont::getWhiteTexel();
    extend(GL_LINES, lineWidth, 8);
    for (int corner : {0, 1, 1, 2, 2, 3, 3, 0}) {
        addVertex(corners[corner][0], corners[corner][1], 0, white);
    }
}

void ofxGuiBatch::add(const ofPath& path) {
    // Fill and stroke colours replace the batch colour only for this path, and the colour found is
    // put back after.
    const ofColor found = color;
    if (path.isFilled()) {
        color = path.getFillColor();
        for (const ofRectangle& r : path.getRectangles()) {
            addRectangle(r);
        }
    }
    if (path.hasOutline()) {
        color = path.getStrokeColor();
        for (const ofRectangle& r : path.getRectangles()) {
            addOutline(r, path.getStrokeWidth());
        }
    }
    color = found;
}

void ofxGuiBatch::addText(const ofMesh& text) {
    const auto& vertices = text.getVertices();
    const auto& texCoords = text.getTexCoords();
    // Each vertex needs a texture coordinate, so text with fewer coordinates than vertices is
    // skipped.
    if (vertices.empty() || texCoords.size() < vertices.size()) {
        return;
    }
    extend(GL_TRIANGLES, 1, int(vertices.size()));
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        addVertex(vertices[i].x, vertices[i].y, vertices[i].z, texCoords[i]);
    }
}

void ofxGuiBatch::addTriangles(const ofMesh& triangles) {
    const auto& vertices = triangles.getVertices();
    if (vertices.empty()) {
        return;
    }
    extend(GL_TRIANGLES, 1, int(vertices.size()));
    const ofVec2f white = ofBitmapFont::getWhiteTexel();
    for (const ofVec3f& v : vertices) {
        addVertex(v.x, v.y, v.z, white);
    }
}

void ofxGuiBatch::addImage(ofImage& image, const ofRectangle& box) {
    // An image gets a run of its own with no vertices. first records where it sits among the
    // vertex runs, and extend starts a fresh run after it.
    Run run;
    run.first = int(mesh.getNumVertices());
    run.alpha = alpha;
    run.image = image.getTexture();
    run.box = box;
    run.color = color;
    runs.push_back(run);
}

ofxGuiBatch::TextScope::TextScope(ofxGuiBatch& b, const ofColor& textColor)
    : batch(b), foundAlpha(b.alpha), foundColor(b.color) {
    // Text is added with alpha blending and the text colour until the scope ends. The destructor
    // restores the values that were found, so scopes can nest.
    batch.alpha = true;
    batch.color = textColor;
}

ofxGuiBatch::TextScope::~TextScope() {
    batch.alpha = foundAlpha;
    batch.color = foundColor;
}
void ofxGuiBatch::draw() const {
    if (runs.empty()) {
        return;
    }
    if (!uploaded) {
        vbo.setMesh(mesh, GL_STATIC_DRAW);
        uploaded = true;
    }
    const ofStyle found = ofGetStyle();
    const bool foundAlpha = found.blendingMode == OF_BLENDMODE_ALPHA;
    GLfloat foundLineWidth = 1;
    // The current GL line width is read so it can be restored after the runs.
    glGetFloatv(GL_LINE_WIDTH, &foundLineWidth);
    GLfloat lineWidth = foundLineWidth;
    bool alphaOn = false;
    const ofTexture& font = ofBitmapStringGetTextureRef();
    font.bind();
    vbo.bind();
    for (const Run& run : runs) {
        // Alpha blending is switched on only where the blend mode found is another.
        if (run.alpha && !foundAlpha && !alphaOn) {
            ofEnableAlphaBlending();
            alphaOn = true;
        } else if (!run.alpha && alphaOn) {
            ofEnableBlendMode(found.blendingMode);
            alphaOn = false;
        }
        // An image draws through its own texture, so the batch bindings are dropped around it and
        // bound again after; the edge hack is off for the draw and restored as found.
        if (run.image) {
            vbo.unbind();
            font.unbind();
            const bool edgeHack = ofIsTextureEdgeHackEnabled();
            ofDisableTextureEdgeHack();
            ofSetColor(run.color);
            run.image->draw(run.box.x, run.box.y, run.box.width, run.box.height);
            // The colour set for the image is replaced by the style colour found at the start.
            ofSetColor(found.color);
            if (edgeHack) {
                ofEnableTextureEdgeHack();
            }
            font.bind();
            vbo.bind();
            continue;
        }
        if (run.mode == GL_LINES && run.lineWidth != lineWidth) {
            glLineWidth(run.lineWidth);
            lineWidth = run.lineWidth;
        }
        // Draws the count vertices from first, as accumulated by extend.
        glDrawArrays(run.mode, run.first, run.count);
    }
    vbo.unbind();
    font.unbind();
    if (alphaOn) {
        ofEnableBlendMode(found.blendingMode);
    }
    if (lineWidth != foundLineWidth) {
        glLineWidth(foundLineWidth);
    }
}
