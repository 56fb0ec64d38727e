/*
 * Implements the behaviour that all controls share: colours copied from the GUI-wide defaults,
 * cached drawing through a batch, settings files through an ofXml per control, geometry, and mouse
 * listener registration. draw() calls prepare to regenerate a marked drawing. It rebuilds the
 * batch through addDrawing only when something changed, then draws it. Geometry setters mark the
 * drawing for regeneration, and size changes also travel up the parent chain.
 */
#include "ofxBaseGui.h"

#include "ofBitmapFont.h"
#include "ofGraphics.h"

const ofColor ofxBaseGui::headerBackgroundColor(64, 64, 64, 255);
const ofColor ofxBaseGui::backgroundColor(0, 0, 0, 255);
const ofColor ofxBaseGui::borderColor(120, 120, 120, 100);
const ofColor ofxBaseGui::textColor(255, 255, 255, 255);
const ofColor ofxBaseGui::fillColor(128, 128, 128, 255);
const int ofxBaseGui::textPadding = 4;
const int ofxBaseGui::defaultWidth = 200;
const int ofxBaseGui::defaultHeight = 18;

ofxBaseGui::ofxBaseGui()
    : thisHeaderBackgroundColor(headerBackgroundColor), thisBackgroundColor(backgroundColor),
      thisBorderColor(borderColor), thisTextColor(textColor), thisFillColor(fillColor),
      serializer(std::make_unique<ofXml>()) {}

// Listeners are removed before the object goes, so the window's events never call into a destroyed
// control.
ofxBaseGui::~ofxBaseGui() {
    unregisterMouseEvents();
}

void ofxBaseGui::draw() {
    const ofColor found = ofGetStyle().color;
    // Made on the first draw; controls drawn only through a group never make one.
    if (!batch) {
        batch = std::make_unique<ofxGuiBatch>();
    }
    // Outside every scope the batch's colour is the one it was made from.
    if (prepare(ofEvents().getFrameNum()) || batch->empty() || found != batch->getColor()) {
        batch->clear(found);
        addDrawing(*batch);
    }
    batch->draw();
}

bool ofxBaseGui::prepare(uint64_t frame) {
    // The frame is noted even when nothing is regenerated, because isGuiDrawing reads it.
    drawnFrame = frame;
    drawnOnce = true;
    if (!needsRedraw) {
        return false;
    }
    generateDraw();
    needsRedraw = false;
    return true;
}

bool ofxBaseGui::isGuiDrawing() const {
    // Unsigned difference: drawn at frame 9 and asked at frame 10 gives 1, so true; asked at frame
    // 11 gives 2, so false.
    return drawnOnce && ofEvents().getFrameNum() - drawnFrame <= 1;
}

void ofxBaseGui::setNeedsRedraw() {
    needsRedraw = true;
}

void ofxBaseGui::loadFromFile(const std::string& filename) {
    // The load result is ignored: a missing file keeps the earlier document, and an unreadable one
    // empties it, after which deserialize only warns.
    serializer->load(filename);
    loadFrom(*serializer);
}

bool ofxBaseGui::saveToFile(const std::string& filename) {
    // Loading first makes the write merge into what the file already holds, keeping elements this
    // parameter does not write; with the file missing, the document last held in memory is used.
    serializer->load(filename);
    saveTo(*serializer);
    return serializer->save(filename);
}

void ofxBaseGui::saveTo(ofXml& xml) {
    xml.serialize(getParameter());
}

void ofxBaseGui::loadFrom(ofXml& xml) {
    xml.deserialize(getParameter());
}

std::string ofxBaseGui::getName() {
    return getParameter().getName();
}

void ofxBaseGui::setName(const std::string& name) {
    getParameter().setName(name);
}

void ofxBaseGui::setPosition(float x, float y) {
    setPosition(ofVec3f(x, y, 0));
}

void ofxBaseGui::setPosition(const ofVec3f& p) {
    // A move does not change the size, so the parent is not told and only this drawing is marked.
    b.setPosition(p.x, p.y);
    setNeedsRedraw();
}

