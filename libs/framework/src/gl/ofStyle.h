#pragma once

#include "ofColor.h"
#include "ofConstants.h"

// The drawing style of a renderer: what ofPushStyle saves and ofPopStyle puts back.
struct ofStyle {
    ofColor color{255, 255, 255, 255};
    ofColor bgColor{60, 60, 60, 255};
    bool bFill = true;
    ofBlendMode blendingMode = OF_BLENDMODE_ALPHA;
    int circleResolution = 20;
    float lineWidth = 1;
};
