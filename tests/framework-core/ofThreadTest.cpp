/*
 * Checks the thread wrapper's life cycle with three bodies. One polls isThreadRunning(), one
 * ignores stop requests until it is released, and one throws. The tests cover starting, asking to
 * stop, joining with and without a timeout, restarting after the body ends, and logging of
 * exceptions that escape the body. Each destructor joins before the object's own members are
 * destroyed.
 */
#include "ofThread.h"
#include "ofUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace {

// Loops until asked to stop, as a thread body should.
class LoopingThread : public ofThread {
public:
    std::atomic<int> loops{0};
    // Joins here so the body never runs against a destroyed object.
    ~LoopingThread() override { waitForThread(true); }

protected:
    void threadedFunction() override {
        while (isThreadRunning()) {
            ++loops;
            // Sleeps one millisecond per pass, so the loop does not spin at full speed.
            sleep(1);
        }
    }
};

// Ignores stop requests until the test releases it, like a body blocked in a read.
class StubbornThread : public ofThread {
public:
    std::atomic<bool> finished{false};
    ~StubbornThread() override {
        // Releases first, otherwise the join would wait out the body's 60-second wait.
        release();
        waitForThread(true);
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The flag is set under the mutex, so the waiting predicate cannot miss it between its
            // check and its sleep.
            released = true;
        }
        changed.notify_all();
    }

protected:
    void threadedFunction() override {
        std::unique_lock<std::mutex> lock(mutex);
        // Released by itself only long after any wait with a timeout should have ended, so that a wait that
        // ignores its timeout fails instead of hanging the test.
        changed.wait_for(lock, std::chrono::seconds(60), [this] { return released; });
        finished = true;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
};

class ThrowingThread : public ofThread {
public:
    ~ThrowingThread() override { waitForThread(true); }

protected:
    void threadedFunction() override { throw std::runtime_error("sensor gone"); }
};

TEST(Thread, RunsUntilStopRequestAndWaitJoins) {
    LoopingThread thread;
    EXPECT_FALSE(thread.isThreadRunning());
    thread.startThread();
    EXPECT_TRUE(thread.isThreadRunning());
    while (thread.loops < 3) ofThread::sleep(1);
    thread.waitForThread();
    EXPECT_FALSE(thread.isThreadRunning());
    const int loops = thread.loops;
    ofThread::sleep(10);
    // An unchanged count after 10 ms shows the body is no longer running.
    EXPECT_EQ(thread.loops, loops); // really ended
}

TEST(Thread, StopRequestAloneDoesNotJoinAndCanBeWaitedForLater) {
    LoopingThread thread;
    thread.startThread();
    thread.stopThread();
    // The running flag drops as soon as a stop is requested, before the body has ended.
    EXPECT_FALSE(thread.isThreadRunning());
    thread.waitForThread(false);
    // Can be started again after it ended.
    thread.loops = 0;
    thread.startThread();
    while (thread.loops < 1) ofThread::sleep(1);
    thread.waitForThread();
}

TEST(Thread, WaitWithTimeoutGivesUpOnABusyThread) {
    StubbornThread thread;
    thread.startThread();
    testing::internal::CaptureStdout();
    const uint64_t start = ofGetElapsedTimeMillis();
    // Gives up after 20 ms and logs a warning instead of waiting for the body.
    thread.waitForThread(true, 20);
    const uint64_t waited = ofGetElapsedTimeMillis() - start;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GE(waited, 20u);
    EXPECT_FALSE(thread.finished) << "the wait lasted until the thread was done";
    EXPECT_NE(out.find("[warning] ofThread: waitForThread(): thread did not end within 20 ms"), std::string::npos);
    // Lets the body finish, so the untimed join that follows returns.
    thread.release();
    thread.waitForThread();
    EXPECT_TRUE(thread.finished);
}

TEST(Thread, BodyEndingByItselfClearsTheRunningFlag) {
    StubbornThread thread;
    thread.startThread();
    thread.release();
    thread.waitForThread(false);
    EXPECT_TRUE(thread.finished);
    EXPECT_FALSE(thread.isThreadRunning());
}

TEST(Thread, AnExceptionOfTheBodyIsLoggedNotFatal) {
    ThrowingThread thread;
    testing::internal::CaptureStderr();
    thread.startThread();
    thread.waitForThread(false);
    const std::string err = testing::internal::GetCapturedStderr();
    // The exception's message is logged to stderr with the error level, and the process carries
    // on.
    EXPECT_NE(err.find("[error] ofThread: threadedFunction(): uncaught exception: sensor gone"), std::string::npos);
}

} // namespace
