#pragma once

#include "ofParameter.h"
#include "ofPath.h"
#include "ofVboMesh.h"
#include "ofxBaseGui.h"

#include <string>

// One option row of a drop-down list. Its parameter's name and value both hold the option text; a press on
// the drawn row sets the parameter to its own value, which notifies the list of the choice.
class ofxKPDropDownLabel : public ofxBaseGui {
public:
    ofxKPDropDownLabel();
    ~ofxKPDropDownLabel() override;

    ofxKPDropDownLabel* setup(std::string option, float width, float height);
    ofxKPDropDownLabel* setup(ofParameter<std::string> parameter, float width, float height);

    ofAbstractParameter& getParameter() override;

    bool mouseMoved(ofMouseEventArgs& args) override;
    bool mousePressed(ofMouseEventArgs& args) override;
    bool mouseDragged(ofMouseEventArgs& args) override;
    bool mouseReleased(ofMouseEventArgs& args) override;
    bool mouseScrolled(ofMouseEventArgs& args) override;

    void onValueChanged(std::string& value);

protected:
    void addDrawing(ofxGuiBatch& batch) override;
    bool setValue(float mx, float my, bool check) override;
    void generateDraw() override;

    ofParameter<std::string> parameter;
    ofPath backgroundPath;
    ofVboMesh textMesh;
};
