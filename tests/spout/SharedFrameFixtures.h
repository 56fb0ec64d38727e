#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SpoutFrameReceiver.h"
#include "SpoutSharedFrame.h"

// A frame whose every byte tells its row and the frame it belongs to, so a mix of two frames shows.
SpoutPixels patternFrame(uint32_t width, uint32_t height, uint64_t number);
bool matchesPattern(const SpoutFrame& frame);

// Receives until a new frame comes or a second has passed.
SpoutFrameReceiver::Status receiveWithin(SpoutFrameReceiver& receiver, SpoutFrame& frame);
// A new sender, or null after a test failure that says why.
std::unique_ptr<SpoutSharedFrame> createOrFail(const std::string& name, uint32_t width, uint32_t height);

// "" when condition holds, else what went wrong on a line of its own: for checks made in other processes.
std::string failureUnless(bool condition, const std::string& what);
bool contains(const std::string& text, const std::string& part);

std::string objectPath(const std::string& name);
size_t objectSize(uint32_t width, uint32_t height);

// A sender's object as another process of the same user sees it: opened by name, read-write.
class ForeignObject {
public:
    explicit ForeignObject(const std::string& name);
    ~ForeignObject();
    ForeignObject(const ForeignObject&) = delete;
    ForeignObject& operator=(const ForeignObject&) = delete;

    bool valid() const { return fd >= 0; }
    bool cutTo(off_t size) const;
    template <typename T>
    bool put(size_t offset, const T& value) const {
        return putBytes(offset, &value, sizeof value);
    }
    bool putBytes(size_t offset, const void* bytes, size_t size) const;
    SpoutSharedFrame::Header header() const;

private:
    int fd;
};

// Another process that opens path read-write and holds a lock that lock takes through the descriptor, until
// it is let go.
class LockHolder {
public:
    LockHolder(const std::string& path, const std::function<bool(int fd)>& lock);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool holds() const { return holding; }
    void release();

private:
    int ready[2] = {-1, -1}, letGo[2] = {-1, -1};
    pid_t child = -1;
    bool holding = false;
};
