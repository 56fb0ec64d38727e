#pragma once

#include <memory>
#include <string>

#include "ofVec2f.h"

enum ofWindowMode {
    OF_WINDOW = 0,
    OF_FULLSCREEN = 1,
    OF_GAME_MODE = 2,
};

class ofAppBaseWindow;

class ofWindowSettings {
public:
    virtual ~ofWindowSettings() = default;

    std::string title;
    ofWindowMode windowMode = OF_WINDOW;

    void setSize(int w, int h) {
        width = w;
        height = h;
    }
    int getWidth() const { return width; }
    int getHeight() const { return height; }

    // Without a position the window system places the window.
    void setPosition(const ofVec2f& p) {
        position = p;
        positionSet = true;
    }
    const ofVec2f& getPosition() const { return position; }
    bool isPositionSet() const { return positionSet; }

protected:
    int width = 1024;
    int height = 768;
    ofVec2f position;
    bool positionSet = false;
};

class ofGLWindowSettings : public ofWindowSettings {
public:
    // A major version below 3 gives the fixed-function renderer of a compatibility context.
    void setGLVersion(int major, int minor) {
        glVersionMajor = major;
        glVersionMinor = minor;
    }
    int glVersionMajor = 2;
    int glVersionMinor = 1;
};

class ofGLFWWindowSettings : public ofGLWindowSettings {
public:
    int numSamples = 4;
    bool doubleBuffering = true;
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 0;
    bool stereo = false;
    bool visible = true;
    bool iconified = false;
    bool decorated = true;
    bool resizable = true;
    // Index of the monitor a full-screen window covers.
    int monitor = 0;
    // Full screen across all monitors instead of one.
    bool multiMonitorFullScreen = false;
    // The window whose GL context the new window's context shares objects with.
    std::shared_ptr<ofAppBaseWindow> shareContextWith;
};
