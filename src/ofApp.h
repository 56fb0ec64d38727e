#pragma once

#include "SpoutLibSender.h"

#include "ofBaseApp.h"
#include "ofFbo.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofVec2f.h"
#include "ofxKPPanel.h"

#include <memory>
#include <vector>

class ofxURGApp;

// The compositor window: every frame it draws each scanner's blob image at that scanner's position
// into one combined image and shares it with other programs as the sender "URG".
// Main thread only, with the compositor window's GL context current.
class ofApp : public ofBaseApp {
public:
    explicit ofApp(std::vector<std::shared_ptr<ofxURGApp>> apps);
    ~ofApp() override;

    void setup() override;
    void update() override;
    void draw() override;

    // Listener of "Fbo Size": allocates the combined image at the parameter's current value.
    void allocateCombinedImage(ofVec2f& size);

    std::vector<std::shared_ptr<ofxURGApp>> apps;
    ofxKPPanel panel;
    // "Fbo Size" first, then "urg_<i> pos" in index order.
    ofParameterGroup parameters;
    std::vector<ofParameter<ofVec2f>> positions;
    ofParameter<ofVec2f> fboSize;
    std::shared_ptr<SpoutLib::Sender> sender;
    ofFbo combinedImage;
};
