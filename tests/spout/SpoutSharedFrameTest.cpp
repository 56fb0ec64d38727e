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
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "SpoutFrameReceiver.h"
#include "SpoutSharedFrame.h"

namespace {

using Status = SpoutFrameReceiver::Status;

// A frame whose every byte tells its row and the frame it belongs to, so a mix of two frames shows.
std::vector<uint8_t> patternFrame(uint32_t width, uint32_t height, uint64_t number) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        std::memset(pixels.data() + size_t(y) * width * 4, int((number * 3 + y) & 0xff), size_t(width) * 4);
    }
    return pixels;
}

bool matchesPattern(const SpoutFrame& frame) {
    return frame.pixels == patternFrame(frame.width, frame.height, frame.number);
}

// Receives until a new frame comes or a second has passed.
Status receiveWithin(SpoutFrameReceiver& receiver, SpoutFrame& frame) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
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
    EXPECT_NE(frame, nullptr) << error;
    return frame;
}

std::string failureUnless(bool condition, const std::string& what) {
    return condition ? "" : what + "\n";
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The shared header of a sender's object as another process sees it, mapped read-write.
class ForeignMapping {
public:
    explicit ForeignMapping(const std::string& name) {
        fd = shm_open(("/spout-" + name).c_str(), O_RDWR, 0);
        if (fd >= 0)
            mapping = mmap(nullptr, sizeof(SpoutSharedFrame::Header), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    ~ForeignMapping() {
        if (mapping != MAP_FAILED) munmap(mapping, sizeof(SpoutSharedFrame::Header));
        if (fd >= 0) close(fd);
    }
    ForeignMapping(const ForeignMapping&) = delete;
    ForeignMapping& operator=(const ForeignMapping&) = delete;

    bool valid() const { return mapping != MAP_FAILED; }
    SpoutSharedFrame::Header& header() const { return *static_cast<SpoutSharedFrame::Header*>(mapping); }
    bool cutTo(off_t size) const { return ftruncate(fd, size) == 0; }

private:
    int fd = -1;
    void* mapping = MAP_FAILED;
};

// Another process that holds the creation lock until it is let go.
class LockHolder {
public:
    LockHolder() {
        if (pipe(ready) != 0 || pipe(letGo) != 0) return;
        std::fflush(nullptr);
        child = fork();
        if (child == 0) {
            close(ready[0]);
            close(letGo[1]);
            const int fd = open("/dev/shm/spout.lock", O_RDONLY | O_CREAT, 0644);
            const char held = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
            if (::write(ready[1], &held, 1) != 1) _exit(1);
            char ignored;
            while (::read(letGo[0], &ignored, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(letGo[0]);
        char held = 0;
        holding = ::read(ready[0], &held, 1) == 1 && held == 1;
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool holds() const { return holding; }
    void release() {
        if (child <= 0) return;
        close(letGo[1]);
        close(ready[0]);
        waitpid(child, nullptr, 0);
        child = -1;
    }

private:
    int ready[2] = {-1, -1}, letGo[2] = {-1, -1};
    pid_t child = -1;
    bool holding = false;
};

// Creates the sender on a thread of its own, so a creation that blocks shows as a failure, not a hang.
std::unique_ptr<SpoutSharedFrame> createWithoutHanging(const std::string& name, std::string& error, bool& returned) {
    auto result = std::make_shared<std::promise<std::pair<std::unique_ptr<SpoutSharedFrame>, std::string>>>();
    std::future<std::pair<std::unique_ptr<SpoutSharedFrame>, std::string>> done = result->get_future();
    std::thread([name, result] {
        std::string threadError;
        auto frame = SpoutSharedFrame::create(name, 4, 4, threadError);
        result->set_value({std::move(frame), threadError});
    }).detach();
    returned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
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
    for (const Case& c : cases) EXPECT_EQ(isSafeSpoutSenderName(c.name), c.safe) << '"' << c.name << '"';
}

TEST(SpoutSharedFrame, UnsafeNamesAndSizesAreRefusedWithTheReason) {
    struct Case {
        std::string name;
        uint32_t width, height;
        std::string reason;
    };
    const Case cases[] = {
        {"../escape", 4, 4, "is not a safe sender name"},
        {testSenderName("size"), 0, 4, "is outside 1 to 16384"},
        {testSenderName("size"), 4, 0, "is outside 1 to 16384"},
        {testSenderName("size"), 16385, 1, "is outside 1 to 16384"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(SpoutSharedFrame::create(c.name, c.width, c.height, error), nullptr) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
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
    for (bool flip : {false, true}) {
        sender->write(rows.data(), 16, flip);
        const int result = runInChild([&] {
            SpoutFrameReceiver receiver;
            SpoutFrame frame;
            if (!receiver.setSenderName(name) || receiveWithin(receiver, frame) != Status::NewFrame) return 1;
            if (frame.width != 3 || frame.height != 4 || frame.pixels.size() != 48) return 2;
            for (uint32_t y = 0; y < 4; ++y) {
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
    EXPECT_EQ(SpoutSharedFrame::create(name, 8, 8, error), nullptr);
    EXPECT_EQ(error, "sender name \"" + name + "\" is taken by the live process " + std::to_string(getpid()));
    const int result = runInChild([&] {
        std::string childError;
        return SpoutSharedFrame::create(name, 4, 4, childError) == nullptr ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << "another process took a live sender's name";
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
    ASSERT_EQ(runInChild([&] {
                  sender.reset(); // what a child that ends normally does with everything it inherited
                  return 0;
              }),
              0);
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
        _exit(0); // ends without withdrawing the name, as a crash would
    });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(access(("/dev/shm/spout-" + name).c_str(), F_OK), 0) << "the dead sender's object is left";

    SpoutFrameReceiver receiver;
    SpoutFrame frame;
    ASSERT_TRUE(receiver.setSenderName(name));
    EXPECT_EQ(receiver.receive(frame), Status::NoSender);
    EXPECT_NE(receiver.getError().find("ended (process"), std::string::npos) << receiver.getError();
    for (const SpoutSenderInfo& info : SpoutFrameReceiver::listSenders()) EXPECT_NE(info.name, name);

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
    EXPECT_EQ(receiver.receive(frame), Status::NoNewFrame) << "a frame is received once";

    // The way the application changes the size: withdraw, then create anew under the same name.
    sender.reset();
    EXPECT_EQ(access(("/dev/shm/spout-" + name).c_str(), F_OK), -1) << "released: the name is gone";
    EXPECT_EQ(receiver.receive(frame), Status::NoSender);
    EXPECT_EQ(frame.width, 64u) << "the frame received last stays as it was";
    sender = createOrFail(name, 16, 128);
    ASSERT_TRUE(sender);
    sender->write(patternFrame(16, 128, 1).data(), 64, false);
    ASSERT_EQ(receiveWithin(receiver, frame), Status::NewFrame);
    EXPECT_EQ(frame.width, 16u);
    EXPECT_EQ(frame.height, 128u);
    EXPECT_EQ(frame.number, 1u);
    EXPECT_TRUE(matchesPattern(frame));
}

TEST(SpoutSharedFrame, ReadersInAnotherProcessNeverSeeATornFrame) {
    const std::string name = testSenderName("stress");
    constexpr uint32_t width = 512, height = 128;
    constexpr uint64_t wanted = 100;
    auto sender = createOrFail(name, width, height);
    ASSERT_TRUE(sender);
    std::vector<std::vector<uint8_t>> pictures;
    for (uint64_t n = 1; n <= 4; ++n) pictures.push_back(patternFrame(width, height, n));

    int ready[2], report[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(report), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct {
            uint64_t received = 0, torn = 0, outOfOrder = 0;
        } counts;
        SpoutFrameReceiver receiver;
        receiver.setSenderName(name);
        SpoutFrame frame;
        uint64_t last = 0;
        const char go = 1;
        if (::write(ready[1], &go, 1) != 1) _exit(1);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (counts.received < wanted && std::chrono::steady_clock::now() < giveUp) {
            if (receiver.receive(frame) != Status::NewFrame) continue;
            ++counts.received;
            // Start the next copy at a varying point of the sender's write cycle.
            std::this_thread::sleep_for(std::chrono::microseconds((counts.received * 7919) % 60));
            // The pattern repeats every four frames; frame n was written from picture (n - 1) % 4.
            if (frame.pixels != pictures[(frame.number - 1) % 4]) ++counts.torn;
            if (frame.number <= last) ++counts.outOfOrder;
            last = frame.number;
        }
        _exit(::write(report[1], &counts, sizeof counts) == sizeof counts ? 0 : 1);
    }
    // Only the reader holds the report's write end: if it dies, the poll below sees the pipe hang up.
    close(report[1]);
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    // The sender writes until the reader has had its frames, however slowly either runs.
    pollfd reported{report[0], POLLIN, 0};
    for (uint64_t n = 1; ::poll(&reported, 1, 0) == 0; ++n) {
        sender->write(pictures[(n - 1) % 4].data(), width * 4, false);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    struct {
        uint64_t received = 0, torn = 0, outOfOrder = 0;
    } counts;
    ASSERT_EQ(::read(report[0], &counts, sizeof counts), ssize_t(sizeof counts));
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], report[0]}) close(fd);
    EXPECT_EQ(counts.torn, 0u) << "of " << counts.received << " frames received";
    EXPECT_EQ(counts.outOfOrder, 0u);
    EXPECT_GT(counts.received, 20u) << "the reader hardly got a frame: the stress proves little";
}

TEST(SpoutSharedFrame, AHeaderThatDoesNotFitItsObjectIsRefusedAndReplaced) {
    const std::string name = testSenderName("forged");
    const std::string object = "/spout-" + name;
    // A header claiming 1000 rows in an object of one page: a reader trusting it would read past the end.
    const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    void* mapping = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    auto* header = new (mapping) SpoutSharedFrame::Header{};
    header->magic = SpoutSharedFrame::magic;
    header->version = SpoutSharedFrame::version;
    header->width = 1000;
    header->height = 1000;
    header->format = spoutFormatBGRA8;
    header->stride = 4000;
    header->pid = getpid();
    header->pixelOffset = 64;
    header->state.store(SpoutSharedFrame::Live);

    std::string error;
    EXPECT_EQ(SpoutSharedFrame::open(name, error), nullptr);
    EXPECT_NE(error.find("was cut short (4096 of 4000064 bytes)"), std::string::npos) << error;

    header->magic = 0; // no longer one of ours: a creator may replace it
    auto sender = createOrFail(name, 2, 2);
    EXPECT_TRUE(sender);
    munmap(mapping, 4096);
    close(fd);
}

TEST(SpoutReceiveProgram, ListsLiveSendersWithTheirSizes) {
    const std::string first = testSenderName("list-a"), second = testSenderName("list-b");
    auto a = createOrFail(first, 960, 240);
    auto b = createOrFail(second, 8, 6);
    ASSERT_TRUE(a && b);
    a->write(patternFrame(960, 240, 1).data(), 960 * 4, false);
    b.reset();
    const ProgramResult result = runSpoutReceive({"list"});
    EXPECT_EQ(result.status, 0);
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
    EXPECT_EQ(result.output, std::string(reinterpret_cast<const char*>(patternFrame(4, 2, 1).data()), 32));

    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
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
        EXPECT_EQ(result.output, "");
    }
}

TEST(SpoutReceiveProgram, ARawStreamEndsWhenTheSenderChangesItsSize) {
    const std::string name = testSenderName("raw-resize");
    auto sender = createOrFail(name, 4, 2);
    ASSERT_TRUE(sender);
    FILE* stream = popen(spoutReceiveCommand({"raw", name, "--frames", "3", "--timeout", "5"}).c_str(), "r");
    ASSERT_NE(stream, nullptr);
    sender->write(patternFrame(4, 2, 1).data(), 16, false);
    std::string first(32, '\0');
    ASSERT_EQ(std::fread(&first[0], 1, first.size(), stream), first.size()) << "the first frame is streamed";
    sender.reset();
    sender = createOrFail(name, 8, 2);
    ASSERT_TRUE(sender);
    sender->write(patternFrame(8, 2, 1).data(), 32, false);
    char rest[64];
    EXPECT_EQ(std::fread(rest, 1, sizeof rest, stream), 0u) << "no frame of the new size goes into the stream";
    const int status = pclose(stream);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

TEST(SpoutReceiveProgram, PrintsTheSendersFrameRate) {
    const std::string name = testSenderName("rate");
    auto sender = createOrFail(name, 4, 2);
    ASSERT_TRUE(sender);
    const std::vector<uint8_t> picture = patternFrame(4, 2, 1);
    std::atomic<bool> sending{true};
    // About 200 frames a second.
    std::thread pacer([&] {
        while (sending) {
            sender->write(picture.data(), 16, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const ProgramResult result = runSpoutReceive({"rate", name, "--seconds", "1.5"});
    sending = false;
    pacer.join();
    EXPECT_EQ(result.status, 0);
    const std::string prefix = name + ": ";
    ASSERT_EQ(result.output.compare(0, prefix.size(), prefix), 0) << result.output;
    const double rate = std::stod(result.output.substr(prefix.size()));
    EXPECT_GT(rate, 20.0) << result.output;
    EXPECT_LT(rate, 400.0) << result.output;
    EXPECT_NE(result.output.find(" fps, 4x2\n"), std::string::npos) << result.output;
}

TEST(SpoutSharedFrameAgainstOtherProcesses, ALockHeldElsewhereStallsNobodyAndTheNameIsMadeOnceItIsFree) {
    const IsolatedResult result = runWithOwnSharedMemory([] {
        std::string failures, error;
        auto earlier = SpoutSharedFrame::create("earlier", 4, 4, error);
        if (!earlier) return "no sender before the lock was taken: " + error;
        LockHolder holder;
        if (!holder.holds()) return std::string("the other process could not take the lock");

        bool returned = false;
        auto refused = createWithoutHanging("later", error, returned);
        if (!returned) return std::string("creation waits for the lock that another process holds");
        failures += failureUnless(!refused, "a sender was made without the lock");
        failures += failureUnless(contains(error, "/dev/shm/spout.lock is held by another process"), error);

        // Withdrawal does not wait either: the image is marked released and replaced by the next creator.
        failures += failureUnless(!earlier->release(error), "released without the lock");
        failures += failureUnless(contains(error, "its released image stays"), error);
        SpoutFrameReceiver receiver;
        SpoutFrame frame;
        receiver.setSenderName("earlier");
        failures += failureUnless(receiver.receive(frame) == Status::NoSender, "a released sender still received");

        holder.release();
        failures += failureUnless(SpoutSharedFrame::create("later", 4, 4, error) != nullptr,
                                  "no sender once the lock was free: " + error);
        failures += failureUnless(SpoutSharedFrame::create("earlier", 4, 4, error) != nullptr,
                                  "the released image kept its name: " + error);
        return failures;
    });
    if (!result.ran) GTEST_SKIP() << "needs a mount namespace for a /dev/shm of its own";
    EXPECT_EQ(result.failure, "");
}

TEST(SpoutSharedFrameAgainstOtherProcesses, ASymbolicLinkUnderTheLocksNameIsNotFollowed) {
    const IsolatedResult result = runWithOwnSharedMemory([] {
        std::string failures, error;
        if (symlink("/dev/shm/victim", "/dev/shm/spout.lock") != 0) return std::string("no link made");
        failures += failureUnless(SpoutSharedFrame::create("linked", 4, 4, error) == nullptr,
                                  "a sender was made through the link");
        failures += failureUnless(contains(error, "is a symbolic link, which is never followed"), error);
        failures += failureUnless(access("/dev/shm/victim", F_OK) != 0, "the link's target was created");

        unlink("/dev/shm/spout.lock");
        umask(0);
        failures += failureUnless(SpoutSharedFrame::create("linked", 4, 4, error) != nullptr, error);
        struct stat lock;
        failures += failureUnless(lstat("/dev/shm/spout.lock", &lock) == 0 && S_ISREG(lock.st_mode) &&
                                      (lock.st_mode & 0777) == 0644,
                                  "the lock is not a file that only its owner may write");
        return failures;
    });
    if (!result.ran) GTEST_SKIP() << "needs a mount namespace for a /dev/shm of its own";
    EXPECT_EQ(result.failure, "");
}

TEST(SpoutSharedFrameAgainstOtherProcesses, AnObjectCutShortKillsNobodyAndIsMadeAnew) {
    struct Case {
        off_t size;
        std::string reason; // what a receiver that opens the name again says
    };
    const Case cases[] = {
        {0, "is not ready"},
        {64, "was cut short (64 of 8256 bytes)"},
        {64 + 4096, "was cut short (4160 of 8256 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("cut to " + std::to_string(c.size) + " bytes");
        const std::string name = testSenderName("cut-" + std::to_string(c.size));
        auto sender = createOrFail(name, 64, 32);
        ASSERT_TRUE(sender);
        ASSERT_TRUE(sender->write(patternFrame(64, 32, 1).data(), 256, false));
        SpoutFrameReceiver receiver;
        SpoutFrame frame;
        ASSERT_TRUE(receiver.setSenderName(name));
        ASSERT_EQ(receiveWithin(receiver, frame), Status::NewFrame);

        ForeignMapping(name).cutTo(c.size);
        EXPECT_FALSE(sender->write(patternFrame(64, 32, 2).data(), 256, false)) << "a write into a cut object";
        EXPECT_EQ(receiver.receive(frame), Status::NoSender);
        EXPECT_NE(receiver.getError().find("was cut short by another process"), std::string::npos)
            << receiver.getError();
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"png", name, "/dev/null", "--timeout", "0.2"},
              std::vector<std::string>{"raw", name, "--frames", "1", "--timeout", "0.2"},
              std::vector<std::string>{"rate", name, "--seconds", "1"}}) {
            const ProgramResult received = runSpoutReceiveWithErrors(command);
            EXPECT_EQ(received.status, 1) << command[0];
            EXPECT_NE(received.output.find(c.reason), std::string::npos) << command[0] << ": " << received.output;
        }

        // A new sender takes the name although the old one, still alive, maps the cut object...
        auto again = createOrFail(name, 64, 32);
        ASSERT_TRUE(again);
        // ...and the old one, withdrawn, leaves the new object alone.
        sender.reset();
        ASSERT_TRUE(again->write(patternFrame(64, 32, 1).data(), 256, false));
        ASSERT_EQ(receiveWithin(receiver, frame), Status::NewFrame) << receiver.getError();
        EXPECT_TRUE(matchesPattern(frame));
    }
}

TEST(SpoutSharedFrameAgainstOtherProcesses, CutsDuringTheCopiesKillNeitherSenderNorReceiver) {
    const std::string name = testSenderName("cutting");
    // In a child: a copy through the mapping would end it with SIGBUS.
    const int result = runInChild([&] {
        std::string error;
        auto sender = SpoutSharedFrame::create(name, 256, 256, error);
        if (!sender) return 1;
        const std::vector<uint8_t> picture = patternFrame(256, 256, 1);
        sender->write(picture.data(), 1024, false);
        SpoutFrameReceiver receiver;
        receiver.setSenderName(name);
        SpoutFrame frame;
        receiver.receive(frame);
        std::atomic<bool> cutting{true};
        std::thread cutter([&] {
            ForeignMapping foreign(name);
            while (cutting) {
                foreign.cutTo(64); // the header's page stays: only the copies meet the cut
                foreign.cutTo(64 + 256 * 256 * 4);
            }
        });
        for (int i = 0; i < 2000; ++i) {
            sender->write(picture.data(), 1024, i % 2 == 1);
            receiver.receive(frame);
        }
        cutting = false;
        cutter.join();
        return 0;
    });
    EXPECT_EQ(result, 0) << "-1: killed by a signal";
}

TEST(SpoutSharedFrameAgainstOtherProcesses, AnOddSequenceLeftInTheHeaderNeitherPassesAHalfFrameNorStopsTheSender) {
    const std::string name = testSenderName("odd");
    auto sender = createOrFail(name, 8, 4);
    ASSERT_TRUE(sender);
    ForeignMapping foreign(name);
    ASSERT_TRUE(foreign.valid());
    // What another process leaves: a write that looks under way, and a frame count of its own.
    foreign.header().sequence.store(7);
    foreign.header().frameNumber.store(1000);
    SpoutFrameReceiver receiver;
    SpoutFrame frame;
    ASSERT_TRUE(receiver.setSenderName(name));
    EXPECT_EQ(receiver.receive(frame), Status::NoNewFrame) << "a frame taken while a write looked under way";

    ASSERT_TRUE(sender->write(patternFrame(8, 4, 1).data(), 32, false));
    EXPECT_EQ(foreign.header().sequence.load(), 2u) << "the sender's sequence is its own: even once it wrote";
    EXPECT_EQ(foreign.header().frameNumber.load(), 1u);
    ASSERT_EQ(receiveWithin(receiver, frame), Status::NewFrame) << receiver.getError();
    EXPECT_EQ(frame.number, 1u);
    EXPECT_TRUE(matchesPattern(frame));
}

TEST(SpoutReceiveProgram, ExitStatusesTellTheTruthWithoutADisplay) {
    const std::string nobody = testSenderName("nobody");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: spout-receive list\n"},
        {{"list"}, 0, ""},
        {{"rate", nobody, "--seconds", "0.2"}, 1, "spout-receive: no sender named \"" + nobody + "\"\n"},
        {{"rate", nobody}, 1, "spout-receive: no sender named"},
        {{"png", nobody, "/dev/null", "--timeout", "0.1"}, 1, "no frame from \"" + nobody + "\" within 0.1 s"},
        {{"raw", nobody, "--frames", "1", "--timeout", "0.1"}, 1, "no frame from"},
        {{"copy"}, 2, "usage: spout-receive list\n"},
    };
    const char* const display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    for (const char* setting : {static_cast<const char*>(nullptr), ":97"}) {
        if (setting) {
            setenv("DISPLAY", setting, 1);
        } else {
            unsetenv("DISPLAY");
        }
        for (const Case& c : cases) {
            const ProgramResult result = runSpoutReceiveWithErrors(c.arguments);
            EXPECT_EQ(result.status, c.status) << c.arguments[0] << " with DISPLAY " << (setting ? setting : "unset");
            EXPECT_TRUE(contains(result.output, c.output)) << c.arguments[0] << ": " << result.output;
        }
    }
    if (display) {
        setenv("DISPLAY", saved.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}
