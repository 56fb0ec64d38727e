/*
 * Helpers for the shared-frame tests: patterned frames that show a mixed copy, a receiver polled
 * until a new frame, senders made with a test failure on error, and direct access to a sender's
 * object by its /dev/shm path. ForeignObject opens that path read-write and reads or writes raw
 * bytes at offsets. LockHolder forks a process that takes a lock through the given function,
 * reports over one pipe whether it holds it, and keeps it until the parent closes a second pipe.
 */
#include "SharedFrameFixtures.h"

#include "ChildProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

// Row y of frame n is filled with the byte (3n + y) & 0xff: in frame 2, row 5 is all 11, and
// frames 1 and 2 differ by 3 in every row.
SpoutPixels patternFrame(uint32_t width, uint32_t height, uint64_t number) {
    SpoutPixels pixels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        std::memset(pixels.data() + size_t(y) * width * 4, int((number * 3 + y) & 0xff), size_t(width) * 4);
    }
    return pixels;
}

bool matchesPattern(const SpoutFrame& frame) {
    return frame.pixels == patternFrame(frame.width, frame.height, frame.number);
}

SpoutFrameReceiver::Status receiveWithin(SpoutFrameReceiver& receiver, SpoutFrame& frame) {
    using Status = SpoutFrameReceiver::Status;
    // Long beside any machine's pace: only a frame that never comes takes it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // One receive before any sleep, so a frame already waiting returns at once; on giving up, the
    // last status is what comes back.
    Status status = receiver.receive(frame);
    while (status != Status::NewFrame && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        status = receiver.receive(frame);
    }
    return status;
}

std::unique_ptr<SpoutSharedFrame> createOrFail(const std::string& name, uint32_t width, uint32_t height) {
    std::string error;
    auto frame = SpoutSharedFrame::create(name, width, height, error);
    // EXPECT rather than ASSERT, so the failure is recorded and null still returned for the caller
    // to stop on.
    EXPECT_NE(frame, nullptr) << error;
    return frame;
}

std::string failureUnless(bool condition, const std::string& what) {
    return condition ? "" : what + "\n";
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string objectPath(const std::string& name) {
    return "/dev/shm/spout-" + name;
}

size_t objectSize(uint32_t width, uint32_t height) {
    // For 8 by 4 this gives 64 + 128 = 192 bytes.
    return 64 + size_t(width) * height * 4;
}

ForeignObject::ForeignObject(const std::string& name) : fd(open(objectPath(name).c_str(), O_RDWR | O_CLOEXEC)) {}

ForeignObject::~ForeignObject() {
    if (fd >= 0) close(fd);
}

bool ForeignObject::cutTo(off_t size) const {
    return ftruncate(fd, size) == 0;
}

bool ForeignObject::putBytes(size_t offset, const void* bytes, size_t size) const {
    return pwrite(fd, bytes, size, off_t(offset)) == ssize_t(size);
}

SpoutSharedFrame::Header ForeignObject::header() const {
    SpoutSharedFrame::Header header{};
    if (pread(fd, &header, sizeof header, 0) != ssize_t(sizeof header)) header.magic = 0;
    return header;
}

LockHolder::LockHolder(const std::string& path, const std::function<bool(int fd)>& lock) {
    // With either pipe missing, no process starts and holds() stays false.
    if (pipe(ready) != 0 || pipe(letGo) != 0) return;
    child = startChild([&] {
        close(ready[0]);
        close(letGo[1]);
        const int fd = open(path.c_str(), O_RDWR);
        const char held = fd >= 0 && lock(fd) ? 1 : 0;
        if (::write(ready[1], &held, 1) != 1) return 1;
        char ignored;
        // Blocks until the parent closes letGo[1]; the child then exits, which closes the
        // descriptor it locked through.
        while (::read(letGo[0], &ignored, 1) > 0) {
        }
        return 0;
    });
    // The parent drops the child's ends, so a child that dies before writing shows as end of file
    // on ready, and closing letGo[1] later leaves no writer.
    close(ready[1]);
    close(letGo[0]);
    char held = 0;
    holding = ::read(ready[0], &held, 1) == 1 && held == 1;
}

LockHolder::~LockHolder() {
    release();
}

// A second call, or one after a failed start, returns at once; waitForChild means the child has
// ended before release returns.
void LockHolder::release() {
    if (child <= 0) return;
    close(letGo[1]);
    close(ready[0]);
    waitForChild(child);
    child = -1;
}
