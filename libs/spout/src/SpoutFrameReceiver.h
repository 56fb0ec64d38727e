#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SpoutChangeWatch.h"
#include "SpoutSharedFrame.h"

// The receiving side of a sender name: copies each new, consistent frame, and follows the sender when it is
// created again under the same name (after a size change, or when its program restarts).
class SpoutFrameReceiver {
public:
    enum class Status {
        NewFrame,   // frame holds a frame newer than the last one received
        NoNewFrame, // the sender lives but has sent nothing new, or the copy of a large frame goes on at the next
                    // call (getError says why, when it is stuck)
        NoSender,   // no live sender of that name right now (getError says why)
    };

    // The live senders of this machine.
    static std::vector<SpoutSenderInfo> listSenders();

    // The name to receive from; false (with the reason in getError) for an unsafe name. A sender need not
    // exist yet: receive looks for it on every call until it does.
    bool setSenderName(const std::string& name);
    // frame is changed only when a new frame came.
    Status receive(SpoutFrame& frame);
    // Sleeps until the sender may have sent a frame or come back, or timeout has passed (or a tenth of a
    // second, which is as long as a sender's end may go unseen): the call to make between receives.
    void waitForChange(std::chrono::milliseconds timeout);

    const std::string& getSenderName() const { return senderName; }
    const std::string& getError() const { return error; }
    // "" unless waitForChange polls, as it does without inotify: why, for saying once.
    const std::string& getPollingReason() const { return watch.getPollingReason(); }

private:
    // Closes the image and watches for the name again; the frame received last is kept, for the same image.
    void forgetSender(const std::string& why);

    std::string senderName;
    std::unique_ptr<SpoutSharedFrame> shared;
    // The sequence of the frame received last, and the image it came from (device and inode).
    uint64_t lastSequence = 0;
    std::pair<dev_t, ino_t> lastImage{};
    std::string error;
    SpoutChangeWatch watch;
};
