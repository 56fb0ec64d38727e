// What the header, the life lock and the pages of a shared image mean to receivers when other processes of
// the same user forge them: the header and the frame count are the sender's own, only the life lock itself
// tells a live sender, a failed write never leaves readers a half frame, and a released image gives its space
// back.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "SharedFrameFixtures.h"
#include "SharedMemoryFiller.h"
#include "SpoutFrameReceiver.h"
#include "SpoutSharedFrame.h"

namespace {

using Header = SpoutSharedFrame::Header;
using Status = SpoutFrameReceiver::Status;

// The geometry and identity a sender of 64 x 32 writes, as found in its header.
std::string failuresOfOwnHeader(const Header& header) {
    // Each check adds its label through failureUnless when its condition fails, so an empty result
    // means every field matches what createOrFail(name, 64, 32) writes from this process: stride
    // 256 is 64 pixels of 4 bytes, and pixels start at byte 64, right after the header.
    std::string failures;
    failures += failureUnless(header.magic == SpoutSharedFrame::magic, "magic");
    failures += failureUnless(header.version == SpoutSharedFrame::version, "version");
    failures += failureUnless(header.width == 64 && header.height == 32, "size");
    failures += failureUnless(header.format == spoutFormatBGRA8, "format");
    failures += failureUnless(header.stride == 256, "stride");
    // The sender is created in this test's own process, so its header names this process.
    failures += failureUnless(header.pid == getpid(), "process");
    failures += failureUnless(header.state == SpoutSharedFrame::Live, "state");
    failures += failureUnless(header.pixelOffset == 64, "pixel offset");
    // An odd sequence is what a write stopped in mid-frame leaves, so a header found between
    // frames must show an even one.
    failures += failureUnless(header.sequence % 2 == 0, "sequence left odd");
    return failures;
}

} // namespace

// For each forged field, the next frame must restore the whole header and say so in its notice,
// and the frame after that must say nothing.
TEST(SpoutSharedFrameOwnHeader, AFieldForgedAfterCreationIsWrittenBackByTheNextFrameAndSaidOnce) {
    struct Case {
        std::string field;
        size_t offset;
        uint64_t value;
        size_t bytes;
    };
    // The forged widths and heights reaching beyond the object are far past its 64 + 64 * 32 * 4 =
    // 8256 bytes: a width of 4096 needs 4096 * 4 * 32 = 524288 bytes of pixels.
    const Case cases[] = {
        {"magic", offsetof(Header, magic), 0, 4},
        {"version", offsetof(Header, version), 7, 4},
        {"width", offsetof(Header, width), 16, 4},     // a smaller image
        {"width", offsetof(Header, width), 4096, 4},   // beyond the object
        {"height", offsetof(Header, height), 1, 4},    // a smaller image
        {"height", offsetof(Header, height), 9000, 4}, // beyond the object
        {"format", offsetof(Header, format), 28, 4},
        {"stride", offsetof(Header, stride), 260, 4},
        {"state", offsetof(Header, state), SpoutSharedFrame::Released, 4},
        {"pixel offset", offsetof(Header, pixelOffset), 128, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + " forged to " + std::to_string(c.value));
        const std::string name = testSenderName("forged-" + c.field);
        auto sender = createOrFail(name, 64, 32);
        ASSERT_TRUE(sender);
        ASSERT_TRUE(sender->write(patternFrame(64, 32, 1).data(), 256, false));
        ForeignObject foreign(name);
        // 4-byte fields get a uint32_t so the write is the width of the field; only the pixel
        // offset takes all 8 bytes.
        ASSERT_TRUE(c.bytes == 4 ? foreign.put(c.offset, uint32_t(c.value)) : foreign.put(c.offset, c.value));
        // The forgery must show in the header first, or a write-back that does nothing would pass
        // the checks below.
        ASSERT_NE(failuresOfOwnHeader(foreign.header()), "");

        std::string error, notice;
        // The write must succeed under the forged header; the nullptr is the slot for a failure
        // cause, which this test does not ask for.
        ASSERT_TRUE(sender->write(patternFrame(64, 32, 2).data(), 256, false, &error, nullptr, &notice)) << error;
        // The notice names the field by the case's label, so both width cases and both height
        // cases expect the same text.
        EXPECT_EQ(notice, "sender \"" + name + "\": another process changed the " + c.field + " in the header of " +
                              objectPath(name) + "; it is written back");
        // Read through another mapping, not the sender's own, so the write-back is seen as
        // receivers see it.
        EXPECT_EQ(failuresOfOwnHeader(foreign.header()), "");
        // A receiver that comes now gets the sender's image as it is.
        SpoutFrameReceiver receiver;
        SpoutFrame frame;
        ASSERT_TRUE(receiver.setSenderName(name));
        // A receiver opened only after the write-back must see nothing of the forgery.
        ASSERT_EQ(receiver.receive(frame), Status::NewFrame) << receiver.getError();
        EXPECT_EQ(frame.width, 64u);
        EXPECT_EQ(frame.height, 32u);
        EXPECT_EQ(frame.number, 2u);
        EXPECT_TRUE(matchesPattern(frame));
        // Nothing was forged before this third frame, so an empty notice shows that a write clears
        // it and that each forgery is said only once.
        ASSERT_TRUE(sender->write(patternFrame(64, 32, 3).data(), 256, false, &error, nullptr, &notice));
        EXPECT_EQ(notice, "") << "said again with nothing changed";
    }
}

