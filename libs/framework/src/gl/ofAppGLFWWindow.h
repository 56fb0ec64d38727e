#pragma once

#include <map>
#include <memory>
#include <string>

#include "ofAppBaseWindow.h"
#include "ofGLRenderer.h"
#include "ofWindowSettings.h"

struct GLFWwindow;

// A GLFW window with its own GL context (a compatibility context, so the fixed-function interface and
// "#version ... compatibility" shaders both work), events and renderer.
class ofAppGLFWWindow : public ofAppBaseWindow {
public:
    ofAppGLFWWindow();
    ~ofAppGLFWWindow() override;
    ofAppGLFWWindow(const ofAppGLFWWindow&) = delete;
    ofAppGLFWWindow& operator=(const ofAppGLFWWindow&) = delete;

    // Creates the window and its context and makes the context current. Returns false (after logging why)
    // when the window system refuses.
    bool setup(const ofGLFWWindowSettings& settings);

    ofCoreEvents& events() override { return coreEvents; }
    ofGLRenderer& renderer() override { return glRenderer; }

    void update() override;
    void draw() override;
    void makeCurrent() override;

    bool getWindowShouldClose() override;
    void setWindowShouldClose() override;
    void close() override;
    bool isClosed() const override { return window == nullptr; }

    int getWidth() override { return width; }
    int getHeight() override { return height; }
    ofVec2f getWindowSize() override { return ofVec2f(float(width), float(height)); }
    ofVec2f getWindowPosition() override;
    ofVec2f getScreenSize() override;

    void setWindowTitle(const std::string& title) override;
    void setWindowPosition(int x, int y) override;
    void setWindowShape(int width, int height) override;

    ofWindowMode getWindowMode() override { return windowMode; }
    void setFullscreen(bool fullscreen) override;
    void toggleFullscreen() override;
    // The wish to swap in step with the display. Only the window that paces the main loop's pass gets it, so
    // that a pass waits for one refresh of the display however many windows it draws.
    void setVerticalSync(bool enabled) override;
    bool getVerticalSync() const { return verticalSync; }
    void setPacesPass(bool paces);
    // The swap interval last given to the window system: 1 waits for the display, 0 does not.
    int getSwapInterval() const { return swapInterval; }

    GLFWwindow* getGLFWWindow() const { return window; }
    int getContextId() const { return contextId; }
    int getShareGroupId() const { return shareGroupId; }

private:
    struct PendingKey {
        bool active = false;
        int glfwKey = 0;
        int scancode = 0;
        int fallbackKey = 0;
        bool isRepeat = false;
    };

    static void onKey(GLFWwindow* w, int key, int scancode, int action, int mods);
    static void onChar(GLFWwindow* w, unsigned int codepoint);
    static void onCursorPosition(GLFWwindow* w, double x, double y);
    static void onMouseButton(GLFWwindow* w, int button, int action, int mods);
    static void onScroll(GLFWwindow* w, double scrollX, double scrollY);
    static void onCursorEnter(GLFWwindow* w, int entered);
    static void onFramebufferSize(GLFWwindow* w, int width, int height);
    static void onDrop(GLFWwindow* w, int count, const char** paths);
    // The window that a callback concerns, made the main loop's current window with its context current.
    static ofAppGLFWWindow* enter(GLFWwindow* w);

    void flushPendingKey();
    ofVec2f cursorPosition() const;
    void applySwapInterval();

    GLFWwindow* window = nullptr;
    ofGLFWWindowSettings settings;
    ofCoreEvents coreEvents;
    ofGLRenderer glRenderer;
    int width = 0;
    int height = 0;
    int contextId = 0;
    int shareGroupId = 0;
    ofWindowMode windowMode = OF_WINDOW;
    // On by default, as drivers have it.
    bool verticalSync = true;
    bool pacesPass = true;
    int swapInterval = -1;
    int windowedX = 0, windowedY = 0, windowedWidth = 0, windowedHeight = 0;
    int lastPressedButton = 0;
    int buttonsDown = 0;
    PendingKey pendingKey;
    // The code each held printable key was reported with, so its release reports the same.
    std::map<int, int> pressedPrintableKeys;

    friend void ofAppGLFWWindowFlushInput();
};

// Reports key presses still waiting for their character; the main loop calls it after polling events.
void ofAppGLFWWindowFlushInput();
