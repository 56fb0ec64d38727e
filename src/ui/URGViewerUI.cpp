#include "URGViewerUI.h"

#include "ParameterRange.h"
#include "kpscope.h"
#include "ofGraphics.h"
#include "ofMath.h"
#include "ofxURGApp.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The scan goes to GL as a packed array of float pairs.
static_assert(sizeof(ofVec2f) == 2 * sizeof(float), "ofVec2f must be two packed floats");

namespace {
constexpr float defaultUrgAngle = 90.0f;
constexpr float defaultOffset = 0.1f;
constexpr float defaultScale = 0.5f;
} // namespace

URGViewerUI::URGViewerUI(ofxURGApp* app) : app(app) {
    ofAddListener(resized, this, &URGViewerUI::onResized, OF_EVENT_ORDER_AFTER_APP);
    // Not yet attached, so this is a 0 by 0 image; attaching to the frame allocates it at the window's size.
    allocateScanImage();
    updateViewMatrix();
    parameters.setName("URG Viewer");
    urgAngle.set("URG Angle", defaultUrgAngle, 0, 360);
    offset.set("Offset", defaultOffset, 0, 1);
    scale.set("Scale", defaultScale, 0.1f, 2);
    parameters.add(urgAngle, offset, scale);
    for (ofParameter<float>* parameter : {&urgAngle, &offset, &scale}) {
        parameter->removeListener(this, &URGViewerUI::onParameterChanged, OF_EVENT_ORDER_AFTER_APP);
        parameter->addListener(this, &URGViewerUI::onParameterChanged, OF_EVENT_ORDER_AFTER_APP);
    }
}

URGViewerUI::~URGViewerUI() {
    ofRemoveListener(resized, this, &URGViewerUI::onResized, OF_EVENT_ORDER_AFTER_APP);
    for (ofParameter<float>* parameter : {&urgAngle, &offset, &scale}) {
        parameter->removeListener(this, &URGViewerUI::onParameterChanged, OF_EVENT_ORDER_AFTER_APP);
    }
}

void URGViewerUI::setScale(float value) {
    scale.set(std::min(std::max(value, scale.getMin()), scale.getMax()));
}

void URGViewerUI::updateViewMatrix() {
    // A hand-edited settings file may hold anything: the matrix is made from values inside the ranges.
    const float s = valueInRange(scale, defaultScale);
    const float o = valueInRange(offset, defaultOffset);
    const float a = valueInRange(urgAngle, defaultUrgAngle);
    const double t = ofDegToRad(a);
    const float w = getWidth();
    const float h = getHeight();

    ofMatrix4x4 m;
    m.postMult(ofMatrix4x4::newScaleMatrix(s, -s, s));
    // Distance from the centre to the view's edge along the sensor's forward direction.
    const double d = std::atan2(h, w);
    const bool throughTopOrBottom = (d < t && t < M_PI - d) || (M_PI + d < t && t < 2 * M_PI - d);
    const float e = throughTopOrBottom ? std::fabs(h / std::sin(t) * 0.5) : std::fabs(w / std::cos(t) * 0.5);
    m.postMult(ofMatrix4x4::newTranslationMatrix(-e * o, 0, 0));
    m.postMult(ofMatrix4x4::newRotationMatrix(a, 0, 0, -1));
    m.postMult(ofMatrix4x4::newTranslationMatrix(w * 0.5f, h * 0.5f, 0));
    viewMatrix = m;
}

void URGViewerUI::allocateScanImage() {
    const int width = static_cast<int>(getWidth());
    const int height = static_cast<int>(getHeight());
    scanImage.allocate(width, height, GL_RGBA8, ofFbo::maxSamples());
    // The scan image alone reports an empty size.
    if (width > 0 && height > 0) {
        staticLayer.allocate(width, height, GL_RGBA8, ofFbo::maxSamples());
    } else {
        staticLayer.clear();
    }
    staticLayerValid = false;
}

void URGViewerUI::onResized(kpResizedEventArgs&) {
    allocateScanImage();
    updateViewMatrix();
}

void URGViewerUI::onParameterChanged(float&) {
    updateViewMatrix();
}

bool URGViewerUI::StaticLayerKey::operator==(const StaticLayerKey& other) const {
    return std::equal(viewMatrix.getPtr(), viewMatrix.getPtr() + 16, other.viewMatrix.getPtr()) &&
           width == other.width && height == other.height && circleResolution == other.circleResolution &&
           maxDistance == other.maxDistance && sensorMinDegree == other.sensorMinDegree &&
           sensorMaxDegree == other.sensorMaxDegree;
}

URGViewerUI::StaticLayerKey URGViewerUI::currentStaticLayerKey() const {
    const kpURGController& controller = app->controller;
    StaticLayerKey key;
    key.viewMatrix = viewMatrix;
    key.width = static_cast<int>(scanImage.getWidth());
    key.height = static_cast<int>(scanImage.getHeight());
    key.circleResolution = ofGetStyle().circleResolution;
    key.maxDistance = controller.getMaxDistance();
    key.sensorMinDegree = controller.getSensorMinDegree();
    key.sensorMaxDegree = controller.getSensorMaxDegree();
    return key;
}

