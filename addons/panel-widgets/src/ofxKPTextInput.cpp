/*
 * Implements the text field. A static set of live instances lets a press in one field commit
 * whatever the others are editing. A key listener on the window's core events edits a private copy
 * of the text, and commit writes that copy into the parameter. Drawing is split in two:
 * generateDraw builds the ground, the value box and the text mesh, while prepare tracks the caret
 * blink, the caret position and whether the value box is visible, and asks for a redraw when they
 * change. Widths come from a fixed per-character advance.
 */
#include "ofxKPTextInput.h"

#include "ofConstants.h"
#include "ofUtils.h"

#include <algorithm>
#include <vector>

namespace {

// Width of n characters of the GUI font, in whole pixels.
int textWidth(std::size_t n) {
    // Truncates toward zero: 3 characters give int(23.985) = 23, and 5 give 39.
    return int(double(n) * ofxKPTextInput::charWidth);
}

} // namespace

std::set<ofxKPTextInput*> ofxKPTextInput::instances;

ofxKPTextInput::ofxKPTextInput(ofParameter<std::string> value, float width, float height) {
    setup(value, width, height);
    // Registered only after setup, and the destructor removes it again.
    instances.insert(this);
}

ofxKPTextInput::~ofxKPTextInput() {
    parameter.removeListener(this, &ofxKPTextInput::onValueChanged, OF_EVENT_ORDER_AFTER_APP);
    unlistenToKeys();
    instances.erase(this);
}

ofxKPTextInput* ofxKPTextInput::setup(ofParameter<std::string> value, float width, float height) {
    // Dropped first so a repeated setup does not listen twice to the parameter or to the keys.
    parameter.removeListener(this, &ofxKPTextInput::onValueChanged, OF_EVENT_ORDER_AFTER_APP);
    parameter.makeReferenceTo(value);
    b.width = width;
    b.height = height;
    setNeedsRedraw();
    parameter.addListener(this, &ofxKPTextInput::onValueChanged, OF_EVENT_ORDER_AFTER_APP);

    unlistenToKeys();
    // The keys of the window whose set-up builds the panel.
    keyEvents.emplace();
    ofCoreEvents& events = *keyEvents->get();
    events.keyPressed.remove(this, &ofxKPTextInput::onKeyPressed, OF_EVENT_ORDER_AFTER_APP);
    events.keyPressed.add(this, &ofxKPTextInput::onKeyPressed, OF_EVENT_ORDER_AFTER_APP);
    return this;
}

void ofxKPTextInput::unlistenToKeys() {
    // The events of a window that has gone took the listener with them.
    if (ofCoreEvents* events = keyEvents ? keyEvents->get() : nullptr) {
        events->keyPressed.remove(this, &ofxKPTextInput::onKeyPressed, OF_EVENT_ORDER_AFTER_APP);
    }
    keyEvents.reset();
}

ofAbstractParameter& ofxKPTextInput::getParameter() {
    return parameter;
}

std::string ofxKPTextInput::getPrefix() const {
    const std::string name = parameter.getName();
    return name.empty() ? std::string() : name + " ";
}

std::string ofxKPTextInput::getDisplayText() const {
    return getPrefix() + parameter.get().substr(0, ofMaxTextLength);
}

void ofxKPTextInput::commit() {
    // Editing ends before the set, so the listeners it calls already see the field out of edit
    // mode.
    editing = false;
    parameter.set(editText);
    setNeedsRedraw();
}

void ofxKPTextInput::onValueChanged(std::string&) {
    setNeedsRedraw();
}

// Returning false from these handlers lets every move, drag, release and scroll pass on to other
// controls.
bool ofxKPTextInput::mouseMoved(ofMouseEventArgs&) {
    return false;
}

bool ofxKPTextInput::mouseDragged(ofMouseEventArgs&) {
    return false;
}

bool ofxKPTextInput::mouseReleased(ofMouseEventArgs&) {
    return false;
}

bool ofxKPTextInput::mouseScrolled(ofMouseEventArgs&) {
    return false;
}

bool ofxKPTextInput::setValue(float, float, bool) {
    return false;
}

bool ofxKPTextInput::mousePressed(ofMouseEventArgs& args) {
    // A press outside the field, or while the GUI is not drawn, is left to other controls.
    if (!isGuiDrawing() || !b.inside(args.x, args.y)) {
        return false;
    }
    // A commit notifies listeners, which may destroy inputs: walk a copy and skip the ones gone meanwhile.
    const std::vector<ofxKPTextInput*> others(instances.begin(), instances.end());
    for (ofxKPTextInput* other : others) {
        if (other != this && instances.count(other) && other->editing && other->parameter.isSerializable()) {
            other->commit();
        }
    }
    // A read-only field never enters editing; a field that is already editing keeps its copy and
    // only moves the caret.
    if (parameter.isSerializable() && !editing) {
        editText = parameter.get().substr(0, ofMaxTextLength);
        editing = true;
        setNeedsRedraw();
    }
    if (editing) {
        // Caret from the click: with a 5-character prefix p is 39, and a click 80 pixels in gives
        // 80 - 39 - 10 = 31; the first i whose textWidth(i) exceeds 31 is 5, so the caret lands at
        // index 5, or at the end of a shorter text.
        const int d = int(args.x - b.x);
        const int p = textWidth(getPrefix().size());
        caret = editText.size();
        for (std::size_t i = 0; i < editText.size(); ++i) {
            if (d - p - 10 < textWidth(i)) {
                caret = i;
                break;
            }
        }
    }
    // Any press inside is consumed, whether or not the field is read-only.
    return true;
}

