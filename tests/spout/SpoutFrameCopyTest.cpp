// What makes a frame new to a receiver and what a copy costs: only the sender's end of a frame makes one, a
// frame of any size arrives once it stays in place, each frame is copied at most once, and a receiver that lost
// its image goes back to watching the name.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "SharedFrameFixtures.h"
#include "SpoutChangeWatch.h"
#include "SpoutFrameReceiver.h"
#include "SpoutSharedFrame.h"

namespace {

using Header = SpoutSharedFrame::Header;
using ReadResult = SpoutSharedFrame::ReadResult;
using Status = SpoutFrameReceiver::Status;

// The bytes this thread's read calls have returned so far (every pread of a copy counts), or -1 where the
// kernel does not tell.
long long bytesReadByThisThread() {
    std::ifstream io("/proc/thread-self/io");
    std::string field;
    long long value = 0;
    while (io >> field >> value) {
        if (field == "rchar:") return value;
    }
    return -1;
}

// Reads until a new frame comes, at most `most` times: how many reads that took (most + 1: none came).
int readsUntilNewFrame(SpoutSharedFrame& reader, SpoutFrame& frame, int most) {
    for (int reads = 1; reads <= most; ++reads) {
        if (reader.read(frame, frame.sequence) == ReadResult::NewFrame) return reads;
    }
    return most + 1;
}

// A read copies one chunk at least, and with no patience at all not more.
constexpr auto noPatience = std::chrono::nanoseconds(0);

// Forges another layout over a live sender's object, as another process of the same user may, and makes the
// object as large as it needs: what it adds are holes, which take no memory.
bool forgeLayout(const ForeignObject& foreign, uint32_t width, uint32_t height, uint32_t stride) {
    return foreign.put(offsetof(Header, width), width) && foreign.put(offsetof(Header, height), height) &&
           foreign.put(offsetof(Header, stride), stride) &&
           foreign.cutTo(off_t(foreign.header().pixelOffset + uint64_t(stride) * height));
}

// The same, and the pixels of the frame the sender left in that layout, rows apart as the stride says.
bool forgeImage(const std::string& name, uint32_t width, uint32_t height, uint32_t stride) {
    ForeignObject foreign(name);
    const Header own = foreign.header();
    const SpoutPixels rows = patternFrame(width, height, own.frameNumber);
    bool forged = forgeLayout(foreign, width, height, stride);
    for (uint32_t y = 0; forged && y < height; ++y) {
        forged = foreign.putBytes(own.pixelOffset + uint64_t(y) * stride, rows.data() + size_t(y) * width * 4,
                                  size_t(width) * 4);
    }
    return forged;
}

} // namespace

TEST(SpoutFrameNewness, NumbersWrittenIntoTheFrameNumberAloneMakeNoFrame) {
    const std::string name = testSenderName("numbers");
    auto sender = createOrFail(name, 8, 4);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->write(patternFrame(8, 4, 1).data(), 32, false));
    SpoutFrameReceiver receiver;
    SpoutFrame frame;
    ASSERT_TRUE(receiver.setSenderName(name));
    ASSERT_EQ(receiver.receive(frame), Status::NewFrame) << receiver.getError();

    ForeignObject foreign(name);
    for (const uint64_t number : {uint64_t(2), uint64_t(0), uint64_t(1), std::numeric_limits<uint64_t>::max()}) {
        ASSERT_TRUE(foreign.put(offsetof(Header, frameNumber), number));
        EXPECT_EQ(receiver.receive(frame), Status::NoNewFrame) << "number " << number << " taken for a frame";
        EXPECT_EQ(frame.number, 1u);
    }
    // Another process writing numbers all the time, as fast as it can, while the receiver looks 200 times.
    ReportingChild scribbler([&](const ReportingChild::Parent& parent) {
        ForeignObject scribbling(name);
        std::mt19937_64 random(7);
        while (!parent.askedToStop()) scribbling.put(offsetof(Header, frameNumber), random());
        return std::string();
    });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (foreign.header().frameNumber == std::numeric_limits<uint64_t>::max() &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int frames = 0;
    for (int look = 0; look < 200; ++look) {
        if (receiver.receive(frame) == Status::NewFrame) ++frames;
        receiver.waitForChange(std::chrono::milliseconds(1));
    }
    scribbler.askToStop();
    EXPECT_EQ(scribbler.wait(), 0);
    EXPECT_EQ(frames, 0) << "frames made of written numbers";

    // The sender's own next frame is new, whatever number another process left, and shows the sender's.
    ASSERT_TRUE(sender->write(patternFrame(8, 4, 2).data(), 32, false));
    ASSERT_EQ(receiver.receive(frame), Status::NewFrame) << receiver.getError();
    EXPECT_EQ(frame.number, 2u);
    EXPECT_TRUE(matchesPattern(frame));
    EXPECT_EQ(receiver.receive(frame), Status::NoNewFrame);
}

