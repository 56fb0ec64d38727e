// What the rest of the machine may do to a shared image and its readers: a sender that is the first process
// of a pid namespace, a sender stopped in mid-frame, forged headers, writes racing a copy, and a failure that
// recurs every frame.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "SharedFrameFixtures.h"
#include "SpoutFrameReceiver.h"
#include "SpoutLogThrottle.h"
#include "SpoutSharedFrame.h"

namespace {

using Status = SpoutFrameReceiver::Status;

// What the first process of a pid namespace says of the sender it made.
struct FirstProcessReport {
    pid_t pidInItsNamespace = 0;
    char error[400] = "";
};

struct FirstProcess {
    pid_t pid = -1; // in this test's namespace
    int report = -1;
    int startError = 0;
};

int runAsFirstProcess(void* body) {
    return (*static_cast<std::function<int()>*>(body))();
}

// Starts body as process 1 of a pid namespace of its own, as a container's main process is.
FirstProcess startFirstProcessOfPidNamespace(const std::string& name) {
    FirstProcess started;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        started.startError = errno;
        return started;
    }
    std::function<int()> body = [&] {
        close(report[0]);
        FirstProcessReport said;
        said.pidInItsNamespace = getpid();
        std::string error;
        auto sender = SpoutSharedFrame::create(name, 4, 4, error);
        if (sender) sender->write(patternFrame(4, 4, 1).data(), 16, false);
        std::strncpy(said.error, error.c_str(), sizeof said.error - 1);
        if (::write(report[1], &said, sizeof said) != ssize_t(sizeof said)) return 1;
        // Ended by SIGKILL, never by itself, as a crashed program is.
        for (;;) pause();
    };
    static std::vector<char> stack(1 << 20);
    std::fflush(nullptr);
    for (const int flags : {CLONE_NEWPID, CLONE_NEWPID | CLONE_NEWUSER}) {
        started.pid = clone(runAsFirstProcess, stack.data() + stack.size(), flags | SIGCHLD, &body);
        if (started.pid > 0) break;
        started.startError = errno;
    }
    close(report[1]);
    started.report = report[0];
    return started;
}

bool readReport(int fd, FirstProcessReport& said) {
    pollfd readable{fd, POLLIN, 0};
    const bool read = ::poll(&readable, 1, 120000) == 1 && ::read(fd, &said, sizeof said) == ssize_t(sizeof said);
    close(fd);
    return read;
}

void killAndWait(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// What the spout-receive program's runs cost: the times it went to sleep (voluntary context switches), a
// count no load or sanitizer changes, and the processor time it spent.
struct ProgramCost {
    long wakes = 0;
    double cpuSeconds = 0;
};

ProgramCost costOfChildren() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {usage.ru_nvcsw, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

struct CountedRun {
    ProgramResult result;
    ProgramCost cost;
};

CountedRun runCounted(const std::vector<std::string>& arguments) {
    CountedRun run;
    const ProgramCost before = costOfChildren();
    run.result = runSpoutReceiveWithErrors(arguments);
    const ProgramCost after = costOfChildren();
    run.cost = {after.wakes - before.wakes, after.cpuSeconds - before.cpuSeconds};
    return run;
}

// A short and a long run of the same command, whose argument at `lengthAt` is its length in seconds; what the
// long run cost beyond the short one is the cost of the extra seconds alone, start-up left out.
struct ExtraCost {
    CountedRun shortRun, longRun;
    double seconds = 0;
    long wakes() const { return longRun.cost.wakes - shortRun.cost.wakes; }
    double cpuSeconds() const { return longRun.cost.cpuSeconds - shortRun.cost.cpuSeconds; }
};

ExtraCost costOfExtraSeconds(std::vector<std::string> arguments, size_t lengthAt, int shortSeconds, int longSeconds) {
    ExtraCost extra;
    arguments[lengthAt] = std::to_string(shortSeconds);
    extra.shortRun = runCounted(arguments);
    arguments[lengthAt] = std::to_string(longSeconds);
    extra.longRun = runCounted(arguments);
    extra.seconds = longSeconds - shortSeconds;
    return extra;
}

// How often a waiting receiver went to sleep in the extra seconds, between the two bounds: a poll wakes far
// more often, a spin never goes to sleep. Processor time, which sanitizers and load multiply, is only kept in
// the test report (--gtest_output=xml), to compare machines and builds.
void expectWakesBetween(const ExtraCost& extra, double fewestWakesPerSecond, double mostWakesPerSecond) {
    const std::string runs = "wakes in " + std::to_string(long(extra.seconds)) + " s (short run " +
                             std::to_string(extra.shortRun.cost.wakes) + ", long run " +
                             std::to_string(extra.longRun.cost.wakes) + ")";
    EXPECT_GT(extra.wakes(), fewestWakesPerSecond * extra.seconds) << runs << ": the receiver spins";
    EXPECT_LT(extra.wakes(), mostWakesPerSecond * extra.seconds) << runs << ": the receiver polls";
    testing::Test::RecordProperty("wakes", std::to_string(extra.wakes()));
    testing::Test::RecordProperty("cpuMicroseconds", std::to_string(long(extra.cpuSeconds() * 1e6)));
}

} // namespace

TEST(SpoutSenderInAPidNamespace, TheFirstProcessOfANamespaceIsSeenToDieAndItsNameIsFreeAgain) {
    const std::string name = testSenderName("pid-one");
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const FirstProcess first = startFirstProcessOfPidNamespace(name);
        if (first.pid <= 0) {
            close(first.report);
            GTEST_SKIP() << "no pid namespace can be made here: " << std::strerror(first.startError);
        }
        FirstProcessReport said;
        ASSERT_TRUE(readReport(first.report, said)) << "the first process hung or died";
        ASSERT_EQ(said.pidInItsNamespace, 1);
        // The second start is the one that took the dead process 1 for itself, alive.
        ASSERT_STREQ(said.error, "") << "the name was not free for the new sender";
        SpoutFrameReceiver receiver;
        SpoutFrame frame;
        ASSERT_TRUE(receiver.setSenderName(name));
        ASSERT_EQ(receiveWithin(receiver, frame), Status::NewFrame) << receiver.getError();

        killAndWait(first.pid);
        // Process 1 lives in this namespace too: only the sender's own lock tells that it ended.
        EXPECT_EQ(receiver.receive(frame), Status::NoSender) << "the dead sender's frame taken as live";
        std::string error;
        EXPECT_EQ(SpoutSharedFrame::open(name, error), nullptr);
        EXPECT_EQ(error, "sender \"" + name + "\" ended (process 1)");
        for (const SpoutSenderInfo& info : SpoutSharedFrame::list()) EXPECT_NE(info.name, name);
    }
    unlink(objectPath(name).c_str());
}