void ofxKPTextInput::onKeyPressed(ofKeyEventArgs& args) {
    if (!editing) {
        return;
    }
    const int key = args.key;
    switch (key) {
    case OF_KEY_BACKSPACE:
        // Backspace removes the character left of the caret and Delete the one at it; each does
        // nothing at its end of the text.
        if (!editText.empty() && caret > 0) {
            editText.erase(caret - 1, 1);
            --caret;
            setNeedsRedraw();
        }
        break;
    case OF_KEY_DEL:
        if (!editText.empty() && caret < editText.size()) {
            editText.erase(caret, 1);
            setNeedsRedraw();
        }
        break;
    // Arrow, Home and End keys only move the caret, within 0 to the text length, and need no
    // redraw here because prepare notices the change of index.
    case OF_KEY_LEFT:
        if (caret > 0) {
            --caret;
        }
        break;
    case OF_KEY_RIGHT:
        if (caret < editText.size()) {
            ++caret;
        }
        break;
    case OF_KEY_HOME: caret = 0; break;
    case OF_KEY_END: caret = editText.size(); break;
    // Key code 10 commits just as OF_KEY_RETURN does.
    case 10:
    case OF_KEY_RETURN: commit(); break;
    default:
        // Only printable ASCII is inserted, and nothing once the copy holds ofMaxTextLength
        // characters.
        if (key >= 32 && key <= 126 && editText.size() < ofMaxTextLength) {
            editText.insert(caret, 1, char(key));
            ++caret;
            setNeedsRedraw();
        }
        break;
    }
}

void ofxKPTextInput::generateDraw() {
    const std::string prefix = getPrefix();
    const std::string shown = editing ? prefix + editText : getDisplayText();

    // A read-only line's ground reaches as far as its text, past the panel's edge if need be, so that a long
    // status stays readable over whatever lies beside the panel.
    ofRectangle ground = b;
    if (!parameter.isSerializable()) {
        ground.width = std::max(b.width, getTextWidth(shown) + 2 * textPadding);
    }
    backgroundPath.clear();
    backgroundPath.setFilled(true);
    backgroundPath.setFillColor(thisFillColor);
    backgroundPath.rectangle(ground);

    // The value box starts half a character before the value: with a 5-character prefix that is 39
    // - 3.5 = 35.5 plus textPadding, truncated to whole pixels.
    const int offset = int(float(textWidth(prefix.size())) - float(textWidth(1)) * 0.5f + float(textPadding));
    valueBoxPath.clear();
    valueBoxPath.setFilled(true);
    valueBoxPath.setFillColor(thisBackgroundColor);
    valueBoxPath.rectangle(b.x + offset, b.y, b.width - offset, b.height);

    textMesh = getTextMesh(shown, b.x + textPadding, b.y + b.height * 0.5f + 4);
}

bool ofxKPTextInput::prepare(uint64_t frame) {
    const bool changed = ofxBaseGui::prepare(frame);
    Shown now;
    // Blink: the caret shows while the elapsed milliseconds modulo 500 exceed 250, roughly half of
    // every 500 ms.
    now.caret = editing && ofGetElapsedTimeMillis() % 500 > 250;
    now.caretIndex = caret;
    now.valueBox = parameter.isSerializable();
    // Returns true whenever any of the three values differs from the last drawn state, forcing a
    // redraw even when the generated paths are unchanged.
    if (now == shown) {
        return changed;
    }
    shown = now;
    return true;
}

void ofxKPTextInput::addDrawing(ofxGuiBatch& batch) {
    batch.add(backgroundPath);
    // A read-only field shows only its ground and its text.
    if (shown.valueBox) {
        batch.add(valueBoxPath);
    }
    // The GUI-wide text colour, not the field's own copy; the caret is drawn in it too.
    const ofxGuiBatch::TextScope text(batch, textColor);
    batch.addText(textMesh);
    if (shown.caret) {
        const std::size_t n = getPrefix().size() + shown.caretIndex;
        // Draws a 2-pixel bar one pixel right of the width of the prefix plus caretIndex
        // characters, inset by one pixel at the top and bottom.
        batch.addRectangle(ofRectangle(b.x + textPadding + textWidth(n) + 1, b.y + 1, 2, b.height - 2));
    }
}
