/*
 * Tests a shared-memory frame channel between processes: SpoutSharedFrame creates a named object,
 * writes frames into it and releases it, while SpoutFrameReceiver and the spout-receive program
 * read, list and stream those frames. Most tests fork children or run the program so that reader
 * and writer sit in different processes. Other tests play a hostile or clumsy neighbour that
 * locks, cuts, rewrites or replaces the object or fills its folder. The sender is expected to
 * refuse or fail with a precise message instead of hanging or dying on a signal. Several tests
 * compare whole error strings, so changing a message means changing the test.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "SharedFrameFixtures.h"
#include "SharedMemoryFiller.h"
#include "SpoutFrameReceiver.h"
#include "SpoutSharedFrame.h"

namespace {

using Status = SpoutFrameReceiver::Status;

// Creates the sender on a thread of its own, so a creation that blocks shows as a failure, not a hang.
std::unique_ptr<SpoutSharedFrame> createWithoutHanging(const std::string& name, std::string& error, bool& returned) {
    // The promise is held through a shared_ptr copied into the thread, so it outlives this
    // function when the wait times out and the thread later calls set_value.
    auto result = std::make_shared<std::promise<std::pair<std::unique_ptr<SpoutSharedFrame>, std::string>>>();
    std::future<std::pair<std::unique_ptr<SpoutSharedFrame>, std::string>> done = result->get_future();
    // The name is captured by value because the caller's string may be gone by the time a blocked
    // creation finishes; the thread is detached, so a creation that never returns costs one stuck
    // thread rather than a stuck test.
    std::thread([name, result] {
        std::string threadError;
        auto frame = SpoutSharedFrame::create(name, 4, 4, threadError);
        result->set_value({std::move(frame), threadError});
    }).detach();
    // Ten seconds is the limit for a creation that should not wait at all; `returned` tells the
    // caller whether it ended, separately from whether it succeeded.
    returned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // On a timeout, `error` is left as the caller passed it.
    if (!returned) return nullptr;
    auto outcome = done.get();
    error = outcome.second;
    return std::move(outcome.first);
}

} // namespace

TEST(SpoutSenderName, OnlySafeNamesAreAccepted) {
    struct Case {
        std::string name;
        bool safe;
    };
    // The table marks the limits: 64 characters pass and 65 fail, inner spaces, dots, dashes and
    // underscores pass, while an empty name, a slash, a leading dot, dash or space, a trailing
    // space, control characters, a semicolon, an embedded NUL and non-ASCII bytes fail.
    const Case cases[] = {
        {"URG", true},
        {"kp Orrisline-2.out_1", true},
        {std::string(64, 'a'), true},
        {"", false},
        {std::string(65, 'a'), false},
        {"../etc", false},
        {"a/b", false},
        {".hidden", false},
        {" lead", false},
        {"trail ", false},
        {"-dash", false},
        {"tab\there", false},
        {"new\nline", false},
        {"semi;colon", false},
        {std::string("nul\0x", 5), false},
        {"\xc3\xa9t\xc3\xa9", false},
    };
    // The name is printed in quotes so leading or trailing spaces show in a failure message.
    for (const Case& c : cases) EXPECT_EQ(isSafeSpoutSenderName(c.name), c.safe) << '"' << c.name << '"';
}

TEST(SpoutSharedFrame, UnsafeNamesAndSizesAreRefusedWithTheReason) {
    struct Case {
        std::string name;
        uint32_t width, height;
        std::string reason;
    };
    // Width and height are each checked against 1 to 16384: 0 fails in either position, and 16385
    // fails even with a height of 1.
    const Case cases[] = {
        {"../escape", 4, 4, "is not a safe sender name"},
        {testSenderName("size"), 0, 4, "is outside 1 to 16384"},
        {testSenderName("size"), 4, 0, "is outside 1 to 16384"},
        {testSenderName("size"), 16385, 1, "is outside 1 to 16384"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(SpoutSharedFrame::create(c.name, c.width, c.height, error), nullptr) << c.name;
        // Only a fragment of the reason is matched, so the rest of the message may carry the name
        // or the numbers.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // The receiver applies the same name rule when the name is set, before any object is looked
    // up.
    SpoutFrameReceiver receiver;
    EXPECT_FALSE(receiver.setSenderName("a/b"));
    EXPECT_NE(receiver.getError().find("not a safe sender name"), std::string::npos);
}

TEST(SpoutSharedFrame, AFrameArrivesInAnotherProcessTopRowFirstOrFlipped) {
    const std::string name = testSenderName("rows");
    auto sender = createOrFail(name, 3, 4);
    ASSERT_TRUE(sender);
    // Rows of 16 bytes with 4 bytes of padding after the 12 pixel bytes; byte = 16 * row + column.
    std::vector<uint8_t> rows(16 * 4);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i);
    // The same picture is sent twice into one object, first as is and then flipped, so the second
    // pass also checks that the frame number went from 1 to 2.
    for (bool flip : {false, true}) {
        sender->write(rows.data(), 16, flip);
        // runInChild's result is this lambda's return value, one code per kind of failure, listed
        // in the message below.
        const int result = runInChild([&] {
            SpoutFrameReceiver receiver;
            SpoutFrame frame;
            if (!receiver.setSenderName(name) || receiveWithin(receiver, frame) != Status::NewFrame) return 1;
            if (frame.width != 3 || frame.height != 4 || frame.pixels.size() != 48) return 2;
            for (uint32_t y = 0; y < 4; ++y) {
                // Flipped, received row y comes from source row 3 - y: row 0 holds bytes 48 to 59,
                // row 3 bytes 0 to 11.
                const uint32_t source = flip ? 3 - y : y;
                for (uint32_t x = 0; x < 12; ++x) {
                    if (frame.pixels[y * 12 + x] != uint8_t(16 * source + x)) return 3;
                }
            }
            return frame.number == (flip ? 2u : 1u) ? 0 : 4;
        });
        EXPECT_EQ(result, 0) << (flip ? "flipped" : "top row first")
                             << ": 1 no frame, 2 wrong size, 3 wrong bytes, 4 wrong frame number";
    }
}

TEST(SpoutSharedFrame, ANameHeldByALiveSenderIsRefusedHereAndElsewhere) {
    const std::string name = testSenderName("taken");
    auto sender = createOrFail(name, 8, 8);
    ASSERT_TRUE(sender);
    std::string error;
    // A second create in the same process is refused, even though it asks for the same size.
    EXPECT_EQ(SpoutSharedFrame::create(name, 8, 8, error), nullptr);
    const std::string process = std::to_string(getpid());
    // The message names the holding process twice, here this test's own, and suggests a separate
    // shared-memory namespace as the way round.
    EXPECT_EQ(error, "sender name \"" + name + "\" is taken by the live process " + process + "; end process " +
                         process + ", or run one of the two under scripts/in-netns --private-shm");
    const int result = runInChild([&] {
        std::string childError;
        // A separate process is refused as well, so the refusal does not depend on which process
        // asks.
        return SpoutSharedFrame::create(name, 4, 4, childError) == nullptr ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << "another process took a live sender's name";
    // Writing and receiving after both refusals shows that neither attempt damaged or released the
    // live object.
    sender->write(patternFrame(8, 8, 1).data(), 32, false);
    SpoutFrameReceiver receiver;
    SpoutFrame frame;
    ASSERT_TRUE(receiver.setSenderName(name));
    EXPECT_EQ(receiveWithin(receiver, frame), Status::NewFrame) << "the refused attempts left the sender alone";
    EXPECT_TRUE(matchesPattern(frame));
}

TEST(SpoutSharedFrame, AForkedCopyOfTheSendersProcessDoesNotWithdrawIt) {
    const std::string name = testSenderName("forked");
    auto sender = createOrFail(name, 4, 4);
    ASSERT_TRUE(sender);
    // The child inherits a copy of the sender; destroying that copy must not release the object
    // that the parent still owns.
    ASSERT_EQ(runInChild([&] {
                  sender.reset(); // what a child that ends normally does with everything it inherited
                  return 0;
              }),
              0);
    // A write and receive after the child has ended shows the object is still live and still
    // listed under its name.
    sender->write(patternFrame(4, 4, 1).data(), 16, false);
    SpoutFrameReceiver receiver;
    SpoutFrame frame;
    ASSERT_TRUE(receiver.setSenderName(name));
    EXPECT_EQ(receiveWithin(receiver, frame), Status::NewFrame) << receiver.getError();
}

TEST(SpoutSharedFrame, ADeadSendersNameIsFreeAndItIsNoLongerListed) {
    const std::string name = testSenderName("dead");
    const int result = runInChild([&] {
        std::string error;
        auto sender = SpoutSharedFrame::create(name, 4, 4, error);
        if (!sender) return 1;
        sender->write(patternFrame(4, 4, 1).data(), 16, false);
        // _exit skips destructors, so the child's sender is never released and its object stays
        // behind with a dead process's id in it.
        _exit(0); // ends without withdrawing the name, as a crash would
    });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(access(("/dev/shm/spout-" + name).c_str(), F_OK), 0) << "the dead sender's object is left";

    SpoutFrameReceiver receiver;
    SpoutFrame frame;
    ASSERT_TRUE(receiver.setSenderName(name));
    // A receiver tells a dead owner from a live one, reporting NoSender with a message that the
    // process ended.
    EXPECT_EQ(receiver.receive(frame), Status::NoSender);
    EXPECT_NE(receiver.getError().find("ended (process"), std::string::npos) << receiver.getError();
    // A dead sender's object is left out of the list even though its file remains.
    for (const SpoutSenderInfo& info : SpoutFrameReceiver::listSenders()) EXPECT_NE(info.name, name);

    // The name is reusable at once with a different size, 6x2, so 24 bytes a row, and the receiver
    // that saw NoSender picks up the new object without being set up again.
    auto sender = createOrFail(name, 6, 2);
    ASSERT_TRUE(sender);
    sender->write(patternFrame(6, 2, 1).data(), 24, false);
    ASSERT_EQ(receiveWithin(receiver, frame), Status::NewFrame);
    EXPECT_EQ(frame.width, 6u);
    EXPECT_TRUE(matchesPattern(frame));
}

TEST(SpoutSharedFrame, ASizeChangeIsANewObjectThatReadersFollow) {
    const std::string name = testSenderName("resize");
    auto sender = createOrFail(name, 64, 32);
    ASSERT_TRUE(sender);
    sender->write(patternFrame(64, 32, 1).data(), 256, false);
    SpoutFrameReceiver receiver;
    SpoutFrame frame;
    ASSERT_TRUE(receiver.setSenderName(name));
    ASSERT_EQ(receiveWithin(receiver, frame), Status::NewFrame);
    // A frame is reported as new only once; a receive with nothing written since returns
    // NoNewFrame.
    EXPECT_EQ(receiver.receive(frame), Status::NoNewFrame) << "a frame is received once";

    // The way the application changes the size: withdraw, then create anew under the same name.
    sender.reset();
    // Releasing removes the file, unlike the crashed sender above, whose file stayed.
    EXPECT_EQ(access(("/dev/shm/spout-" + name).c_str(), F_OK), -1) << "released: the name is gone";
    // The receiver notices the withdrawal on its next receive rather than keeping the old mapping
    // alive.
    EXPECT_EQ(receiver.receive(frame), Status::NoSender);
    EXPECT_EQ(frame.width, 64u) << "the frame received last stays as it was";
    // 16x128 has the same pixel count as 64x32 but another shape and a stride of 64, so a reader
    // that reused the old layout would get the wrong rows.
    sender = createOrFail(name, 16, 128);
    ASSERT_TRUE(sender);
    sender->write(patternFrame(16, 128, 1).data(), 64, false);
    ASSERT_EQ(receiveWithin(receiver, frame), Status::NewFrame);
    EXPECT_EQ(frame.width, 16u);
    EXPECT_EQ(frame.height, 128u);
    // Frame numbers restart at 1 in each new object.
    EXPECT_EQ(frame.number, 1u);
    EXPECT_TRUE(matchesPattern(frame));
}

TEST(SpoutSharedFrame, ReadersInAnotherProcessNeverSeeATornFrame) {
    const std::string name = testSenderName("stress");
    // Each frame is 512 * 128 * 4 = 262144 bytes, large enough that copying one takes time in
    // which the sender may start another write.
    constexpr uint32_t width = 512, height = 128;
    constexpr uint64_t wanted = 100;
    auto sender = createOrFail(name, width, height);
    ASSERT_TRUE(sender);
    std::vector<SpoutPixels> pictures;
    // Four different pictures are cycled, so a frame stitched from two writes differs from every
    // picture it could be checked against.
    for (uint64_t n = 1; n <= 4; ++n) pictures.push_back(patternFrame(width, height, n));

    int ready[2], report[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(report), 0);
    // Flushing before fork keeps buffered stdio output from being written twice, once by each
    // process.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The same layout is declared in the parent so the raw bytes written down the report pipe
        // read back field for field.
        struct {
            uint64_t received = 0, torn = 0, outOfOrder = 0;
        } counts;
        SpoutFrameReceiver receiver;
        receiver.setSenderName(name);
        SpoutFrame frame;
        uint64_t last = 0;
        const char go = 1;
        // The parent waits for this byte, so no frames are written before the reader has its name
        // set.
        if (::write(ready[1], &go, 1) != 1) _exit(1);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The loop ends at 100 frames or after 20 seconds, whichever comes first; either way the
        // counts are reported.
        while (counts.received < wanted && std::chrono::steady_clock::now() < giveUp) {
            // Anything but NewFrame, including NoNewFrame while a write is under way, is simply
            // retried.
            if (receiver.receive(frame) != Status::NewFrame) continue;
            ++counts.received;
            // Start the next copy at a varying point of the sender's write cycle.
            std::this_thread::sleep_for(std::chrono::microseconds((counts.received * 7919) % 60));
            // The pattern repeats every four frames; frame n was written from picture (n - 1) % 4.
            if (frame.pixels != pictures[(frame.number - 1) % 4]) ++counts.torn;
            // Frame numbers must keep rising; an equal or lower number would mean the same frame
            // taken twice or an older one after a newer.
            if (frame.number <= last) ++counts.outOfOrder;
            last = frame.number;
        }
        // _exit keeps the child from running the test framework's shutdown, and its status reports
        // whether the counts reached the pipe.
        _exit(::write(report[1], &counts, sizeof counts) == sizeof counts ? 0 : 1);
    }
    // Only the reader holds the report's write end: if it dies, the poll below sees the pipe hang up.
    close(report[1]);
    char go = 0;
    // Blocks until the child signals that its receiver is set up.
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    // The sender writes until the reader has had its frames, however slowly either runs.
    pollfd reported{report[0], POLLIN, 0};
    // A zero timeout makes poll only check: it returns 0 while the report pipe is empty and open,
    // and ends the loop once counts arrive or the pipe hangs up.
    for (uint64_t n = 1; ::poll(&reported, 1, 0) == 0; ++n) {
        // The stride is width * 4 = 2048 bytes, rows packed with no padding.
        sender->write(pictures[(n - 1) % 4].data(), width * 4, false);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    struct {
        uint64_t received = 0, torn = 0, outOfOrder = 0;
    } counts;
    // If the child died, read sees end of file and returns 0, which fails here instead of passing
    // empty counts.
    ASSERT_EQ(::read(report[0], &counts, sizeof counts), ssize_t(sizeof counts));
    int status = 0;
    waitpid(child, &status, 0);
    // report[1] was already closed above, so only these three remain open.
    for (int fd : {ready[0], ready[1], report[0]}) close(fd);
    EXPECT_EQ(counts.torn, 0u) << "of " << counts.received << " frames received";
    EXPECT_EQ(counts.outOfOrder, 0u);
    // More than 20 frames is required so that a run with zero torn frames counts as evidence.
    EXPECT_GT(counts.received, 20u) << "the reader hardly got a frame: the stress proves little";
}

TEST(SpoutSharedFrame, AHeaderThatDoesNotFitItsObjectIsRefusedAndReplaced) {
    const std::string name = testSenderName("forged");
    // A header claiming 1000 rows in an object of one page: a reader trusting it would read past the end.
    const int fd = open(objectPath(name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    SpoutSharedFrame::Header header{};
    header.magic = SpoutSharedFrame::magic;
    header.version = SpoutSharedFrame::version;
    header.width = 1000;
    header.height = 1000;
    header.format = spoutFormatBGRA8;
    // 1000 rows of 4000 bytes after a pixel offset of 64 need 64 + 4000000 = 4000064 bytes, as the
    // expected message says, while the object has only 4096.
    header.stride = 4000;
    // The header claims the current process, which is alive, so only the size mismatch can cause
    // the refusal.
    header.pid = getpid();
    header.state = SpoutSharedFrame::Live;
    header.pixelOffset = 64;
    ASSERT_EQ(pwrite(fd, &header, sizeof header, 0), ssize_t(sizeof header));

    std::string error;
    // Opening must compare the header's layout with the object's real size before using any pixel
    // offset.
    EXPECT_EQ(SpoutSharedFrame::open(name, error), nullptr);
    EXPECT_NE(error.find("was cut short (4096 of 4000064 bytes)"), std::string::npos) << error;

    // With the magic cleared the object no longer counts as a sender's, even with a live process
    // in its pid field.
    header.magic = 0; // no longer one of ours: a creator may replace it
    ASSERT_EQ(pwrite(fd, &header, sizeof header, 0), ssize_t(sizeof header));
    auto sender = createOrFail(name, 2, 2);
    EXPECT_TRUE(sender);
    // The fd is closed only after create, so replacing works while this process still holds the
    // old file open.
    close(fd);
}

TEST(SpoutReceiveProgram, ListsLiveSendersWithTheirSizes) {
    const std::string first = testSenderName("list-a"), second = testSenderName("list-b");
    auto a = createOrFail(first, 960, 240);
    auto b = createOrFail(second, 8, 6);
    ASSERT_TRUE(a && b);
    // Only `a` writes a frame, so its listing shows frame 1; 960 * 4 is its stride.
    a->write(patternFrame(960, 240, 1).data(), 960 * 4, false);
    // `b` is released before listing, so the list must skip it while still showing `a`.
    b.reset();
    const ProgramResult result = runSpoutReceive({"list"});
    EXPECT_EQ(result.status, 0);
    // The line format is name, size, the fixed BGRA format, the owning process and the last frame
    // number, one line per sender.
    EXPECT_NE(result.output.find(first + ": 960x240 BGRA, process " + std::to_string(getpid()) + ", frame 1\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find(second), std::string::npos) << "a released sender is not listed";
}

TEST(SpoutReceiveProgram, StreamsRawFramesAndRefusesBadArguments) {
    const std::string name = testSenderName("raw");
    auto sender = createOrFail(name, 4, 2);
    ASSERT_TRUE(sender);
    sender->write(patternFrame(4, 2, 1).data(), 16, false);
    ProgramResult result = runSpoutReceive({"raw", name, "--frames", "1", "--timeout", "5"});
    EXPECT_EQ(result.status, 0);
    // A 4x2 BGRA frame is 32 bytes, streamed as raw bytes with nothing around them.
    EXPECT_EQ(result.output, std::string(reinterpret_cast<const char*>(patternFrame(4, 2, 1).data()), 32));

    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    // Status 1 marks a failure at run time, a missing sender or a refused name, and 2 a usage
    // error: an unknown command, an option without a value, a negative count or an option the
    // command does not take.
    const Case cases[] = {
        {{"raw", testSenderName("nobody"), "--frames", "1", "--timeout", "0.1"}, 1},
        {{"raw", "../x"}, 1},
        {{"png"}, 2},
        {{"raw", name, "--frames"}, 2},
        {{"raw", name, "--frames", "-1"}, 2},
        {{"rate", name, "--speed", "2"}, 2},
        {{"copy", name}, 2},
    };
    for (const Case& c : cases) {
        result = runSpoutReceive(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments[0] << " " << (c.arguments.size() > 1 ? c.arguments[1] : "");
        // Every refused run leaves the captured output empty, so no partial frame or text reaches
        // it.
        EXPECT_EQ(result.output, "");
    }
}

TEST(SpoutReceiveProgram, ARawStreamEndsWhenTheSenderChangesItsSize) {
    const std::string name = testSenderName("raw-resize");
    auto sender = createOrFail(name, 4, 2);
    ASSERT_TRUE(sender);
    // Three frames are asked for, but only one of the first size is written, so the stream cannot
    // end by reaching its count.
    FILE* stream = popen(spoutReceiveCommand({"raw", name, "--frames", "3", "--timeout", "5"}).c_str(), "r");
    ASSERT_NE(stream, nullptr);
    sender->write(patternFrame(4, 2, 1).data(), 16, false);
    std::string first(32, '\0');
    // The first frame is read before the sender changes, so the program has already fixed its
    // output size at 4x2.
    ASSERT_EQ(std::fread(&first[0], 1, first.size(), stream), first.size()) << "the first frame is streamed";
    // A size change is a release followed by a new object under the same name, as the earlier
    // resize test shows.
    sender.reset();
    sender = createOrFail(name, 8, 2);
    ASSERT_TRUE(sender);
    sender->write(patternFrame(8, 2, 1).data(), 32, false);
    char rest[64];
    // fread returns 0 only at end of stream, so the program must have stopped rather than sent the
    // 64-byte 8x2 frame.
    EXPECT_EQ(std::fread(rest, 1, sizeof rest, stream), 0u) << "no frame of the new size goes into the stream";
    const int status = pclose(stream);
    // Exit status 1 marks the size change as a failure, not as a stream that ended normally.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

TEST(SpoutReceiveProgram, PrintsTheSendersFrameRate) {
    const std::string name = testSenderName("rate");
    auto sender = createOrFail(name, 4, 2);
    ASSERT_TRUE(sender);
    const SpoutPixels picture = patternFrame(4, 2, 1);
    // The flag is atomic because the pacer thread reads it while the test thread sets it.
    std::atomic<bool> sending{true};
    // About 200 frames a second.
    std::thread pacer([&] {
        while (sending) {
            sender->write(picture.data(), 16, false);
            // A 5 ms pause gives at most 200 frames a second; the checks below allow 20 to 400 to
            // tolerate slow machines and timing jitter.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // One line per whole second.
    for (const auto& [seconds, lines] : {std::pair<std::string, size_t>{"1", 1}, {"2", 2}}) {
        const ProgramResult result = runSpoutReceive({"rate", name, "--seconds", seconds});
        EXPECT_EQ(result.status, 0);
        std::vector<std::string> printed;
        // Splits the output at each newline; text after the last newline is not counted as a line.
        for (size_t at = 0, end; (end = result.output.find('\n', at)) != std::string::npos; at = end + 1) {
            printed.push_back(result.output.substr(at, end - at));
        }
        EXPECT_EQ(printed.size(), lines) << "--seconds " << seconds << ":\n" << result.output;
        const std::string prefix = name + ": ";
        for (const std::string& line : printed) {
            ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
            // stod reads the leading number and stops at the first character that cannot continue
            // it, here the space before "fps".
            const double rate = std::stod(line.substr(prefix.size()));
            EXPECT_GT(rate, 20.0) << line;
            EXPECT_LT(rate, 400.0) << line;
            EXPECT_NE(line.find(" fps, 4x2"), std::string::npos) << line;
        }
    }
    sending = false;
    pacer.join();
}

TEST(SpoutSharedFrameAgainstOtherProcesses, ANameLockedElsewhereStallsNobodyAndOtherNamesNeverWait) {
    const std::string name = testSenderName("locked");
    // The exact text that both the refused release and the refused creation are expected to
    // contain.
    const std::string busy = "another process holds the lock of " + objectPath(name);
    auto earlier = createOrFail(name, 4, 4);
    ASSERT_TRUE(earlier);
    // The lock is taken in another process with flock, so this process's own locks cannot explain
    // what follows.
    LockHolder holder(objectPath(name), [](int fd) { return flock(fd, LOCK_EX) == 0; });
    ASSERT_TRUE(holder.holds()) << "the other process could not lock the object";

    // Withdrawal does not wait: the image is marked released and replaced by the next creator.
    std::string error;
    // release returns false because it cannot take the lock, yet the receiver check below shows
    // the image was marked released regardless.
    EXPECT_FALSE(earlier->release(error)) << "released while another process held the name";
    EXPECT_EQ(error, "sender \"" + name + "\": " + busy +
                         "; its released image keeps the name until the next sender of that name replaces it");
    SpoutFrameReceiver receiver;
    SpoutFrame frame;
    ASSERT_TRUE(receiver.setSenderName(name));
    // A receiver sees the released mark and reports NoSender, so withdrawal works even without the
    // lock.
    EXPECT_EQ(receiver.receive(frame), Status::NoSender) << "a released sender still received";
    EXPECT_TRUE(contains(receiver.getError(), "released")) << receiver.getError();

    bool returned = false;
    // Creation under the held lock has to refuse instead of blocking; the helper turns a block
    // into returned == false after 10 seconds.
    auto refused = createWithoutHanging(name, error, returned);
    ASSERT_TRUE(returned) << "creation waits for the lock that another process holds";
    EXPECT_FALSE(refused) << "the name was changed under another process's lock";
    EXPECT_EQ(error, "sender \"" + name + "\": " + busy);
    // A different name must be created at once, so locks are per object and not shared across
    // names.
    EXPECT_TRUE(createOrFail(testSenderName("unlocked"), 4, 4)) << "another name waited for this one's lock";

    holder.release();
    // Once the lock is dropped, the released image is replaced by the next creator.
    EXPECT_TRUE(createOrFail(name, 4, 4)) << "the released image kept its name";
}

TEST(SpoutSharedFrameAgainstOtherProcesses, SendersOfDifferentNamesNeverRefuseEachOther) {
    // 8 processes each create and release their own name 2000 times at once, so any lock shared
    // between names would show as refusals.
    constexpr int processes = 8, rounds = 2000;
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
        children.push_back(startChild([] {
            const std::string name = testSenderName("busy"); // the child's own process number
            int refused = 0;
            for (int round = 0; round < rounds; ++round) {
                std::string error;
                auto sender = SpoutSharedFrame::create(name, 16, 16, error);
                if (!sender || !sender->release(error)) {
                    // Only the first refusal is printed, to keep stderr short; the rest are only
                    // counted.
                    if (refused++ == 0) std::fprintf(stderr, "%s\n", error.c_str());
                }
            }
            // The count is capped at 100 because an exit status keeps only 8 bits: 256 refusals
            // would otherwise read as 0 and pass.
            return std::min(refused, 100);
        }));
    }
    for (pid_t child : children) EXPECT_EQ(waitForChild(child), 0) << "refusals (at most 100 counted)";
}

// Makes the object under a name what the case needs; false when it could not.
struct ForeignCase {
    // Short label used to prefix every failure message of the case.
    std::string what;
    // Builds the foreign object under the given name; returns false when it could not, which is
    // then reported as "not made".
    std::function<bool(const std::string& name)> make;
    // Text expected after the object's path in both the sender's and the receiver's error.
    std::string reason;
};

// What goes wrong when a sender, a receiver or the list uses the object that make left under the name.
std::string failuresWithRefusedObject(const ForeignCase& c) {
    const std::string name = testSenderName("refused");
    const std::string path = objectPath(name);
    if (!c.make(name)) return c.what + ": not made\n";
    std::string failures, error;
    // failures collects one message for each check that did not hold; the callers expect it to
    // stay empty.
    failures += failureUnless(SpoutSharedFrame::create(name, 4, 4, error) == nullptr, c.what + ": a sender took it");
    // A sender's error prefixes the receiver's with the sender name, so both share the path and
    // the reason.
    failures += failureUnless(error == "sender \"" + name + "\": " + path + c.reason, c.what + ": " + error);
    failures += failureUnless(SpoutSharedFrame::open(name, error) == nullptr, c.what + ": a receiver opened it");
    failures += failureUnless(error == path + c.reason, c.what + ": " + error);
    // The list must leave the foreign object out entirely, not show it as a broken sender.
    for (const SpoutSenderInfo& info : SpoutSharedFrame::list()) {
        failures += failureUnless(info.name != name, c.what + ": listed");
    }
    struct stat left;
    // lstat, not stat, so a symbolic link is checked itself rather than its target; the refused
    // object must still exist afterwards.
    failures += failureUnless(lstat(path.c_str(), &left) == 0, c.what + ": removed");
    // unlink removes files, FIFOs and links, and fails on a folder, which rmdir then removes.
    if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    return failures;
}

// A file under the name, changed as the case needs: without the change, a creator would replace it as stale.
bool fileChangedBy(const std::string& name, const std::function<int(int fd)>& change) {
    // O_EXCL makes the helper fail if anything already has the name, so it never changes an object
    // it did not make.
    const int fd = open(objectPath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool changed = fd >= 0 && change(fd) == 0;
    if (fd >= 0) close(fd);
    return changed;
}

TEST(SpoutSharedFrameAgainstOtherProcesses, AnObjectNotThisUsersAloneIsNeverUsed) {
    // The link target is a path that should never come to exist: if a creator followed the link,
    // it would appear.
    const std::string victim = "/dev/shm/" + testSenderName("victim");
    const ForeignCase cases[] = {
        {"open to other users",
         [](const std::string& name) { return fileChangedBy(name, [](int fd) { return fchmod(fd, 0644); }); },
         " is open to other users (mode 0644); it is never used"},
        {"a symbolic link",
         [&](const std::string& name) { return symlink(victim.c_str(), objectPath(name).c_str()) == 0; },
         " is a symbolic link, which is never followed"},
        {"a FIFO", [](const std::string& name) { return mkfifo(objectPath(name).c_str(), 0600) == 0; },
         " is not a regular file; it is never used"},
        {"a folder", [](const std::string& name) { return mkdir(objectPath(name).c_str(), 0700) == 0; },
         " is not a regular file; it is never used"},
    };
    std::string failures;
    for (const ForeignCase& c : cases) failures += failuresWithRefusedObject(c);
    EXPECT_EQ(failures, "");
    // The target missing afterwards shows that no creator, receiver or list call followed the
    // link.
    EXPECT_NE(access(victim.c_str(), F_OK), 0) << "the link's target was made";
}

TEST(SpoutSharedFrameAgainstOtherProcesses, AnObjectOfAnotherUserIsNeverUsed) {
    // fchown to another uid succeeds only for root, so the case is skipped otherwise.
    if (geteuid() != 0) GTEST_SKIP() << "giving an object to another user needs root";
    const ForeignCase owned{
        "another user's",
        [](const std::string& name) { return fileChangedBy(name, [](int fd) { return fchown(fd, 4321, -1); }); },
        " belongs to another user (uid 4321); it is never used"};
    EXPECT_EQ(failuresWithRefusedObject(owned), "");
}

TEST(SpoutSharedFrameAgainstOtherProcesses, AnObjectCutShortKillsNobodyAndIsMadeAnew) {
    struct Case {
        off_t size;
        std::string reason; // what a receiver that opens the name again says
    };
    // A 64x32 object is 64 bytes of header plus 64 * 32 * 4 = 8192 pixel bytes, 8256 in all; the
    // cuts leave nothing, the header alone, and the header plus one page.
    const Case cases[] = {
        {0, "was cut short (0 bytes, less than its header)"},
        {64, "was cut short (64 of 8256 bytes)"},
        {64 + 4096, "was cut short (4160 of 8256 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("cut to " + std::to_string(c.size) + " bytes");
        const std::string name = testSenderName("cut-" + std::to_string(c.size));
        auto sender = createOrFail(name, 64, 32);
        ASSERT_TRUE(sender);
        // The first frame is received before the cut, so the receiver holds a live mapping when
        // the object shrinks.
        ASSERT_TRUE(sender->write(patternFrame(64, 32, 1).data(), 256, false));
        SpoutFrameReceiver receiver;
        SpoutFrame frame;
        ASSERT_TRUE(receiver.setSenderName(name));
        ASSERT_EQ(receiveWithin(receiver, frame), Status::NewFrame);

        // The cut is made through a separate handle, as another process would make it, without the
        // sender being told.
        ForeignObject(name).cutTo(c.size);
        // Writing into pages beyond the new end would raise SIGBUS, so the sender has to notice
        // the cut and return false instead of touching them.
        EXPECT_FALSE(sender->write(patternFrame(64, 32, 2).data(), 256, false)) << "a write into a cut object";
        // The receiver holding the old mapping reports the cut in its own words, while the
        // programs below open the name afresh and report the sizes they find.
        EXPECT_EQ(receiver.receive(frame), Status::NoSender);
        EXPECT_NE(receiver.getError().find("was cut short by another process"), std::string::npos)
            << receiver.getError();
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"png", name, "/dev/null", "--timeout", "0.2"},
              std::vector<std::string>{"raw", name, "--frames", "1", "--timeout", "0.2"},
              std::vector<std::string>{"rate", name, "--seconds", "1"}}) {
            const ProgramResult received = runSpoutReceiveWithErrors(command);
            EXPECT_EQ(received.status, 1) << command[0];
            // The program's messages carry the numbers of each case, such as 4160 of 8256 bytes.
            EXPECT_NE(received.output.find(c.reason), std::string::npos) << command[0] << ": " << received.output;
        }

        // The old sender lives and holds its life lock, so its name is its own, cut or not...
        std::string error;
        EXPECT_EQ(SpoutSharedFrame::create(name, 64, 32, error), nullptr) << "a live sender's name was taken";
        // ...until another process removes the name: a new sender then takes it, and the old one, withdrawn,
        // leaves the new object alone.
        ASSERT_EQ(unlink(objectPath(name).c_str()), 0);
        auto again = createOrFail(name, 64, 32);
        ASSERT_TRUE(again);
        // The old sender is released only after the new one exists, so its release must leave the
        // new object under the same name untouched.
        sender.reset();
        ASSERT_TRUE(again->write(patternFrame(64, 32, 1).data(), 256, false));
        // The same receiver, set up before the cut, follows the name to the new object.
        ASSERT_EQ(receiveWithin(receiver, frame), Status::NewFrame) << receiver.getError();
        EXPECT_TRUE(matchesPattern(frame));
    }
}

// Whether every frame of a raw stream is one whole pattern frame: each row one byte, one more than the row
// above's.
bool rawFramesAreWhole(const std::string& stream, uint32_t width, uint32_t height) {
    // For 256x128, rowBytes is 1024 and frameBytes 131072; byte 2048 of a frame belongs to row 2
    // and must equal the frame's first byte plus 2.
    const size_t rowBytes = size_t(width) * 4, frameBytes = rowBytes * height;
    // Checks only whole frames; a trailing part of a frame makes the final check return false, and
    // an empty stream passes.
    for (size_t frame = 0; frame + frameBytes <= stream.size(); frame += frameBytes) {
        const auto first = uint8_t(stream[frame]);
        for (size_t i = 0; i < frameBytes; ++i) {
            // The sum is cast to uint8_t, so row values wrap past 255 as the pattern's bytes do.
            if (uint8_t(stream[frame + i]) != uint8_t(first + i / rowBytes)) return false;
        }
    }
    return stream.size() % frameBytes == 0;
}

TEST(SpoutSharedFrameAgainstOtherProcesses, CuttingTheWholeObjectKillsNobodyPassesNoBrokenFrameAndSharingResumes) {
    const std::string name = testSenderName("cut-loop");
    constexpr uint32_t width = 256, height = 128;
    // 100 raw frames of 256 * 128 * 4 bytes make 13107200 bytes, the size checked at the end.
    constexpr int rawFrames = 100;
    // The sender does what the application's sender does: a failed write drops the object, and a new one
    // is made at once. Frame n of an object carries pattern n.
    ReportingChild sender([&](const ReportingChild::Parent& parent) {
        std::unique_ptr<SpoutSharedFrame> shared;
        uint64_t written = 0;
        while (!parent.askedToStop()) {
            std::string error;
            if (!shared) {
                shared = SpoutSharedFrame::create(name, width, height, error);
                written = 0;
            }
            // written is incremented before use, so the first frame of each new object carries
            // pattern 1.
            if (shared && !shared->write(patternFrame(width, height, ++written).data(), width * 4, false)) {
                shared.reset();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return std::string();
    });
    struct Counts {
        uint64_t whole = 0, broken = 0, afterCutting = 0;
    };
    // Asked to stop once the cutting has stopped; reports when it has had 20 frames since.
    ReportingChild receiver([&](const ReportingChild::Parent& parent) {
        Counts counts;
        SpoutFrameReceiver frames;
        frames.setSenderName(name);
        SpoutFrame frame;
        bool cutting = true;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Stops after 20 frames received once cutting ended, or after 60 seconds; counts are
        // reported either way.
        while (counts.afterCutting < 20 && std::chrono::steady_clock::now() < giveUp) {
            // Once the stop request is seen, every later frame counts toward afterCutting.
            if (cutting && parent.askedToStop()) cutting = false;
            if (frames.receive(frame) != Status::NewFrame) {
                // A short wait for a change, so a missing or cut object is retried without
                // spinning.
                frames.waitForChange(std::chrono::milliseconds(1));
                continue;
            }
            // The ternary picks which counter to increment, whole or broken, by whether the frame
            // matches its pattern.
            ++(matchesPattern(frame) ? counts.whole : counts.broken);
            if (!cutting) ++counts.afterCutting;
        }
        return ReportingChild::bytesOf(counts);
    });
    ReportingChild cutter([&](const ReportingChild::Parent&) {
        uint64_t made = 0;
        const auto stopAt = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < stopAt) {
            const int fd = open(objectPath(name).c_str(), O_RDWR | O_CLOEXEC);
            // The object may be missing for a moment while the sender drops it and makes it anew;
            // the cutter just tries again.
            if (fd < 0) continue;
            // The whole object, header included, to nothing and back to its size.
            for (int i = 0; i < 16 && ftruncate(fd, 0) == 0 && ftruncate(fd, off_t(objectSize(width, height))) == 0;
                 ++i) {
                ++made;
            }
            close(fd);
        }
        return ReportingChild::bytesOf(made);
    });
    // The receiving program beside them, both ways it can be used; its threads start after the last fork,
    // so no child inherits a lock that one of them held.
    auto rate = std::async(std::launch::async, [&] {
        return runSpoutReceive({"rate", name, "--seconds", "3", "--wait", "20"});
    });
    auto raw = std::async(std::launch::async, [&] {
        return runSpoutReceive({"raw", name, "--frames", std::to_string(rawFrames), "--timeout", "30", "--wait", "20"});
    });

    uint64_t cutsMade = 0;
    // The cutter reports after its three seconds; only then is the receiver asked to stop, so
    // afterCutting counts frames of an uncut object.
    EXPECT_TRUE(cutter.takeReport(cutsMade)) << "the cutter hung or died";
    EXPECT_EQ(cutter.wait(), 0);
    receiver.askToStop();
    Counts counts;
    EXPECT_TRUE(receiver.takeReport(counts)) << "the receiver hung or died";
    EXPECT_EQ(receiver.wait(), 0) << "128 + 7: killed by SIGBUS";
    const ProgramResult rated = rate.get(), streamed = raw.get();
    // The sender is stopped last, so the receiver and both programs had frames to read until they
    // finished.
    sender.askToStop();
    EXPECT_EQ(sender.wait(), 0) << "128 + 7: killed by SIGBUS";

    EXPECT_GT(cutsMade, 100u) << "the cutter hardly cut: the test proves little";
    EXPECT_EQ(counts.broken, 0u) << "of " << counts.whole + counts.broken << " frames received, " << cutsMade
                                 << " cuts";
    // At least 20 frames after cutting ended shows the sender made a new object and the readers
    // found it.
    EXPECT_GE(counts.afterCutting, 20u) << "sharing did not resume once the cutting stopped";
    EXPECT_EQ(rated.status, 0) << rated.output;
    EXPECT_NE(rated.output.find(name + ": "), std::string::npos) << rated.output;
    EXPECT_EQ(streamed.status, 0);
    EXPECT_EQ(streamed.output.size(), size_t(rawFrames) * width * height * 4);
    // Frame count and byte size alone could hide a mixed frame; each frame of the stream is
    // checked row by row as well.
    EXPECT_TRUE(rawFramesAreWhole(streamed.output, width, height)) << "a broken frame in the raw stream";
}

TEST(SpoutSharedFrameAgainstOtherProcesses, AFullSharedMemoryFolderIsAClearErrorNeverASignal) {
    // 64 * 64 * 4 = 16384 pixel bytes plus the 64-byte header make 16448, just over four pages of
    // 4096.
    constexpr uint32_t width = 64, height = 64; // 16448 bytes: five pages
    struct Case {
        off_t freeBytes;
    };
    // Both cases leave less than the five pages needed, either nothing or two pages.
    for (const Case c : {Case{0}, Case{8192}}) {
        SCOPED_TRACE(std::to_string(c.freeBytes) + " bytes free");
        const IsolatedResult result = runWithOwnSharedMemory(
            [&] {
                // The lambda returns the collected failures; an empty string means every check
                // held.
                std::string failures, error;
                // Everything the folder holds, less the free bytes, goes to another file.
                SharedMemoryFiller filler;
                if (!filler.fillLeaving(c.freeBytes)) return std::string("the folder was not filled");

                SpoutFailure cause = SpoutFailure::None;
                auto refused = SpoutSharedFrame::create("full", width, height, error, &cause);
                failures += failureUnless(!refused, "a sender without space");
                failures += failureUnless(
                    error == "sender \"full\": cannot reserve 16448 bytes in /dev/shm: No space left on device", error);
                failures += failureUnless(cause == SpoutFailure::NoSpace, "not told as a lack of space");
                // A failed creation leaves no file behind under the name.
                failures += failureUnless(access("/dev/shm/spout-full", F_OK) != 0, "a name without an image");

                // Space once more, then taken while another process cuts the image: the write says why.
                if (!filler.empty()) return std::string("no space freed");
                auto sender = SpoutSharedFrame::create("full", width, height, error, &cause);
                if (!sender) return failures + "no sender once space was freed: " + error;
                failures += failureUnless(cause == SpoutFailure::None, "a cause for a success");
                failures += failureUnless(sender->write(patternFrame(width, height, 1).data(), width * 4, false),
                                          "no frame written");
                ForeignObject foreign("full");
                // Cutting to 0 and back keeps the size but frees the pages, so the sender's next
                // write has to find new pages in the folder.
                foreign.cutTo(0);
                foreign.cutTo(off_t(objectSize(width, height)));
                // The folder is filled again, so those pages cannot be had and the write must fail
                // with an error rather than die of SIGBUS.
                filler.fillLeaving();
                failures += failureUnless(
                    !sender->write(patternFrame(width, height, 2).data(), width * 4, false, &error, &cause),
                    "written without space");
                failures += failureUnless(cause == SpoutFailure::NoSpace, "not told as a lack of space: " + error);
                failures += failureUnless(contains(error, "/dev/shm has no space left"), error);
                // Even the released mark finds no page to go to: said, and the sender counts as gone all the same.
                failures += failureUnless(!sender->release(error), "released without its mark");
                failures += failureUnless(
                    error == "sender \"full\": cannot mark its image released: No space left on device", error);
                failures += failureUnless(!SpoutSharedFrame::open("full", error), "a withdrawn sender opened");
                return failures;
            },
            64 * 1024);
        // result.ran is false when no private /dev/shm could be set up, and the case is then
        // skipped rather than failed.
        if (!result.ran) GTEST_SKIP() << "needs a mount namespace for a /dev/shm of its own";
        EXPECT_EQ(result.failure, "");
    }
}

TEST(SpoutSharedFrameAgainstOtherProcesses, AnOddSequenceLeftInTheHeaderNeitherPassesAHalfFrameNorStopsTheSender) {
    const std::string name = testSenderName("odd");
    auto sender = createOrFail(name, 8, 4);
    ASSERT_TRUE(sender);
    ForeignObject foreign(name);
    ASSERT_TRUE(foreign.valid());
    // What another process leaves: a write that looks under way, and a frame count of its own.
    ASSERT_TRUE(foreign.put(offsetof(SpoutSharedFrame::Header, sequence), uint64_t(7)));
    ASSERT_TRUE(foreign.put(offsetof(SpoutSharedFrame::Header, frameNumber), uint64_t(1000)));
    SpoutFrameReceiver receiver;
    SpoutFrame frame;
    ASSERT_TRUE(receiver.setSenderName(name));
    // The receiver declines to copy a frame while the sequence is odd, reporting NoNewFrame
    // instead of NoSender or a frame.
    EXPECT_EQ(receiver.receive(frame), Status::NoNewFrame) << "a frame taken while a write looked under way";

    ASSERT_TRUE(sender->write(patternFrame(8, 4, 1).data(), 32, false));
    // The sender writes its own sequence and frame number over the foreign ones: after one write
    // the header holds 2 and 1, not values following 7 and 1000.
    EXPECT_EQ(foreign.header().sequence, 2u) << "the sender's sequence is its own: even once it wrote";
    EXPECT_EQ(foreign.header().frameNumber, 1u);
    ASSERT_EQ(receiveWithin(receiver, frame), Status::NewFrame) << receiver.getError();
    EXPECT_EQ(frame.number, 1u);
    EXPECT_TRUE(matchesPattern(frame));
}

TEST(SpoutReceiveProgram, ExitStatusesTellTheTruthWithoutADisplay) {
    const std::string nobody = testSenderName("nobody");
    // Expected message when no sender has the name; each command below must print it.
    const std::string missing = "spout-receive: no sender named \"" + nobody + "\"\n";
    const std::string framesRefused = "spout-receive: --frames needs a whole number from 1 to 1000000000\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;
    };
    // Without a sender, each command answers at once, well within the frame timeouts it is given.
    const Case cases[] = {
        {{"--help"}, 0, "usage: spout-receive list\n"},
        {{"list"}, 0, ""},
        {{"rate", nobody, "--seconds", "30"}, 1, missing},
        {{"rate", nobody}, 1, missing},
        {{"png", nobody, "/dev/null", "--timeout", "30"}, 1, missing},
        {{"raw", nobody, "--frames", "1", "--timeout", "30"}, 1, missing},
        {{"copy"}, 2, "usage: spout-receive list\n"},
        // The longest waits are taken without overflowing; a frame count is a whole number.
        {{"png", nobody, "/dev/null", "--timeout", "1000000000"}, 1, missing},
        {{"raw", nobody, "--frames", "1000000000", "--timeout", "1000000000"}, 1, missing},
        {{"raw", nobody, "--frames", "0.5"}, 2, framesRefused},
        {{"raw", nobody, "--frames", "1e300"}, 2, framesRefused},
        {{"raw", nobody, "--frames", "0"}, 2, framesRefused},
        {{"raw", nobody, "--frames", "1000000001"}, 2, framesRefused},
        {{"raw", nobody, "--frames", "-1"}, 2, framesRefused},
        {{"raw", nobody, "--frames"}, 2, framesRefused},
        {{"rate", nobody, "--wait", "nan"},
         2,
         "spout-receive: --wait needs seconds as a plain decimal from 0 to 1000000000, like 5 or 0.5\n"},
    };
    // The value is saved so that the environment is restored after the loop, and the tests that
    // follow see DISPLAY as before.
    const char* const display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    // Each case runs once with DISPLAY unset and once with it set, so neither exit status nor
    // speed depends on it.
    for (const char* setting : {static_cast<const char*>(nullptr), ":97"}) {
        if (setting) {
            setenv("DISPLAY", setting, 1);
        } else {
            unsetenv("DISPLAY");
        }
        for (const Case& c : cases) {
            const auto start = std::chrono::steady_clock::now();
            const ProgramResult result = runSpoutReceiveWithErrors(c.arguments);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_EQ(result.status, c.status) << c.arguments[0] << " with DISPLAY " << (setting ? setting : "unset");
            // contains rather than equality, so the usage text may go on after its first line.
            EXPECT_TRUE(contains(result.output, c.output)) << c.arguments[0] << ": " << result.output;
            EXPECT_LT(seconds, 15.0) << c.arguments[0] << " waited";
        }
    }
    if (display) {
        setenv("DISPLAY", saved.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

TEST(SpoutReceiveProgram, WaitsForASenderOnlyWhenAskedAndNoLongerThanAsked) {
    const std::string nobody = testSenderName("late-nobody");
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult absent = runSpoutReceiveWithErrors({"raw", nobody, "--wait", "0.5"});
    // --wait 0.5 must wait at least 500 ms for a sender that never appears.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "gave up before its time";
    EXPECT_EQ(absent.status, 1);
    // The waiting notice comes first, then the failure, both on the error stream that
    // runSpoutReceiveWithErrors captures.
    EXPECT_EQ(absent.output, "spout-receive: waiting up to 0.5 s for sender \"" + nobody +
                                 "\"\nspout-receive: no sender named \"" + nobody + "\"\n");

    // The sender comes only once the program says that it waits, so the program surely met no sender. The
    // longest wait waits as well, without overflowing.
    for (const std::string wait : {"30", "1000000000"}) {
        SCOPED_TRACE("--wait " + wait);
        const std::string name = testSenderName("late-" + wait);
        FILE* stream =
            popen((spoutReceiveCommand({"raw", name, "--frames", "1", "--wait", wait}) + " 2>&1").c_str(), "r");
        ASSERT_NE(stream, nullptr);
        char line[256] = "";
        // The sender is created only after this line arrives, so the program had already started
        // waiting without a sender.
        ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
        EXPECT_EQ(std::string(line), "spout-receive: waiting up to " + wait + " s for sender \"" + name + "\"\n");
        auto sender = createOrFail(name, 4, 2);
        ASSERT_TRUE(sender);
        sender->write(patternFrame(4, 2, 1).data(), 16, false);
        std::string received;
        // Reads until end of stream, which comes when the program exits after its one frame.
        for (size_t n; (n = std::fread(line, 1, sizeof line, stream)) > 0;) received.append(line, n);
        const std::string frame(reinterpret_cast<const char*>(patternFrame(4, 2, 1).data()), 32);
        EXPECT_TRUE(contains(received, "streaming \"" + name + "\" as raw bgra 4x2")) << received;
        ASSERT_GE(received.size(), frame.size());
        // The notices come before the frame on the merged stream, so the last 32 bytes must be the
        // frame itself.
        EXPECT_EQ(received.substr(received.size() - frame.size()), frame) << "the frame, last";
        const int status = pclose(stream);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << received;
    }
}
