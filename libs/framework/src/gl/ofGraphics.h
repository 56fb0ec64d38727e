#pragma once

#include <string>

#include "ofColor.h"
#include "ofConstants.h"
#include "ofMatrix4x4.h"
#include "ofRectangle.h"
#include "ofStyle.h"
#include "ofVec2f.h"
#include "ofVec3f.h"

// Drawing through the current window's renderer. Colours are 0 to 255.

void ofBackground(int brightness, int alpha = 255);
void ofBackground(int r, int g, int b, int alpha = 255);
void ofBackground(const ofColor& color);
void ofSetBackgroundColor(const ofColor& color);
ofColor ofGetBackgroundColor();
// Clears the current surface's colour, depth and stencil buffers; sets the GL clear colour.
void ofClear(float brightness, float alpha = 0);
void ofClear(float r, float g, float b, float a = 0);
void ofClear(const ofColor& color);

void ofSetColor(int brightness);
void ofSetColor(int r, int g, int b, int a = 255);
void ofSetColor(const ofColor& color);
void ofSetColor(const ofColor& color, int alpha);
void ofFill();
void ofNoFill();
bool ofGetFill();
void ofSetLineWidth(float width);
void ofSetCircleResolution(int resolution);

void ofEnableBlendMode(ofBlendMode mode);
void ofDisableBlendMode();
void ofEnableAlphaBlending();
void ofDisableAlphaBlending();

ofStyle ofGetStyle();
void ofSetStyle(const ofStyle& style);
void ofPushStyle();
void ofPopStyle();

void ofPushMatrix();
void ofPopMatrix();
void ofMultMatrix(const ofMatrix4x4& m);
void ofLoadIdentityMatrix();
void ofTranslate(float x, float y, float z = 0);
void ofTranslate(const ofVec3f& p);
void ofScale(float x, float y, float z = 1);
// Degrees about the z axis, or about the axis (x, y, z).
void ofRotate(float degrees);
void ofRotate(float degrees, float x, float y, float z);

// A negative width or height means the current surface's.
void ofViewport(float x = 0, float y = 0, float width = -1, float height = -1);
void ofSetupScreen();

void ofDrawLine(float x1, float y1, float x2, float y2);
void ofDrawLine(const ofVec3f& p1, const ofVec3f& p2);
void ofDrawRectangle(float x, float y, float w, float h);
void ofDrawRectangle(const ofRectangle& r);
void ofDrawCircle(float x, float y, float radius);
void ofDrawCircle(const ofVec3f& p, float radius);
void ofDrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3);
void ofDrawTriangle(const ofVec3f& p1, const ofVec3f& p2, const ofVec3f& p3);

// In the current colour, baseline at y; the position goes through the current matrices, the glyphs stay
// 8 pixels wide and upright.
void ofDrawBitmapString(const std::string& text, float x, float y);
void ofDrawBitmapString(const std::string& text, float x, float y, float z);
void ofDrawBitmapString(const std::string& text, const ofVec3f& position);
