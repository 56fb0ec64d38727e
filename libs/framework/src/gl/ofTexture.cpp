/*
 * Wraps one GL texture. Its name is a shared Name that deletes the texture when the last ofTexture
 * holding it goes, while texData mirrors the size, target, filters and wrap modes for the GL side.
 * allocate creates storage without data, loadData and readToPixels move tightly packed rows in and
 * out, and draw puts the texture on a quad through the fixed-function client arrays. Setup binds
 * go through ScopedTextureBinding, so the binding for the target is the same after the call as
 * before.
 */
#include "ofTexture.h"

#include "ofLog.h"

namespace {
// Read by draw on every call, so changing it affects all GL_TEXTURE_2D textures at once.
bool textureEdgeHack = true;

// Maps a target to the glGetIntegerv query for its current binding; any other target queries the
// 2D binding.
GLenum bindingQuery(GLenum target) {
    switch (target) {
    case GL_TEXTURE_2D: return GL_TEXTURE_BINDING_2D;
    case GL_TEXTURE_RECTANGLE_ARB: return GL_TEXTURE_BINDING_RECTANGLE_ARB;
    default: return GL_TEXTURE_BINDING_2D;
    }
}

// Binds a texture for a parameter change or a transfer and puts the previous binding back afterwards.
class ScopedTextureBinding {
public:
    // The previous binding is read before id is bound, and the destructor rebinds it, so the
    // binding is restored on every return path of the caller.
    ScopedTextureBinding(GLenum target, GLuint id) : target(target) {
        glGetIntegerv(bindingQuery(target), &previous);
        glBindTexture(target, id);
    }
    ~ScopedTextureBinding() { glBindTexture(target, GLuint(previous)); }

private:
    GLenum target;
    GLint previous = 0;
};
} // namespace

void ofEnableTextureEdgeHack() {
    textureEdgeHack = true;
}
void ofDisableTextureEdgeHack() {
    textureEdgeHack = false;
}
bool ofIsTextureEdgeHackEnabled() {
    return textureEdgeHack;
}

// The GL name of a texture with the share group it was made in; it is deleted only there.
struct ofTexture::Name {
    GLuint id = 0;
    int shareGroup = 0;
    Name() : shareGroup(ofGLCurrentShareGroupId()) { glGenTextures(1, &id); }
    ~Name() {
        if (id != 0 && shareGroup != 0 && ofGLCurrentShareGroupId() == shareGroup) glDeleteTextures(1, &id);
    }
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;
};

ofTexture::ofTexture() = default;
ofTexture::~ofTexture() = default;

void ofTexture::allocate(int width, int height, int glInternalFormat, bool useRectangleTarget) {
    ofTextureData data;
    data.width = float(width);
    data.height = float(height);
    data.glInternalFormat = glInternalFormat;
    data.textureTarget = useRectangleTarget ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
    allocate(data);
}

void ofTexture::allocate(const ofPixels& pixels) {
    static const GLint formats[] = {0, GL_LUMINANCE8, GL_LUMINANCE8_ALPHA8, GL_RGB8, GL_RGBA8};
    const int channels = pixels.getNumChannels();
    // One to four channels map to the internal format of the same layout (3 gives GL_RGB8). Any
    // other count falls back to GL_RGBA8, and loadData then refuses those pixels.
    allocate(pixels.getWidth(), pixels.getHeight(), channels >= 1 && channels <= 4 ? formats[channels] : GL_RGBA8);
    loadData(pixels);
}

