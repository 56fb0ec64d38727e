#pragma once

#include <memory>
#include <string>

#include "ofAppBaseWindow.h"
#include "ofBaseApp.h"
#include "ofVec2f.h"
#include "ofWindowSettings.h"

class ofMainLoop;

// Creates a window from the settings (an ofGLFWWindowSettings gives all of its options); it becomes the
// current window. Null when the window cannot be made.
std::shared_ptr<ofAppBaseWindow> ofCreateWindow(const ofWindowSettings& settings);
// Binds the application to the window; its set-up runs at once, with the window current.
void ofRunApp(const std::shared_ptr<ofAppBaseWindow>& window, const std::shared_ptr<ofBaseApp>& app);
// Runs the main loop until every window is closed, then releases the applications. Returns 0.
int ofRunMainLoop();
// SIGINT, SIGTERM and SIGHUP (unless ignored), however many, close every window from then on, so the main loop ends
// as if the user closed them.
void ofCloseWindowsOnTerminationSignals();
// True from such a signal until the main loop's next pass has asked every window to close.
bool ofTerminationSignalPending();

// The main loop's current window: the one being updated or drawn, or whose event is being notified.
std::shared_ptr<ofAppBaseWindow> ofGetCurrentWindow();
ofAppBaseWindow* ofGetWindowPtr();
std::shared_ptr<ofBaseApp> ofGetAppPtr();

// Of the current window; nothing (or 0) without one.
int ofGetWidth();
int ofGetHeight();
ofVec2f ofGetWindowSize();
void ofSetWindowTitle(const std::string& title);
void ofSetWindowShape(int width, int height);
void ofSetVerticalSync(bool enabled);
void ofToggleFullscreen();
void ofSetFullscreen(bool fullscreen);
ofWindowMode ofGetWindowMode();
void ofSetFrameRate(int targetRate);
float ofGetFrameRate();
float ofGetTargetFrameRate();
uint64_t ofGetFrameNum();
