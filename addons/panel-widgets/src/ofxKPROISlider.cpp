/*
 * Mirrors a rectangle parameter into four float parameters, one per field, each shown by a slider.
 * A listener on every slider writes its field back into the rectangle, and a listener on the
 * rectangle copies all four fields to the sliders. The updatingFromSlider flag breaks the loop
 * between the two directions.
 */
#include "ofxKPROISlider.h"

#include "ofxSlider.h"

#include <memory>

namespace {

const char* const fieldNames[] = {"x", "y", "width", "height"};

// Returns the field at an index in fieldNames order; any index past 2 gives the height.
float field(const ofRectangle& r, int i) {
    switch (i) {
    case 0: return r.x;
    case 1: return r.y;
    case 2: return r.width;
    default: return r.height;
    }
}

} // namespace

ofxKPROISlider::ofxKPROISlider(ofParameter<ofRectangle> parameter, float width, float height) {
    setup(parameter, width, height);
}

ofxKPROISlider::~ofxKPROISlider() {
    // The edited rectangle outlives this control.
    rectangle.removeListener(this, &ofxKPROISlider::onRectangleChanged, OF_EVENT_ORDER_AFTER_APP);
}

ofxKPROISlider* ofxKPROISlider::setup(ofParameter<ofRectangle> parameter, float width, float height) {
    ofxGuiGroup::setup(parameter.getName(), "", 0, 0);
    // Emptied so that the four sliders added below are its only members, at positions 0 to 3 in
    // field order, which both listeners rely on.
    parameters.clear();

    // Removing before adding keeps a repeated setup from registering twice; the slider listeners
    // below follow the same rule.
    rectangle.removeListener(this, &ofxKPROISlider::onRectangleChanged, OF_EVENT_ORDER_AFTER_APP);
    rectangle.makeReferenceTo(parameter);
    rectangle.addListener(this, &ofxKPROISlider::onRectangleChanged, OF_EVENT_ORDER_AFTER_APP);

    const ofRectangle value = rectangle.get();
    const ofRectangle min = rectangle.getMin();
    const ofRectangle max = rectangle.getMax();
    for (int i = 0; i < 4; ++i) {
        // Each slider takes its range from the same field of the rectangle's min and max, for
        // example width runs from min.width to max.width.
        ofParameter<float> slider(fieldNames[i], field(value, i), field(min, i), field(max, i));
        add(std::make_unique<ofxSlider<float>>(slider, width, height));
        slider.removeListener(this, &ofxKPROISlider::onSliderChanged, OF_EVENT_ORDER_AFTER_APP);
        slider.addListener(this, &ofxKPROISlider::onSliderChanged, OF_EVENT_ORDER_AFTER_APP);
    }
    updatingFromSlider = false;
    return this;
}

ofAbstractParameter& ofxKPROISlider::getParameter() {
    return rectangle;
}

void ofxKPROISlider::onSliderChanged(const void* sender, float& value) {
    updatingFromSlider = true;
    // Sliders are found by name: moving "width" to 320 gives index 2, so only r.width becomes 320
    // and the other fields keep their values.
    const int index = parameters.getPosition(static_cast<const ofParameter<float>*>(sender)->getName());
    ofRectangle r = rectangle.get();
    switch (index) {
    case 0: r.x = value; break;
    case 1: r.y = value; break;
    case 2: r.width = value; break;
    case 3: r.height = value; break;
    default: break;
    }
    // The flag is set at this point, so onRectangleChanged ignores the notification that this set
    // sends.
    rectangle.set(r);
    updatingFromSlider = false;
}

void ofxKPROISlider::onRectangleChanged(ofRectangle& value) {
    if (updatingFromSlider) {
        return;
    }
    // Each set moves one slider; its write back into the rectangle, which is still notifying, only stores.
    parameters.getFloat(0).set(value.x);
    parameters.getFloat(1).set(value.y);
    parameters.getFloat(2).set(value.width);
    parameters.getFloat(3).set(value.height);
}
