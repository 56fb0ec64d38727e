#include "SpoutFrameReceiver.h"

std::vector<SpoutSenderInfo> SpoutFrameReceiver::listSenders() {
    return SpoutSharedFrame::list();
}

bool SpoutFrameReceiver::setSenderName(const std::string& name) {
    shared.reset();
    lastNumber = 0;
    if (!isSafeSpoutSenderName(name)) {
        senderName.clear();
        error = "\"" + name + "\" is not a safe sender name";
        return false;
    }
    senderName = name;
    error.clear();
    return true;
}

SpoutFrameReceiver::Status SpoutFrameReceiver::receive(SpoutFrame& frame) {
    if (senderName.empty()) {
        if (error.empty()) error = "no sender name given";
        return Status::NoSender;
    }
    // Two rounds: a sender that was withdrawn may already be there again as a new object.
    for (int round = 0; round < 2; ++round) {
        if (!shared) {
            shared = SpoutSharedFrame::open(senderName, error);
            if (!shared) return Status::NoSender;
            lastNumber = 0;
        }
        switch (shared->read(frame, lastNumber)) {
        case SpoutSharedFrame::ReadResult::NewFrame: lastNumber = frame.number; return Status::NewFrame;
        case SpoutSharedFrame::ReadResult::NoNewFrame:
        case SpoutSharedFrame::ReadResult::Busy: return Status::NoNewFrame;
        case SpoutSharedFrame::ReadResult::Released:
            shared.reset();
            error = "sender \"" + senderName + "\" was released or ended";
            break;
        case SpoutSharedFrame::ReadResult::CutShort:
            // Its sender makes a new object once it finds out: there is none yet.
            shared.reset();
            error = "the image of sender \"" + senderName + "\" was cut short by another process";
            return Status::NoSender;
        }
    }
    return Status::NoSender;
}
