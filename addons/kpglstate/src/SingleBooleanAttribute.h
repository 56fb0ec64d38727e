/*
 * Records whether one capability is enabled when the record is made, and at destruction enables or
 * disables it again, whatever changed in between.
 */
#pragma once

#include "kpGLAttribute.h"

#include <GL/glew.h>

// Whether a GL capability is enabled.
template <GLenum capability>
class SingleBooleanAttribute : public kpGLAttribute {
public:
    SingleBooleanAttribute() : _enabled(glIsEnabled(capability) == GL_TRUE) {}

    ~SingleBooleanAttribute() override {
        if (_enabled) {
            glEnable(capability);
        } else {
            glDisable(capability);
        }
    }

private:
    bool _enabled;
};
