#pragma once

#include "ofEvents.h"

// Base of the application objects the main loop drives, one per window. The main loop subscribes these
// callbacks to the window's events at priority OF_EVENT_ORDER_APP (100); every one is empty here.
class ofBaseApp {
public:
    virtual ~ofBaseApp() = default;

    virtual void setup() {}
    virtual void update() {}
    virtual void draw() {}
    virtual void exit() {}

    virtual void windowResized(int, int) {}
    virtual void keyPressed(int) {}
    virtual void keyReleased(int) {}

    virtual void mouseMoved(int, int) {}
    virtual void mouseDragged(int, int, int) {}
    virtual void mousePressed(int, int, int) {}
    virtual void mouseReleased(int, int, int) {}
    virtual void mouseScrolled(int, int, float, float) {}
    virtual void mouseEntered(int, int) {}
    virtual void mouseExited(int, int) {}

    virtual void dragEvent(ofDragInfo) {}
};
