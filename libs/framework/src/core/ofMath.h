#pragma once

#include "ofConstants.h"

inline float ofDegToRad(float degrees) {
    return float(degrees * DEG_TO_RAD);
}
inline float ofRadToDeg(float radians) {
    return float(radians * RAD_TO_DEG);
}

inline float ofClamp(float value, float min, float max) {
    return min < max ? (value < min ? min : (value > max ? max : value))
                     : (value < max ? max : (value > min ? min : value));
}

// Maps value from [inputMin, inputMax] to [outputMin, outputMax]; an empty input range gives outputMin.
float ofMap(float value, float inputMin, float inputMax, float outputMin, float outputMax, bool clamp = false);

inline float ofLerp(float start, float stop, float amount) {
    return start + (stop - start) * amount;
}
