#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Wakes a receiver when the image it reads may have changed, or when its sender name may have come back,
// so that it neither polls nor spins while nothing happens (inotify; where that is not to be had, a short
// sleep stands in). Nothing tells when a sender dies: waits are at most a tenth of a second, after which the
// receiver looks again.
class SpoutChangeWatch {
public:
    SpoutChangeWatch();
    ~SpoutChangeWatch();
    SpoutChangeWatch(const SpoutChangeWatch&) = delete;
    SpoutChangeWatch& operator=(const SpoutChangeWatch&) = delete;

    // The file in /dev/shm whose appearance wakes the watch while it follows no image.
    void watchName(const std::string& fileName);
    // The open image whose every change wakes the watch, in place of the one followed so far; -1 for none,
    // which watches for the name instead.
    void follow(int objectDescriptor);
    // Returns once something watched changed, or after timeout (at most the longest wait).
    void wait(std::chrono::milliseconds timeout);

    // "" while inotify serves; else why the watch polls (since creation, or since a watch could not be added),
    // for saying once.
    const std::string& getPollingReason() const { return pollingReason; }

    static constexpr std::chrono::milliseconds longestWait{100};

private:
    // Whether the events read now include one that concerns the name or the image.
    bool drainEvents();
    // Adds the watch of path (what, for a message); false, with why the watch polls from now on, when the
    // watch cannot be had (fs.inotify.max_user_watches).
    bool addWatch(int& watch, const std::string& path, uint32_t mask, const std::string& what);

    int events = -1;
    // Whether a watch serves: without one, each wait polls.
    bool watching = false;
    int folderWatch = -1;
    int objectWatch = -1;
    std::string fileName;
    std::string pollingReason;
};
