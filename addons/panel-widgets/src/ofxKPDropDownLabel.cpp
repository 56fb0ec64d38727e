/*
 * Draws one option row as a filled rectangle with its text. A press inside the row sets the
 * parameter to its current value, which still notifies listeners. The row listens to its own
 * parameter only to mark itself for redraw. Move and drag report whether the pointer is over the
 * row; release, scroll and setValue never claim the event.
 */
#include "ofxKPDropDownLabel.h"

ofxKPDropDownLabel::ofxKPDropDownLabel() = default;

ofxKPDropDownLabel::~ofxKPDropDownLabel() {
    // Detached so that the parameter, which may be shared, no longer calls into this row.
    parameter.removeListener(this, &ofxKPDropDownLabel::onValueChanged, OF_EVENT_ORDER_AFTER_APP);
}

ofxKPDropDownLabel* ofxKPDropDownLabel::setup(std::string option, float width, float height) {
    parameter.setName(option);
    // Name and value both get the option text, so a listener reads the chosen option from the
    // value.
    parameter.set(option);
    return setup(parameter, width, height);
}

ofxKPDropDownLabel* ofxKPDropDownLabel::setup(ofParameter<std::string> value, float width, float height) {
    // Off the parameter it referred to before, which may outlive this row.
    parameter.removeListener(this, &ofxKPDropDownLabel::onValueChanged, OF_EVENT_ORDER_AFTER_APP);
    parameter.makeReferenceTo(value);
    b.width = width;
    b.height = height;
    setNeedsRedraw();
    parameter.addListener(this, &ofxKPDropDownLabel::onValueChanged, OF_EVENT_ORDER_AFTER_APP);
    return this;
}

ofAbstractParameter& ofxKPDropDownLabel::getParameter() {
    return parameter;
}

bool ofxKPDropDownLabel::mouseMoved(ofMouseEventArgs& args) {
    return isGuiDrawing() && b.inside(args.x, args.y);
}

bool ofxKPDropDownLabel::mousePressed(ofMouseEventArgs& args) {
    if (!isGuiDrawing() || !b.inside(args.x, args.y)) {
        return false;
    }
    parameter.set(parameter.get());
    return true;
}

bool ofxKPDropDownLabel::mouseDragged(ofMouseEventArgs& args) {
    return mouseMoved(args);
}

bool ofxKPDropDownLabel::mouseReleased(ofMouseEventArgs&) {
    return false;
}

bool ofxKPDropDownLabel::mouseScrolled(ofMouseEventArgs&) {
    return false;
}

bool ofxKPDropDownLabel::setValue(float, float, bool) {
    return false;
}

void ofxKPDropDownLabel::onValueChanged(std::string&) {
    setNeedsRedraw();
}

void ofxKPDropDownLabel::generateDraw() {
    backgroundPath.clear();
    backgroundPath.setFilled(true);
    backgroundPath.setFillColor(thisBackgroundColor);
    backgroundPath.rectangle(b);
    // The text baseline sits 4 pixels below the row's vertical middle, textPadding in from the
    // left.
    textMesh = getTextMesh(parameter.get(), b.x + textPadding, b.y + b.height * 0.5f + 4);
}

void ofxKPDropDownLabel::addDrawing(ofxGuiBatch& batch) {
    batch.add(backgroundPath);
    // The GUI-wide text colour, not the row's own copy.
    const ofxGuiBatch::TextScope text(batch, textColor);
    batch.addText(textMesh);
}
