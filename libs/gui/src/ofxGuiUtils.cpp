/*
 * Unpacks a one-bit stencil pixel by pixel: pixel i reads bit i % 8 of byte i / 8, so pixel 10
 * reads bit 2 of byte 1.
 */
#include "ofxGuiUtils.h"

#include "ofImage.h"

void loadStencilFromHex(ofImage& image, const unsigned char* data) {
    const int width = int(image.getWidth());
    const int height = int(image.getHeight());
    for (int i = 0; i < width * height; ++i) {
        const bool set = (data[i / 8] >> (i % 8)) & 1;
        image.setColor(i % width, i / width, ofColor(255, set ? 255 : 0));
    }
    image.update();
}
