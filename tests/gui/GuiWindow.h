#pragma once

// One hidden window for the GL tests of the panel widgets: frames are run through the main loop, mouse and
// key events are notified on the window's own events as the window system would, and what was drawn can
// be read back from an offscreen image.
#include "HiddenWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofEvents.h"
#include "ofFbo.h"
#include "ofGraphics.h"
#include "ofMainLoop.h"
#include "ofPixels.h"
#include "ofWindowSettings.h"
#include "ofxBaseGui.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

class GuiTestApp : public ofBaseApp {
public:
    void draw() override {
        for (ofxBaseGui* widget : widgets) {
            widget->draw();
        }
    }
    void mousePressed(int x, int y, int button) override { presses.push_back({x, y, button}); }
    void mouseDragged(int x, int y, int) override { drags.push_back({x, y}); }
    void mouseReleased(int x, int y, int) override { releases.push_back({x, y}); }
    void keyPressed(int key) override { keys.push_back(key); }

    struct Press {
        int x, y, button;
    };
    struct Point {
        int x, y;
    };
    std::vector<ofxBaseGui*> widgets;
    std::vector<Press> presses;
    std::vector<Point> drags;
    std::vector<Point> releases;
    std::vector<int> keys;
};

// The window and its application, made once per test program.
class GuiWindow {
public:
    static GuiWindow& get() {
        static GuiWindow instance;
        return instance;
    }

    bool ok() const { return window != nullptr; }
    ofCoreEvents& events() {
        enter(window);
        return window->events();
    }
    GuiTestApp& app() { return *testApp; }

    // Starts a test from a clean application: nothing drawn, nothing received.
    void reset() {
        for (GuiTestApp* a : {testApp.get(), secondApp.get()}) {
            if (!a) continue;
            a->widgets.clear();
            a->presses.clear();
            a->drags.clear();
            a->releases.clear();
            a->keys.clear();
        }
    }

    // A second window with an application of its own, made on first use; the first window stays current.
    GuiTestApp& otherApp() {
        if (!otherWindow) {
            ofGLFWWindowSettings settings = hiddenWindowSettings(320, 240);
            settings.title = "panel widgets test, second window";
            settings.shareContextWith = window;
            otherWindow = makeHiddenWindow(settings);
            secondApp = std::make_shared<GuiTestApp>();
            ofRunApp(otherWindow, secondApp);
            enter(window);
        }
        return *secondApp;
    }

    // Runs f with the second window current, as its window system callbacks do, then the first again.
    template <class F>
    auto inOtherWindow(F f) {
        otherApp();
        enter(otherWindow);
        auto result = f(otherWindow->events());
        enter(window);
        return result;
    }

    // One pass of the main loop: update and draw of the window (drawing the application's widgets).
    void frame(int count = 1) {
        for (int i = 0; i < count; ++i) {
            ofGetMainLoop()->loopOnce();
        }
        enter(window);
    }

    // Events of the first window, which is current while they are notified, as its callbacks make it.
    bool press(float x, float y, int button = 0) { return events().notifyMousePressed(int(x), int(y), button); }
    bool drag(float x, float y, int button = 0) { return events().notifyMouseDragged(int(x), int(y), button); }
    bool release(float x, float y, int button = 0) { return events().notifyMouseReleased(int(x), int(y), button); }
    bool key(int code) { return events().notifyKeyPressed(code); }

    // Draws the widget into an offscreen image of the window's size over a mid-grey ground and reads it back.
    ofPixels capture(ofxBaseGui& widget, int width = 320, int height = 480) {
        ofFbo fbo;
        fbo.allocate(width, height, GL_RGBA);
        fbo.begin();
        ofClear(90, 90, 110, 255);
        widget.draw();
        fbo.end();
        ofPixels pixels;
        fbo.getTexture().readToPixels(pixels);
        return pixels;
    }

private:
    static void enter(const std::shared_ptr<ofAppBaseWindow>& w) {
        ofGetMainLoop()->setCurrentWindow(w);
        w->makeCurrent();
    }

    GuiWindow() {
        ofGLFWWindowSettings settings = hiddenWindowSettings(640, 480);
        settings.title = "panel widgets test";
        window = makeHiddenWindow(settings);
        if (!window) return;
        testApp = std::make_shared<GuiTestApp>();
        ofRunApp(window, testApp);
    }

    std::shared_ptr<ofAppBaseWindow> window;
    std::shared_ptr<GuiTestApp> testApp;
    std::shared_ptr<ofAppBaseWindow> otherWindow;
    std::shared_ptr<GuiTestApp> secondApp;
};

// A test that needs the window; it fails at once when no window can be made.
class GuiWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GuiWindow::get().ok()) << "no window: run under scripts/with-xvfb";
        GuiWindow::get().reset();
    }
    void TearDown() override { GuiWindow::get().reset(); }

    GuiWindow& w() { return GuiWindow::get(); }
};
