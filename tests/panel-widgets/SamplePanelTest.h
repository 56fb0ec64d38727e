/*
 * Builds, in SetUp, a panel from an eleven-member group covering every control type the builder
 * makes: strings, ints, floats, bools, a 2D vector, a colour, a rectangle, an enumeration and a
 * nested group. Drawing tests use the panel without building it again. The status string has no
 * name and is not serializable, so it is a read-only line, and the panel is given an empty file
 * name.
 */
#pragma once

// A scanner-like panel with every kind of control the builder makes, for the drawing tests.
#include "GuiWindow.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofxEnumBase.h"
#include "ofxKPPanel.h"

#include <string>

class SamplePanelTest : public GuiWindowTest {
protected:
    void SetUp() override {
        GuiWindowTest::SetUp();
        status.set("", "connected.");
        status.setSerializable(false);
        ip.set("IP", "192.168.0.10");
        median.set("Median", 5, 1, 21);
        scale.set("Scale", 0.25f, 0, 1);
        on.set("BG Calc", true);
        off.set("Show Grid", false);
        position.set("urg_0 pos", ofVec2f(120, 40), ofVec2f(0, 0), ofVec2f(1000, 1000));
        tint.set("Tint", ofColor(255, 128, 0, 255));
        roi.set("ROI", ofRectangle(0, 0, 1, 1), ofRectangle(0, 0, 0, 0), ofRectangle(1, 1, 1, 1));
        // Three named entries, with "auto" selected.
        mode.set("Mode", ofxEnumBase(modeNames, 3, nullptr, "auto"));
        strength.set("Strength", 0.5f, 0, 2);
        fboWidth.set("Fbo Width", 960, 1, 4096);
        blob.setName("Blob Viewer");
        blob.add(strength, fboWidth);
        main.setName("Main");
        main.add(status, ip, median, scale, on, off, position, tint, roi, mode, blob);
        panel.buildFromGroup(main, "", 10, 10);
    }

    static constexpr ofxEnumBase::Entry modeNames[] = {{"off"}, {"on"}, {"auto"}};

    ofParameter<std::string> status, ip;
    ofParameter<int> median, fboWidth;
    ofParameter<float> scale, strength;
    ofParameter<bool> on, off;
    ofParameter<ofVec2f> position;
    ofParameter<ofColor> tint;
    ofParameter<ofRectangle> roi;
    ofParameter<ofxEnumBase> mode;
    ofParameterGroup blob, main;
    ofxKPPanel panel;
};