// A receiver that already follows a sender must keep taking its frames after another process
// writes a huge frame number into the header.
TEST(SpoutSharedFrameOwnHeader, AForgedFrameNumberDoesNotStopAFollowingReceiver) {
    const std::string name = testSenderName("forged-number");
    auto sender = createOrFail(name, 8, 4);
    ASSERT_TRUE(sender);
    SpoutFrameReceiver receiver;
    SpoutFrame frame;
    ASSERT_TRUE(receiver.setSenderName(name));
    // Three frames make the receiver hold a last number of 3 before the forgery.
    for (uint64_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(sender->write(patternFrame(8, 4, n).data(), 32, false));
        ASSERT_EQ(receiver.receive(frame), Status::NewFrame) << receiver.getError();
    }
    // The largest uint64_t: a receiver that kept it as the number to beat would never take a frame
    // again.
    ASSERT_TRUE(ForeignObject(name).put(offsetof(Header, frameNumber), std::numeric_limits<uint64_t>::max()));
    // Whether this look takes the forged number or refuses it is left open; only the frames that
    // follow are checked.
    receiver.receive(frame); // the forged number, whatever the receiver makes of it
    for (uint64_t n = 4; n <= 5; ++n) {
        ASSERT_TRUE(sender->write(patternFrame(8, 4, n).data(), 32, false));
        // Frames 4 and 5 carry their true numbers, both below the forged one, and must still count
        // as new.
        ASSERT_EQ(receiver.receive(frame), Status::NewFrame) << "frame " << n << ": " << receiver.getError();
        EXPECT_EQ(frame.number, n);
        EXPECT_TRUE(matchesPattern(frame));
    }
}

// A receiver that first opens the image while its header describes another layout must switch to
// the sender's own once the sender's frames write it back.
TEST(SpoutSharedFrameOwnHeader, AReceiverOpenedUnderAForgedLayoutTakesTheSendersOwnAfterTheWriteBack) {
    struct Forgery {
        std::string what;
        uint32_t width, height, stride;
        uint64_t pixelOffset;
    };
    // Each describes a smaller image inside the sender's object of 64 x 32 (256 bytes a row).
    const Forgery forgeries[] = {
        {"half the width and height", 32, 16, 256, 64},
        {"twice the stride, half the height", 64, 16, 512, 64},
        {"another pixel offset", 64, 16, 256, 128},
    };
    // Each forged layout fits inside the object: 64 + 256 * 16 = 4160, 64 + 512 * 16 = 8256
    // (exactly the object's size) and 128 + 256 * 16 = 4224 bytes, so none is refused for reaching
    // past the end.
    for (const Forgery& forged : forgeries) {
        SCOPED_TRACE(forged.what);
        const std::string name = testSenderName("forged-layout");
        auto sender = createOrFail(name, 64, 32);
        ASSERT_TRUE(sender);
        ASSERT_TRUE(sender->write(patternFrame(64, 32, 1).data(), 256, false));
        ForeignObject foreign(name);
        // All four fields are forged together; the && stops at the first put that fails.
        ASSERT_TRUE(foreign.put(offsetof(Header, width), forged.width) &&
                    foreign.put(offsetof(Header, height), forged.height) &&
                    foreign.put(offsetof(Header, stride), forged.stride) &&
                    foreign.put(offsetof(Header, pixelOffset), forged.pixelOffset));
        SpoutFrameReceiver receiver;
        SpoutFrame frame;
        ASSERT_TRUE(receiver.setSenderName(name));
        // This look maps the image under the forged layout, which is the situation under test; its
        // result is not checked.
        receiver.receive(frame); // opened under the forged header, whatever it makes of it
        // Frames 2 and 3 rewrite the sender's header, and each must arrive at 64 x 32 with its own
        // number and pattern.
        for (uint64_t n = 2; n <= 3; ++n) {
            ASSERT_TRUE(sender->write(patternFrame(64, 32, n).data(), 256, false));
            ASSERT_EQ(receiver.receive(frame), Status::NewFrame) << "frame " << n << ": " << receiver.getError();
            EXPECT_EQ(frame.width, 64u);
            EXPECT_EQ(frame.height, 32u);
            EXPECT_EQ(frame.number, n);
            EXPECT_TRUE(matchesPattern(frame)) << "frame " << n;
        }
    }
}