TEST(SpoutReceiverCost, ASenderStoppedInMidFrameIsSaidAndCostsItsReceiversAlmostNothing) {
    const std::string name = testSenderName("mid-frame");
    auto sender = createOrFail(name, 64, 32);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->write(patternFrame(64, 32, 1).data(), 256, false));
    // What a sender stopped while writing its second frame leaves: an odd sequence.
    ForeignObject foreign(name);
    ASSERT_TRUE(foreign.put(offsetof(SpoutSharedFrame::Header, sequence), uint64_t(3)));

    const ExtraCost extra = costOfExtraSeconds({"png", name, "/dev/null", "--timeout", ""}, 4, 1, 5);
    for (const CountedRun* run : {&extra.shortRun, &extra.longRun}) {
        const std::string seconds = run == &extra.shortRun ? "1" : "5";
        EXPECT_EQ(run->result.status, 1);
        EXPECT_EQ(run->result.output, "spout-receive: no frame from \"" + name + "\" within " + seconds +
                                          " s: sender \"" + name + "\" stopped in mid-frame\n");
    }
    // Each look at the image sleeps about 25 times in its 20 ms of patience, and comes about 8 times a second
    // (200 wakes); looking again every millisecond instead of waiting for a change makes about 1200.
    // A look that spins through its patience instead of sleeping wakes only to look again (about 8 times).
    expectWakesBetween(extra, 20, 500);
}

TEST(SpoutReceiverCost, AnIdleReceiverWakesAFewTimesASecond) {
    const std::string name = testSenderName("idle");
    auto sender = createOrFail(name, 64, 32);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->write(patternFrame(64, 32, 1).data(), 256, false));
    const ExtraCost extra = costOfExtraSeconds({"rate", name, "--seconds", ""}, 3, 1, 5);
    for (const CountedRun* run : {&extra.shortRun, &extra.longRun}) {
        EXPECT_EQ(run->result.status, 0) << run->result.output;
        EXPECT_TRUE(contains(run->result.output, name + ": 0.0 fps, 64x32")) << run->result.output;
    }
    // A waiting receiver wakes about 10 times a second; polling every millisecond wakes 1000 times, and a
    // wait that returns at once never sleeps.
    expectWakesBetween(extra, 2, 100);
}

// A failure report as long as a captured log of a storm reaches the test whole, instead of blocking the
// process that writes it, and the test with it.
TEST(IsolatedProcess, AReportLongerThanAPipeHoldsIsReadWhole) {
    const std::string report(512 * 1024, 'x');
    const IsolatedResult result = runWithOwnSharedMemory([&] { return report; });
    if (!result.ran) GTEST_SKIP() << "needs a mount namespace for a /dev/shm of its own";
    EXPECT_EQ(result.failure.size(), report.size());
}

