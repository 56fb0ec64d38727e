#include "SpoutSender.h"

#include "SpoutLogThrottle.h"
#include "SpoutSharedFrame.h"
#include "ofGLUtils.h"
#include "ofLog.h"

#include <chrono>

namespace {

const char* const logModule = "SpoutSender";

// A caller may retry a failed call every frame, and another process may break the image every frame: each
// cause is logged once, then at most once every ten seconds while it recurs, whichever call meets it.
// Process-wide, since a caller may make a new SpoutSender for every attempt; senders live on the main thread
// only.
std::string throttled(const std::string& cause, const std::string& message) {
    static SpoutLogThrottle throttle(std::chrono::seconds(10));
    return throttle.pass(cause, message, SpoutLogThrottle::Clock::now());
}

// The library's messages name the sender themselves.
const char* const createCall = "CreateSender(): ";
const char* const sendCall = "SendTexture(): ";

// A failure of the caller's own making is its message: that names only what the caller chose.
void reportFailure(const char* call, const std::string& message) {
    const std::string line = throttled(message, message);
    if (!line.empty()) ofLogError(logModule) << call << line;
}

// A failure of the image of sender name is one cause whatever mode, process or version its message names,
// since another process can vary those every frame. Only the rest, whose messages name no more than the
// sender, its size and a system error, are told apart by their messages.
void reportFailure(const char* call, const std::string& name, SpoutFailure cause, const std::string& message) {
    const std::string key =
        cause == SpoutFailure::Other ? message : "sender \"" + name + "\": failure " + std::to_string(int(cause));
    const std::string line = throttled(key, message);
    if (!line.empty()) ofLogError(logModule) << call << line;
}

// What another process did to the image of sender name, and how it was mended: one cause whatever the fields,
// mode or file the message names, since another process can vary those every frame.
void reportMended(const std::string& name, const char* cause, const std::string& message) {
    const std::string line = throttled("sender \"" + name + "\": " + cause, message);
    if (!line.empty()) ofLogWarning(logModule) << sendCall << line;
}

// Restores the texture binding, pixel-pack buffer and pack alignment of the caller.
class ReadBackState {
public:
    ReadBackState(GLenum target, GLuint texture) : target(target) {
        glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE, &boundTexture);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
        glBindTexture(target, texture);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    ~ReadBackState() {
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
        glBindTexture(target, GLuint(boundTexture));
    }
    ReadBackState(const ReadBackState&) = delete;
    ReadBackState& operator=(const ReadBackState&) = delete;

private:
    GLenum target;
    GLint boundTexture = 0, packBuffer = 0, alignment = 4, rowLength = 0;
};

} // namespace

SpoutSender::SpoutSender() = default;

SpoutSender::~SpoutSender() = default;

bool SpoutSender::CreateSender(const char* name, unsigned int width, unsigned int height, unsigned long format) {
    shared.reset();
    const std::string senderName = name ? name : "";
    if (format != spoutFormatBGRA8) {
        reportFailure(createCall, "sender \"" + senderName + "\": texture format " + std::to_string(format) +
                                      " is not supported, only 87 (8-bit BGRA)");
        return false;
    }
    std::string error;
    SpoutFailure cause = SpoutFailure::Other;
    shared = SpoutSharedFrame::create(senderName, width, height, error, &cause);
    if (!shared) {
        reportFailure(createCall, senderName, cause, error);
        return false;
    }
    return true;
}

bool SpoutSender::makeImageAnew() {
    const std::string name = shared->getName();
    const uint32_t width = shared->getWidth(), height = shared->getHeight();
    std::string error;
    if (!shared->release(error)) reportFailure(sendCall, error);
    // Closed before the new one is made: what is left of it then takes no space in /dev/shm.
    shared.reset();
    SpoutFailure cause = SpoutFailure::Other;
    shared = SpoutSharedFrame::create(name, width, height, error, &cause);
    if (shared) return true;
    reportFailure(sendCall, name, cause, error);
    return false;
}

