/*
 * Implements one window's event set. Each notify builds its event arguments, hands them to the
 * matching ofEvent, and returns whether a listener handled them. notifyDraw also stamps the time
 * once the draw listeners return, and derives the frame rate and frame count from those stamps.
 * Side-specific modifier keys are notified twice. ofEvents() chooses the current window's set or a
 * process-wide fallback, and ofCurrentEventsRef remembers that choice with a weak reference to the
 * window.
 */
#include "ofEvents.h"

#include "ofAppBaseWindow.h"
#include "ofAppRunner.h"
#include "ofConstants.h"
#include "ofMainLoop.h"
#include "ofUtils.h"

namespace {
// The frame rate is measured over this many frame intervals.
constexpr size_t frameRateWindow = 30;

// The common code a side-specific modifier is reported with first; 0 for other keys.
int commonModifierCode(int key) {
    switch (key) {
    case OF_KEY_LEFT_CONTROL:
    case OF_KEY_RIGHT_CONTROL: return OF_KEY_CONTROL;
    case OF_KEY_LEFT_SHIFT:
    case OF_KEY_RIGHT_SHIFT: return OF_KEY_SHIFT;
    case OF_KEY_LEFT_ALT:
    case OF_KEY_RIGHT_ALT: return OF_KEY_ALT;
    case OF_KEY_LEFT_SUPER:
    case OF_KEY_RIGHT_SUPER: return OF_KEY_SUPER;
    default: return 0;
    }
}
} // namespace

void ofCoreEvents::setFrameRate(int targetRate) {
    // Zero or negative values mean no target; for example, -5 is stored as 0.
    targetFrameRate = targetRate > 0 ? float(targetRate) : 0;
}

bool ofCoreEvents::notifySetup() {
    ofEventArgs args;
    return setup.notify(args);
}

bool ofCoreEvents::notifyUpdate() {
    ofEventArgs args;
    return update.notify(args);
}

bool ofCoreEvents::notifyDraw() {
    ofEventArgs args;
    const bool handled = draw.notify(args);
    // The stamp is taken after the draw listeners return, so the rate measures the time from one
    // draw to the next.
    frameTimesMicros.push_back(ofGetElapsedTimeMicros());
    // At most 31 stamps are kept, which gives 30 intervals.
    if (frameTimesMicros.size() > frameRateWindow + 1) frameTimesMicros.pop_front();
    if (frameTimesMicros.size() >= 2) {
        // For example, 31 stamps spanning 0.5 s give 30 / 0.5 = 60 frames per second.
        const double span = double(frameTimesMicros.back() - frameTimesMicros.front()) / 1e6;
        // Two stamps can fall in the same microsecond; when the span is 0, the previous rate is
        // kept rather than dividing by zero.
        if (span > 0) frameRate = float(double(frameTimesMicros.size() - 1) / span);
    }
    // frameNum is counted after the listeners, so it reads 0 throughout the first draw.
    ++frameNum;
    return handled;
}

bool ofCoreEvents::notifyExit() {
    ofEventArgs args;
    return exit.notify(args);
}

bool ofCoreEvents::notifyKeyPressed(int key, int keycode, int scancode, uint32_t codepoint, bool isRepeat) {
    ofKeyEventArgs args;
    args.type = ofKeyEventArgs::Pressed;
    args.key = key;
    args.keycode = keycode;
    args.scancode = scancode;
    args.codepoint = codepoint;
    args.isRepeat = isRepeat;
    return notifyKeyEvent(args);
}

bool ofCoreEvents::notifyKeyReleased(int key, int keycode, int scancode, uint32_t codepoint) {
    ofKeyEventArgs args;
    args.type = ofKeyEventArgs::Released;
    args.key = key;
    args.keycode = keycode;
    args.scancode = scancode;
    args.codepoint = codepoint;
    return notifyKeyEvent(args);
}

