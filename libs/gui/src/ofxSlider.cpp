/*
 * Holds a slider that drives a shared number parameter. setup() links the value to the caller's
 * parameter and listens to it, so any change, here or elsewhere, marks a redraw. A press inside
 * makes the slider active and sets the value from the pointer's x; drags go on setting it while
 * active, and the release ends that. generateDraw() builds the background, a bar in proportion to
 * the value, and the name and value text. The class is compiled only for the four types
 * instantiated at the end.
 */
#include "ofxSlider.h"

#include "ofUtils.h"

#include <algorithm>

namespace {

// Channel values of unsigned char type print as numbers, not as characters.
template <typename Type>
std::string valueText(Type value) {
    // Unary plus promotes a char type to int, so 65 prints as "65" rather than as a character.
    return ofToString(+value);
}

} // namespace

template <typename Type>
ofxSlider<Type>::ofxSlider(ofParameter<Type> parameter, float width, float height) {
    setup(parameter, width, height);
}

template <typename Type>
ofxSlider<Type>::~ofxSlider() {
    // The parameter is shared and may outlive this slider, so the listener is removed before the
    // slider is destroyed.
    value.removeListener(this, &ofxSlider::valueChanged, OF_EVENT_ORDER_AFTER_APP);
}

template <typename Type>
ofxSlider<Type>* ofxSlider<Type>::setup(ofParameter<Type> parameter, float width, float height) {
    // The listener is removed before the reference changes, so a repeated setup() leaves no
    // listener on the old parameter and registers only one on the new one.
    value.removeListener(this, &ofxSlider::valueChanged, OF_EVENT_ORDER_AFTER_APP);
    value.makeReferenceTo(parameter);
    b.width = width;
    b.height = height;
    bGuiActive = false;
    value.addListener(this, &ofxSlider::valueChanged, OF_EVENT_ORDER_AFTER_APP);
    registerMouseEvents();
    setNeedsRedraw();
    return this;
}

template <typename Type>
ofAbstractParameter& ofxSlider<Type>::getParameter() {
    return value;
}

template <typename Type>
bool ofxSlider<Type>::mouseMoved(ofMouseEventArgs& args) {
    return isGuiDrawing() && b.inside(args.x, args.y);
}

template <typename Type>
bool ofxSlider<Type>::mousePressed(ofMouseEventArgs& args) {
    return setValue(args.x, args.y, true);
}

template <typename Type>
bool ofxSlider<Type>::mouseDragged(ofMouseEventArgs& args) {
    // Drags change the value only after a press that landed inside.
    return bGuiActive && setValue(args.x, args.y, false);
}

template <typename Type>
bool ofxSlider<Type>::mouseReleased(ofMouseEventArgs&) {
    // The release is consumed only when the press belonged to this slider.
    const bool wasActive = bGuiActive;
    bGuiActive = false;
    return wasActive;
}

template <typename Type>
bool ofxSlider<Type>::mouseScrolled(ofMouseEventArgs& args) {
    return isGuiDrawing() && b.inside(args.x, args.y);
}

template <typename Type>
bool ofxSlider<Type>::setValue(float mx, float my, bool check) {
    if (!isGuiDrawing()) {
        bGuiActive = false;
        return false;
    }
    if (check) {
        bGuiActive = b.inside(mx, my);
    }
    if (!bGuiActive) {
        return false;
    }
    // With b.x 10, a width of 200 and mx 60, t is 0.25, and over 0 to 100 the value is 25. A
    // pointer beyond either end clamps to the minimum or maximum. A zero width gives the minimum.
    // For integer types the conversion truncates toward zero, so 25.9 becomes 25.
    const double t = b.width > 0 ? std::clamp((double(mx) - b.x) / b.width, 0.0, 1.0) : 0.0;
    const double min = double(value.getMin());
    const double max = double(value.getMax());
    value.set(Type(min + t * (max - min)));
    return true;
}

template <typename Type>
void ofxSlider<Type>::generateDraw() {
    bg.clear();
    bg.setFillColor(thisBackgroundColor);
    bg.setFilled(true);
    bg.rectangle(b);

    const double min = double(value.getMin());
    const double max = double(value.getMax());
    // An empty or inverted range gives an empty bar. The bar is inset by one pixel: 25 of 0 to 100
    // on a width of 200 gives 0.25 × 198 = 49.5.
    const double t = max > min ? std::clamp((double(value.get()) - min) / (max - min), 0.0, 1.0) : 0.0;
    bar.clear();
    bar.setFillColor(thisFillColor);
    bar.setFilled(true);
    bar.rectangle(b.x + 1, b.y + 1, float(t * (b.width - 2)), b.height - 2);

    const float baseline = b.y + b.height * 0.5f + 4;
    const std::string shown = valueText(value.get());
    textMesh = getTextMesh(getName(), b.x + textPadding, baseline);
    // The value text is right-aligned by subtracting its measured width from the right padding.
    textMesh.append(getTextMesh(shown, b.getRight() - textPadding - getTextWidth(shown), baseline));
}

template <typename Type>
void ofxSlider<Type>::addDrawing(ofxGuiBatch& batch) {
    batch.add(bg);
    batch.add(bar);
    const ofxGuiBatch::TextScope text(batch, thisTextColor);
    batch.addText(textMesh);
}

template <typename Type>
void ofxSlider<Type>::valueChanged(Type&) {
    setNeedsRedraw();
}

// Only these four types are compiled here; a slider of any other type would fail to link.
template class ofxSlider<int>;
template class ofxSlider<float>;
template class ofxSlider<unsigned char>;
template class ofxSlider<unsigned short>;
