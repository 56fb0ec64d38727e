/*
 * Holds a check box that drives a shared bool parameter. A press inside flips the value and claims
 * the drags and the release that follow. The parameter listener marks a redraw on every change.
 * generateDraw() draws the background, then a square in the fill colour, filled or outlined, and
 * then the name beside it.
 */
#include "ofxToggle.h"

ofxToggle::ofxToggle(ofParameter<bool> parameter, float width, float height) {
    setup(parameter, width, height);
}

ofxToggle::~ofxToggle() {
    value.removeListener(this, &ofxToggle::valueChanged, OF_EVENT_ORDER_AFTER_APP);
}

ofxToggle* ofxToggle::setup(ofParameter<bool> parameter, float width, float height) {
    value.removeListener(this, &ofxToggle::valueChanged, OF_EVENT_ORDER_AFTER_APP);
    value.makeReferenceTo(parameter);
    b.width = width;
    b.height = height;
    bGuiActive = false;
    value.addListener(this, &ofxToggle::valueChanged, OF_EVENT_ORDER_AFTER_APP);
    registerMouseEvents();
    setNeedsRedraw();
    return this;
}

ofAbstractParameter& ofxToggle::getParameter() {
    return value;
}

bool ofxToggle::mouseMoved(ofMouseEventArgs& args) {
    return isGuiDrawing() && b.inside(args.x, args.y);
}

bool ofxToggle::mousePressed(ofMouseEventArgs& args) {
    return setValue(args.x, args.y, true);
}

// Drags are consumed while the press belongs to this toggle, but they change nothing.
bool ofxToggle::mouseDragged(ofMouseEventArgs&) {
    return bGuiActive;
}

bool ofxToggle::mouseReleased(ofMouseEventArgs&) {
    const bool wasActive = bGuiActive;
    bGuiActive = false;
    return wasActive;
}

bool ofxToggle::mouseScrolled(ofMouseEventArgs& args) {
    return isGuiDrawing() && b.inside(args.x, args.y);
}

bool ofxToggle::setValue(float mx, float my, bool check) {
    if (!isGuiDrawing()) {
        bGuiActive = false;
        return false;
    }
    // Only a press inside flips the value; drags pass check false and never flip it.
    if (!check || !b.inside(mx, my)) {
        return false;
    }
    bGuiActive = true;
    // Setting the value notifies valueChanged, which schedules the redraw.
    value.set(!value.get());
    return true;
}

void ofxToggle::generateDraw() {
    bg.clear();
    bg.setFillColor(thisBackgroundColor);
    bg.setFilled(true);
    bg.rectangle(b);

    // The check box: a square of the control's height less a margin, at its left end.
    const ofRectangle box(b.x + textPadding, b.y + textPadding * 0.5f, b.height - textPadding, b.height - textPadding);
    // Filled when on, an outline when off.
    fg.clear();
    fg.setFilled(value.get());
    fg.setFillColor(thisFillColor);
    // The stroke colour and width are set even when the box is filled, so the outlined off state
    // has them.
    fg.setStrokeColor(thisFillColor);
    fg.setStrokeWidth(1);
    fg.rectangle(box);

    // With x 0, textPadding 4 and a height of 20, the box spans x 4 to 16, so the name starts at
    // 20.
    textMesh = getTextMesh(getName(), box.getRight() + textPadding, b.y + b.height * 0.5f + 4);
}

void ofxToggle::addDrawing(ofxGuiBatch& batch) {
    batch.add(bg);
    batch.add(fg);
    const ofxGuiBatch::TextScope text(batch, thisTextColor);
    batch.addText(textMesh);
}

void ofxToggle::valueChanged(bool&) {
    setNeedsRedraw();
}
