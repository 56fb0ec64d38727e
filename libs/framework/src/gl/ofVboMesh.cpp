/*
 * Draws the mesh from GL buffers, refilling them only when the mesh version differs from the one
 * last uploaded, and draws by index when the mesh has indices.
 */
#include "ofVboMesh.h"

ofVboMesh& ofVboMesh::operator=(const ofVboMesh& other) {
    if (this == &other) return *this;
    ofMesh::operator=(other);
    // Fresh buffers for the copy, filled at its first draw.
    vbo = ofVbo();
    uploaded = false;
    return *this;
}

void ofVboMesh::draw() const {
    if (getNumVertices() == 0) return;
    if (!uploaded || uploadedVersion != getVersion()) {
        vbo.setMesh(*this, GL_STATIC_DRAW);
        uploadedVersion = getVersion();
        uploaded = true;
    }
    const GLenum mode = ofGetGLPrimitiveMode(getMode());
    if (hasIndices()) {
        vbo.drawElements(int(mode), int(getNumIndices()));
    } else {
        vbo.draw(int(mode), 0, int(getNumVertices()));
    }
}
