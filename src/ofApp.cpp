#include "ofApp.h"

#include "BlobViewerUI.h"
#include "FboAllocation.h"
#include "ParameterRange.h"
#include "ofxURGApp.h"

#include "ofAppRunner.h"
#include "ofUtils.h"

#include <string>

namespace {

const char* const panelFile = "settings.xml";
// The DXGI number of 8-bit BGRA, the format receivers get.
const unsigned long sharedFormat = 87;
const ofVec2f defaultFboSize(960, 240);

} // namespace

ofApp::ofApp(std::vector<std::shared_ptr<ofxURGApp>> apps) : apps(std::move(apps)) {}

ofApp::~ofApp() = default;

void ofApp::setup() {
    sender = SpoutLib::Sender::create("URG");

    fboSize.setName("Fbo Size");
    fboSize.set(defaultFboSize);
    fboSize.setMin(ofVec2f(0, 0));
    fboSize.setMax(ofVec2f(1000, 1000));
    parameters.add(fboSize);

    fboSize.removeListener(this, &ofApp::allocateCombinedImage, 200);
    fboSize.addListener(this, &ofApp::allocateCombinedImage, 200);

    positions.resize(apps.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        positions[i].setName("urg_" + ofToString(i) + " pos");
        positions[i].set(ofVec2f(0, 0));
        positions[i].setMin(ofVec2f(0, 0));
        positions[i].setMax(ofVec2f(1000, 1000));
        parameters.add(positions[i]);
    }

    panel.buildFromGroup(parameters, panelFile, 10, 10);
    panel.setName("kpOrrisline");
    panel.loadFromFile(panelFile);

    // A stored "Fbo Size" has allocated the image through the listener already.
    if (!combinedImage.isAllocated()) {
        ofVec2f size = fboSize;
        allocateCombinedImage(size);
    }
}

void ofApp::update() {
    ofSetWindowTitle(ofVAArgsToString("kpOrrisline: %s", ofToString(ofGetFrameRate(), 1).c_str()));

    // Not cleared: what earlier frames drew stays where no scanner image covers it now.
    combinedImage.begin(true);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const ofVec2f position = valueInRange(positions[i], ofVec2f(0, 0));
        apps[i]->blobViewerUI->getTexture().draw(position.x, position.y);
    }
    combinedImage.end();

    sender->send(combinedImage.getTexture(), false, sharedFormat);
}

void ofApp::draw() {
    combinedImage.draw(0, 0);
    panel.draw();
}

void ofApp::allocateCombinedImage(ofVec2f&) {
    const ofVec2f size = valueInRange(fboSize, defaultFboSize);
    ofFbo::Settings settings;
    settings.width = int(size.x);
    settings.height = int(size.y);
    settings.colorFormats = {GL_RGB};
    settings.useDepth = false;
    settings.useStencil = false;
    if (allocateOrKeep(combinedImage, settings, "Fbo Size") || combinedImage.isAllocated()) return;
    // Refused before any image existed (a stored size at set-up): the default size is used.
    settings.width = int(defaultFboSize.x);
    settings.height = int(defaultFboSize.y);
    allocateOrKeep(combinedImage, settings, "Fbo Size");
}
