#pragma once

#include "ofColor.h"
#include "ofPixels.h"
#include "ofTexture.h"

enum ofImageType {
    OF_IMAGE_GRAYSCALE = 0,
    OF_IMAGE_COLOR = 1,
    OF_IMAGE_COLOR_ALPHA = 2,
};

// Pixels in client memory with a texture that shows them. Changes to the pixels reach the texture with
// update(); a first draw uploads them by itself.
class ofImage {
public:
    void allocate(int width, int height, ofImageType type);
    void setFromPixels(const ofPixels& pixels);
    void clear();
    bool isAllocated() const { return pixels.isAllocated(); }

    ofPixels& getPixels() { return pixels; }
    const ofPixels& getPixels() const { return pixels; }
    ofColor getColor(int x, int y) const { return pixels.getColor(x, y); }
    void setColor(int x, int y, const ofColor& color) { pixels.setColor(x, y, color); }

    void update();
    ofTexture& getTexture();
    const ofTexture& getTexture() const { return texture; }
    // Kept for the texture made by the next update() as well.
    void setTextureMinMagFilter(GLint minFilter, GLint magFilter);

    float getWidth() const { return float(pixels.getWidth()); }
    float getHeight() const { return float(pixels.getHeight()); }

    void draw(float x, float y) const;
    void draw(float x, float y, float width, float height) const;

private:
    ofPixels pixels;
    mutable ofTexture texture;
    mutable bool uploaded = false;
    GLint minFilter = GL_LINEAR;
    GLint magFilter = GL_LINEAR;
    void upload() const;
};
