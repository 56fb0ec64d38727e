#pragma once

#include "ofColor.h"
#include "ofParameter.h"
#include "ofxGuiGroup.h"

// A colour parameter edited with one slider per channel ("r", "g", "b", "a"), each from 0 to the channel
// type's full value (255, 65535 or 1). Sliders and colour follow each other both ways.
template <typename ColorType>
class ofxColorSlider_ : public ofxGuiGroup {
public:
    explicit ofxColorSlider_(ofParameter<ofColor_<ColorType>> value, float width = defaultWidth,
                             float height = defaultHeight);
    ~ofxColorSlider_() override;

    ofxColorSlider_* setup(ofParameter<ofColor_<ColorType>> value, float width = defaultWidth,
                           float height = defaultHeight);

    ofAbstractParameter& getParameter() override;

protected:
    void changeSlider(ColorType& channel);
    void changeValue(ofColor_<ColorType>& color);

    ofParameter<ofColor_<ColorType>> value;
    // Set while the sliders are being moved to the colour, so their notifications do not write it back.
    bool updatingSliders = false;
};
