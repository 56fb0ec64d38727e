/*
 * Saves both blend equations and all four blend factors at construction and writes them back in
 * the destructor, so a record made by a kpGLState scope undoes blend changes made after it.
 */
#include "BlendAttributes.h"

BlendEquationAttribute::BlendEquationAttribute() {
    // Read as GLint because glGetIntegerv is the integer query; the destructors cast each value
    // back to GLenum.
    glGetIntegerv(GL_BLEND_EQUATION, &_rgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &_alpha);
}

BlendEquationAttribute::~BlendEquationAttribute() {
    glBlendEquationSeparate(static_cast<GLenum>(_rgb), static_cast<GLenum>(_alpha));
}

BlendFuncAttribute::BlendFuncAttribute() {
    glGetIntegerv(GL_BLEND_SRC_RGB, &_source_rgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &_destination_rgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &_source_alpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &_destination_alpha);
}

BlendFuncAttribute::~BlendFuncAttribute() {
    glBlendFuncSeparate(static_cast<GLenum>(_source_rgb), static_cast<GLenum>(_destination_rgb),
                        static_cast<GLenum>(_source_alpha), static_cast<GLenum>(_destination_alpha));
}
