#pragma once

#include <memory>

#include "ofGLUtils.h"
#include "ofPixels.h"

// What a texture is on the GL side. tex_t and tex_u are the texture coordinates of its far corner:
// texels for the rectangle target, 1 for GL_TEXTURE_2D.
struct ofTextureData {
    unsigned int textureID = 0;
    int textureTarget = GL_TEXTURE_RECTANGLE_ARB;
    int glInternalFormat = GL_RGBA8;
    float width = 0;
    float height = 0;
    float tex_t = 0;
    float tex_u = 0;
    int minFilter = GL_LINEAR;
    int magFilter = GL_LINEAR;
    int wrapModeHorizontal = GL_CLAMP_TO_EDGE;
    int wrapModeVertical = GL_CLAMP_TO_EDGE;
    bool bAllocated = false;
};

// The offset of texture coordinates by half a texel at the edges of GL_TEXTURE_2D textures, which keeps
// linear filtering from blending in the opposite edge; on at start.
void ofEnableTextureEdgeHack();
void ofDisableTextureEdgeHack();
bool ofIsTextureEdgeHackEnabled();

// A GL texture. Copies share the same GL texture, which is deleted with the last copy. Row 0 of the
// texture is the top of the image: drawing it at (x, y) shows it upright in top-left-origin coordinates.
class ofTexture {
public:
    ofTexture();
    ~ofTexture();
    ofTexture(const ofTexture&) = default;
    ofTexture& operator=(const ofTexture&) = default;

    // The rectangle target unless useRectangleTarget is false (then GL_TEXTURE_2D). No pixel data.
    void allocate(int width, int height, int glInternalFormat, bool useRectangleTarget = true);
    void allocate(const ofTextureData& data);
    void allocate(const ofPixels& pixels);
    void clear();
    bool isAllocated() const;

    // Uploads pixels of the texture's size, top row first.
    void loadData(const unsigned char* data, int width, int height, GLenum glFormat);
    void loadData(const ofPixels& pixels);
    // Reads the whole texture back, top row first, as RGBA.
    void readToPixels(ofPixels& pixels) const;
    void readToPixels(ofFloatPixels& pixels) const;

    void setTextureMinMagFilter(GLint minFilter, GLint magFilter);
    void setTextureWrap(GLint wrapModeHorizontal, GLint wrapModeVertical);

    // Binds on texture unit textureLocation (and enables its target there for fixed-function drawing).
    void bind(int textureLocation = 0) const;
    void unbind(int textureLocation = 0) const;

    // Draws the texture, modulated by the current GL colour.
    void draw(float x, float y) const;
    void draw(float x, float y, float width, float height) const;

    float getWidth() const;
    float getHeight() const;
    ofTextureData& getTextureData();
    const ofTextureData& getTextureData() const;

private:
    struct Name;
    void loadRaw(const void* data, int width, int height, GLenum glFormat, GLenum glType);
    template <typename Pixels>
    void readRaw(Pixels& pixels, GLenum glType) const;

    ofTextureData texData;
    std::shared_ptr<Name> name;
};
