#pragma once

#include "ofTexture.h"

#include <memory>
#include <string>

class SpoutSender;

namespace SpoutLib {

// Shares one GL texture per frame under a sender name. The sender is made on the first frame and
// made again after a size change or a failed call, so a caller simply sends every frame.
// Main thread only, with a GL context that owns or shares the texture current.
class Sender {
public:
    static std::shared_ptr<Sender> create(std::string name);

    explicit Sender(std::string name);
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Withdraws the sender name, when offered.
    void release();
    // Shares the texture as this frame; failures are retried on the next frame, never reported.
    void send(const ofTexture& texture, bool invert, unsigned long format);

private:
    // The creation line; throttled when the sender is made again after a failure.
    void reportCreated();

    std::string label;
    std::unique_ptr<SpoutSender> spoutSender;
    std::string name;
    int width;
    int height;
    // Whether the last call failed, so that the next creation mends it.
    bool afterFailure = false;
};

} // namespace SpoutLib
