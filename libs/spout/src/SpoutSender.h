#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SpoutSharedFrame;

// Shares GL textures with other programs of this machine under a sender name (see SpoutSharedFrame): each
// frame is read back from the GL as 8-bit BGRA and published to the receivers of that name.
class SpoutSender {
public:
    SpoutSender();
    // Withdraws a sender that is still offered.
    ~SpoutSender();
    SpoutSender(const SpoutSender&) = delete;
    SpoutSender& operator=(const SpoutSender&) = delete;

    // Makes the named sender of that size exist for receivers, replacing one this object offered before.
    // False (logged once per distinct cause) for an unsafe name, a taken name, an empty or too large size,
    // a format other than 87 (8-bit BGRA), or too little space in /dev/shm; after a failure for lack of space
    // (here or in SendTexture), calls for that name fail without trying for about a second.
    bool CreateSender(const char* name, unsigned int width, unsigned int height, unsigned long format);

    // Reads the texture (GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE, level 0, of the current context) back and
    // makes it the sender's newest frame: row 0 of the texture, the top of a framework image, is the first
    // row shared, or the last one with invert. False, with nothing shared, when no sender exists, the size
    // differs from the sender's or from the texture's, or the GL reports an error. hostFbo is not needed:
    // the read-back leaves the framebuffer bindings alone.
    bool SendTexture(unsigned int textureID, unsigned int textureTarget, unsigned int width, unsigned int height,
                     bool invert, unsigned int hostFbo);

    // Withdraws the name; the argument is Spout's wait time and has no use here.
    void ReleaseSender(unsigned long msec);

private:
    std::unique_ptr<SpoutSharedFrame> shared;
    std::vector<uint8_t> readBack;
};
