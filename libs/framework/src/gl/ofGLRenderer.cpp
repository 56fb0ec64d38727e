/*
 * Implements the fixed-function renderer of one window around a stack of surfaces whose top is the
 * current target. startRender resets the stack to the window. beginSurface and endSurface push and
 * pop image surfaces, saving and restoring the style, viewport and both matrices. viewport,
 * setupScreen and drawBitmapString read the top surface to flip y for windows only. Shapes go
 * through ofGLClientArrays, and ofGetCurrentRenderer picks the window's renderer or a process-wide
 * fallback.
 */
#include "ofGLRenderer.h"

#include <algorithm>
#include <cmath>

#include "ofAppBaseWindow.h"
#include "ofAppRunner.h"
#include "ofConstants.h"
#include "ofGLDraw.h"

ofGLRenderer::ofGLRenderer() {
    // Keeps surfaces non-empty before the first startRender, so currentSurface() never reads an
    // empty vector; the default is a 0×0 window.
    surfaces.push_back(Surface{});
}

void ofGLRenderer::setupGraphicDefaults() {
    setStyle(style);
}

void ofGLRenderer::startRender(int windowWidth, int windowHeight) {
    // Surfaces left unended from an earlier frame are dropped here.
    surfaces.clear();
    Surface window;
    window.width = windowWidth;
    window.height = windowHeight;
    window.isWindow = true;
    surfaces.push_back(window);
    viewport(0, 0, -1, -1);
    setupScreen();
    clear(ofFloatColor(style.bgColor));
}

const ofGLRenderer::Surface& ofGLRenderer::currentSurface() const {
    return surfaces.back();
}

void ofGLRenderer::beginSurface(int width, int height, bool setupScreen) {
    // Pairs with the popStyle in endSurface.
    pushStyle();
    Surface surface;
    // Negative sizes become 0, for which loadScreenProjection keeps the identity.
    surface.width = std::max(width, 0);
    surface.height = std::max(height, 0);
    surface.isWindow = false;
    glGetIntegerv(GL_VIEWPORT, surface.viewport);
    glGetIntegerv(GL_MATRIX_MODE, &surface.matrixMode);
    glGetFloatv(GL_PROJECTION_MATRIX, surface.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, surface.modelview);
    surfaces.push_back(surface);
    if (setupScreen) {
        viewport(0, 0, -1, -1);
        this->setupScreen();
    }
}