// Runs with a /dev/shm of its own, so the fixed name "huge" and the grown object touch no other
// sender.
TEST(SpoutSharedFrameOwnHeader, AHugeForgedLayoutIsNoFrameWhileItsSenderWritesAndTheSendersOwnReturnsWithItsHeader) {
    const IsolatedResult result = runWithOwnSharedMemory([] {
        std::string failures, error;
        auto sender = SpoutSharedFrame::create("huge", 64, 32, error);
        if (!sender) return "no sender: " + error;
        failures += failureUnless(sender->write(patternFrame(64, 32, 1).data(), 256, false), "no first frame");
        // Grown to hold the largest image a header may describe, without taking a page, and forged to it.
        constexpr uint32_t most = spoutMaxDimension;
        ForeignObject foreign("huge");
        // The object is grown to 64 + most * most * 4 bytes; the pages are not written, so no
        // space is taken.
        failures += failureUnless(foreign.cutTo(off_t(64 + uint64_t(most) * most * 4)), "not grown");
        // The forged layout fits the grown object exactly (pixel offset 64 plus stride most * 4
        // times height most), so it cannot be refused for reaching past the object's end.
        auto forge = [&] {
            return foreign.put(offsetof(Header, width), most) && foreign.put(offsetof(Header, height), most) &&
                   foreign.put(offsetof(Header, stride), most * 4);
        };
        failures += failureUnless(forge(), "not forged");
        // A live sender, whose every frame the other process forges over again, for a counted number of frames.
        // The last is left as the sender wrote it: a forgery left in place is a frame once it is copied whole.
        std::atomic<bool> forging{true};
        std::thread senderAndForger([&] {
            // Frames 2 to 200, each forged over right after it is written except the last, so that
            // a receiver copying a frame meets the forgery while the sender keeps writing.
            for (uint64_t n = 2; n <= 200; ++n) {
                // The 2 ms pauses let the receiver look many times between writes.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                sender->write(patternFrame(64, 32, n).data(), 256, false);
                if (n < 200) forge();
            }
            forging = false;
        });
        SpoutFrameReceiver receiver;
        SpoutFrame frame;
        receiver.setSenderName("huge");
        int looks = 0;
        while (forging) {
            // Any new frame whose width is not 64 was taken from the forged header; refusals and
            // frames of the sender's own width pass.
            if (receiver.receive(frame) == Status::NewFrame && frame.width != 64) {
                failures += "a frame of " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
                            " from the forged header\n";
            }
            // Counted only for the failure message, to show how many looks met the forgery.
            ++looks;
        }
        // Joined before the last write, so no forge can follow frame 201.
        senderAndForger.join();
        // The sender's next frame writes its own header back: the receiver follows it at once.
        failures += failureUnless(sender->write(patternFrame(64, 32, 201).data(), 256, false), "no last frame");
        // One look, with no retry: the receiver must follow the restored header at once.
        const Status status = receiver.receive(frame);
        // Frame 201 must come whole at 64 x 32 with its pattern.
        failures += failureUnless(status == Status::NewFrame && frame.width == 64 && frame.height == 32 &&
                                      frame.number == 201 && matchesPattern(frame),
                                  "not the sender's frame after " + std::to_string(looks) +
                                      " looks under the forgery: " + receiver.getError());
        return failures;
    });
    if (!result.ran) GTEST_SKIP() << "needs a mount namespace for a /dev/shm of its own";
    EXPECT_EQ(result.failure, "");
}

