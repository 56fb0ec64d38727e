#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ofEvent.h"
#include "ofVec2f.h"

class ofKeyEventArgs : public ofEventArgs {
public:
    enum Type { Pressed, Released };
    Type type = Pressed;
    // The framework's key code: the character for printable keys, OF_KEY_... for the others.
    int key = 0;
    // The window system's key and scan codes, and the Unicode character (0 when the key makes none).
    int keycode = 0;
    int scancode = 0;
    uint32_t codepoint = 0;
    bool isRepeat = false;
};

// Window mouse event: position in window pixels (top-left origin), the button (0 left, 1 middle, 2 right)
// and, for scrolls, the scroll amounts.
class ofMouseEventArgs : public ofEventArgs, public ofVec2f {
public:
    enum Type { Pressed, Moved, Released, Dragged, Scrolled, Entered, Exited };
    ofMouseEventArgs() = default;
    ofMouseEventArgs(Type type, float x, float y, int button = 0) : ofVec2f(x, y), type(type), button(button) {}
    Type type = Moved;
    int button = 0;
    float scrollX = 0;
    float scrollY = 0;
};

class ofResizeEventArgs : public ofEventArgs {
public:
    ofResizeEventArgs() = default;
    ofResizeEventArgs(int width, int height) : width(width), height(height) {}
    int width = 0;
    int height = 0;
};

// Files dropped onto a window, at a position in window pixels.
class ofDragInfo : public ofEventArgs {
public:
    std::vector<std::string> files;
    ofVec2f position;
};

// The events of one window, and its frame counting and target frame rate.
class ofCoreEvents {
public:
    ofEvent<ofEventArgs> setup;
    ofEvent<ofEventArgs> update;
    ofEvent<ofEventArgs> draw;
    ofEvent<ofEventArgs> exit;

    ofEvent<ofKeyEventArgs> keyPressed;
    ofEvent<ofKeyEventArgs> keyReleased;

    ofEvent<ofMouseEventArgs> mouseMoved;
    ofEvent<ofMouseEventArgs> mouseDragged;
    ofEvent<ofMouseEventArgs> mousePressed;
    ofEvent<ofMouseEventArgs> mouseReleased;
    ofEvent<ofMouseEventArgs> mouseScrolled;
    ofEvent<ofMouseEventArgs> mouseEntered;
    ofEvent<ofMouseEventArgs> mouseExited;

    ofEvent<ofResizeEventArgs> windowResized;
    ofEvent<ofDragInfo> fileDragEvent;

    // 0 (the start) means no target: the window does not hold the main loop back.
    void setFrameRate(int targetRate);
    float getTargetFrameRate() const { return targetFrameRate; }
    // Frames per second over the last frames drawn; 0 before the second frame.
    float getFrameRate() const { return frameRate; }
    // Frames drawn so far: 0 during the first update and draw.
    uint64_t getFrameNum() const { return frameNum; }

    // Each returns true when a listener handled the event.
    bool notifySetup();
    bool notifyUpdate();
    bool notifyDraw();
    bool notifyExit();

    // A Control, Shift, Alt or Super key of either side is notified first with the common code
    // (OF_KEY_CONTROL ...) and then with the code of its side; repeats are presses with isRepeat set.
    bool notifyKeyPressed(int key, int keycode = 0, int scancode = 0, uint32_t codepoint = 0, bool isRepeat = false);
    bool notifyKeyReleased(int key, int keycode = 0, int scancode = 0, uint32_t codepoint = 0);
    bool notifyKeyEvent(ofKeyEventArgs& args);

    bool notifyMousePressed(int x, int y, int button);
    bool notifyMouseReleased(int x, int y, int button);
    bool notifyMouseDragged(int x, int y, int button);
    bool notifyMouseMoved(int x, int y);
    bool notifyMouseScrolled(int x, int y, float scrollX, float scrollY);
    bool notifyMouseEntered(int x, int y);
    bool notifyMouseExited(int x, int y);
    bool notifyMouseEvent(ofMouseEventArgs& args);

    bool notifyWindowResized(int width, int height);
    bool notifyDragEvent(ofDragInfo info);

private:
    float targetFrameRate = 0;
    float frameRate = 0;
    uint64_t frameNum = 0;
    std::deque<uint64_t> frameTimesMicros;
};

// The events of the main loop's current window (of a process-wide set while no window exists).
ofCoreEvents& ofEvents();

class ofAppBaseWindow;

// The events of the window current when it was made, held without keeping that window alive: a window's
// events, and their listeners, go with the window, after which get() is null.
class ofCurrentEventsRef {
public:
    ofCurrentEventsRef();
    ofCoreEvents* get() const;

private:
    ofCoreEvents* events;
    std::weak_ptr<ofAppBaseWindow> window;
    bool ofWindow;
};
