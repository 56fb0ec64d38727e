/*
 * Runs threadedFunction() on a std::thread through run(), which catches exceptions, clears the
 * running flag and sets threadDone under doneMutex. threadRunning is the atomic stop flag that the
 * body polls. threadDone with doneCondition lets waitForThread() give up after a timeout instead
 * of blocking. A finished thread stays joinable until waitForThread(), the next startThread() or
 * the destructor joins it.
 */
#include "ofThread.h"

#include "ofLog.h"

#include <chrono>
#include <exception>

ofThread::ofThread() = default;

// A thread cannot join itself, so when the destructor runs on the owned thread the std::thread is
// detached instead.
ofThread::~ofThread() {
    if (thread.joinable()) {
        stopThread();
        if (isCurrentThread())
            thread.detach();
        else
            thread.join();
    }
}

void ofThread::startThread() {
    if (threadRunning) {
        ofLogWarning("ofThread") << "startThread(): thread already running";
        return;
    }
    // A previous run that has ended (or was asked to) is joined before the next one starts.
    if (thread.joinable()) {
        if (isCurrentThread()) {
            ofLogError("ofThread") << "startThread(): cannot restart a thread from inside itself";
            return;
        }
        thread.join();
    }
    {
        std::lock_guard<std::mutex> lock(doneMutex);
        // Reset under the lock before the new thread exists, so a timed wait for this run cannot
        // see the previous run's true.
        threadDone = false;
    }
    // Set before the thread starts, so a body that checks isThreadRunning() at once sees true.
    threadRunning = true;
    thread = std::thread(&ofThread::run, this);
}

void ofThread::run() {
    try {
        threadedFunction();
    } catch (const std::exception& e) {
        ofLogError("ofThread") << "threadedFunction(): uncaught exception: " << e.what();
    } catch (...) {
        ofLogError("ofThread") << "threadedFunction(): uncaught exception";
    }
    // Cleared even when the body threw, so isThreadRunning() reports the end in either case.
    threadRunning = false;
    std::lock_guard<std::mutex> lock(doneMutex);
    threadDone = true;
    doneCondition.notify_all();
}

void ofThread::waitForThread(bool stop, long milliseconds) {
    if (stop) stopThread();
    if (!thread.joinable()) return;
    if (isCurrentThread()) {
        ofLogWarning("ofThread") << "waitForThread(): a thread cannot wait for itself";
        return;
    }
    // A timed wait only decides whether to join; after a timeout the thread stays joinable and a
    // later call may try again.
    if (milliseconds != INFINITE_JOIN_TIMEOUT) {
        std::unique_lock<std::mutex> lock(doneMutex);
        if (!doneCondition.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return threadDone; })) {
            ofLogWarning("ofThread") << "waitForThread(): thread did not end within " << milliseconds << " ms";
            return;
        }
    }
    thread.join();
}

bool ofThread::isCurrentThread() const {
    return thread.get_id() == std::this_thread::get_id();
}

void ofThread::sleep(long milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void ofThread::yield() {
    std::this_thread::yield();
}
