#pragma once

#include <string>

#include "ofEvents.h"
#include "ofVec2f.h"
#include "ofWindowSettings.h"

class ofGLRenderer;

// A window of the main loop: its events, its renderer and its GL context.
class ofAppBaseWindow {
public:
    virtual ~ofAppBaseWindow() = default;

    virtual ofCoreEvents& events() = 0;
    virtual ofGLRenderer& renderer() = 0;

    // One frame: update, then draw into the back buffer and swap. The loop makes the window current first.
    virtual void update() = 0;
    virtual void draw() = 0;
    virtual void makeCurrent() = 0;

    virtual bool getWindowShouldClose() = 0;
    virtual void setWindowShouldClose() = 0;
    // Notifies nothing; destroys the window and its context. The size stays readable.
    virtual void close() = 0;
    virtual bool isClosed() const = 0;

    // Size of the drawable area in pixels.
    virtual int getWidth() = 0;
    virtual int getHeight() = 0;
    virtual ofVec2f getWindowSize() = 0;
    virtual ofVec2f getWindowPosition() = 0;
    virtual ofVec2f getScreenSize() = 0;

    virtual void setWindowTitle(const std::string& title) = 0;
    virtual void setWindowPosition(int x, int y) = 0;
    virtual void setWindowShape(int width, int height) = 0;

    virtual ofWindowMode getWindowMode() = 0;
    virtual void setFullscreen(bool fullscreen) = 0;
    virtual void toggleFullscreen() = 0;
    virtual void setVerticalSync(bool enabled) = 0;
};