namespace {

// The view distances, in pixels, from a point to the nearest and to the farthest point of the image.
void distancesToImage(const ofVec3f& point, float width, float height, float& nearest, float& farthest) {
    const float dx = std::max({0.f, -point.x, point.x - width});
    const float dy = std::max({0.f, -point.y, point.y - height});
    nearest = std::hypot(dx, dy);
    farthest = std::hypot(std::max(point.x, width - point.x), std::max(point.y, height - point.y));
}

} // namespace

void URGViewerUI::drawRangeRings(float maxDistance, int circleResolution) {
    const float d = maxDistance;
    glLineWidth(1);
    glColor3f(0, 0, 0);
    ofDrawLine(-d, 0, d, 0);
    ofDrawLine(0, -d, 0, d);

    // A ring is a polygon inscribed in its circle; it touches the image only when the image lies neither
    // wholly inside the polygon nor wholly outside the circle. The margin covers line width and sampling.
    const ofVec3f centre = viewMatrix.preMult(ofVec3f(0, 0, 0));
    const float pixelsPerMillimetre = (viewMatrix.preMult(ofVec3f(1, 0, 0)) - centre).length();
    const float inscribed = std::cos(float(M_PI) / std::max(circleResolution, 3));
    const float margin = 4;
    float nearest = 0, farthest = 0;
    distancesToImage(centre, scanImage.getWidth(), scanImage.getHeight(), nearest, farthest);
    for (int i = 1; static_cast<float>(i) <= d / 100; ++i) {
        const int r = 100 * i;
        const float radius = r * pixelsPerMillimetre;
        if (radius + margin < nearest || radius * inscribed - margin > farthest) continue;
        ofNoFill();
        const float g = r % 1000 == 0 ? 0.f : r % 500 == 0 ? 0.4f : 0.8f;
        glColor3f(g, g, g);
        ofDrawCircle(0, 0, r);
    }
}

void URGViewerUI::drawLimitRays(float maxDistance, float minDegree, float maxDegree) {
    const float d = maxDistance;
    glColor3f(0, 0, 0);
    glPushMatrix();
    ofDrawLine(0, 0, d * std::cos(ofDegToRad(minDegree)), d * std::sin(ofDegToRad(minDegree)));
    ofDrawLine(0, 0, d * std::cos(ofDegToRad(maxDegree)), d * std::sin(ofDegToRad(maxDegree)));
    glPopMatrix();
}

void URGViewerUI::renderStaticLayer(const StaticLayerKey& key) {
    const float d = key.maxDistance;
    kpScope scope;
    scope.push(staticLayer);
    glPushMatrix();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glMultMatrixf(key.viewMatrix.getPtr());

    drawRangeRings(d, key.circleResolution);

    // The part of the plane the sensor cannot see.
    ofEnableBlendMode(OF_BLENDMODE_ALPHA);
    ofFill();
    glColor4f(0, 0, 0, 0.5f);
    const float lo = ofDegToRad(key.sensorMinDegree);
    const float hi = ofDegToRad(key.sensorMaxDegree);
    ofDrawTriangle(d * std::cos(lo), d * std::sin(lo), d * std::cos(hi), d * std::sin(hi), 0, 0);
    ofDisableBlendMode();
    glPopMatrix();
}

void URGViewerUI::render() {
    kpURGController& controller = app->controller;
    const float d = controller.getMaxDistance();

    const StaticLayerKey key = currentStaticLayerKey();
    if (!staticLayerValid || !(key == staticLayerKey)) {
        renderStaticLayer(key);
        staticLayerKey = key;
        staticLayerValid = true;
    }

    kpScope scope;
    scope.push(scanImage);
    glDisable(GL_DEPTH_TEST);
    // The same sample count on both sides: a copy of every sample, as if the layer were drawn here.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, staticLayer.getIdDrawBuffer());
    glBlitFramebuffer(0, 0, key.width, key.height, 0, 0, key.width, key.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scanImage.getIdDrawBuffer());
    glPushMatrix();
    glMultMatrixf(viewMatrix.getPtr());
    // The width and blending the layer ended with hold for the scan and the rays too.
    glLineWidth(1);
    ofDisableBlendMode();

    const std::vector<ofVec2f>& points = controller.frontPoints();
    if (!points.empty()) {
        std::vector<ofVec2f> fan;
        fan.reserve(points.size() + 1);
        fan.emplace_back(0, 0);
        fan.insert(fan.end(), points.begin(), points.end());
        const GLsizei count = static_cast<GLsizei>(fan.size());
        glColor4f(0, 1, 0, 0.5f);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, sizeof(ofVec2f), &fan[0].x);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glDrawArrays(GL_TRIANGLE_FAN, 0, count);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glColor3f(1, 0, 0);
        glPointSize(2);
        glDrawArrays(GL_POINTS, 0, count);
        glDisableClientState(GL_VERTEX_ARRAY);
    }

    drawLimitRays(d, controller.getMinDegree(), controller.getMaxDegree());
    glPopMatrix();
}

void URGViewerUI::drawContent() {
    glColor3f(1, 1, 1);
    scanImage.draw(0, 0, scanImage.getWidth(), scanImage.getHeight());
}
