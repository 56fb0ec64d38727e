/*
 * One scanner window. setup() builds the four views into the kpFrame tree, gathers the
 * controller's and views' parameters into one panel whose file is named by the window's index,
 * loads the homography and shaders, and starts the controller's thread. Each update() takes over
 * the newest scan, passes the view matrix and homography between the views, renders the blob
 * image, and draws the whole tree into windowImage, which draw() shows under the panel. Keys
 * toggle fullscreen, panels, view visibility and a shader reload; all other keys go to homoUI.
 */
#include "ofxURGApp.h"

#include "BlobViewerUI.h"
#include "HomoTexUI.h"
#include "HomoUI.h"
#include "URGViewerUI.h"
#include "kpFrame.h"

#include "ofAppRunner.h"
#include "ofConstants.h"
#include "ofFileUtils.h"
#include "ofGraphics.h"
#include "ofUtils.h"

#include <cstdio>

// Static, so F1 in any scanner window hides or shows the panels of every scanner window.
bool ofxURGApp::showPanels = true;

// For example makeFileName("urg", 2) gives "urg_2.xml".
std::string makeFileName(const std::string& base, int index) {
    return base + "_" + std::to_string(index) + ".xml";
}

// The controller's console lines name the window as its title does.
ofxURGApp::ofxURGApp(int index) : index(index) {
    controller.setWindowName("URG " + std::to_string(index));
}

// The views leave the window's frame as they are destroyed.
ofxURGApp::~ofxURGApp() = default;

void ofxURGApp::setup() {
    ofSetCircleResolution(90);
    ofBackground(64, 255);
    ofSetFrameRate(40);
    ofSetVerticalSync(true);

    kpFrame* frame = kpFrame::get();
    homoTexUI = std::make_shared<HomoTexUI>();
    frame->addChild(homoTexUI.get(), -1);

    urgViewerUI = std::make_shared<URGViewerUI>(this);
    urgViewerUI->setBlendMode(1);
    frame->addChild(urgViewerUI.get(), -1);

    homoUI = std::make_shared<HomoUI>();
    frame->addChild(homoUI.get(), -1);

    blobViewerUI = std::make_shared<BlobViewerUI>();
    frame->addChild(blobViewerUI.get(), -1);
    // Hidden at start; the 'm' key flips it together with the viewer and homography views.
    blobViewerUI->setVisible(false);

    parameters.setName("Main");
    parameters.add(controller.getParameterGroup());
    parameters.add(urgViewerUI->getParameters());
    parameters.add(homoUI->getParameters());
    parameters.add(blobViewerUI->parameters);

    // With its parents: a data folder that does not exist yet would lose every save.
    ofDirectory::createDirectory("settings/", true, true);
    const std::string panelFile = "settings/" + makeFileName("urg", index);
    panel.buildFromGroup(parameters, panelFile, 10, 10);
    // Loading after building lets stored values replace the defaults through the parameters'
    // listeners, before the controller's thread exists.
    panel.loadFromFile(panelFile);

    homoUI->filePath = "settings/" + makeFileName("urg_homo", index);
    homoUI->load();

    std::printf("_load_shader()\n");
    blobViewerUI->loadShaders();

    // Started only after the panel has loaded, so the thread's first open attempt uses the stored
    // address and range.
    controller.start();
    allocateWindowImage(ofGetWidth(), ofGetHeight());
}

void ofxURGApp::update() {
    ofSetWindowTitle(ofVAArgsToString("URG %u (%s): %s", static_cast<unsigned>(index), controller.getAddress().c_str(),
                                      ofToString(ofGetFrameRate(), 1).c_str()));
    // Must come before frontPoints() is read, since update() is what takes over the thread's
    // newest scan.
    controller.update();
    urgViewerUI->render();
    const ofMatrix4x4 viewMatrix = urgViewerUI->getViewMatrix();
    homoUI->setViewMatrix(viewMatrix);
    // Copies the front scan, which stays unchanged until the next controller.update().
    blobViewerUI->points = controller.frontPoints();
    blobViewerUI->homography = homoUI->getHomography();
    blobViewerUI->render();
    // Target rectangle space back to sensor millimetres, then to view pixels.
    const ofMatrix4x4 blobToView = homoUI->getHomography().getInverse() * viewMatrix;
    homoTexUI->setMatrixAndTexture(blobToView, &blobViewerUI->getTexture());

    windowImage.begin(true);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The tree goes on a ground of the default drawing colour, white.
    ofDrawRectangle(0, 0, ofGetWidth(), ofGetHeight());
    ofEnableBlendMode(OF_BLENDMODE_ALPHA);
    kpFrame::get()->render();
    windowImage.end();
}

void ofxURGApp::draw() {
    windowImage.draw(0, 0);
    if (showPanels) panel.draw();
}

void ofxURGApp::windowResized(int width, int height) {
    allocateWindowImage(width, height);
}

void ofxURGApp::keyPressed(int key) {
    if (key == 'f' || key == 'F') {
        ofToggleFullscreen();
    } else if (key == OF_KEY_F1) {
        showPanels = !showPanels;
    } else if (key == 'm' || key == 'M') {
        // homoTexUI is left out, so 'm' never hides the warped blob texture.
        for (kpContainer* view : {static_cast<kpContainer*>(urgViewerUI.get()), static_cast<kpContainer*>(homoUI.get()),
                                  static_cast<kpContainer*>(blobViewerUI.get())}) {
            view->setVisible(!view->isVisible());
        }
    } else if (key == OF_KEY_F5) {
        std::printf("_load_shader()\n");
        blobViewerUI->loadShaders();
    } else {
        homoUI->keyPressed(key);
    }
}

void ofxURGApp::keyReleased(int key) {
    homoUI->keyReleased(key);
}

void ofxURGApp::mouseScrolled(int, int, float, float scrollY) {
    // A scrollY of 1 multiplies the scale by 1.05 and -1 by 0.95; one step up and one down give
    // 0.9975, not exactly the old scale.
    const float step = 0.05f * scrollY;
    urgViewerUI->setScale(static_cast<float>(urgViewerUI->getScale() * (1.0 + step)));
}

void ofxURGApp::allocateWindowImage(int width, int height) {
    ofFbo::Settings settings;
    settings.width = width;
    settings.height = height;
    settings.numColorbuffers = 1;
    settings.internalformat = GL_RGB8;
    settings.useDepth = false;
    settings.useStencil = false;
    settings.depthStencilAsTexture = false;
    // Reallocated on every resize; nothing is lost, because update() redraws the whole image each
    // frame.
    windowImage.allocate(settings);
}
