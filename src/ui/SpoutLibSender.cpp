/*
 * Shares a GL texture under a name through a Spout sender. send() makes the sender on demand,
 * makes it again when the texture's size changes, and drops it after a failed create or send, so
 * the next call tries again. afterFailure carries a failure over to reportCreated: a creation line
 * is printed directly, except after a failure, when it goes through a ten-second throttle.
 */
#include "SpoutLibSender.h"

#include "SpoutLogThrottle.h"
#include "SpoutSender.h"

#include <chrono>
#include <cstdio>

namespace SpoutLib {

namespace {

// Another process that breaks the image every frame has it made anew every frame: that is said once, then at
// most once every ten seconds with a count, as the sender's own messages are.
std::string throttledCreation(const std::string& line) {
    // A function-level static, so one throttle is shared by every Sender in the process.
    static SpoutLogThrottle throttle(std::chrono::seconds(10));
    return throttle.pass(line, line, SpoutLogThrottle::Clock::now());
}

} // namespace

std::shared_ptr<Sender> Sender::create(std::string name) {
    return std::make_shared<Sender>(std::move(name));
}

Sender::Sender(std::string name) : label("SpoutLib::Sender"), name(std::move(name)), width(0), height(0) {}

Sender::~Sender() {
    release();
}

void Sender::release() {
    if (spoutSender == nullptr) {
        return;
    }
    spoutSender->ReleaseSender(0);
    spoutSender.reset();
}

void Sender::send(const ofTexture& texture, bool invert, unsigned long format) {
    if (!texture.isAllocated()) {
        printf("[%s] texture is not allocated\n", label.c_str());
        return;
    }
    const int w = int(texture.getWidth());
    const int h = int(texture.getHeight());
    // A width and height of 0 from the constructor make the first allocated texture count as a
    // size change.
    if (w != width || h != height) {
        release();
        width = w;
        height = h;
    }
    if (spoutSender == nullptr) {
        spoutSender = std::make_unique<SpoutSender>();
        if (!spoutSender->CreateSender(name.c_str(), unsigned(width), unsigned(height), format)) {
            release();
            afterFailure = true;
            return;
        }
        reportCreated();
    }
    const ofTextureData& data = texture.getTextureData();
    if (!spoutSender->SendTexture(data.textureID, unsigned(data.textureTarget), unsigned(width), unsigned(height),
                                  invert, 0)) {
        release();
        afterFailure = true;
        return;
    }
    // Cleared only after a successful send, so a creation right after a failed create is throttled
    // as well.
    afterFailure = false;
}

void Sender::reportCreated() {
    const std::string line = "[" + label + "] '" + name + "' is created";
    const std::string shown = afterFailure ? throttledCreation(line) : line;
    if (!shown.empty()) printf("%s\n", shown.c_str());
}

} // namespace SpoutLib
