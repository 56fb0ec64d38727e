#include "SpoutFrameReceiver.h"

#include "SpoutObjectFile.h"

std::vector<SpoutSenderInfo> SpoutFrameReceiver::listSenders() {
    return SpoutSharedFrame::list();
}

bool SpoutFrameReceiver::setSenderName(const std::string& name) {
    forgetSender("");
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
    lastNumber = 0;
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
            // The same image keeps its frame count.
            if (!layoutChanged) lastNumber = 0;
        }
        switch (shared->read(frame, lastNumber)) {
        case SpoutSharedFrame::ReadResult::NewFrame:
            lastNumber = frame.number;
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
            shared.reset();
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
