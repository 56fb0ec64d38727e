/*
 * Reads one pixel back from the GL read buffer and formats channel values as "r g b a" text for
 * failure messages.
 */
#include "PixelReadback.h"

std::array<int, 4> readPixel(int x, int y) {
    unsigned char bytes[4] = {};
    // Waits for all queued drawing to finish, so the read sees it.
    glFinish();
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

std::string rgba(int r, int g, int b, int a) {
    return std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " + std::to_string(a);
}

std::string rgba(const ofPixels& pixels, int x, int y) {
    const ofColor c = pixels.getColor(x, y);
    return rgba(c.r, c.g, c.b, c.a);
}
