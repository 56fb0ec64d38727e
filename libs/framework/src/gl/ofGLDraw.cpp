/*
 * Sets up fixed-function client-side vertex, colour and texture-coordinate arrays for one draw
 * call. ofGLClientArrays saves and unbinds the array and element buffers, enables the arrays it is
 * handed, and on destruction disables them, restores the current colour and rebinds the buffers.
 * ofGLDrawVertices2D wraps a single glDrawArrays in one.
 */
#include "ofGLDraw.h"

// While a buffer is bound, gl*Pointer treats the pointer as an offset into it, so both buffers are
// unbound for the object's lifetime.
ofGLClientArrays::ofGLClientArrays() {
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

ofGLClientArrays::~ofGLClientArrays() {
    glDisableClientState(GL_VERTEX_ARRAY);
    if (hasColors) {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4fv(savedColor);
    }
    if (hasTexCoords) {
        glClientActiveTexture(GL_TEXTURE0);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(elementBuffer));
}

void ofGLClientArrays::vertices(int components, const float* data) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(components, GL_FLOAT, 0, data);
}

void ofGLClientArrays::colors(const ofFloatColor* data) {
    // The colour is saved before the array is enabled; the destructor puts it back.
    glGetFloatv(GL_CURRENT_COLOR, savedColor);
    hasColors = true;
    glEnableClientState(GL_COLOR_ARRAY);
    // The stride of one ofFloatColor reads four consecutive floats starting at r for each vertex.
    glColorPointer(4, GL_FLOAT, sizeof(ofFloatColor), &data->r);
}

void ofGLClientArrays::texCoords(const ofVec2f* data) {
    hasTexCoords = true;
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(ofVec2f), &data->x);
}

void ofGLDrawVertices2D(GLenum mode, const float* xy, int count) {
    ofGLClientArrays arrays;
    arrays.vertices(2, xy);
    glDrawArrays(mode, 0, count);
}