void ofTexture::allocate(const ofTextureData& data) {
    // clear first drops this object's hold on the old texture, so a failed allocate leaves the
    // object unallocated rather than keeping the old texture.
    clear();
    if (data.width <= 0 || data.height <= 0) {
        ofLogError("ofTexture") << "allocate(): width and height have to be more than 0, got " << data.width << " x "
                                << data.height;
        return;
    }
    texData = data;
    name = std::make_shared<Name>();
    texData.textureID = name->id;
    // The rectangle target addresses texels, so a 640 x 480 texture has its far corner at (640,
    // 480), while GL_TEXTURE_2D uses (1, 1).
    if (texData.textureTarget == GL_TEXTURE_RECTANGLE_ARB) {
        texData.tex_t = texData.width;
        texData.tex_u = texData.height;
        // Rectangle textures take neither mipmaps nor repeat.
        if (texData.minFilter != GL_NEAREST && texData.minFilter != GL_LINEAR) texData.minFilter = GL_LINEAR;
    } else {
        texData.tex_t = 1;
        texData.tex_u = 1;
    }
    const GLenum target = GLenum(texData.textureTarget);
    ScopedTextureBinding binding(target, texData.textureID);
    // A null pointer reserves storage only; the format and type passed with it describe no data.
    glTexImage2D(target, 0, texData.glInternalFormat, GLsizei(texData.width), GLsizei(texData.height), 0,
                 ofGLPixelFormatForInternalFormat(texData.glInternalFormat),
                 ofGLPixelTypeForInternalFormat(texData.glInternalFormat), nullptr);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, texData.minFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, texData.magFilter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, texData.wrapModeHorizontal);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, texData.wrapModeVertical);
    texData.bAllocated = true;
}

void ofTexture::clear() {
    name.reset();
    texData.textureID = 0;
    texData.bAllocated = false;
}

bool ofTexture::isAllocated() const {
    return texData.bAllocated;
}

void ofTexture::loadRaw(const void* data, int width, int height, GLenum glFormat, GLenum glType) {
    // An unallocated texture is first allocated to the data's size on the rectangle target, using
    // GL_RGB8 for GL_RGB data and GL_RGBA8 otherwise.
    if (!isAllocated()) allocate(width, height, glFormat == GL_RGB ? GL_RGB8 : GL_RGBA8);
    if (!isAllocated()) return;
    // Only whole-texture uploads are accepted, so a 320 x 240 block sent to a 640 x 480 texture is
    // refused rather than placed in a corner.
    if (width != int(texData.width) || height != int(texData.height)) {
        ofLogError("ofTexture") << "loadData(): " << width << " x " << height << " pixels do not fit a texture of "
                                << texData.width << " x " << texData.height;
        return;
    }
    ScopedTextureBinding binding(GLenum(texData.textureTarget), texData.textureID);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // Rows are tightly packed: with the usual alignment of 4, a 3-channel row of 101 pixels (303
    // bytes) would be read as 304. The caller's alignment is restored afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GLenum(texData.textureTarget), 0, 0, 0, width, height, glFormat, glType, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void ofTexture::loadData(const unsigned char* data, int width, int height, GLenum glFormat) {
    loadRaw(data, width, height, glFormat, GL_UNSIGNED_BYTE);
}

void ofTexture::loadData(const ofPixels& pixels) {
    static const GLenum formats[] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    const int channels = pixels.getNumChannels();
    if (channels < 1 || channels > 4) {
        ofLogError("ofTexture") << "loadData(): pixels with " << channels << " channels cannot be uploaded";
        return;
    }
    loadData(pixels.getData(), pixels.getWidth(), pixels.getHeight(), formats[channels]);
}

template <typename Pixels>
void ofTexture::readRaw(Pixels& pixels, GLenum glType) const {
    if (!isAllocated()) {
        pixels.clear();
        return;
    }
    // Always four channels whatever the internal format, because the read asks for GL_RGBA.
    pixels.allocate(int(texData.width), int(texData.height), 4);
    ScopedTextureBinding binding(GLenum(texData.textureTarget), texData.textureID);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // As with the unpack alignment in loadRaw, rows are written tightly and the caller's setting
    // is restored afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GLenum(texData.textureTarget), 0, GL_RGBA, glType, pixels.getData());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
}

