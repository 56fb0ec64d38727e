/*
 * Edits a vector parameter through a group of float sliders. setup() builds the group, links the
 * vector and adds one slider per component, each listening for its own changes. Two listeners keep
 * the vector and the sliders in step, and a flag stops them from feeding each other.
 */
#include "ofxVecSlider.h"

#include "ofxSlider.h"

namespace {
const char* const componentNames[] = {"x", "y", "z", "w"};
} // namespace

template <class VecType>
ofxVecSlider_<VecType>::ofxVecSlider_(ofParameter<VecType> parameter, float width, float height) {
    setup(parameter, width, height);
}

template <class VecType>
ofxVecSlider_<VecType>::~ofxVecSlider_() {
    value.removeListener(this, &ofxVecSlider_::changeValue, OF_EVENT_ORDER_AFTER_APP);
}

template <class VecType>
ofxVecSlider_<VecType>* ofxVecSlider_<VecType>::setup(ofParameter<VecType> parameter, float width, float height) {
    value.removeListener(this, &ofxVecSlider_::changeValue, OF_EVENT_ORDER_AFTER_APP);
    ofxGuiGroup::setup(parameter.getName(), "", 0, 0);
    // The component parameters added below refill this group in x, y, z, w order, which is the
    // order the index reads in changeSlider and changeValue rely on.
    parameters.clear();
    value.makeReferenceTo(parameter);
    value.addListener(this, &ofxVecSlider_::changeValue, OF_EVENT_ORDER_AFTER_APP);

    const VecType v = value.get();
    const VecType min = value.getMin();
    const VecType max = value.getMax();
    for (int i = 0; i < VecType::DIM; ++i) {
        ofParameter<float> component(componentNames[i], v[i], min[i], max[i]);
        add(std::make_unique<ofxSlider<float>>(component, width, height));
        // An ofParameter copy shares its value, so this listener fires when the slider holding a
        // copy changes it.
        component.addListener(this, &ofxVecSlider_::changeSlider, OF_EVENT_ORDER_AFTER_APP);
    }
    updatingSliders = false;
    return this;
}

template <class VecType>
ofAbstractParameter& ofxVecSlider_<VecType>::getParameter() {
    return value;
}

template <class VecType>
void ofxVecSlider_<VecType>::changeSlider(float&) {
    if (updatingSliders) {
        return;
    }
    // The whole vector is rebuilt from every slider, so one moved component is written back
    // together with the unchanged ones.
    VecType v = value.get();
    for (int i = 0; i < VecType::DIM; ++i) {
        v[i] = parameters.getFloat(i).get();
    }
    value.set(v);
}

template <class VecType>
void ofxVecSlider_<VecType>::changeValue(VecType& v) {
    if (updatingSliders) {
        return;
    }
    // Without the flag, setting x would notify changeSlider, which would write back a vector of
    // the new x and the old y, z and w before those were updated.
    updatingSliders = true;
    for (int i = 0; i < VecType::DIM; ++i) {
        parameters.getFloat(i).set(v[i]);
    }
    updatingSliders = false;
}

// Dimensions 2, 3 and 4 stay within the four component names.
template class ofxVecSlider_<ofVec2f>;
template class ofxVecSlider_<ofVec3f>;
template class ofxVecSlider_<ofVec4f>;
