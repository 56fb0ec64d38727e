#pragma once

#include "kpGLAttribute.h"

#include <GL/glew.h>

// The RGB and alpha blend equations.
class BlendEquationAttribute : public kpGLAttribute {
public:
    BlendEquationAttribute();
    ~BlendEquationAttribute() override;

private:
    GLint _rgb;
    GLint _alpha;
};

// The four blend factors: source and destination, RGB and alpha.
class BlendFuncAttribute : public kpGLAttribute {
public:
    BlendFuncAttribute();
    ~BlendFuncAttribute() override;

private:
    GLint _source_rgb;
    GLint _destination_rgb;
    GLint _source_alpha;
    GLint _destination_alpha;
};
