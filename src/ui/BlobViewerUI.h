#pragma once

#include "ShaderLoader.h"
#include "kpFullContainer.h"

#include "ofFbo.h"
#include "ofMatrix4x4.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofTexture.h"
#include "ofVbo.h"
#include "ofVec2f.h"

#include <utility>
#include <vector>

// Draws one scanner's points, carried through its homography into the target rectangle, as soft
// additive discs into a floating-point image (the blob image), which the compositor and the warped
// texture view take on. As a container it shows that image, aspect-fitted and centred.
// Main thread only, with the scanner window's GL context current.
class BlobViewerUI : public kpFullContainer {
public:
    BlobViewerUI();
    ~BlobViewerUI() override;

    // (Re)builds both programs from the stage files beside this source file, or from the shader
    // catalogue where a file is missing. Returns the threshold program's link result.
    bool loadShaders();
    // Redraws the blob image completely from points and homography.
    void render();
    // The blob image's texture once it exists, else a 64 by 64 placeholder shared by every renderer.
    ofTexture& getTexture();

    void drawContent() override;

    ofParameterGroup parameters;
    ofParameter<int> fboWidth;
    ofParameter<int> fboHeight;
    ofParameter<float> strength;
    ofParameter<float> radius;
    // Saved with the group; no drawing step reads it.
    ofParameter<float> threshold;

    // Sensor millimetres to the target rectangle (by default the unit square).
    ofMatrix4x4 homography;
    // Sensor millimetres.
    std::vector<ofVec2f> points;

private:
    ofFbo blobImage;
    // The last image size that gave no framebuffer.
    std::pair<int, int> refusedSize{0, 0};
    ofVbo pointBuffer;
    // The points whose discs can reach the image, in their order.
    std::vector<ofVec2f> reachingPoints;
    ShaderLoader pointProgram;
    ShaderLoader thresholdProgram;
};
