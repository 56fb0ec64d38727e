/*
 * Stores mesh attributes in vectors and raises a version counter on every mutation, including each
 * call of a non-const accessor, so that GL copies can tell when they are stale. draw submits
 * straight from client memory through ofGLClientArrays.
 */
#include "ofMesh.h"

#include "ofGLDraw.h"

// A value outside the enum falls through to GL_TRIANGLES.
GLenum ofGetGLPrimitiveMode(ofPrimitiveMode mode) {
    switch (mode) {
    case OF_PRIMITIVE_TRIANGLES: return GL_TRIANGLES;
    case OF_PRIMITIVE_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
    case OF_PRIMITIVE_TRIANGLE_FAN: return GL_TRIANGLE_FAN;
    case OF_PRIMITIVE_LINES: return GL_LINES;
    case OF_PRIMITIVE_LINE_STRIP: return GL_LINE_STRIP;
    case OF_PRIMITIVE_LINE_LOOP: return GL_LINE_LOOP;
    case OF_PRIMITIVE_POINTS: return GL_POINTS;
    }
    return GL_TRIANGLES;
}

void ofMesh::setMode(ofPrimitiveMode m) {
    mode = m;
    ++version;
}

void ofMesh::addVertex(const ofVec3f& v) {
    vertices.push_back(v);
    ++version;
}

void ofMesh::addVertices(const std::vector<ofVec3f>& v) {
    vertices.insert(vertices.end(), v.begin(), v.end());
    ++version;
}

void ofMesh::addColor(const ofFloatColor& c) {
    colors.push_back(c);
    ++version;
}

void ofMesh::addTexCoord(const ofVec2f& t) {
    texCoords.push_back(t);
    ++version;
}

void ofMesh::addIndex(ofIndexType i) {
    indices.push_back(i);
    ++version;
}

// The appended indices are shifted by the current vertex count, so with 4 vertices here the other
// mesh's index 0 becomes 4. Colours and texture coordinates are appended as they are, without
// padding.
void ofMesh::append(const ofMesh& other) {
    const ofIndexType offset = ofIndexType(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    colors.insert(colors.end(), other.colors.begin(), other.colors.end());
    texCoords.insert(texCoords.end(), other.texCoords.begin(), other.texCoords.end());
    for (ofIndexType i : other.indices) indices.push_back(i + offset);
    ++version;
}

void ofMesh::clear() {
    vertices.clear();
    colors.clear();
    texCoords.clear();
    indices.clear();
    ++version;
}

// The version is raised when the reference is handed out, since the caller may write through it
// later. Even a pure read through a non-const mesh therefore counts as a change.
std::vector<ofVec3f>& ofMesh::getVertices() {
    ++version;
    return vertices;
}

std::vector<ofFloatColor>& ofMesh::getColors() {
    ++version;
    return colors;
}

std::vector<ofVec2f>& ofMesh::getTexCoords() {
    ++version;
    return texCoords;
}

std::vector<ofIndexType>& ofMesh::getIndices() {
    ++version;
    return indices;
}

// Colours and texture coordinates are used only when there is at least one per vertex; shorter
// arrays are ignored entirely. Without indices, every vertex is drawn in order. With indices, they
// are read as GL_UNSIGNED_INT, matching ofIndexType.
void ofMesh::draw() const {
    if (vertices.empty()) return;
    ofGLClientArrays arrays;
    arrays.vertices(3, &vertices[0].x);
    if (colors.size() >= vertices.size()) arrays.colors(colors.data());
    if (texCoords.size() >= vertices.size()) arrays.texCoords(texCoords.data());
    if (indices.empty()) {
        glDrawArrays(ofGetGLPrimitiveMode(mode), 0, GLsizei(vertices.size()));
    } else {
        glDrawElements(ofGetGLPrimitiveMode(mode), GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
    }
}
