#pragma once

#include "ofColor.h"
#include "ofGLUtils.h"
#include "ofVec2f.h"

// Fixed-function client arrays for one draw call: enables the arrays it is given and disables them again
// when it goes out of scope, with no vertex buffer bound meanwhile. A colour array leaves the current
// colour undefined in GL, so the current colour is saved and put back.
class ofGLClientArrays {
public:
    ofGLClientArrays();
    ~ofGLClientArrays();
    ofGLClientArrays(const ofGLClientArrays&) = delete;
    ofGLClientArrays& operator=(const ofGLClientArrays&) = delete;

    void vertices(int components, const float* data);
    void colors(const ofFloatColor* data);
    void texCoords(const ofVec2f* data);

private:
    GLint arrayBuffer = 0;
    GLint elementBuffer = 0;
    bool hasColors = false;
    bool hasTexCoords = false;
    GLfloat savedColor[4] = {1, 1, 1, 1};
};

// Draws count 2-D points (x, y pairs) with the current colour.
void ofGLDrawVertices2D(GLenum mode, const float* xy, int count);
