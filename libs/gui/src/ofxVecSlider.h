#pragma once

#include "ofParameter.h"
#include "ofxGuiGroup.h"

// A vector parameter edited with one float slider per component ("x", "y", "z", "w"), each running between
// that component of the parameter's minimum and maximum. The sliders follow changes of the vector made
// elsewhere, and the vector follows the sliders.
template <class VecType>
class ofxVecSlider_ : public ofxGuiGroup {
public:
    explicit ofxVecSlider_(ofParameter<VecType> value, float width = defaultWidth, float height = defaultHeight);
    ~ofxVecSlider_() override;

    ofxVecSlider_* setup(ofParameter<VecType> value, float width = defaultWidth, float height = defaultHeight);

    ofAbstractParameter& getParameter() override;

protected:
    void changeSlider(float& component);
    void changeValue(VecType& vector);

    ofParameter<VecType> value;
    // Set while the sliders are being moved to the vector, so their notifications do not write it back.
    bool updatingSliders = false;
};
