#pragma once

#include "ofMesh.h"
#include "ofVbo.h"

// A mesh drawn from GL buffers, uploaded again whenever the mesh changed since its last draw.
class ofVboMesh : public ofMesh {
public:
    using ofMesh::ofMesh;
    ofVboMesh() = default;
    ofVboMesh(const ofMesh& mesh) : ofMesh(mesh) {}
    // A copy gets buffers of its own: changing it must not change what the original draws.
    ofVboMesh(const ofVboMesh& other) : ofMesh(other) {}
    ofVboMesh& operator=(const ofVboMesh& other);
    void draw() const override;

private:
    mutable ofVbo vbo;
    mutable uint64_t uploadedVersion = 0;
    mutable bool uploaded = false;
};