void ofxBaseGui::setSize(float width, float height) {
    b.width = width;
    b.height = height;
    sizeChangedCB();
}

void ofxBaseGui::setShape(float x, float y, float width, float height) {
    b.set(x, y, width, height);
    sizeChangedCB();
}

void ofxBaseGui::setShape(ofRectangle shape) {
    setShape(shape.x, shape.y, shape.width, shape.height);
}

// Every ancestor up the parent chain is told first, then this control's drawing is marked.
void ofxBaseGui::sizeChangedCB() {
    if (parent) {
        parent->sizeChangedCB();
    }
    setNeedsRedraw();
}

ofVec3f ofxBaseGui::getPosition() const {
    return ofVec3f(b.x, b.y, 0);
}

ofRectangle ofxBaseGui::getShape() const {
    return b;
}

float ofxBaseGui::getWidth() const {
    return b.width;
}

float ofxBaseGui::getHeight() const {
    return b.height;
}

ofxBaseGui* ofxBaseGui::getParent() const {
    return parent;
}

void ofxBaseGui::setParent(ofxBaseGui* newParent) {
    parent = newParent;
}

void ofxBaseGui::registerMouseEvents() {
    if (mouseEvents) {
        return;
    }
    // The reference captures the events of the window that is current now; later calls return at
    // once, so listeners are never added twice.
    mouseEvents.emplace();
    ofCoreEvents& events = *mouseEvents->get();
    events.mouseMoved.add(this, &ofxBaseGui::mouseMoved, OF_EVENT_ORDER_BEFORE_APP);
    events.mousePressed.add(this, &ofxBaseGui::mousePressed, OF_EVENT_ORDER_BEFORE_APP);
    events.mouseDragged.add(this, &ofxBaseGui::mouseDragged, OF_EVENT_ORDER_BEFORE_APP);
    events.mouseReleased.add(this, &ofxBaseGui::mouseReleased, OF_EVENT_ORDER_BEFORE_APP);
    events.mouseScrolled.add(this, &ofxBaseGui::mouseScrolled, OF_EVENT_ORDER_BEFORE_APP);
    events.mouseEntered.add(this, &ofxBaseGui::mouseEntered, OF_EVENT_ORDER_BEFORE_APP);
    events.mouseExited.add(this, &ofxBaseGui::mouseExited, OF_EVENT_ORDER_BEFORE_APP);
}

void ofxBaseGui::unregisterMouseEvents() {
    if (!mouseEvents) {
        return;
    }
    // The events of a window that has gone took these listeners with them.
    if (ofCoreEvents* events = mouseEvents->get()) {
        events->mouseMoved.remove(this, &ofxBaseGui::mouseMoved, OF_EVENT_ORDER_BEFORE_APP);
        events->mousePressed.remove(this, &ofxBaseGui::mousePressed, OF_EVENT_ORDER_BEFORE_APP);
        events->mouseDragged.remove(this, &ofxBaseGui::mouseDragged, OF_EVENT_ORDER_BEFORE_APP);
        events->mouseReleased.remove(this, &ofxBaseGui::mouseReleased, OF_EVENT_ORDER_BEFORE_APP);
        events->mouseScrolled.remove(this, &ofxBaseGui::mouseScrolled, OF_EVENT_ORDER_BEFORE_APP);
        events->mouseEntered.remove(this, &ofxBaseGui::mouseEntered, OF_EVENT_ORDER_BEFORE_APP);
        events->mouseExited.remove(this, &ofxBaseGui::mouseExited, OF_EVENT_ORDER_BEFORE_APP);
    }
    // Resetting lets registerMouseEvents listen again later, perhaps to another window.
    mouseEvents.reset();
}

ofVboMesh ofxBaseGui::getTextMesh(const std::string& text, float x, float y) {
    return ofBitmapStringGetMesh(text, x, y);
}

float ofxBaseGui::getTextWidth(const std::string& text) {
    // Only the width of the box placed at the origin is used, so the result does not depend on
    // where the text is drawn.
    return ofBitmapStringGetBoundingBox(text, 0, 0).width;
}
