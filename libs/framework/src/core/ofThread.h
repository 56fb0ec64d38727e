#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// A thread whose body is the overridable threadedFunction(). The body is expected to loop while
// isThreadRunning() is true; stopThread() asks it to end, waitForThread() joins it.
class ofThread {
public:
    static constexpr long INFINITE_JOIN_TIMEOUT = -1;

    ofThread();
    // A thread still alive here is asked to stop and joined: a derived class should stop and wait for its
    // thread in its own destructor, while its members still exist.
    virtual ~ofThread();
    ofThread(const ofThread&) = delete;
    ofThread& operator=(const ofThread&) = delete;

    // Starts threadedFunction() on a new thread; does nothing (with a warning) while it runs already.
    void startThread();
    // True from startThread() until a stop request or the end of threadedFunction().
    bool isThreadRunning() const { return threadRunning; }
    // The stop request: clears the running flag; the body notices it at its next check.
    void stopThread() { threadRunning = false; }
    // Joins the thread, after a stop request when stop is true. With a timeout in milliseconds it gives up
    // (with a warning) if the thread has not ended by then. Called from the thread itself it does nothing.
    void waitForThread(bool stop = true, long milliseconds = INFINITE_JOIN_TIMEOUT);
    bool isCurrentThread() const;

    // Pauses the calling thread.
    static void sleep(long milliseconds);
    static void yield();

protected:
    virtual void threadedFunction() {}

private:
    void run();

    std::thread thread;
    std::atomic<bool> threadRunning{false};
    std::mutex doneMutex;
    std::condition_variable doneCondition;
    bool threadDone = true;
};