TEST(SpoutFrameCopy, AFrameLongerToCopyThanOneReadArrivesWholeThroughRepeatedReadsCopiedOnce) {
    struct Case {
        std::string what;
        uint32_t width, height, stride; // stride 0: the sender's own layout
    };
    const Case cases[] = {
        {"rows together", 1024, 1024, 0},
        {"rows apart", 768, 1024, 4096},
    };
    if (bytesReadByThisThread() < 0) GTEST_SKIP() << "the kernel does not count the bytes a thread reads";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = testSenderName("large-" + std::to_string(c.stride));
        auto sender = createOrFail(name, 1024, 1024);
        ASSERT_TRUE(sender);
        ASSERT_TRUE(sender->write(patternFrame(1024, 1024, 1).data(), 4096, false));
        if (c.stride != 0) {
            ASSERT_TRUE(forgeImage(name, c.width, c.height, c.stride));
        }
        std::string error;
        auto reader = SpoutSharedFrame::open(name, error);
        ASSERT_TRUE(reader) << error;
        reader->setCopyPatience(noPatience);

        const long long start = bytesReadByThisThread();
        SpoutFrame frame;
        const int reads = readsUntilNewFrame(*reader, frame, 100);
        const long long copied = bytesReadByThisThread() - start;
        ASSERT_LE(reads, 100) << "the frame never arrived";
        EXPECT_GT(reads, 1) << "copied in one read: the case proves nothing";
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.number, 1u);
        EXPECT_TRUE(matchesPattern(frame));
        // The image once, and a look at the header or the sequence per piece besides.
        const long long imageBytes = 4LL * c.width * c.height;
        EXPECT_GE(copied, imageBytes);
        EXPECT_LT(copied, imageBytes + 64 * 1024) << "copied more than once in " << reads << " reads";
    }
}

TEST(SpoutFrameCopy, ANewerFrameBegunDuringACopyIsCopiedAnewAndArrivesWhole) {
    const std::string name = testSenderName("overtaken");
    auto sender = createOrFail(name, 1024, 1024);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->write(patternFrame(1024, 1024, 1).data(), 4096, false));
    std::string error;
    auto reader = SpoutSharedFrame::open(name, error);
    ASSERT_TRUE(reader) << error;
    reader->setCopyPatience(noPatience);
    SpoutFrame frame;
    ASSERT_EQ(reader->read(frame, 0), ReadResult::Busy);
    ASSERT_EQ(reader->read(frame, 0), ReadResult::Busy);
    // Half of frame 1 is copied: none of it may end up in frame 2.
    ASSERT_TRUE(sender->write(patternFrame(1024, 1024, 2).data(), 4096, false));
    ASSERT_LE(readsUntilNewFrame(*reader, frame, 100), 100) << "the newer frame never arrived";
    EXPECT_EQ(frame.number, 2u);
    EXPECT_TRUE(matchesPattern(frame)) << "a frame made of two";
}

