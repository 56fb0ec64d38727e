#pragma once

#include <memory>

#include "ofColor.h"
#include "ofGLUtils.h"
#include "ofMesh.h"
#include "ofVec2f.h"
#include "ofVec3f.h"

// Vertex data in GL buffer objects, drawn with the fixed-function arrays (so shaders read it as gl_Vertex,
// gl_Color and gl_MultiTexCoord0). Copies share the buffers.
class ofVbo {
public:
    ofVbo();
    ~ofVbo();

    // usage is GL_STATIC_DRAW, GL_DYNAMIC_DRAW or GL_STREAM_DRAW.
    void setVertexData(const ofVec2f* vertices, int total, int usage);
    void setVertexData(const ofVec3f* vertices, int total, int usage);
    void setColorData(const ofFloatColor* colors, int total, int usage);
    void setTexCoordData(const ofVec2f* texCoords, int total, int usage);
    void setIndexData(const ofIndexType* indices, int total, int usage);
    void setMesh(const ofMesh& mesh, int usage);
    void clear();

    // drawMode is a GL primitive (GL_POINTS, GL_TRIANGLES ...).
    void draw(int drawMode, int first, int total) const;
    void drawElements(int drawMode, int amount) const;
    // For several glDrawArrays of ranges: bind makes the buffers the current arrays, unbind ends that and
    // puts back the array buffer binding that bind found.
    void bind() const;
    void unbind() const;

    int getNumVertices() const { return numVertices; }
    int getNumIndices() const { return numIndices; }

private:
    struct Buffer;
    static void upload(std::shared_ptr<Buffer>& buffer, GLenum target, const void* data, size_t bytes, int usage);
    void bindArrays() const;
    void unbindArrays() const;

    std::shared_ptr<Buffer> vertexBuffer, colorBuffer, texCoordBuffer, indexBuffer;
    int vertexComponents = 3;
    int numVertices = 0;
    int numIndices = 0;
    bool useColors = false;
    bool useTexCoords = false;
    mutable GLint foundArrayBuffer = 0;
};