// Only the life lock decides whether a sender lives: forging the process or the state in its
// header must neither free the name for a second sender nor stop receivers.
TEST(SpoutSharedFrameLifeLock, ALiveSenderKeepsItsNameWhateverItsHeaderSaysOfItsProcessOrState) {
    // A child that has already ended and been reaped gives a process number that no longer runs.
    const pid_t ended = startChild([] { return 0; });
    ASSERT_EQ(waitForChild(ended), 0);
    struct Forgery {
        std::string what;
        size_t offset;
        uint32_t value;
        pid_t shown;
    };
    // The last column is the process the refusal must name: the forged number for the first two,
    // and this process when only the state is forged.
    const Forgery forgeries[] = {
        {"process 0", offsetof(Header, pid), 0, 0},
        {"an ended process", offsetof(Header, pid), uint32_t(ended), ended},
        {"state released", offsetof(Header, state), SpoutSharedFrame::Released, getpid()},
    };
    for (const Forgery& forged : forgeries) {
        SCOPED_TRACE(forged.what);
        const std::string name = testSenderName("forged-life");
        auto sender = createOrFail(name, 8, 4);
        ASSERT_TRUE(sender);
        ASSERT_TRUE(sender->write(patternFrame(8, 4, 1).data(), 32, false));
        // A 4-byte put, the width of the pid and state fields.
        ASSERT_TRUE(ForeignObject(name).put(forged.offset, forged.value));

        std::string error;
        // The original sender still holds its life lock, so the name must stay taken whatever the
        // header says.
        EXPECT_EQ(SpoutSharedFrame::create(name, 8, 4, error), nullptr) << "the name went to a second sender";
        const std::string process = std::to_string(forged.shown);
        // Only when the header names this process, which has the image open, may the refusal
        // advise ending that process.
        if (forged.shown == getpid()) {
            EXPECT_EQ(error, "sender name \"" + name + "\" is taken by the live process " + process + "; end process " +
                                 process + ", or run one of the two under scripts/in-netns " + "--private-shm");
        } else {
            // Never "end process N" for a process that does not have the image open.
            EXPECT_EQ(error, "sender name \"" + name + "\" is taken: a process holds the life lock of " +
                                 objectPath(name) + ", but its header names process " + process + ", and no process " +
                                 process +
                                 " of this pid namespace has it open (its sender may run in another pid namespace, "
                                 "or another process may hold the lock of a dead sender's image); run one of the "
                                 "two under scripts/in-netns --private-shm");
        }
        // Receivers go by the life lock too.
        SpoutFrameReceiver receiver;
        SpoutFrame frame;
        ASSERT_TRUE(receiver.setSenderName(name));
        // The receiver takes the frame despite the forged pid or released state, and keeps
        // following with frame 2.
        EXPECT_EQ(receiver.receive(frame), Status::NewFrame) << receiver.getError();
        ASSERT_TRUE(sender->write(patternFrame(8, 4, 2).data(), 32, false));
        EXPECT_EQ(receiver.receive(frame), Status::NewFrame) << receiver.getError();
        EXPECT_EQ(frame.number, 2u);
    }
}

