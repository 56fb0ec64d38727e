#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "ofParameter.h"
#include "ofUtils.h"
#include "ofVec2f.h"

// The value to work with where a parameter is used: clamped to the parameter's minimum and maximum, and its
// default where it is not a finite number. A hand-edited settings file may hold anything; the parameter keeps
// what it was given, so the file changes only when the user saves it.
template <class T>
T valueInRange(const ofParameter<T>& parameter, T defaultValue) {
    const T value = parameter.get();
    if constexpr (std::is_floating_point<T>::value) {
        if (!std::isfinite(value)) return defaultValue;
    }
    return std::clamp(value, parameter.getMin(), parameter.getMax());
}

// Each component on its own, as above.
inline ofVec2f valueInRange(const ofParameter<ofVec2f>& parameter, ofVec2f defaultValue) {
    const ofVec2f& value = parameter.get();
    const auto component = [](float v, float min, float max, float fallback) {
        return std::isfinite(v) ? std::clamp(v, min, max) : fallback;
    };
    return ofVec2f(component(value.x, parameter.getMin().x, parameter.getMax().x, defaultValue.x),
                   component(value.y, parameter.getMin().y, parameter.getMax().y, defaultValue.y));
}

// The text cut at ofMaxTextLength characters.
inline std::string boundedText(const std::string& text) {
    return text.substr(0, ofMaxTextLength);
}
