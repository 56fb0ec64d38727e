/*
 * Free drawing functions that forward to the renderer returned by ofGetCurrentRenderer(),
 * converting their arguments on the way. The matrix functions instead call the fixed-function GL
 * matrix stack directly, so they act on whichever GL context is current. Style state such as
 * colour, fill, line width, blend mode and background lives in the renderer, and ofPushStyle and
 * ofPopStyle save and restore it there. Overloads that take only x and y place shapes at z = 0.
 */
#include "ofGraphics.h"

#include "ofGLRenderer.h"
#include "ofRectangle.h"

// The brightness becomes a grey ofColor with the given alpha, through the two-float
// grey-plus-alpha constructor.
void ofBackground(int brightness, int alpha) {
    ofBackground(ofColor(float(brightness), float(alpha)));
}
void ofBackground(int r, int g, int b, int alpha) {
    ofBackground(ofColor(float(r), float(g), float(b), float(alpha)));
}
// Stores the colour as the style's background and also clears at once with it.
// ofSetBackgroundColor only stores it.
void ofBackground(const ofColor& color) {
    ofGLRenderer& renderer = ofGetCurrentRenderer();
    renderer.setBackgroundColor(color);
    // clear takes an ofFloatColor, built here straight from the ofColor. The float overload of
    // ofClear divides by 255 itself instead.
    renderer.clear(ofFloatColor(color));
}
void ofSetBackgroundColor(const ofColor& color) {
    ofGetCurrentRenderer().setBackgroundColor(color);
}
ofColor ofGetBackgroundColor() {
    return ofGetCurrentRenderer().getStyle().bgColor;
}

// The header defaults alpha to 0, so ofClear(255) clears to fully transparent white.
void ofClear(float brightness, float alpha) {
    ofClear(brightness, brightness, brightness, alpha);
}
// The arguments are on the 0 to 255 scale and are divided by 255 here. For example, ofClear(255,
// 128, 0, 255) clears to (1, about 0.502, 0, 1).
void ofClear(float r, float g, float b, float a) {
    ofGetCurrentRenderer().clear(ofFloatColor(r / 255.f, g / 255.f, b / 255.f, a / 255.f));
}
void ofClear(const ofColor& color) {
    ofGetCurrentRenderer().clear(ofFloatColor(color));
}

// A single brightness always gives a fully opaque grey.
void ofSetColor(int brightness) {
    ofSetColor(brightness, brightness, brightness, 255);
}
void ofSetColor(int r, int g, int b, int a) {
    ofGetCurrentRenderer().setColor(ofColor(float(r), float(g), float(b), float(a)));
}
void ofSetColor(const ofColor& color) {
    ofGetCurrentRenderer().setColor(color);
}
// Keeps the colour's RGB and replaces only its alpha.
void ofSetColor(const ofColor& color, int alpha) {
    ofGetCurrentRenderer().setColor(ofColor(color, float(alpha)));
}
void ofFill() {
    ofGetCurrentRenderer().setFillMode(true);
}
void ofNoFill() {
    ofGetCurrentRenderer().setFillMode(false);
}
bool ofGetFill() {
    return ofGetCurrentRenderer().getStyle().bFill;
}
void ofSetLineWidth(float width) {
    ofGetCurrentRenderer().setLineWidth(width);
}
void ofSetCircleResolution(int resolution) {
    ofGetCurrentRenderer().setCircleResolution(resolution);
}

void ofEnableBlendMode(ofBlendMode mode) {
    ofGetCurrentRenderer().setBlendMode(mode);
}
// Both this and ofDisableAlphaBlending set OF_BLENDMODE_DISABLED, so either one also turns off a
// non-alpha mode such as additive blending.
void ofDisableBlendMode() {
    ofGetCurrentRenderer().setBlendMode(OF_BLENDMODE_DISABLED);
}
void ofEnableAlphaBlending() {
    ofGetCurrentRenderer().setBlendMode(OF_BLENDMODE_ALPHA);
}
void ofDisableAlphaBlending() {
    ofGetCurrentRenderer().setBlendMode(OF_BLENDMODE_DISABLED);
}

