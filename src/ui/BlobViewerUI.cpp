#include "BlobViewerUI.h"

#include "FboAllocation.h"
#include "ParameterRange.h"
#include "kpglstate.h"
#include "kpscope.h"

#include "ofGraphics.h"

#include <GL/glew.h>

#include <cmath>

namespace {

constexpr int defaultFboWidth = 960;
constexpr int defaultFboHeight = 540;
constexpr float defaultStrength = 0.25f;
constexpr float defaultRadius = 100.0f;

// Built on first use, shared by every blob renderer, released at exit.
ofTexture& placeholderTexture() {
    static ofTexture texture;
    return texture;
}

// The homography followed by a scaling of the target rectangle's x to the image width and y to its
// height: columns 0 and 1 of the row-vector matrix are the x and y outputs.
ofMatrix4x4 scaledToImage(const ofMatrix4x4& homography, float width, float height) {
    ofMatrix4x4 m = homography;
    for (int row = 0; row < 4; ++row) {
        m(row, 0) *= width;
        m(row, 1) *= height;
    }
    return m;
}

// Whether the disc of a point, a square of side `radius` pixels around where the matrix takes it, can reach
// the image. The margin covers rounding between here and the shader. A point that maps to no finite place is
// left to the GL to clip.
bool discCanReachImage(const ofVec2f& point, const ofMatrix4x4& m, float width, float height, float radius) {
    const ofVec4f p = m.preMult(ofVec4f(point.x, point.y, 0, 1));
    const float x = p.x / p.w;
    const float y = p.y / p.w;
    if (!std::isfinite(x) || !std::isfinite(y)) return true;
    const float reach = std::fabs(radius) * 0.5f + 2;
    return x >= -reach && x <= width + reach && y >= -reach && y <= height + reach;
}

} // namespace

BlobViewerUI::BlobViewerUI() {
    parameters.setName("Blob Viewer");
    parameters.add(fboWidth.set("Fbo Width", defaultFboWidth, 100, 1000));
    parameters.add(fboHeight.set("Fbo Height", defaultFboHeight, 100, 1000));
    parameters.add(strength.set("Strength", defaultStrength, 0.0f, 1.0f));
    parameters.add(radius.set("Radius", defaultRadius, 0.0f, 200.0f));
    parameters.add(threshold.set("Threshold", 0.5f, 0.0f, 2.0f));
    homography.makeIdentityMatrix();
}

BlobViewerUI::~BlobViewerUI() = default;

bool BlobViewerUI::loadShaders() {
    // The stage files live beside this source file in the source tree; the catalogue holds copies
    // under the same paths for a program that runs without the tree.
    const std::string sourceFile = __FILE__;
    pointProgram.loadProgram(sourceFile, "shader/point.vert", "shader/point.frag", "shader/point.geom");
    return thresholdProgram.loadProgram(sourceFile, "shader/threshold.vert", "shader/threshold.frag", "");
}

void BlobViewerUI::render() {
    ofFbo::Settings settings;
    settings.width = valueInRange(fboWidth, defaultFboWidth);
    settings.height = valueInRange(fboHeight, defaultFboHeight);
    settings.internalformat = GL_RGBA32F;
    settings.useDepth = false;
    settings.depthStencilAsTexture = false;
    settings = fittedToGL(settings);
    const bool sizeChanged =
        blobImage.getWidth() != float(settings.width) || blobImage.getHeight() != float(settings.height);
    // A size the GL refused is not tried again every frame; the image keeps its previous size.
    const bool refused = settings.width == refusedSize.first && settings.height == refusedSize.second;
    if ((!blobImage.isAllocated() || sizeChanged) && !refused) {
        if (!allocateOrKeep(blobImage, settings, "Blob Viewer")) refusedSize = {settings.width, settings.height};
    }
    if (!blobImage.isAllocated()) return;

    const ofMatrix4x4 m = scaledToImage(homography, blobImage.getWidth(), blobImage.getHeight());

    kpGLState state;
    kpScope target;
    target.push(blobImage);

    state.push_clear_color();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    if (points.empty()) {
        return;
    }
    // A hand-edited radius far beyond its range would make every point fill the whole image.
    const float discRadius = valueInRange(radius, defaultRadius);
    // The filters push the background to the far limit, far outside the image: those points are not sent.
    reachingPoints.clear();
    for (const ofVec2f& point : points) {
        if (discCanReachImage(point, m, blobImage.getWidth(), blobImage.getHeight(), discRadius)) {
            reachingPoints.push_back(point);
        }
    }
    ofFill();
    if (reachingPoints.empty()) {
        return;
    }
    pointBuffer.setVertexData(reachingPoints.data(), int(reachingPoints.size()), GL_DYNAMIC_DRAW);

    state.push_blend_enabled();
    state.push_blend_equation();
    state.push_blend_func();
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    kpScope program;
    ofShader& pointShader = pointProgram;
    program.push(pointShader);
    pointProgram.setUniform1f("strength", valueInRange(strength, defaultStrength));
    pointProgram.setUniform1f("radius", discRadius);
    pointProgram.setUniformMatrix4f("homo", m);
    pointBuffer.draw(GL_POINTS, 0, int(reachingPoints.size()));
}

ofTexture& BlobViewerUI::getTexture() {
    ofTexture& placeholder = placeholderTexture();
    if (!placeholder.isAllocated()) {
        placeholder.allocate(64, 64, GL_RGBA32F);
    }
    if (blobImage.isAllocated()) {
        return blobImage.getTexture();
    }
    return placeholder;
}

void BlobViewerUI::drawContent() {
    // Nothing to show before the first render.
    if (!blobImage.isAllocated()) {
        return;
    }
    const float imageAspect = blobImage.getWidth() / blobImage.getHeight();
    const float containerAspect = getWidth() / getHeight();
    float w, h;
    if (imageAspect > containerAspect) {
        w = getWidth();
        h = getWidth() / imageAspect;
    } else {
        h = getHeight();
        w = getHeight() * imageAspect;
    }
    blobImage.draw((getWidth() - w) * 0.5f, (getHeight() - h) * 0.5f, w, h);
}
