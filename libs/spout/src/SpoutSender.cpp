#include "SpoutSender.h"

#include "SpoutSharedFrame.h"
#include "ofGLUtils.h"
#include "ofLog.h"

#include <chrono>
#include <map>

namespace {

const char* const logModule = "SpoutSender";

// A caller may retry a failed call every frame: each cause is logged once until a call succeeds again.
// Senders live on the main thread only.
std::string& lastReportedFailure() {
    static std::string message;
    return message;
}

void reportFailure(const std::string& message) {
    if (message == lastReportedFailure()) return;
    lastReportedFailure() = message;
    ofLogError(logModule) << message;
}

void forgetFailures() {
    lastReportedFailure().clear();
}

using Clock = std::chrono::steady_clock;

// Trying again while /dev/shm is full would only make and drop objects: after a failure for lack of space,
// the name's next attempt waits this long. Kept per name for the whole process, since a caller may make a
// new SpoutSender for every attempt.
constexpr auto noSpacePause = std::chrono::seconds(1);

std::map<std::string, Clock::time_point>& pausedUntil() {
    static std::map<std::string, Clock::time_point> pauses;
    return pauses;
}

bool isPaused(const std::string& name) {
    const auto pause = pausedUntil().find(name);
    if (pause == pausedUntil().end()) return false;
    if (Clock::now() < pause->second) return true;
    pausedUntil().erase(pause);
    return false;
}

void pauseAfter(SpoutFailure cause, const std::string& name) {
    if (cause == SpoutFailure::NoSpace) pausedUntil()[name] = Clock::now() + noSpacePause;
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
        reportFailure("CreateSender(): sender \"" + senderName + "\": texture format " + std::to_string(format) +
                      " is not supported, only 87 (8-bit BGRA)");
        return false;
    }
    // The failure that began the pause was reported; /dev/shm is left alone until it ends.
    if (isPaused(senderName)) return false;
    std::string error;
    SpoutFailure cause = SpoutFailure::None;
    shared = SpoutSharedFrame::create(senderName, width, height, error, &cause);
    if (!shared) {
        pauseAfter(cause, senderName);
        reportFailure("CreateSender(): " + error);
        return false;
    }
    forgetFailures();
    return true;
}

bool SpoutSender::SendTexture(unsigned int textureID, unsigned int textureTarget, unsigned int width,
                              unsigned int height, bool invert, unsigned int /*hostFbo*/) {
    if (!shared) {
        reportFailure("SendTexture(): no sender was created");
        return false;
    }
    const std::string where = "SendTexture(): sender \"" + shared->getName() + "\": ";
    if (width != shared->getWidth() || height != shared->getHeight()) {
        reportFailure(where + "frame of " + std::to_string(width) + " x " + std::to_string(height) +
                      " for a sender of " + std::to_string(shared->getWidth()) + " x " +
                      std::to_string(shared->getHeight()));
        return false;
    }
    const GLenum target = GLenum(textureTarget);
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE) {
        reportFailure(where + "texture target " + std::to_string(textureTarget) + " is not supported");
        return false;
    }
    // Errors left by earlier calls would otherwise be taken for the read-back's (bounded: without a context
    // some drivers report an error forever).
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    if (!glIsTexture(textureID)) {
        reportFailure(where + "texture " + std::to_string(textureID) + " does not exist in this GL context");
        return false;
    }
    {
        ReadBackState state(target, textureID);
        GLint textureWidth = 0, textureHeight = 0;
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &textureWidth);
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &textureHeight);
        // glGetTexImage writes the whole level: only a texture of exactly this size fits the buffer.
        if (GLuint(textureWidth) != width || GLuint(textureHeight) != height) {
            reportFailure(where + "texture " + std::to_string(textureID) + " is " + std::to_string(textureWidth) +
                          " x " + std::to_string(textureHeight) + ", not " + std::to_string(width) + " x " +
                          std::to_string(height));
            return false;
        }
        readBack.resize(size_t(width) * height * 4);
        glGetTexImage(target, 0, GL_BGRA, GL_UNSIGNED_BYTE, readBack.data());
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        reportFailure(where + "reading texture " + std::to_string(textureID) + " back failed with GL error " +
                      std::to_string(error));
        return false;
    }
    std::string writeError;
    SpoutFailure cause = SpoutFailure::None;
    if (!shared->write(readBack.data(), size_t(width) * 4, invert, &writeError, &cause)) {
        pauseAfter(cause, shared->getName());
        reportFailure(where + writeError);
        return false;
    }
    forgetFailures();
    return true;
}

void SpoutSender::ReleaseSender(unsigned long /*msec*/) {
    if (!shared) return;
    std::string error;
    if (!shared->release(error)) reportFailure("ReleaseSender(): " + error);
    shared.reset();
}