ofStyle ofGetStyle() {
    return ofGetCurrentRenderer().getStyle();
}
void ofSetStyle(const ofStyle& style) {
    ofGetCurrentRenderer().setStyle(style);
}
void ofPushStyle() {
    ofGetCurrentRenderer().pushStyle();
}
void ofPopStyle() {
    ofGetCurrentRenderer().popStyle();
}

// These bypass the renderer and work on the current context's current matrix mode, so pushes and
// pops must pair up within one context.
void ofPushMatrix() {
    glPushMatrix();
}
void ofPopMatrix() {
    glPopMatrix();
}
void ofMultMatrix(const ofMatrix4x4& m) {
    glMultMatrixf(m.getPtr());
}
void ofLoadIdentityMatrix() {
    glLoadIdentity();
}
void ofTranslate(float x, float y, float z) {
    glTranslatef(x, y, z);
}
void ofTranslate(const ofVec3f& p) {
    glTranslatef(p.x, p.y, p.z);
}
void ofScale(float x, float y, float z) {
    glScalef(x, y, z);
}
// Without an axis the rotation is about z, which turns 2D drawing within the screen plane.
void ofRotate(float degrees) {
    glRotatef(degrees, 0, 0, 1);
}
void ofRotate(float degrees, float x, float y, float z) {
    glRotatef(degrees, x, y, z);
}

// Passed through unchanged, negative sizes included; the renderer resolves them.
void ofViewport(float x, float y, float width, float height) {
    ofGetCurrentRenderer().viewport(x, y, width, height);
}
void ofSetupScreen() {
    ofGetCurrentRenderer().setupScreen();
}

// The 2D overloads place shapes at z = 0.
void ofDrawLine(float x1, float y1, float x2, float y2) {
    ofGetCurrentRenderer().drawLine(x1, y1, 0, x2, y2, 0);
}
void ofDrawLine(const ofVec3f& p1, const ofVec3f& p2) {
    ofGetCurrentRenderer().drawLine(p1.x, p1.y, p1.z, p2.x, p2.y, p2.z);
}
void ofDrawRectangle(float x, float y, float w, float h) {
    ofGetCurrentRenderer().drawRectangle(x, y, 0, w, h);
}
void ofDrawRectangle(const ofRectangle& r) {
    ofGetCurrentRenderer().drawRectangle(r.getX(), r.getY(), 0, r.getWidth(), r.getHeight());
}
void ofDrawCircle(float x, float y, float radius) {
    ofGetCurrentRenderer().drawCircle(x, y, 0, radius);
}
void ofDrawCircle(const ofVec3f& p, float radius) {
    ofGetCurrentRenderer().drawCircle(p.x, p.y, p.z, radius);
}
void ofDrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3) {
    ofGetCurrentRenderer().drawTriangle(x1, y1, 0, x2, y2, 0, x3, y3, 0);
}
void ofDrawTriangle(const ofVec3f& p1, const ofVec3f& p2, const ofVec3f& p3) {
    ofGetCurrentRenderer().drawTriangle(p1.x, p1.y, p1.z, p2.x, p2.y, p2.z, p3.x, p3.y, p3.z);
}

void ofDrawBitmapString(const std::string& text, float x, float y) {
    ofGetCurrentRenderer().drawBitmapString(text, x, y, 0);
}
void ofDrawBitmapString(const std::string& text, float x, float y, float z) {
    ofGetCurrentRenderer().drawBitmapString(text, x, y, z);
}
void ofDrawBitmapString(const std::string& text, const ofVec3f& position) {
    ofGetCurrentRenderer().drawBitmapString(text, position.x, position.y, position.z);
}
