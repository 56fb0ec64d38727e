/*
 * Keeps an image's pixels in client memory with a texture copy that is refreshed lazily. allocate,
 * setFromPixels and clear reset uploaded, and draw or getTexture() uploads while it is false.
 */
#include "ofImage.h"

void ofImage::allocate(int width, int height, ofImageType type) {
    // Greyscale takes 1 channel, colour takes 3, and any other type takes 4.
    const int channels = type == OF_IMAGE_GRAYSCALE ? 1 : type == OF_IMAGE_COLOR ? 3 : 4;
    pixels.allocate(width, height, channels);
    uploaded = false;
}

void ofImage::setFromPixels(const ofPixels& p) {
    pixels = p;
    uploaded = false;
}

void ofImage::clear() {
    pixels.clear();
    texture.clear();
    uploaded = false;
}

// With no pixels this returns early and leaves uploaded as it was. A missing texture or a size
// mismatch reallocates it and reapplies the stored filters; otherwise only the data is reloaded.
void ofImage::upload() const {
    if (!pixels.isAllocated()) return;
    const ofTextureData& data = texture.getTextureData();
    if (!texture.isAllocated() || int(data.width) != pixels.getWidth() || int(data.height) != pixels.getHeight()) {
        texture.allocate(pixels);
        texture.setTextureMinMagFilter(minFilter, magFilter);
    } else {
        texture.loadData(pixels);
    }
    uploaded = true;
}

// Uploads unconditionally. Edits made through getPixels() or setColor() leave uploaded set, so
// only this call brings them to the texture.
void ofImage::update() {
    upload();
}

ofTexture& ofImage::getTexture() {
    if (!uploaded) upload();
    return texture;
}

void ofImage::setTextureMinMagFilter(GLint min, GLint mag) {
    minFilter = min;
    magFilter = mag;
    if (texture.isAllocated()) texture.setTextureMinMagFilter(min, mag);
}

void ofImage::draw(float x, float y) const {
    draw(x, y, getWidth(), getHeight());
}

void ofImage::draw(float x, float y, float width, float height) const {
    if (!uploaded) upload();
    texture.draw(x, y, width, height);
}
