#pragma once

#include <cstdint>
#include <vector>

#include "ofColor.h"
#include "ofGLUtils.h"
#include "ofVec2f.h"
#include "ofVec3f.h"

enum ofPrimitiveMode {
    OF_PRIMITIVE_TRIANGLES,
    OF_PRIMITIVE_TRIANGLE_STRIP,
    OF_PRIMITIVE_TRIANGLE_FAN,
    OF_PRIMITIVE_LINES,
    OF_PRIMITIVE_LINE_STRIP,
    OF_PRIMITIVE_LINE_LOOP,
    OF_PRIMITIVE_POINTS,
};

typedef unsigned int ofIndexType;

GLenum ofGetGLPrimitiveMode(ofPrimitiveMode mode);

// Vertices with optional per-vertex colours, texture coordinates and indices, drawn from client memory.
// Colours, where present, replace the current colour for the mesh; texture coordinates apply to whatever
// texture is bound.
class ofMesh {
public:
    ofMesh() = default;
    explicit ofMesh(ofPrimitiveMode mode) : mode(mode) {}
    virtual ~ofMesh() = default;
    ofMesh(const ofMesh&) = default;
    ofMesh& operator=(const ofMesh&) = default;

    void setMode(ofPrimitiveMode mode);
    ofPrimitiveMode getMode() const { return mode; }

    void addVertex(const ofVec3f& v);
    void addVertices(const std::vector<ofVec3f>& v);
    void addColor(const ofFloatColor& c);
    void addTexCoord(const ofVec2f& t);
    void addIndex(ofIndexType i);
    void append(const ofMesh& other);
    void clear();

    // The non-const accessors count as a change of the mesh.
    std::vector<ofVec3f>& getVertices();
    std::vector<ofFloatColor>& getColors();
    std::vector<ofVec2f>& getTexCoords();
    std::vector<ofIndexType>& getIndices();
    const std::vector<ofVec3f>& getVertices() const { return vertices; }
    const std::vector<ofFloatColor>& getColors() const { return colors; }
    const std::vector<ofVec2f>& getTexCoords() const { return texCoords; }
    const std::vector<ofIndexType>& getIndices() const { return indices; }

    size_t getNumVertices() const { return vertices.size(); }
    size_t getNumIndices() const { return indices.size(); }
    bool hasColors() const { return !colors.empty(); }
    bool hasTexCoords() const { return !texCoords.empty(); }
    bool hasIndices() const { return !indices.empty(); }

    virtual void draw() const;

protected:
    // Raised by every change, so a GL copy of the mesh knows when it is stale.
    uint64_t getVersion() const { return version; }

private:
    ofPrimitiveMode mode = OF_PRIMITIVE_TRIANGLES;
    std::vector<ofVec3f> vertices;
    std::vector<ofFloatColor> colors;
    std::vector<ofVec2f> texCoords;
    std::vector<ofIndexType> indices;
    uint64_t version = 0;
};
