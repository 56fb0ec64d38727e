#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SpoutSharedFrame;
enum class SpoutFailure;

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
    // False (logged once per distinct cause, then at most every ten seconds while it recurs) for an unsafe
    // name, a taken name, an empty or too large size, a format other than 87 (8-bit BGRA), or too little
    // space in /dev/shm. A call costs microseconds however often it fails.
    bool CreateSender(const char* name, unsigned int width, unsigned int height, unsigned long format);

    // Reads the texture (GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE, level 0, of the current context) back and
    // makes it the sender's newest frame: row 0 of the texture, the top of a framework image, is the first
    // row shared, or the last one with invert. False, with nothing shared, when no sender exists, the size
    // differs from the sender's or from the texture's, or the GL reports an error, and whenever the sender
    // is left unusable. What other processes do to the image is mended here, with one message: a name
    // removed, renamed or covered is given back, a header changed is written back, and an image cut short or
    // opened to others is made anew for this frame (a frame cut again on its way is lost, and the sender
    // stays usable). A name that receivers refuse (a symbolic link, a file of another user or one open to
    // others put under it) leaves the sender unusable: it is released, and a new one is created once the
    // name can be had. hostFbo is not needed: the read-back leaves the framebuffer bindings alone.
    bool SendTexture(unsigned int textureID, unsigned int textureTarget, unsigned int width, unsigned int height,
                     bool invert, unsigned int hostFbo);

    // Withdraws the name; the argument is Spout's wait time and has no use here.
    void ReleaseSender(unsigned long msec);

private:
    // Each true when the sender has a usable image; false with the failure logged.
    bool keepName();
    bool makeImageAnew();
    bool share(const std::string& where, bool invert);
    // One write of the frame read back; false with the failure logged and its cause.
    bool write(const std::string& where, bool invert, SpoutFailure& cause);

    std::unique_ptr<SpoutSharedFrame> shared;
    std::vector<uint8_t> readBack;
};
