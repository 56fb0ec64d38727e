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

    // What the static layer was drawn for; a change of any of it draws the layer again.
    struct StaticLayerKey {
        ofMatrix4x4 viewMatrix;
        int width = 0;
        int height = 0;
        int circleResolution = 0;
        float maxDistance = 0;
        float sensorMinDegree = 0;
        float sensorMaxDegree = 0;
        bool operator==(const StaticLayerKey& other) const;
    };
    StaticLayerKey currentStaticLayerKey() const;
    // Axes, range rings and the sensor's blind sector, into staticLayer.
    void renderStaticLayer(const StaticLayerKey& key);
    void drawRangeRings(float maxDistance, int circleResolution);
    void drawLimitRays(float maxDistance, float minDegree, float maxDegree);

    ofxURGApp* app;
    ofFbo scanImage;
    // Same size and sample count as scanImage, so it is copied into it sample for sample.
    ofFbo staticLayer;
    StaticLayerKey staticLayerKey;
    bool staticLayerValid = false;
    ofMatrix4x4 viewMatrix;
    ofParameterGroup parameters;
    ofParameter<float> urgAngle{"URG Angle", 90};
    ofParameter<float> scale{"Scale", 0.5f};
    ofParameter<float> offset{"Offset", 0.1f};
};
