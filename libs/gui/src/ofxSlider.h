#pragma once

#include "ofParameter.h"
#include "ofPath.h"
#include "ofxBaseGui.h"

// A horizontal slider for a number parameter: the bar shows where the value lies between the parameter's
// minimum and maximum, the name stands on the left and the value on the right. A press inside sets the value
// from the pointer's x, and the following drags go on setting it until the release.
template <typename Type>
class ofxSlider : public ofxBaseGui {
public:
    explicit ofxSlider(ofParameter<Type> parameter, float width = defaultWidth, float height = defaultHeight);
    ~ofxSlider() override;

    ofxSlider* setup(ofParameter<Type> parameter, float width = defaultWidth, float height = defaultHeight);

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
    void valueChanged(Type& value);

    ofParameter<Type> value;
    // The press started inside, so drags move the value.
    bool bGuiActive = false;
    ofPath bg;
    ofPath bar;
    ofVboMesh textMesh;
};
