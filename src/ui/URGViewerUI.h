#pragma once

#include "kpFullContainer.h"

#include "ofFbo.h"
#include "ofMatrix4x4.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"

class ofxURGApp;

// The live scan of one scanner window, drawn top-down into an image of its own once a frame. It owns the
// window's view matrix (sensor millimetres to view pixels), under which the other views draw too.
class URGViewerUI : public kpFullContainer {
public:
    explicit URGViewerUI(ofxURGApp* app);
    ~URGViewerUI() override;

    // Draws the controller's front scan into the scan image.
    void render();
    ofMatrix4x4 getViewMatrix() const { return viewMatrix; }
    ofParameterGroup& getParameters() { return parameters; }
    float getScale() const { return scale.get(); }
    // Clamped to the range of "Scale".
    void setScale(float value);

    void drawContent() override;
    void updateViewMatrix();

protected:
    void onResized(kpResizedEventArgs& args);
    void onParameterChanged(float& value);
    void allocateScanImage();

    void drawRangeRings(float maxDistance);
    void drawLimitRays(float maxDistance, float minDegree, float maxDegree);

    ofxURGApp* app;
    ofFbo scanImage;
    ofMatrix4x4 viewMatrix;
    ofParameterGroup parameters;
    ofParameter<float> urgAngle{"URG Angle", 90};
    ofParameter<float> scale{"Scale", 0.5f};
    ofParameter<float> offset{"Offset", 0.1f};
};