bool SpoutSender::keepName() {
    std::string notice;
    SpoutFailure refusal = SpoutFailure::Other;
    switch (shared->keepName(notice, &refusal)) {
    case SpoutSharedFrame::NameCheck::Kept: return true;
    case SpoutSharedFrame::NameCheck::NamedAgain: reportMended(shared->getName(), "named again", notice); return true;
    case SpoutSharedFrame::NameCheck::ModeChanged:
        reportMended(shared->getName(), "mode changed", notice);
        return makeImageAnew();
    case SpoutSharedFrame::NameCheck::MakeAnew:
        reportMended(shared->getName(), "made anew", notice);
        return makeImageAnew();
    case SpoutSharedFrame::NameCheck::Refused: {
        // The sharing stops until the name can be had: a new sender is then created, as after any failure.
        reportFailure(sendCall, shared->getName(), refusal, notice);
        std::string error;
        if (!shared->release(error)) reportFailure(sendCall, error);
        shared.reset();
        return false;
    }
    }
    return false;
}

bool SpoutSender::write(const std::string& where, bool invert, SpoutFailure& cause) {
    const size_t rowBytes = size_t(shared->getWidth()) * 4;
    std::string error, notice;
    const bool written = shared->write(readBack.data(), rowBytes, invert, &error, &cause, &notice);
    if (!notice.empty()) reportMended(shared->getName(), "header changed", notice);
    if (!written) reportFailure(sendCall, shared->getName(), cause, where + error);
    return written;
}

bool SpoutSender::share(const std::string& where, bool invert) {
    SpoutFailure cause = SpoutFailure::None;
    if (write(where, invert, cause)) return true;
    // Another process cut the image short: a new one takes this frame. Cut again on its way, the frame is
    // lost, but the sender stays usable, and its next frame makes the image anew once more.
    if (cause != SpoutFailure::CutShort || !makeImageAnew()) return false;
    return write(where, invert, cause) || cause == SpoutFailure::CutShort;
}

bool SpoutSender::SendTexture(unsigned int textureID, unsigned int textureTarget, unsigned int width,
                              unsigned int height, bool invert, unsigned int /*hostFbo*/) {
    if (!shared) {
        reportFailure(sendCall, "no sender was created");
        return false;
    }
    const std::string where = "sender \"" + shared->getName() + "\": ";
    if (width != shared->getWidth() || height != shared->getHeight()) {
        reportFailure(sendCall, where + "frame of " + std::to_string(width) + " x " + std::to_string(height) +
                                    " for a sender of " + std::to_string(shared->getWidth()) + " x " +
                                    std::to_string(shared->getHeight()));
        return false;
    }
    const GLenum target = GLenum(textureTarget);
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE) {
        reportFailure(sendCall, where + "texture target " + std::to_string(textureTarget) + " is not supported");
        return false;
    }
    // Errors left by earlier calls would otherwise be taken for the read-back's (bounded: without a context
    // some drivers report an error forever).
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    if (!glIsTexture(textureID)) {
        reportFailure(sendCall, where + "texture " + std::to_string(textureID) + " does not exist in this GL context");
        return false;
    }
    {
        ReadBackState state(target, textureID);
        GLint textureWidth = 0, textureHeight = 0;
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &textureWidth);
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &textureHeight);
        // glGetTexImage writes the whole level: only a texture of exactly this size fits the buffer.
        if (GLuint(textureWidth) != width || GLuint(textureHeight) != height) {
            reportFailure(sendCall, where + "texture " + std::to_string(textureID) + " is " +
                                        std::to_string(textureWidth) + " x " + std::to_string(textureHeight) +
                                        ", not " + std::to_string(width) + " x " + std::to_string(height));
            return false;
        }
        readBack.resize(size_t(width) * height * 4);
        glGetTexImage(target, 0, GL_BGRA, GL_UNSIGNED_BYTE, readBack.data());
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        reportFailure(sendCall, where + "reading texture " + std::to_string(textureID) + " back failed with GL error " +
                                    std::to_string(error));
        return false;
    }
    return keepName() && share(where, invert);
}

void SpoutSender::ReleaseSender(unsigned long /*msec*/) {
    if (!shared) return;
    std::string error;
    if (!shared->release(error)) reportFailure("ReleaseSender(): ", error);
    shared.reset();
}
