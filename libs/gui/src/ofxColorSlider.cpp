/*
 * Builds a group of four channel sliders for a colour parameter and keeps the two in step through
 * two listeners. A slider change rebuilds the colour from all four channels, and a colour change
 * sets the four channels. The updatingSliders flag stops the second direction from feeding back
 * into the first.
 */
#include "ofxColorSlider.h"

#include "ofxSlider.h"

namespace {
const char* const channelNames[] = {"r", "g", "b", "a"};
} // namespace

template <typename ColorType>
ofxColorSlider_<ColorType>::ofxColorSlider_(ofParameter<ofColor_<ColorType>> parameter, float width, float height) {
    setup(parameter, width, height);
}

template <typename ColorType>
ofxColorSlider_<ColorType>::~ofxColorSlider_() {
    value.removeListener(this, &ofxColorSlider_::changeValue, OF_EVENT_ORDER_AFTER_APP);
}

template <typename ColorType>
ofxColorSlider_<ColorType>* ofxColorSlider_<ColorType>::setup(ofParameter<ofColor_<ColorType>> parameter, float width,
                                                              float height) {
    // Removing the listener first lets setup run again on the same control without listening
    // twice.
    value.removeListener(this, &ofxColorSlider_::changeValue, OF_EVENT_ORDER_AFTER_APP);
    ofxGuiGroup::setup(parameter.getName(), "", 0, 0);
    parameters.clear();
    // value now shares the caller's parameter, so the listener fires whichever side changes the
    // colour.
    value.makeReferenceTo(parameter);
    value.addListener(this, &ofxColorSlider_::changeValue, OF_EVENT_ORDER_AFTER_APP);

    const ofColor_<ColorType> color = value.get();
    // limit() gives the channel's full value, for example 255 for unsigned char and 1 for float,
    // which becomes each slider's maximum.
    const ColorType full = ColorType(ofColor_<ColorType>::limit());
    for (int i = 0; i < 4; ++i) {
        ofParameter<ColorType> channel(channelNames[i], color[i], ColorType(0), full);
        add(std::make_unique<ofxSlider<ColorType>>(channel, width, height));
        channel.addListener(this, &ofxColorSlider_::changeSlider, OF_EVENT_ORDER_AFTER_APP);
    }
    updatingSliders = false;
    return this;
}

template <typename ColorType>
ofAbstractParameter& ofxColorSlider_<ColorType>::getParameter() {
    return value;
}

template <typename ColorType>
void ofxColorSlider_<ColorType>::changeSlider(ColorType&) {
    if (updatingSliders) {
        return;
    }
    ofColor_<ColorType> color;
    for (int i = 0; i < 4; ++i) {
        // Channel i is read from position i of the group, so the sliders must stay its first four
        // entries, in r, g, b, a order.
        color[i] = parameters.get(i).template cast<ColorType>().get();
    }
    value.set(color);
}

template <typename ColorType>
void ofxColorSlider_<ColorType>::changeValue(ofColor_<ColorType>& color) {
    if (updatingSliders) {
        return;
    }
    updatingSliders = true;
    // Each set notifies changeSlider, which returns while the flag is up, so the colour is not
    // rewritten from partly updated channels.
    for (int i = 0; i < 4; ++i) {
        parameters.get(i).template cast<ColorType>().set(color[i]);
    }
    updatingSliders = false;
}

template class ofxColorSlider_<unsigned char>;
template class ofxColorSlider_<unsigned short>;
template class ofxColorSlider_<float>;