TEST(SpoutFrameCopy, AStoppedSenderUnderAForgedHugeLayoutCostsAReceiverOneCopyThenNextToNothing) {
    const std::string name = testSenderName("stopped");
    auto sender = createOrFail(name, 64, 32);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->write(patternFrame(64, 32, 1).data(), 256, false));
    SpoutFrameReceiver following;
    SpoutFrame followed;
    ASSERT_TRUE(following.setSenderName(name));
    ASSERT_EQ(following.receive(followed), Status::NewFrame) << following.getError();
    if (bytesReadByThisThread() < 0) GTEST_SKIP() << "the kernel does not count the bytes a thread reads";

    // The sender writes no more; another process forges an image of 16 MiB over its object and stays.
    constexpr uint32_t width = 4096, height = 1024;
    ASSERT_TRUE(forgeLayout(ForeignObject(name), width, height, width * 4));
    constexpr long long imageBytes = 4LL * width * height;
    constexpr long long lookBytes = 4096; // a look at the header, generously

    // A receiver that has the sender's frame already opens the forged image and copies nothing.
    long long start = bytesReadByThisThread();
    for (int look = 0; look < 20; ++look) {
        EXPECT_EQ(following.receive(followed), Status::NoNewFrame) << following.getError();
    }
    EXPECT_EQ(followed.width, 64u);
    EXPECT_LT(bytesReadByThisThread() - start, 20 * lookBytes) << "the frame it had copied again";

    // A new one copies the forged frame once, however many reads that takes, then only looks.
    std::string error;
    auto reader = SpoutSharedFrame::open(name, error);
    ASSERT_TRUE(reader) << error;
    reader->setCopyPatience(noPatience);
    SpoutFrame frame;
    start = bytesReadByThisThread();
    const int reads = readsUntilNewFrame(*reader, frame, 200);
    ASSERT_LE(reads, 200) << "the forged frame never copied whole";
    EXPECT_GT(reads, 1) << "copied in one read: the case proves nothing";
    EXPECT_LT(bytesReadByThisThread() - start, imageBytes + reads * lookBytes);
    start = bytesReadByThisThread();
    for (int look = 0; look < 20; ++look) EXPECT_EQ(reader->read(frame, frame.sequence), ReadResult::NoNewFrame);
    EXPECT_LT(bytesReadByThisThread() - start, 20 * lookBytes) << "copied again";
}

TEST(SpoutFrameReceiver, AfterALayoutChangeThatCannotBeOpenedTheReceiverWatchesTheNameAgain) {
    const std::string name = testSenderName("reopen");
    auto sender = createOrFail(name, 8, 4);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->write(patternFrame(8, 4, 1).data(), 32, false));
    SpoutFrameReceiver receiver;
    SpoutFrame frame;
    ASSERT_TRUE(receiver.setSenderName(name));
    ASSERT_EQ(receiver.receive(frame), Status::NewFrame) << receiver.getError();
    if (!receiver.getPollingReason().empty()) GTEST_SKIP() << receiver.getPollingReason();

    // A header that describes no image: the layout changed, and the image cannot be opened again.
    ASSERT_TRUE(ForeignObject(name).put(offsetof(Header, width), uint32_t(0)));
    EXPECT_EQ(receiver.receive(frame), Status::NoSender);
    EXPECT_EQ(receiver.getError(),
              "sender \"" + name + "\" has no valid image header (version, format, size or layout)");
    // The new name wakes the wait at once; a watch left on the old image sleeps through the whole of every wait.
    // One of three tries, each with a name event of its own, is enough where the machine holds the test back.
    bool woken = false;
    for (int attempt = 0; attempt < 3 && !woken; ++attempt) {
        // The sender ends; what that did to its image is taken in before the next sender comes.
        sender.reset();
        receiver.waitForChange(std::chrono::milliseconds(10));
        EXPECT_EQ(receiver.receive(frame), Status::NoSender);

        sender = createOrFail(name, 8, 4);
        ASSERT_TRUE(sender);
        const auto start = std::chrono::steady_clock::now();
        receiver.waitForChange(SpoutChangeWatch::longestWait);
        woken = std::chrono::steady_clock::now() - start < SpoutChangeWatch::longestWait;
    }
    EXPECT_TRUE(woken) << "the new sender went unseen";
    ASSERT_TRUE(sender->write(patternFrame(8, 4, 1).data(), 32, false));
    EXPECT_EQ(receiver.receive(frame), Status::NewFrame) << receiver.getError();
}