bool ofCoreEvents::notifyKeyEvent(ofKeyEventArgs& args) {
    const bool pressed = args.type == ofKeyEventArgs::Pressed;
    auto& event = pressed ? keyPressed : keyReleased;
    bool handled = false;
    if (const int common = commonModifierCode(args.key)) {
        // The copy carries the common code and codepoint 0, so listeners of the common code never
        // see a character.
        ofKeyEventArgs commonArgs = args;
        commonArgs.key = common;
        commonArgs.codepoint = 0;
        handled = event.notify(commonArgs);
    }
    // notify is the left operand, so the side-specific event is always sent. With the operands
    // swapped, it would be skipped whenever the common event was handled.
    return event.notify(args) || handled;
}

bool ofCoreEvents::notifyMousePressed(int x, int y, int button) {
    ofMouseEventArgs args(ofMouseEventArgs::Pressed, float(x), float(y), button);
    return notifyMouseEvent(args);
}

bool ofCoreEvents::notifyMouseReleased(int x, int y, int button) {
    ofMouseEventArgs args(ofMouseEventArgs::Released, float(x), float(y), button);
    return notifyMouseEvent(args);
}

bool ofCoreEvents::notifyMouseDragged(int x, int y, int button) {
    ofMouseEventArgs args(ofMouseEventArgs::Dragged, float(x), float(y), button);
    return notifyMouseEvent(args);
}

bool ofCoreEvents::notifyMouseMoved(int x, int y) {
    // Move, scroll, enter and exit events carry button 0, the same value as the left button, so
    // listeners must check the type.
    ofMouseEventArgs args(ofMouseEventArgs::Moved, float(x), float(y), 0);
    return notifyMouseEvent(args);
}

bool ofCoreEvents::notifyMouseScrolled(int x, int y, float scrollX, float scrollY) {
    ofMouseEventArgs args(ofMouseEventArgs::Scrolled, float(x), float(y), 0);
    args.scrollX = scrollX;
    args.scrollY = scrollY;
    return notifyMouseEvent(args);
}

bool ofCoreEvents::notifyMouseEntered(int x, int y) {
    ofMouseEventArgs args(ofMouseEventArgs::Entered, float(x), float(y), 0);
    return notifyMouseEvent(args);
}

bool ofCoreEvents::notifyMouseExited(int x, int y) {
    ofMouseEventArgs args(ofMouseEventArgs::Exited, float(x), float(y), 0);
    return notifyMouseEvent(args);
}

bool ofCoreEvents::notifyMouseEvent(ofMouseEventArgs& args) {
    switch (args.type) {
    case ofMouseEventArgs::Pressed: return mousePressed.notify(args);
    case ofMouseEventArgs::Released: return mouseReleased.notify(args);
    case ofMouseEventArgs::Dragged: return mouseDragged.notify(args);
    case ofMouseEventArgs::Moved: return mouseMoved.notify(args);
    case ofMouseEventArgs::Scrolled: return mouseScrolled.notify(args);
    case ofMouseEventArgs::Entered: return mouseEntered.notify(args);
    case ofMouseEventArgs::Exited: return mouseExited.notify(args);
    }
    // This is reached only for a value outside Type.
    return false;
}

bool ofCoreEvents::notifyWindowResized(int width, int height) {
    ofResizeEventArgs args(width, height);
    return windowResized.notify(args);
}

bool ofCoreEvents::notifyDragEvent(ofDragInfo info) {
    return fileDragEvent.notify(info);
}

ofCoreEvents& ofEvents() {
    if (ofAppBaseWindow* window = ofGetWindowPtr()) return window->events();
    // The fallback set lives for the whole process, so listeners added while no window exists stay
    // on it.
    static ofCoreEvents noWindowEvents;
    return noWindowEvents;
}

ofCurrentEventsRef::ofCurrentEventsRef()
    : events(&ofEvents()), window(ofGetMainLoop()->getCurrentWindow()), ofWindow(ofGetWindowPtr() != nullptr) {}

ofCoreEvents* ofCurrentEventsRef::get() const {
    // Once the window's last shared_ptr is released, get() returns null instead of pointing at
    // events that went with the window.
    return ofWindow && window.expired() ? nullptr : events;
}
