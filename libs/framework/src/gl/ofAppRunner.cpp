/*
 * Free functions that pass each call on to the process's main loop, fetched through
 * ofGetMainLoop() every time. Creating a window, binding an app and running the loop go straight
 * to the main loop. The window queries and setters look up the current window and, when there is
 * none, do nothing or return 0, an empty vector or OF_WINDOW. The frame-rate calls go through
 * ofEvents(), so they act on the current window's events or, with no window, on a process-wide
 * set.
 */
#include "ofAppRunner.h"

#include "ofMainLoop.h"

std::shared_ptr<ofAppBaseWindow> ofCreateWindow(const ofWindowSettings& settings) {
    return ofGetMainLoop()->createWindow(settings);
}

void ofRunApp(const std::shared_ptr<ofAppBaseWindow>& window, const std::shared_ptr<ofBaseApp>& app) {
    ofGetMainLoop()->run(window, app);
}

int ofRunMainLoop() {
    return ofGetMainLoop()->loop();
}

void ofCloseWindowsOnTerminationSignals() {
    ofMainLoop::closeWindowsOnTerminationSignals();
}

bool ofTerminationSignalPending() {
    return ofMainLoop::terminationSignalPending();
}

std::shared_ptr<ofAppBaseWindow> ofGetCurrentWindow() {
    return ofGetMainLoop()->getCurrentWindow();
}
ofAppBaseWindow* ofGetWindowPtr() {
    // The shared_ptr returned by getCurrentWindow() is a temporary that ends with this statement,
    // so the raw pointer stays valid only while something else owns the window.
    return ofGetMainLoop()->getCurrentWindow().get();
}
std::shared_ptr<ofBaseApp> ofGetAppPtr() {
    return ofGetMainLoop()->getCurrentApp();
}

int ofGetWidth() {
    // The null check is what lets these be called before any window exists or after the last one
    // has gone.
    ofAppBaseWindow* window = ofGetWindowPtr();
    return window ? window->getWidth() : 0;
}

int ofGetHeight() {
    ofAppBaseWindow* window = ofGetWindowPtr();
    return window ? window->getHeight() : 0;
}

ofVec2f ofGetWindowSize() {
    ofAppBaseWindow* window = ofGetWindowPtr();
    return window ? window->getWindowSize() : ofVec2f();
}

void ofSetWindowTitle(const std::string& title) {
    if (ofAppBaseWindow* window = ofGetWindowPtr()) window->setWindowTitle(title);
}

void ofSetWindowShape(int width, int height) {
    if (ofAppBaseWindow* window = ofGetWindowPtr()) window->setWindowShape(width, height);
}

void ofSetVerticalSync(bool enabled) {
    if (ofAppBaseWindow* window = ofGetWindowPtr()) window->setVerticalSync(enabled);
}

void ofToggleFullscreen() {
    if (ofAppBaseWindow* window = ofGetWindowPtr()) window->toggleFullscreen();
}

void ofSetFullscreen(bool fullscreen) {
    if (ofAppBaseWindow* window = ofGetWindowPtr()) window->setFullscreen(fullscreen);
}

ofWindowMode ofGetWindowMode() {
    ofAppBaseWindow* window = ofGetWindowPtr();
    return window ? window->getWindowMode() : OF_WINDOW;
}

// With no current window this sets the rate of the process-wide event set, not the rate of any
// window.
void ofSetFrameRate(int targetRate) {
    ofEvents().setFrameRate(targetRate);
}
float ofGetFrameRate() {
    return ofEvents().getFrameRate();
}
float ofGetTargetFrameRate() {
    return ofEvents().getTargetFrameRate();
}
uint64_t ofGetFrameNum() {
    return ofEvents().getFrameNum();
}
