#pragma once

#include "kpGLAttribute.h"

#include <GL/glew.h>

// A copy of one of the fixed-function matrices (the GL matrix stacks are not used).
// kpGLState::pop_matrix accepts only records of this kind.
class MatrixAttribute : public kpGLAttribute {
protected:
    explicit MatrixAttribute(GLenum matrix_name);
    // Selects the matrix's mode and loads the saved values; the mode stays selected.
    void load(GLenum matrix_mode) const;

    GLfloat _matrix[16];
};

class MODELVIEW_MatrixAttribute : public MatrixAttribute {
public:
    MODELVIEW_MatrixAttribute();
    ~MODELVIEW_MatrixAttribute() override;
};

class PROJECTION_MatrixAttribute : public MatrixAttribute {
public:
    PROJECTION_MatrixAttribute();
    ~PROJECTION_MatrixAttribute() override;
};

class TEXTURE_MatrixAttribute : public MatrixAttribute {
public:
    TEXTURE_MatrixAttribute();
    ~TEXTURE_MatrixAttribute() override;
};
