#pragma once

#include "kpURGController.h"
#include "ofBaseApp.h"
#include "ofFbo.h"
#include "ofParameterGroup.h"
#include "ofxKPPanel.h"

#include <memory>
#include <string>

class BlobViewerUI;
class HomoTexUI;
class HomoUI;
class URGViewerUI;

// The window of one scanner: its controller, its four views, its panel and the image its view tree is drawn
// into each frame. Main thread only, with the window's GL context current.
class ofxURGApp : public ofBaseApp {
public:
    explicit ofxURGApp(int index);
    ~ofxURGApp() override;

    void setup() override;
    void update() override;
    void draw() override;
    void windowResized(int width, int height) override;
    void keyPressed(int key) override;
    void keyReleased(int key) override;
    void mouseScrolled(int x, int y, float scrollX, float scrollY) override;

    void allocateWindowImage(int width, int height);

    // Declared first, so it goes last: its thread is stopped after everything else of the window is gone.
    kpURGController controller;
    std::shared_ptr<HomoTexUI> homoTexUI;
    std::shared_ptr<URGViewerUI> urgViewerUI;
    std::shared_ptr<HomoUI> homoUI;
    std::shared_ptr<BlobViewerUI> blobViewerUI;
    ofxKPPanel panel;
    ofParameterGroup parameters;
    ofFbo windowImage;
    int index;

    // Whether scanner windows draw their panels; one flag for all of them.
    static bool showPanels;
};

// base + "_" + index + ".xml"
std::string makeFileName(const std::string& base, int index);
