/*
 * Copies one fixed-function matrix at construction, and each kind's destructor reloads it under
 * its own matrix mode. That destructor leaves the mode selected. push_matrix saves the matrix mode
 * before the matrix, so the mode record is destroyed later and puts the mode back.
 */
#include "MatrixAttributes.h"

MatrixAttribute::MatrixAttribute(GLenum matrix_name) {
    glGetFloatv(matrix_name, _matrix);
}

void MatrixAttribute::load(GLenum matrix_mode) const {
    glMatrixMode(matrix_mode);
    glLoadMatrixf(_matrix);
}

MODELVIEW_MatrixAttribute::MODELVIEW_MatrixAttribute() : MatrixAttribute(GL_MODELVIEW_MATRIX) {}

MODELVIEW_MatrixAttribute::~MODELVIEW_MatrixAttribute() {
    load(GL_MODELVIEW);
}

PROJECTION_MatrixAttribute::PROJECTION_MatrixAttribute() : MatrixAttribute(GL_PROJECTION_MATRIX) {}

PROJECTION_MatrixAttribute::~PROJECTION_MatrixAttribute() {
    load(GL_PROJECTION);
}

TEXTURE_MatrixAttribute::TEXTURE_MatrixAttribute() : MatrixAttribute(GL_TEXTURE_MATRIX) {}

TEXTURE_MatrixAttribute::~TEXTURE_MatrixAttribute() {
    load(GL_TEXTURE);
}