// Locks that another process takes on a dead sender's image, in part or whole, must not make the
// image look live to open, to the spout-receive program or to a new creator.
TEST(SpoutSharedFrameLifeLock, ADeadSendersImageLockedInPartByAnotherProcessIsStillDead) {
    struct Case {
        std::string what;
        std::function<bool(int fd)> lock;
    };
    // An open-file lock on the first 100 bytes, a process lock on one byte at offset 10, and a
    // process lock whose zero length reaches to the end of the file.
    const Case cases[] = {
        {"an open-file lock on 100 bytes",
         [](int fd) {
             struct flock lock {};
             lock.l_type = F_WRLCK;
             lock.l_len = 100;
             return fcntl(fd, F_OFD_SETLK, &lock) == 0;
         }},
        {"a process lock on 1 byte",
         [](int fd) {
             struct flock lock {};
             lock.l_type = F_WRLCK;
             lock.l_start = 10;
             lock.l_len = 1;
             return fcntl(fd, F_SETLK, &lock) == 0;
         }},
        {"a process lock on the whole object",
         [](int fd) {
             struct flock lock {};
             lock.l_type = F_WRLCK;
             return fcntl(fd, F_SETLK, &lock) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = testSenderName("dead-locked");
        // _exit skips destructors, so the image stays named and unreleased; the return after it
        // only gives the lambda its type.
        const pid_t dead = startChild([&] {
            std::string error;
            auto shared = SpoutSharedFrame::create(name, 4, 4, error);
            // Ends without withdrawing its image, as a process killed with -9 does.
            _exit(shared && shared->write(patternFrame(4, 4, 1).data(), 16, false) ? 0 : 1);
            return 1;
        });
        // Status 0 only if the child both created the image and wrote a frame.
        ASSERT_EQ(waitForChild(dead), 0) << "no sender was made";
        LockHolder holder(objectPath(name), c.lock);
        ASSERT_TRUE(holder.holds());

        // The refusal names the dead child's process, taken from the header it left.
        const std::string ended = "sender \"" + name + "\" ended (process " + std::to_string(dead) + ")";
        std::string error;
        EXPECT_EQ(SpoutSharedFrame::open(name, error), nullptr);
        EXPECT_EQ(error, ended);
        // The program, given one second, must fail and report the same ending.
        const ProgramResult saved = runSpoutReceiveWithErrors({"png", name, "/dev/null", "--timeout", "1"});
        EXPECT_EQ(saved.status, 1) << saved.output;
        EXPECT_TRUE(contains(saved.output, ended)) << saved.output;
        // A new sender takes the name, never told that a dead process holds it.
        auto again = SpoutSharedFrame::create(name, 4, 4, error);
        EXPECT_TRUE(again) << error;
        // Dropped only after create, so the foreign lock is in place for every check above.
        holder.release();
    }
}

// While some process holds an exclusive flock on the image of a live sender, a second creator must
// still be told of that live process, not of the lock.
TEST(SpoutSharedFrameLifeLock, ACreatorRefusedALiveSendersNameSaysSoWhoeverHoldsItsNameLock) {
    const std::string name = testSenderName("live-locked");
    auto sender = createOrFail(name, 4, 4);
    ASSERT_TRUE(sender);
    // Another creator's look at the name, or any process, holding the lock for a moment.
    LockHolder holder(objectPath(name), [](int fd) { return flock(fd, LOCK_EX) == 0; });
    ASSERT_TRUE(holder.holds());
    std::string error;
    EXPECT_EQ(SpoutSharedFrame::create(name, 4, 4, error), nullptr);
    // The live sender runs in this process, so the refusal names this process.
    const std::string process = std::to_string(getpid());
    EXPECT_EQ(error, "sender name \"" + name + "\" is taken by the live process " + process + "; end process " +
                         process + ", or run one of the two under scripts/in-netns --private-shm");
}

// An image left with another version must be refused by open and create alike, and the file under
// its name kept as it was.
TEST(SpoutSharedFrameVersion, AnImageOfAnotherVersionIsRefusedWithWhyAndNeverReplaced) {
    const std::string name = testSenderName("version");
    const std::string path = objectPath(name);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Sized as a real 4 x 4 image, so only the version can make it refused.
    ASSERT_EQ(ftruncate(fd, off_t(objectSize(4, 4))), 0);
    // What a build that told a live sender by its process left: no life lock.
    Header header{};
    header.magic = SpoutSharedFrame::magic;
    header.version = 1;
    header.width = 4;
    header.height = 4;
    header.format = spoutFormatBGRA8;
    header.stride = 16;
    header.pid = getpid();
    header.state = SpoutSharedFrame::Live;
    header.pixelOffset = 64;
    // Written without taking a life lock, unlike the image a live sender keeps.
    ASSERT_EQ(pwrite(fd, &header, sizeof header, 0), ssize_t(sizeof header));
    const std::string refusal = path +
                                " is an image of version 1, from another build of the program; this build (version " +
                                std::to_string(SpoutSharedFrame::version) + ") never uses it";
    std::string error;
    EXPECT_EQ(SpoutSharedFrame::open(name, error), nullptr);
    EXPECT_EQ(error, refusal);
    EXPECT_EQ(SpoutSharedFrame::create(name, 4, 4, error), nullptr);
    // create gives the same refusal, prefixed with the sender it was asked for.
    EXPECT_EQ(error, "sender \"" + name + "\": " + refusal);
    // Kept is proved two ways: the name still leads to the inode this descriptor opened, so it was
    // not replaced, and that inode's header still says version 1, so it was not rewritten in
    // place.
    Header left{};
    EXPECT_EQ(pread(fd, &left, sizeof left, 0), ssize_t(sizeof left));
    struct stat named {
    }, kept{};
    EXPECT_TRUE(stat(path.c_str(), &named) == 0 && fstat(fd, &kept) == 0 && named.st_ino == kept.st_ino &&
                left.version == 1)
        << "the other build's image was replaced";
    close(fd);
    unlink(path.c_str());
}

// A write that fails for want of a page must leave readers no frame, and the same sender's later
// frames must all arrive whole, including to a reader in another process.
TEST(SpoutSharedFrameWithoutSpace, AFailedWriteThenAGoodOneNeverGivesReadersAHalfFrame) {
    // 64 + 64 * 32 * 4 = 8256 bytes, in pages of 4096: 4096 + 4096 + 64.
    constexpr uint32_t width = 64, height = 32; // 8256 bytes: three pages
    // The last argument gives this run's own /dev/shm 64 KiB, small enough for the filler to use
    // up.
    const IsolatedResult result = runWithOwnSharedMemory(
        [&] {
            std::string failures, error;
            SharedMemoryFiller filler;
            auto sender = SpoutSharedFrame::create("failed", width, height, error);
            if (!sender) return "no sender: " + error;
            failures +=
                failureUnless(sender->write(patternFrame(width, height, 1).data(), width * 4, false), "no first frame");
            // Another process cuts the pixels' last page away and grows the object back: a write into it
            // needs a page that /dev/shm no longer has.
            ForeignObject foreign("failed");
            // Cutting to 4160 bytes frees the page from byte 8192 on; growing back restores the
            // size without that page.
            foreign.cutTo(64 + 4096);
            foreign.cutTo(off_t(objectSize(width, height)));
            // Takes the rest of the folder, so the freed page cannot be had again.
            if (!filler.fillLeaving()) return std::string("the folder was not filled");
            SpoutFailure cause = SpoutFailure::None;
            // The write must fail and name lack of space as its cause.
            failures +=
                failureUnless(!sender->write(patternFrame(width, height, 2).data(), width * 4, false, &error, &cause),
                              "written without space");
            failures += failureUnless(cause == SpoutFailure::NoSpace, "not a lack of space: " + error);
            auto reader = SpoutSharedFrame::open("failed", error);
            if (!reader) return failures + "no reader: " + error;
            SpoutFrame frame;
            // With 0 as the last number even frame 1 would count as new, so any other result means
            // the failed write leaves no readable frame at all.
            const SpoutSharedFrame::ReadResult afterFailure = reader->read(frame, 0);
            failures += failureUnless(afterFailure != SpoutSharedFrame::ReadResult::NewFrame,
                                      "the frame of the failed write taken");

            // The same sender goes on once there is space: its frames are whole, and readers take them.
            if (!filler.empty()) return failures + "no space freed";
            // In another process, takes every new frame it can and counts whole and broken ones by
            // their pattern, reporting the two counts as raw bytes.
            ReportingChild copier([&](const ReportingChild::Parent& parent) {
                uint64_t counts[2] = {0, 0}; // whole, broken
                auto copying = SpoutSharedFrame::open("failed", error);
                SpoutFrame copied;
                // Passing the last number taken means each frame is counted at most once.
                for (uint64_t last = 0; copying && !parent.askedToStop();) {
                    if (copying->read(copied, last) != SpoutSharedFrame::ReadResult::NewFrame) continue;
                    ++counts[matchesPattern(copied) ? 0 : 1];
                    last = copied.number;
                }
                return ReportingChild::bytesOf(counts);
            });
            // Frames 2 to 200, each checked to be written; only frame 2 is also read here, right
            // after the failed write.
            for (uint64_t n = 2; n <= 200; ++n) {
                failures += failureUnless(sender->write(patternFrame(width, height, n).data(), width * 4, false),
                                          "frame " + std::to_string(n) + " not written");
                if (n == 2) {
                    failures += failureUnless(reader->read(frame, 0) == SpoutSharedFrame::ReadResult::NewFrame,
                                              "the frame after the failed write not taken");
                    failures += failureUnless(frame.number == 2 && matchesPattern(frame), "not frame 2, whole");
                }
            }
            copier.askToStop();
            uint64_t counts[2] = {0, 0};
            // takeReport fills the two counts; false means the copier hung or died.
            failures += failureUnless(copier.takeReport(counts), "the copier hung or died");
            // Any number of whole frames passes, but not one broken frame.
            failures += failureUnless(counts[1] == 0, std::to_string(counts[1]) + " broken frames of " +
                                                          std::to_string(counts[0] + counts[1]));
            // An even sequence after the last write: none was left half done.
            failures += failureUnless(foreign.header().sequence % 2 == 0, "the sequence left odd");
            return failures;
        },
        64 * 1024);
    if (!result.ran) GTEST_SKIP() << "needs a mount namespace for a /dev/shm of its own";
    EXPECT_EQ(result.failure, "");
}

// Where /dev/shm has room for just one image, the sender must be able to release its image and
// make it anew in the space that image gave back, and a released image keeps only its header.
TEST(SpoutSharedFrameWithoutSpace, AnImageIsMadeAnewWhereOnlyOneImageFits) {
    constexpr uint32_t width = 64, height = 32; // 8256 bytes: three pages
    const IsolatedResult result = runWithOwnSharedMemory(
        [&] {
            std::string failures, error, notice;
            SharedMemoryFiller filler;
            // Leaves exactly three pages, the 8256 bytes of one 64 x 32 image.
            if (!filler.fillLeaving(3 * 4096)) return std::string("the folder was not filled");
            auto sender = SpoutSharedFrame::create("one", width, height, error);
            if (!sender) return "no sender: " + error;
            // Another process opens the image to others, then removes the name: each time the image is made
            // anew, as the application's sender does it, in the space of the one it replaces.
            using NameCheck = SpoutSharedFrame::NameCheck;
            // A mode change is answered with ModeChanged and a removed name with MakeAnew; either
            // way the sender is then released and created again.
            const std::pair<std::function<bool()>, NameCheck> changes[] = {
                {[] { return chmod("/dev/shm/spout-one", 0644) == 0; }, NameCheck::ModeChanged},
                {[] { return unlink("/dev/shm/spout-one") == 0; }, NameCheck::MakeAnew},
            };
            for (const auto& [change, check] : changes) {
                failures += failureUnless(change(), "not changed");
                failures += failureUnless(sender->keepName(notice) == check, notice);
                failures += failureUnless(sender->release(error), "not released: " + error);
                // The old sender is destroyed before the new one is made.
                sender.reset();
                // Fits only if release gave back the old image's pages, since the folder holds one
                // image.
                sender = SpoutSharedFrame::create("one", width, height, error);
                if (!sender) return failures + "not made anew: " + error;
                failures += failureUnless(sender->write(patternFrame(width, height, 1).data(), width * 4, false),
                                          "no frame written");
            }
            // A second name that another process gave the image keeps only its header once it is released.
            failures += failureUnless(link("/dev/shm/spout-one", "/dev/shm/second") == 0, "no second name");
            failures += failureUnless(sender->release(error), "not released: " + error);
            struct stat second {};
            // Through the second name the object must be down to its 64-byte header and at most
            // one page of blocks (st_blocks counts 512-byte units).
            failures += failureUnless(stat("/dev/shm/second", &second) == 0 && second.st_size == 64 &&
                                          second.st_blocks * 512 <= 4096,
                                      "the released image kept " + std::to_string(second.st_blocks * 512) + " bytes");
            std::string opened;
            // Made anew and then released, the image under the name must not open.
            failures += failureUnless(!SpoutSharedFrame::open("one", opened), "a released image opened");
            return failures;
        },
        64 * 1024);
    if (!result.ran) GTEST_SKIP() << "needs a mount namespace for a /dev/shm of its own";
    EXPECT_EQ(result.failure, "");
}

namespace {

// Enters a user namespace of its own whose inotify limit (a file of /proc/sys/user) is 0, so that no other
// process loses what this one cannot have; false where none can be made.
bool enterInotifyLimit(const std::string& limitFile) {
    // Read before unshare: until the id maps are written, the new namespace reports the overflow
    // ids.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER) != 0) return false;
    // An unprivileged process must deny setgroups before it may write its gid map.
    std::ofstream("/proc/self/setgroups") << "deny";
    // Maps only this user, to itself.
    std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << gid << " " << gid << " 1";
    // Files in /proc/sys/user set limits of the current user namespace, which is the new one.
    std::ofstream limit("/proc/sys/user/" + limitFile);
    // True only if writing the 0 and flushing it succeeded.
    return bool(limit << 0 << std::flush);
}

} // namespace

// Without any inotify instance to be had, the spout-receive program must still run, rate the
// sender, and say once why it polls.
TEST(SpoutReceiveProgram, SaysOnceWhyItPollsWithoutInotify) {
    const std::string name = testSenderName("polling");
    auto sender = createOrFail(name, 4, 2);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->write(patternFrame(4, 2, 1).data(), 16, false));
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    // In a user namespace of its own that allows no inotify instance, so no other process loses any.
    const int status = runInChild([&] {
        close(output[0]);
        // 77 is the skip code the parent checks below.
        if (!enterInotifyLimit("max_inotify_instances")) return 77;
        // The program started from this child inherits its namespace and limit of zero.
        const ProgramResult rated = runSpoutReceiveWithErrors({"rate", name, "--seconds", "1"});
        // First line the program's exit status, then its output.
        const std::string report = std::to_string(rated.status) + "\n" + rated.output;
        return ::write(output[1], report.data(), report.size()) == ssize_t(report.size()) ? 0 : 1;
    });
    // The parent's write end is closed so that reading ends once the child's end closes.
    close(output[1]);
    const std::string report = readUntilEnd(output[0]);
    if (status == 77) GTEST_SKIP() << "no user namespace with its own inotify limit can be made here";
    ASSERT_EQ(status, 0);
    const std::string reason = "spout-receive: inotify cannot be had: Too many open files (the limit of "
                               "fs.inotify.max_user_instances is reached), so this receiver looks for new frames "
                               "every millisecond\n";
    // The program must succeed despite polling.
    EXPECT_EQ(report.substr(0, 2), "0\n") << report;
    const size_t said = report.find(reason);
    EXPECT_NE(said, std::string::npos) << report;
    // Searching again past the first match must find no second copy.
    EXPECT_EQ(report.find(reason, said + 1), std::string::npos) << "said more than once:\n" << report;
    EXPECT_TRUE(contains(report, name + ": 0.0 fps, 4x2")) << report;
}

// With inotify available but no watch allowed, a receiver polls, gets most frames of a sender
// writing every 50 ms, and both it and the program say their reason once.
TEST(SpoutReceiveProgram, SaysOnceWhyItPollsWhenNoWatchCanBeAddedAndGetsTheFramesOfASteadySender) {
    const std::string name = testSenderName("no-watch");
    auto sender = createOrFail(name, 4, 2);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->write(patternFrame(4, 2, 1).data(), 16, false));
    constexpr uint64_t frames = 20;
    // ready holds the sender back until the child's receiver has opened the image; output carries
    // the child's report.
    int ready[2], output[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(output), 0);
    // inotify can be had, but not one watch: fs.inotify.max_user_watches reached.
    const pid_t child = startChild([&] {
        close(ready[0]);
        close(output[0]);
        // With a watch limit of 0, an inotify instance can be made but no watch added.
        if (!enterInotifyLimit("max_inotify_watches")) return 77;
        SpoutFrameReceiver receiver;
        SpoutFrame frame;
        receiver.setSenderName(name);
        // Takes frame 1 before signalling ready.
        receiver.receive(frame);
        if (::write(ready[1], "r", 1) != 1) return 1;
        // Bounded only against a sender that never comes to its last frame.
        uint64_t received = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Runs until the last frame written, number frames + 1 = 21, is taken, or after 60 s.
        while (frame.number < frames + 1 && std::chrono::steady_clock::now() < giveUp) {
            if (receiver.receive(frame) == Status::NewFrame) ++received;
            // Waits up to 100 ms for a change between looks.
            receiver.waitForChange(std::chrono::milliseconds(100));
        }
        // The program is run too, to check its own message.
        const ProgramResult rated = runSpoutReceiveWithErrors({"rate", name, "--seconds", "1"});
        // The count, the receiver's polling reason, then the program's output, one after another.
        const std::string report = std::to_string(received) + "\n" + receiver.getPollingReason() + "\n" + rated.output;
        return ::write(output[1], report.data(), report.size()) == ssize_t(report.size()) ? 0 : 1;
    });
    close(ready[1]);
    close(output[1]);
    char started = 0;
    // A child that ends before signalling closes its end, so this read returns 0 and no frames are
    // sent.
    const bool childReady = ::read(ready[0], &started, 1) == 1;
    close(ready[0]);
    // A steady sender: one frame every 50 ms, half of the receiver's longest wait.
    for (uint64_t n = 2; childReady && n <= frames + 1; ++n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(sender->write(patternFrame(4, 2, n).data(), 16, false));
    }
    const std::string report = readUntilEnd(output[0]);
    const int status = waitForChild(child);
    if (status == 77) GTEST_SKIP() << "no user namespace with its own inotify limit can be made here";
    ASSERT_EQ(status, 0) << report;
    const std::string reason = "inotify cannot watch /dev/shm: No space left on device (the limit of "
                               "fs.inotify.max_user_watches is reached), so this receiver looks for new frames every "
                               "millisecond";
    const size_t lineEnd = report.find('\n');
    // The first line is the count of frames the child took.
    const uint64_t received = std::stoull(report.substr(0, lineEnd));
    std::printf("%llu of %llu frames received\n", static_cast<unsigned long long>(received),
                static_cast<unsigned long long>(frames));
    // A wait that runs out its tenth of a second gets one frame in two.
    EXPECT_GE(received, frames * 4 / 5) << report;
    // The second line must be the receiver's reason exactly, ended by its newline.
    EXPECT_EQ(report.substr(lineEnd + 1, reason.size() + 1), reason + "\n") << report;
    // The program's copy carries its name in front and must appear exactly once.
    const std::string said = "spout-receive: " + reason + "\n";
    const size_t at = report.find(said);
    EXPECT_NE(at, std::string::npos) << report;
    EXPECT_EQ(report.find(said, at + 1), std::string::npos) << "said more than once:\n" << report;
}
