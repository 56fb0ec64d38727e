#include "SpoutFrameReceiver.h"

#include "SpoutObjectFile.h"

#include <sys/stat.h>

namespace {

// Which object an open image is: a sequence tells frames apart only within the image it came from.
std::pair<dev_t, ino_t> identityOf(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return {};
    return {info.st_dev, info.st_ino};
}

} // namespace

std::vector<SpoutSenderInfo> SpoutFrameReceiver::listSenders() {
    return SpoutSharedFrame::list();
}

bool SpoutFrameReceiver::setSenderName(const std::string& name) {
    forgetSender("");
    lastImage = {};
    lastSequence = 0;
    if (!isSafeSpoutSenderName(name)) {
        senderName.clear();
        error = "\"" + name + "\" is not a safe sender name";
        return false;
    }
    senderName = name;
    watch.watchName(SpoutObject::fileNameOf(name));
    return true;
}

void SpoutFrameReceiver::forgetSender(const std::string& why) {
    shared.reset();
    watch.follow(-1);
    error = why;
}

SpoutFrameReceiver::Status SpoutFrameReceiver::receive(SpoutFrame& frame) {
    if (senderName.empty()) {
        if (error.empty()) error = "no sender name given";
        return Status::NoSender;
    }
    // Two rounds: a sender that was withdrawn may already be there again as a new object, and an image whose
    // header changed its layout is opened again under the header as it stands.
    bool layoutChanged = false;
    for (int round = 0; round < 2; ++round) {
        if (!shared) {
            shared = SpoutSharedFrame::open(senderName, error);
            if (!shared) return Status::NoSender;
            watch.follow(shared->getDescriptor());
            // The same image, opened again after its layout changed, keeps the frame received last.
            const auto image = identityOf(shared->getDescriptor());
            if (image != lastImage) lastSequence = 0;
            lastImage = image;
        }
        switch (shared->read(frame, lastSequence)) {
        case SpoutSharedFrame::ReadResult::NewFrame:
            lastSequence = frame.sequence;
            error.clear();
            return Status::NewFrame;
        case SpoutSharedFrame::ReadResult::NoNewFrame: error.clear(); return Status::NoNewFrame;
        case SpoutSharedFrame::ReadResult::Busy: return Status::NoNewFrame;
        case SpoutSharedFrame::ReadResult::MidFrame:
            error = "sender \"" + senderName + "\" stopped in mid-frame";
            return Status::NoNewFrame;
        case SpoutSharedFrame::ReadResult::Released:
            forgetSender("sender \"" + senderName + "\" was released or ended");
            layoutChanged = false;
            break;
        case SpoutSharedFrame::ReadResult::CutShort:
            // Its sender makes a new object once it finds out: there is none yet.
            forgetSender("the image of sender \"" + senderName + "\" was cut short by another process");
            return Status::NoSender;
        case SpoutSharedFrame::ReadResult::LayoutChanged:
            forgetSender("");
            layoutChanged = true;
            break;
        }
    }
    // Changed again while it was opened again: the sender lives, and the next call looks once more.
    if (layoutChanged) {
        error = "the header of sender \"" + senderName + "\" keeps changing its layout";
        return Status::NoNewFrame;
    }
    return Status::NoSender;
}

void SpoutFrameReceiver::waitForChange(std::chrono::milliseconds timeout) {
    watch.wait(timeout);
}
