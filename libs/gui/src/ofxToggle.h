#pragma once

#include "ofParameter.h"
#include "ofPath.h"
#include "ofxBaseGui.h"

// A check box for a bool parameter with the parameter's name beside it; a press inside flips the value.
class ofxToggle : public ofxBaseGui {
public:
    explicit ofxToggle(ofParameter<bool> parameter, float width = defaultWidth, float height = defaultHeight);
    ~ofxToggle() override;

    ofxToggle* setup(ofParameter<bool> parameter, float width = defaultWidth, float height = defaultHeight);

    ofAbstractParameter& getParameter() override;

    bool mouseMoved(ofMouseEventArgs& args) override;
    bool mousePressed(ofMouseEventArgs& args) override;
    bool mouseDragged(ofMouseEventArgs& args) override;
    bool mouseReleased(ofMouseEventArgs& args) override;
    bool mouseScrolled(ofMouseEventArgs& args) override;

protected:
    void addDrawing(ofxGuiBatch& batch) override;
    bool setValue(float mx, float my, bool check) override;
    void generateDraw() override;
    void valueChanged(bool& value);

    ofParameter<bool> value;
    // The press that ends with the coming release landed here.
    bool bGuiActive = false;
    ofPath bg;
    ofPath fg;
    ofVboMesh textMesh;
};