void ofGLRenderer::endSurface() {
    // The bottom surface is never popped, so an unmatched endSurface does nothing.
    if (surfaces.size() <= 1) return;
    // Copied because pop_back would leave a reference dangling.
    const Surface surface = surfaces.back();
    surfaces.pop_back();
    glViewport(surface.viewport[0], surface.viewport[1], surface.viewport[2], surface.viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(surface.projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(surface.modelview);
    // Restored last because the glMatrixMode calls above changed the mode.
    glMatrixMode(GLenum(surface.matrixMode));
    popStyle();
}

void ofGLRenderer::viewport(float x, float y, float width, float height) {
    const Surface& surface = currentSurface();
    if (width < 0) width = float(surface.width);
    if (height < 0) height = float(surface.height);
    // A window's GL rows count from the bottom; an image's row 0 is its top.
    const float glY = surface.isWindow ? float(surface.height) - y - height : y;
    glViewport(GLint(x), GLint(glY), GLsizei(width), GLsizei(height));
}

void ofGLRenderer::loadScreenProjection(int width, int height, bool isWindow) const {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // An empty surface (an image never allocated) keeps the identity; glOrtho would refuse it.
    if (width > 0 && height > 0) {
        if (isWindow) {
            // For a window, top 0 and bottom height make y grow downward; for an image, y 0 lands
            // on GL row 0.
            glOrtho(0, width, height, 0, -1000, 1000);
        } else {
            glOrtho(0, width, 0, height, -1000, 1000);
        }
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void ofGLRenderer::setupScreen() {
    const Surface& surface = currentSurface();
    loadScreenProjection(surface.width, surface.height, surface.isWindow);
}

// Only colour, blend mode and line width reach GL; fill, circle resolution and background colour
// are only stored.
void ofGLRenderer::setStyle(const ofStyle& s) {
    style = s;
    setColor(s.color);
    setBlendMode(s.blendingMode);
    setLineWidth(s.lineWidth);
}

void ofGLRenderer::pushStyle() {
    styleStack.push_back(style);
}

void ofGLRenderer::popStyle() {
    if (styleStack.empty()) return;
    // Going through setStyle keeps GL in step with the restored style; an empty stack is a no-op.
    setStyle(styleStack.back());
    styleStack.pop_back();
}

void ofGLRenderer::setColor(const ofColor& color) {
    style.color = color;
    glColor4ub(color.r, color.g, color.b, color.a);
}

void ofGLRenderer::setFillMode(bool fill) {
    style.bFill = fill;
}

void ofGLRenderer::setBlendMode(ofBlendMode mode) {
    switch (mode) {
    case OF_BLENDMODE_DISABLED: glDisable(GL_BLEND); break;
    case OF_BLENDMODE_ALPHA:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case OF_BLENDMODE_ADD:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case OF_BLENDMODE_SUBTRACT:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case OF_BLENDMODE_MULTIPLY:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case OF_BLENDMODE_SCREEN:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
        break;
    // An unknown mode changes neither GL nor the stored blend mode.
    default: return;
    }
    style.blendingMode = mode;
}

void ofGLRenderer::setCircleResolution(int resolution) {
    // Anything below 3, such as 0 or 2, becomes 3.
    style.circleResolution = resolution > 2 ? resolution : 3;
}

void ofGLRenderer::setLineWidth(float width) {
    style.lineWidth = width;
    glLineWidth(width);
}

void ofGLRenderer::setBackgroundColor(const ofColor& color) {
    style.bgColor = color;
}

void ofGLRenderer::clear(const ofFloatColor& color) {
    // Leaves this colour as GL's clear colour and does not change style.bgColor.
    glClearColor(color.r, color.g, color.b, color.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

namespace {
void drawVertices3D(GLenum mode, const float* xyz, int count) {
    ofGLClientArrays arrays;
    arrays.vertices(3, xyz);
    glDrawArrays(mode, 0, count);
}
} // namespace

void ofGLRenderer::drawLine(float x1, float y1, float z1, float x2, float y2, float z2) const {
    const float points[] = {x1, y1, z1, x2, y2, z2};
    drawVertices3D(GL_LINES, points, 2);
}

void ofGLRenderer::drawRectangle(float x, float y, float z, float w, float h) const {
    const float points[] = {x, y, z, x + w, y, z, x + w, y + h, z, x, y + h, z};
    drawVertices3D(style.bFill ? GL_TRIANGLE_FAN : GL_LINE_LOOP, points, 4);
}

void ofGLRenderer::drawCircle(float x, float y, float z, float radius) const {
    const int segments = style.circleResolution;
    std::vector<float> points;
    points.reserve(size_t(segments) * 3);
    for (int i = 0; i < segments; ++i) {
        // With resolution 4 the angles are 0, ¼, ½ and ¾ of a turn; since the points form a convex
        // polygon, a fan from the first vertex fills it.
        const double angle = TWO_PI * i / segments;
        points.push_back(x + radius * float(std::cos(angle)));
        points.push_back(y + radius * float(std::sin(angle)));
        points.push_back(z);
    }
    drawVertices3D(style.bFill ? GL_TRIANGLE_FAN : GL_LINE_LOOP, points.data(), segments);
}

void ofGLRenderer::drawTriangle(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3,
                                float z3) const {
    const float points[] = {x1, y1, z1, x2, y2, z2, x3, y3, z3};
    drawVertices3D(style.bFill ? GL_TRIANGLES : GL_LINE_LOOP, points, 3);
}

void ofGLRenderer::drawBitmapString(const std::string& text, float x, float y, float z) {
    // Where the anchor lands in surface pixels (top-left origin).
    GLfloat modelview[16], projection[16];
    GLint view[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, view);
    float eye[4], clip[4];
    for (int row = 0; row < 4; ++row) {
        // Matrices are column-major: eye = modelview · (x, y, z, 1), then clip = projection · eye.
        eye[row] = modelview[row] * x + modelview[4 + row] * y + modelview[8 + row] * z + modelview[12 + row];
    }
    for (int row = 0; row < 4; ++row) {
        clip[row] = projection[row] * eye[0] + projection[4 + row] * eye[1] + projection[8 + row] * eye[2] +
                    projection[12 + row] * eye[3];
    }
    // A point with w 0 cannot be divided through, so nothing is drawn.
    if (clip[3] == 0) return;
    const float ndcX = clip[0] / clip[3], ndcY = clip[1] / clip[3];
    // In an 800×600 window viewport, NDC (0, 0) gives (400, 300), and the flip below makes the y
    // 600 − 300 = 300.
    const float glX = float(view[0]) + (ndcX + 1) * 0.5f * float(view[2]);
    const float glY = float(view[1]) + (ndcY + 1) * 0.5f * float(view[3]);
    const Surface& surface = currentSurface();
    const float anchorX = std::floor(glX + 0.5f);
    const float anchorY = std::floor((surface.isWindow ? float(surface.height) - glY : glY) + 0.5f);

    const ofMesh mesh = ofBitmapFont::getMesh(text, anchorX, anchorY);
    if (mesh.getNumVertices() == 0) return;
    const ofTexture& texture = bitmapFont.getTexture();
    if (!texture.isAllocated()) return;

    GLint matrixMode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    // This restores the viewport, the alpha-test enable and the alpha function that are changed
    // below.
    glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, surface.width, surface.height);
    // Transparent texels must not cover what lies below, with or without blending.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0);
    // The glyphs are drawn in plain surface pixels whatever the caller's matrices, which are
    // reloaded afterwards.
    loadScreenProjection(surface.width, surface.height, surface.isWindow);
    texture.bind();
    mesh.draw();
    texture.unbind();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelview);
    glMatrixMode(GLenum(matrixMode));
    glPopAttrib();
}

ofGLRenderer& ofGetCurrentRenderer() {
    // The fallback renderer is created on first use when no window exists.
    if (ofAppBaseWindow* window = ofGetWindowPtr()) return window->renderer();
    static ofGLRenderer noWindowRenderer;
    return noWindowRenderer;
}