void ofTexture::readToPixels(ofPixels& pixels) const {
    readRaw(pixels, GL_UNSIGNED_BYTE);
}
void ofTexture::readToPixels(ofFloatPixels& pixels) const {
    readRaw(pixels, GL_FLOAT);
}

void ofTexture::setTextureMinMagFilter(GLint minFilter, GLint magFilter) {
    // Stored even when unallocated. allocate(const ofTextureData&) takes its filters from its
    // argument, so the stored ones carry over only if passed back through getTextureData().
    texData.minFilter = minFilter;
    texData.magFilter = magFilter;
    if (!isAllocated()) return;
    ScopedTextureBinding binding(GLenum(texData.textureTarget), texData.textureID);
    glTexParameteri(GLenum(texData.textureTarget), GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GLenum(texData.textureTarget), GL_TEXTURE_MAG_FILTER, magFilter);
}

void ofTexture::setTextureWrap(GLint wrapModeHorizontal, GLint wrapModeVertical) {
    texData.wrapModeHorizontal = wrapModeHorizontal;
    texData.wrapModeVertical = wrapModeVertical;
    if (!isAllocated()) return;
    ScopedTextureBinding binding(GLenum(texData.textureTarget), texData.textureID);
    glTexParameteri(GLenum(texData.textureTarget), GL_TEXTURE_WRAP_S, wrapModeHorizontal);
    glTexParameteri(GLenum(texData.textureTarget), GL_TEXTURE_WRAP_T, wrapModeVertical);
}

void ofTexture::bind(int textureLocation) const {
    // Unit 0 is left active afterwards whatever unit was active before, so later texture calls
    // address unit 0.
    glActiveTexture(GLenum(GL_TEXTURE0 + textureLocation));
    glEnable(GLenum(texData.textureTarget));
    glBindTexture(GLenum(texData.textureTarget), texData.textureID);
    glActiveTexture(GL_TEXTURE0);
}

void ofTexture::unbind(int textureLocation) const {
    glActiveTexture(GLenum(GL_TEXTURE0 + textureLocation));
    glBindTexture(GLenum(texData.textureTarget), 0);
    glDisable(GLenum(texData.textureTarget));
    glActiveTexture(GL_TEXTURE0);
}

void ofTexture::draw(float x, float y) const {
    draw(x, y, texData.width, texData.height);
}

void ofTexture::draw(float x, float y, float width, float height) const {
    if (!isAllocated()) return;
    // Texture coordinates span from (0, 0) to the far corner, which is in texels or 1 depending on
    // the target.
    float s0 = 0, t0 = 0, s1 = texData.tex_t, t1 = texData.tex_u;
    if (textureEdgeHack && texData.textureTarget == GL_TEXTURE_2D) {
        // For a GL_TEXTURE_2D texture 200 texels wide, s runs from 0.0025 to 0.9975, the centres
        // of the edge texels.
        const float halfTexelS = 0.5f / texData.width, halfTexelT = 0.5f / texData.height;
        s0 += halfTexelS;
        t0 += halfTexelT;
        s1 -= halfTexelS;
        t1 -= halfTexelT;
    }
    const GLfloat vertices[] = {x, y, x + width, y, x + width, y + height, x, y + height};
    // The vertex order top-left, top-right, bottom-right, bottom-left pairs t0 with y, so row 0
    // lands at the top in top-left-origin coordinates.
    const GLfloat texCoords[] = {s0, t0, s1, t0, s1, t1, s0, t1};
    bind(0);
    GLint arrayBuffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    // With a buffer bound, glVertexPointer would treat the local arrays' addresses as offsets into
    // it, so 0 must be bound for client-memory arrays. The earlier binding is restored after
    // drawing.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    unbind(0);
}

float ofTexture::getWidth() const {
    return texData.width;
}
float ofTexture::getHeight() const {
    return texData.height;
}
ofTextureData& ofTexture::getTextureData() {
    return texData;
}
const ofTextureData& ofTexture::getTextureData() const {
    return texData;
}