TEST(SpoutSharedFrame, AHeaderThatPutsItsPixelsOutOfPlaceIsRefusedAndNotListed) {
    struct Case {
        std::string what;
        uint64_t pixelOffset;
        uint32_t width, height, stride;
    };
    const Case cases[] = {
        // offset + stride * height wraps to 0: inside any object.
        {"an end that wraps", ~uint64_t(0) - 63, 16, 1, 64},
        {"pixels beyond the first page", 8192, 16, 1, 64},
        {"pixels inside the header", 16, 16, 1, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = testSenderName("offset");
        const int fd = open(objectPath(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 16384), 0);
        SpoutSharedFrame::Header header{};
        header.magic = SpoutSharedFrame::magic;
        header.version = SpoutSharedFrame::version;
        header.width = c.width;
        header.height = c.height;
        header.format = spoutFormatBGRA8;
        header.stride = c.stride;
        header.pid = getpid();
        header.state = SpoutSharedFrame::Live;
        header.pixelOffset = c.pixelOffset;
        ASSERT_EQ(pwrite(fd, &header, sizeof header, 0), ssize_t(sizeof header));
        // Held as a live sender holds it, so that only the header can make it refused.
        struct flock life {};
        life.l_type = F_WRLCK;
        ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &life), 0);

        std::string error;
        EXPECT_EQ(SpoutSharedFrame::open(name, error), nullptr);
        EXPECT_EQ(error, "sender \"" + name + "\" has no valid image header (version, format, size or layout)");
        for (const SpoutSenderInfo& info : SpoutSharedFrame::list()) EXPECT_NE(info.name, name);
        close(fd);
        unlink(objectPath(name).c_str());
    }
}

TEST(SpoutSharedFrame, AReadThatMeetsWritesOrACutLeavesTheFrameReceivedLastAsItWas) {
    const std::string name = testSenderName("scratch");
    // A copy of 1 MiB takes many of the scribbler's writes.
    constexpr uint32_t width = 1024, height = 256;
    auto sender = createOrFail(name, width, height);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->write(patternFrame(width, height, 1).data(), width * 4, false));
    std::string error;
    auto reader = SpoutSharedFrame::open(name, error);
    ASSERT_TRUE(reader) << error;
    SpoutFrame received;
    ASSERT_EQ(reader->read(received, 0), SpoutSharedFrame::ReadResult::NewFrame);
    const SpoutFrame kept = received;

    // Another process writes the sequence and the pixels all the time: most copies meet a change.
    ReportingChild scribbler([&](const ReportingChild::Parent& parent) {
        ForeignObject foreign(name);
        const std::vector<uint8_t> junk(size_t(width) * height * 4, 0xee);
        for (uint64_t sequence = 2; !parent.askedToStop(); sequence += 2) {
            foreign.put(offsetof(SpoutSharedFrame::Header, sequence), sequence);
            foreign.put(offsetof(SpoutSharedFrame::Header, frameNumber), sequence);
            foreign.put(64 + (sequence * 4096) % junk.size(), junk[0]);
        }
        return std::string();
    });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ForeignObject(name).header().frameNumber == 1 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int refused = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        SpoutFrame frame = kept;
        const SpoutSharedFrame::ReadResult result = reader->read(frame, 0);
        if (result == SpoutSharedFrame::ReadResult::NewFrame) continue;
        ++refused;
        EXPECT_EQ(frame.pixels, kept.pixels) << "attempt " << attempt << ": torn pixels under the old number";
        EXPECT_EQ(frame.number, kept.number);
    }
    scribbler.askToStop();
    EXPECT_EQ(scribbler.wait(), 0);
    // A machine too busy to let the scribbler meet a copy proves nothing here, and fails nothing.
    if (refused == 0) std::printf("note: no copy met the scribbler's writes\n");
    std::printf("%d of 50 copies met a write\n", refused);

    ForeignObject(name).cutTo(64);
    SpoutFrame frame = kept;
    EXPECT_EQ(reader->read(frame, 0), SpoutSharedFrame::ReadResult::CutShort);
    EXPECT_EQ(frame.pixels, kept.pixels);
}

TEST(SpoutLogThrottle, ACauseRecurringEveryFrameIsShownOnceThenSummedUpEveryIntervalWhateverItsDetails) {
    using Clock = SpoutLogThrottle::Clock;
    SpoutLogThrottle throttle(std::chrono::seconds(10));
    const Clock::time_point start{};
    auto at = [&](double seconds) {
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    struct Step {
        double seconds;
        std::string cause, message, shown;
    };
    const Step steps[] = {
        {0, "cut", "cut", "cut"},
        {0.016, "cut", "cut", ""},
        {0.5, "other", "other", "other"}, // another cause is its own line at once
        {9.9, "cut", "cut", ""},
        {10.0, "cut", "cut", "cut (2 more times)"},
        {10.1, "cut", "cut", ""},
        {20.1, "cut", "cut", "cut (1 more time)"},
        {45, "cut", "cut", "cut"}, // after a quiet spell, as new
        {46, "other", "other", "other"},
        // One cause whatever its details: the first line gives them, the count line the latest.
        {50, "header", "changed the width", "changed the width"},
        {50.1, "header", "changed the height", ""},
        {51, "header", "changed the width, stride", ""},
        {60, "header", "changed the pixel offset", "changed the pixel offset (2 more times)"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(throttle.pass(step.cause, step.message, at(step.seconds)), step.shown)
            << step.message << " at " << step.seconds;
    }
}
