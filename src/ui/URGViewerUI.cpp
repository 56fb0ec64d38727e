#include "URGViewerUI.h"

#include "kpscope.h"
#include "ofGraphics.h"
#include "ofMath.h"
#include "ofxURGApp.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The scan goes to GL as a packed array of float pairs.
static_assert(sizeof(ofVec2f) == 2 * sizeof(float), "ofVec2f must be two packed floats");

URGViewerUI::URGViewerUI(ofxURGApp* app) : app(app) {
    ofAddListener(resized, this, &URGViewerUI::onResized, OF_EVENT_ORDER_AFTER_APP);
    // Not yet attached, so this is a 0 by 0 image; attaching to the frame allocates it at the window's size.
    allocateScanImage();
    updateViewMatrix();
    parameters.setName("URG Viewer");
    urgAngle.set("URG Angle", 90, 0, 360);
    offset.set("Offset", 0.1f, 0, 1);
    scale.set("Scale", 0.5f, 0.1f, 2);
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
    const float s = scale.get();
    const float o = offset.get();
    const float a = urgAngle.get();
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
    scanImage.allocate(static_cast<int>(getWidth()), static_cast<int>(getHeight()), GL_RGBA8, ofFbo::maxSamples());
}

void URGViewerUI::onResized(kpResizedEventArgs&) {
    allocateScanImage();
    updateViewMatrix();
}

void URGViewerUI::onParameterChanged(float&) {
    updateViewMatrix();
}

void URGViewerUI::drawRangeRings(float maxDistance) {
    const float d = maxDistance;
    glLineWidth(1);
    glColor3f(0, 0, 0);
    ofDrawLine(-d, 0, d, 0);
    ofDrawLine(0, -d, 0, d);
    for (int i = 1; static_cast<float>(i) <= d / 100; ++i) {
        const int r = 100 * i;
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

void URGViewerUI::render() {
    kpURGController& controller = app->controller;
    const float d = controller.getMaxDistance();

    kpScope scope;
    scope.push(scanImage);
    glPushMatrix();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glMultMatrixf(viewMatrix.getPtr());

    drawRangeRings(d);

    // The part of the plane the sensor cannot see.
    ofEnableBlendMode(OF_BLENDMODE_ALPHA);
    ofFill();
    glColor4f(0, 0, 0, 0.5f);
    const float lo = ofDegToRad(controller.getSensorMinDegree());
    const float hi = ofDegToRad(controller.getSensorMaxDegree());
    ofDrawTriangle(d * std::cos(lo), d * std::sin(lo), d * std::cos(hi), d * std::sin(hi), 0, 0);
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
