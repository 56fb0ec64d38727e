#include "SpoutLibSender.h"

#include "SpoutSender.h"

#include <cstdio>

namespace SpoutLib {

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
    if (w != width || h != height) {
        release();
        width = w;
        height = h;
    }
    if (spoutSender == nullptr) {
        spoutSender = std::make_unique<SpoutSender>();
        if (!spoutSender->CreateSender(name.c_str(), unsigned(width), unsigned(height), format)) {
            release();
            return;
        }
        printf("[%s] '%s' is created\n", label.c_str(), name.c_str());
    }
    const ofTextureData& data = texture.getTextureData();
    if (!spoutSender->SendTexture(data.textureID, unsigned(data.textureTarget), unsigned(width), unsigned(height),
                                  invert, 0)) {
        release();
    }
}

} // namespace SpoutLib
