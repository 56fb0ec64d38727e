// Whom a creator refused a live sender's name tells to end: only a process of this pid namespace that has
// the image open, never one that merely bears the number the header names.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "SharedFrameFixtures.h"
#include "SpoutSharedFrame.h"

namespace {

using Header = SpoutSharedFrame::Header;

std::string takenByLiveProcess(const std::string& name, pid_t pid) {
    const std::string process = std::to_string(pid);
    return "sender name \"" + name + "\" is taken by the live process " + process + "; end process " + process +
           ", or run one of the two under scripts/in-netns --private-shm";
}

std::string takenByNoProcessHere(const std::string& name, pid_t pid) {
    return "sender name \"" + name + "\" is taken: a process holds the life lock of " + objectPath(name) +
           ", but its header names process " + std::to_string(pid) + ", and no process " + std::to_string(pid) +
           " of this pid namespace has it open (its sender may run in another pid namespace, or another process "
           "may hold the lock of a dead sender's image); run one of the two under scripts/in-netns --private-shm";
}

// A live process of this user that never had an image open: started before any is made.
class Sleeper {
public:
    Sleeper()
        : pid(startChild([] {
              for (;;) pause();
              return 0;
          })) {}
    ~Sleeper() {
        kill(pid, SIGKILL);
        waitForChild(pid);
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

    const pid_t pid;
};

// Leaves the image of a sender that ended without withdrawing it, as one killed with -9 does.
bool leaveDeadSendersImage(const std::string& name) {
    return runInChild([&] {
               std::string error;
               auto shared = SpoutSharedFrame::create(name, 4, 4, error);
               _exit(shared && shared->write(patternFrame(4, 4, 1).data(), 16, false) ? 0 : 1);
               return 1;
           }) == 0;
}

// The lock a live sender holds, as any process can take it on a dead sender's image.
bool lockAsASenderDoes(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// A sender in another process of this namespace, until the test ends.
class SenderInChild {
public:
    explicit SenderInChild(const std::string& name) {
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(letGo, O_CLOEXEC) != 0) return;
        pid = startChild([&] {
            close(ready[0]);
            close(letGo[1]);
            std::string error;
            auto shared = SpoutSharedFrame::create(name, 4, 4, error);
            const char made = shared ? 1 : 0;
            if (::write(ready[1], &made, 1) != 1) return 1;
            char ignored;
            while (::read(letGo[0], &ignored, 1) > 0) {
            }
            return 0;
        });
        close(ready[1]);
        close(letGo[0]);
        char made = 0;
        sending = ::read(ready[0], &made, 1) == 1 && made == 1;
        close(ready[0]);
    }
    ~SenderInChild() {
        close(letGo[1]);
        waitForChild(pid);
    }
    SenderInChild(const SenderInChild&) = delete;
    SenderInChild& operator=(const SenderInChild&) = delete;

    bool sending = false;
    pid_t pid = -1;

private:
    int ready[2] = {-1, -1}, letGo[2] = {-1, -1};
};

} // namespace

TEST(SpoutSenderBlame, ALockHeldForAnotherPidNamespaceBlamesNoProcessThatLacksTheImage) {
    const Sleeper sleeper;
    struct Named {
        std::string what;
        pid_t pid;
    };
    // What a sender in a pid namespace of its own writes, as this namespace sees the numbers.
    const Named named[] = {
        {"process 1, the first of this namespace", 1},
        {"the test's parent, a live process of this user", getppid()},
        {"a live child of the test that never opened the image", sleeper.pid},
    };
    int index = 0;
    for (const Named& header : named) {
        SCOPED_TRACE(header.what);
        const std::string name = testSenderName("blame-" + std::to_string(++index));
        ASSERT_TRUE(leaveDeadSendersImage(name)) << "no sender was made";
        // The other namespace's sender, or a process that locked a dead sender's image: seen alike from here.
        LockHolder holder(objectPath(name), lockAsASenderDoes);
        ASSERT_TRUE(holder.holds());
        ASSERT_TRUE(ForeignObject(name).put(offsetof(Header, pid), int32_t(header.pid)));

        std::string error;
        EXPECT_EQ(SpoutSharedFrame::create(name, 4, 4, error), nullptr) << "the name went to a second sender";
        EXPECT_EQ(error, takenByNoProcessHere(name, header.pid));
        holder.release();
        unlink(objectPath(name).c_str());
    }
}

TEST(SpoutSenderBlame, ASenderInAnotherProcessOfThisNamespaceIsNamed) {
    const std::string name = testSenderName("blame-live");
    const SenderInChild sender(name);
    ASSERT_TRUE(sender.sending);
    std::string error;
    EXPECT_EQ(SpoutSharedFrame::create(name, 4, 4, error), nullptr);
    EXPECT_EQ(error, takenByLiveProcess(name, sender.pid));
}

TEST(SpoutSenderBlame, ACreatorInAPidNamespaceOfItsOwnBlamesNoProcessOfTheOneItsProcShows) {
    const std::string name = testSenderName("blame-pidns");
    auto sender = createOrFail(name, 4, 4);
    ASSERT_TRUE(sender);
    int said[2];
    ASSERT_EQ(pipe2(said, O_CLOEXEC), 0);
    constexpr int noNamespace = 77;
    const int status = runInChild([&] {
        close(said[0]);
        if (unshare(CLONE_NEWPID) != 0) return noNamespace;
        // The first process of that namespace, which keeps this namespace's /proc: there the header's number
        // names this test, which has the image open, but no process of the creator's own namespace has it.
        return runInChild([&] {
            std::string error;
            SpoutSharedFrame::create(name, 4, 4, error);
            return ::write(said[1], error.data(), error.size()) == ssize_t(error.size()) ? 0 : 1;
        });
    });
    close(said[1]);
    const std::string error = readUntilEnd(said[0]);
    if (status == noNamespace) GTEST_SKIP() << "no pid namespace can be made here";
    ASSERT_EQ(status, 0);
    EXPECT_EQ(error, takenByNoProcessHere(name, getpid()));
}
