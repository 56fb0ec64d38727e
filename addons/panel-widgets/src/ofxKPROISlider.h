#pragma once

#include "ofParameter.h"
#include "ofRectangle.h"
#include "ofxGuiGroup.h"

// A rectangle parameter edited with four float sliders, "x", "y", "width" and "height", kept equal to the
// rectangle both ways: a slider changes the rectangle, and a change of the rectangle made elsewhere moves the
// sliders. What the enclosing group saves and loads is the rectangle itself.
class ofxKPROISlider : public ofxGuiGroup {
public:
    ofxKPROISlider(ofParameter<ofRectangle> parameter, float width, float height);
    ~ofxKPROISlider() override;

    ofxKPROISlider* setup(ofParameter<ofRectangle> parameter, float width, float height);

    ofAbstractParameter& getParameter() override;

    void onSliderChanged(const void* sender, float& value);
    void onRectangleChanged(ofRectangle& value);

protected:
    ofParameter<ofRectangle> rectangle;
    // True while onSliderChanged writes the rectangle.
    bool updatingFromSlider = false;
};
