/*
 * Linear remapping between ranges: 5 in [0, 10] mapped to [100, 200] gives 150.
 */
#include "ofMath.h"

#include <cmath>

float ofMap(float value, float inputMin, float inputMax, float outputMin, float outputMax, bool clamp) {
    // Avoids dividing by a zero-width input range.
    if (std::fabs(inputMin - inputMax) < 1e-30f) return outputMin;
    float out = (value - inputMin) / (inputMax - inputMin) * (outputMax - outputMin) + outputMin;
    // ofClamp accepts outputMin above outputMax, so reversed ranges clamp too.
    if (clamp) out = ofClamp(out, outputMin, outputMax);
    return out;
}
