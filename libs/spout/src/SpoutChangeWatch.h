#pragma once

#include <chrono>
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

    // "" while inotify serves; else why the watch polls, for saying once.
    const std::string& getPollingReason() const { return pollingReason; }

    static constexpr std::chrono::milliseconds longestWait{100};

private:
    // Whether the events read now include one that concerns the name or the image.
    bool drainEvents();

    int events = -1;
    int folderWatch = -1;
    int objectWatch = -1;
    std::string fileName;
    std::string pollingReason;
};
