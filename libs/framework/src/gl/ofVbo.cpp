/*
 * Keeps the vertex, colour, texture-coordinate and index arrays each in its own Buffer, created on
 * first upload and shared between copies through shared_ptr. The setters upload through upload and
 * record counts and which optional arrays to use. bindArrays points the fixed-function arrays at
 * the buffers and unbindArrays turns them off. draw and drawElements wrap that pair and restore
 * the buffer bindings they found, while bind and unbind split it across several draws, keeping the
 * found binding in foundArrayBuffer between the two calls.
 */
#include "ofVbo.h"

// One GL buffer object with the share group it belongs to; deleted only there.
struct ofVbo::Buffer {
    GLuint id = 0;
    int shareGroup = 0;
    Buffer() : shareGroup(ofGLCurrentShareGroupId()) { glGenBuffers(1, &id); }
    ~Buffer() {
        if (id != 0 && shareGroup != 0 && ofGLCurrentShareGroupId() == shareGroup) glDeleteBuffers(1, &id);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
};

ofVbo::ofVbo() = default;
ofVbo::~ofVbo() = default;

void ofVbo::upload(std::shared_ptr<Buffer>& buffer, GLenum target, const void* data, size_t bytes, int usage) {
    // The buffer object is created once and reused. Each glBufferData replaces its whole storage,
    // so a later upload of fewer elements shrinks it.
    if (!buffer) buffer = std::make_shared<Buffer>();
    const GLenum bindingQuery = target == GL_ARRAY_BUFFER ? GL_ARRAY_BUFFER_BINDING : GL_ELEMENT_ARRAY_BUFFER_BINDING;
    GLint previous = 0;
    glGetIntegerv(bindingQuery, &previous);
    glBindBuffer(target, buffer->id);
    glBufferData(target, GLsizeiptr(bytes), data, GLenum(usage));
    glBindBuffer(target, GLuint(previous));
}

void ofVbo::setVertexData(const ofVec2f* vertices, int total, int usage) {
    // A negative total uploads zero bytes and records no vertices.
    upload(vertexBuffer, GL_ARRAY_BUFFER, vertices, sizeof(ofVec2f) * size_t(total > 0 ? total : 0), usage);
    // Becomes the component count passed to glVertexPointer.
    vertexComponents = 2;
    numVertices = total > 0 ? total : 0;
}

void ofVbo::setVertexData(const ofVec3f* vertices, int total, int usage) {
    upload(vertexBuffer, GL_ARRAY_BUFFER, vertices, sizeof(ofVec3f) * size_t(total > 0 ? total : 0), usage);
    vertexComponents = 3;
    numVertices = total > 0 ? total : 0;
}

void ofVbo::setColorData(const ofFloatColor* colors, int total, int usage) {
    upload(colorBuffer, GL_ARRAY_BUFFER, colors, sizeof(ofFloatColor) * size_t(total > 0 ? total : 0), usage);
    useColors = total > 0;
}

void ofVbo::setTexCoordData(const ofVec2f* texCoords, int total, int usage) {
    upload(texCoordBuffer, GL_ARRAY_BUFFER, texCoords, sizeof(ofVec2f) * size_t(total > 0 ? total : 0), usage);
    useTexCoords = total > 0;
}

void ofVbo::setIndexData(const ofIndexType* indices, int total, int usage) {
    upload(indexBuffer, GL_ELEMENT_ARRAY_BUFFER, indices, sizeof(ofIndexType) * size_t(total > 0 ? total : 0), usage);
    numIndices = total > 0 ? total : 0;
}

void ofVbo::setMesh(const ofMesh& mesh, int usage) {
    const auto& vertices = mesh.getVertices();
    setVertexData(vertices.data(), int(vertices.size()), usage);
    // Colours and texture coordinates are used only when there is one per vertex, and only the
    // first numVertices of each are uploaded. When they are not used, buffers from earlier uploads
    // remain but are not bound.
    const bool colors = !vertices.empty() && mesh.getColors().size() >= vertices.size();
    if (colors) setColorData(mesh.getColors().data(), int(vertices.size()), usage);
    useColors = colors;
    const bool texCoords = !vertices.empty() && mesh.getTexCoords().size() >= vertices.size();
    if (texCoords) setTexCoordData(mesh.getTexCoords().data(), int(vertices.size()), usage);
    useTexCoords = texCoords;
    // Without indices only the count is reset; the index buffer is kept.
    if (mesh.hasIndices()) {
        setIndexData(mesh.getIndices().data(), int(mesh.getNumIndices()), usage);
    } else {
        numIndices = 0;
    }
}

void ofVbo::clear() {
    vertexBuffer.reset();
    colorBuffer.reset();
    texCoordBuffer.reset();
    indexBuffer.reset();
    numVertices = numIndices = 0;
    useColors = useTexCoords = false;
}

void ofVbo::bindArrays() const {
    // Each gl*Pointer call records the buffer bound at that moment, so GL_ARRAY_BUFFER can be
    // rebound for every array and set to 0 at the end without losing them. vertexBuffer must
    // exist, which the callers check.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer->id);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(vertexComponents, GL_FLOAT, 0, nullptr);
    if (useColors && colorBuffer) {
        // Drawing with a colour array leaves the current colour undefined, so it is saved here and
        // restored by glPopAttrib in unbindArrays, which runs under the same condition.
        glPushAttrib(GL_CURRENT_BIT);
        glBindBuffer(GL_ARRAY_BUFFER, colorBuffer->id);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, nullptr);
    }
    if (useTexCoords && texCoordBuffer) {
        glBindBuffer(GL_ARRAY_BUFFER, texCoordBuffer->id);
        glClientActiveTexture(GL_TEXTURE0);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ofVbo::unbindArrays() const {
    glDisableClientState(GL_VERTEX_ARRAY);
    if (useColors && colorBuffer) {
        glDisableClientState(GL_COLOR_ARRAY);
        glPopAttrib();
    }
    if (useTexCoords && texCoordBuffer) {
        glClientActiveTexture(GL_TEXTURE0);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

void ofVbo::bind() const {
    if (!vertexBuffer) return;
    // Kept in a mutable member because bind is const; an unbind without a matching bind restores
    // whatever was saved last.
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &foundArrayBuffer);
    bindArrays();
}

void ofVbo::unbind() const {
    if (!vertexBuffer) return;
    unbindArrays();
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(foundArrayBuffer));
}

void ofVbo::draw(int drawMode, int first, int total) const {
    // first + total must stay within the uploaded vertices.
    if (!vertexBuffer || total <= 0) return;
    bind();
    glDrawArrays(GLenum(drawMode), first, total);
    unbind();
}

void ofVbo::drawElements(int drawMode, int amount) const {
    if (!vertexBuffer || !indexBuffer || amount <= 0) return;
    GLint arrayBuffer = 0, elementBuffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    bindArrays();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer->id);
    // Indices are read as GL_UNSIGNED_INT from the start of the index buffer, and amount is how
    // many of them are drawn.
    glDrawElements(GLenum(drawMode), amount, GL_UNSIGNED_INT, nullptr);
    unbindArrays();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(elementBuffer));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
}
