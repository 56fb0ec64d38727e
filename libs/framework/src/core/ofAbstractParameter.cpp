/*
 * Implements the checked cast of a parameter to a group, which throws std::runtime_error naming
 * the parameter and both types when the parameter is of another kind.
 */
#include "ofAbstractParameter.h"

#include "ofParameterGroup.h"

#include <stdexcept>

void ofAbstractParameter::throwBadCast(const char* wanted) const {
    throw std::runtime_error("ofAbstractParameter::cast: parameter \"" + getName() + "\" of type " + type() +
                             " is not a " + wanted);
}

ofParameterGroup& ofAbstractParameter::castGroup() {
    auto* group = dynamic_cast<ofParameterGroup*>(this);
    // throwBadCast never returns, so only a real group reaches the dereference.
    if (!group) throwBadCast(typeid(ofParameterGroup).name());
    return *group;
}

const ofParameterGroup& ofAbstractParameter::castGroup() const {
    auto* group = dynamic_cast<const ofParameterGroup*>(this);
    if (!group) throwBadCast(typeid(ofParameterGroup).name());
    return *group;
}
