/*
 * Shows an enumeration parameter as a collapsible group: a header with the name, the current value
 * and an arrow, then one label row per name in the value's table. A row click reads the option
 * text into a copy of the current value, which resolves it by name, and sets the parameter. A
 * change of the parameter only flags a rebuild, done later in updateChildren, so a row is not
 * destroyed while its own event runs. A press on the header opens or closes the list and notifies
 * toggledEvent.
 */
#include "ofxKPDropDownList.h"

#include "ofUtils.h"

#include <cmath>
#include <sstream>

ofxKPDropDownList::ofxKPDropDownList(ofParameter<ofxEnumBase> value, float width, float height) {
    setup(value, width, height);
}

ofxKPDropDownList::~ofxKPDropDownList() {
    parameter.removeListener(this, &ofxKPDropDownList::onValueChanged, OF_EVENT_ORDER_AFTER_APP);
    // The group's collection is emptied before the rows it points to are freed.
    collection.clear();
    removeOptions();
}

ofEvent<ofxKPDropDownList*>& ofxKPDropDownList::toggledEvent() {
    static ofEvent<ofxKPDropDownList*> event;
    return event;
}

ofxKPDropDownList* ofxKPDropDownList::setup(ofParameter<ofxEnumBase> value, float, float) {
    ofxGuiGroup::setup(value.getName(), "", 0, 0);
    parameters.clear();
    parameter.removeListener(this, &ofxKPDropDownList::onValueChanged, OF_EVENT_ORDER_AFTER_APP);
    parameter.makeReferenceTo(value);
    parameter.addListener(this, &ofxKPDropDownList::onValueChanged, OF_EVENT_ORDER_AFTER_APP);
    rebuildOptions();
    return this;
}

void ofxKPDropDownList::removeOptions() {
    for (auto& row : options) {
        row->getParameter().cast<std::string>().removeListener(this, &ofxKPDropDownList::onOptionClicked,
                                                               OF_EVENT_ORDER_AFTER_APP);
    }
    options.clear();
}

void ofxKPDropDownList::rebuildOptions() {
    // Rows leave the group before removeOptions frees them.
    clear();
    removeOptions();
    for (const std::string& name : parameter.get().getNames()) {
        auto row = std::make_unique<ofxKPDropDownLabel>();
        row->setup(name, defaultWidth, defaultHeight);
        add(row.get());
        ofParameter<std::string>& option = row->getParameter().cast<std::string>();
        // Removing first keeps one listener from being added twice to the same option.
        option.removeListener(this, &ofxKPDropDownList::onOptionClicked, OF_EVENT_ORDER_AFTER_APP);
        option.addListener(this, &ofxKPDropDownList::onOptionClicked, OF_EVENT_ORDER_AFTER_APP);
        options.push_back(std::move(row));
    }
}

ofAbstractParameter& ofxKPDropDownList::getParameter() {
    return parameter;
}

void ofxKPDropDownList::onValueChanged(ofxEnumBase&) {
    // Only the header is redrawn now; the rows follow in updateChildren.
    rebuildPending = true;
    generateDraw();
}

void ofxKPDropDownList::onOptionClicked(const void*, std::string& option) {
    // A copy keeps the table, so reading the option text resolves it by name.
    ofxEnumBase chosen = parameter.get();
    std::istringstream in(option);
    in >> chosen;
    parameter.set(chosen);
}

void ofxKPDropDownList::generateDraw() {
    ofxGuiGroup::generateDraw();
    textMesh = getTextMesh(parameter.getName() + ": " + ofToString(parameter.get()), b.x + textPadding,
                           b.y + spacingNextElement + header * 0.5f + 4);

    const float a = header * 0.5f;
    // Centres land on half-pixel positions, and cx is 1 pixel further right.
    const float cx = std::trunc(b.width + b.x - a - 0.5f) + 0.5f + 1;
    const float cy = std::trunc(b.y + 1 + spacingNextElement + a - 0.5f) + 0.5f;
    const float w = std::trunc(a * 0.5f) * 2;
    // With header 20, a is 10, w is 10 and t is trunc(8.66 / 3) * 3 = 6. Keeping t a multiple of 3
    // keeps the triangle's thirds whole, here 2 and 4 pixels.
    const float t = float(std::trunc((std::sqrt(3.0) * a * 0.5) / 3) * 3);
    arrowMesh.clear();
    arrowMesh.setMode(OF_PRIMITIVE_TRIANGLES);
    arrowMesh.addVertex(ofVec3f(cx - w / 2, cy - t / 3, 0));
    arrowMesh.addVertex(ofVec3f(cx + w / 2, cy - t / 3, 0));
    arrowMesh.addVertex(ofVec3f(cx, cy + 2 * t / 3, 0));

    openFramePath.clear();
    openFramePath.setColor(ofColor(255, 255, 255, 255));
    openFramePath.setStrokeColor(ofColor(255, 255, 255, 255));
    openFramePath.setFilled(false);
    openFramePath.setStrokeWidth(1);
    // The frame is twice the arrow's width and height and is centred on it; it is drawn only while
    // the list is open.
    openFramePath.rectangle(cx - w, cy - 4 * t / 3, 2 * w, 8 * t / 3);
}

bool ofxKPDropDownList::updateChildren() {
    bool changed = false;
    if (rebuildPending) {
        rebuildOptions();
        rebuildPending = false;
        changed = true;
    }
    // A rebuild adds rows, which would open a closed list.
    if (minimized && b.height != getMinimizedHeight()) {
        minimize();
        changed = true;
    }
    return changed;
}

// The arrow in the drawing colour that the list itself found, after the group restored it.
void ofxKPDropDownList::addDrawing(ofxGuiBatch& batch) {
    ofxGuiGroup::addDrawing(batch);
    batch.addTriangles(arrowMesh);
    if (!minimized) {
        batch.add(openFramePath);
    }
}

bool ofxKPDropDownList::setValue(float mx, float my, bool check) {
    if (!isGuiDrawing()) {
        // While the GUI is not drawn, no press activates the list.
        bGuiActive = false;
        return false;
    }
    if (!check || !b.inside(mx, my)) {
        return false;
    }
    bGuiActive = true;
    // Opening consumes the press; closing lets the group hand it on to the rows, drawn in the last frame.
    bool handled;
    if (minimized) {
        maximize();
        handled = true;
    } else {
        minimize();
        handled = false;
    }
    // notify takes an lvalue, hence the named copy of this.
    ofxKPDropDownList* self = this;
    // Every list shares this event, so listeners tell lists apart by the pointer.
    toggledEvent().notify(self);
    return handled;
}
