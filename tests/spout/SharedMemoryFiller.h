#pragma once

#include <sys/types.h>

// A file in /dev/shm that takes the folder's space, for tests in a size-limited /dev/shm of their own.
class SharedMemoryFiller {
public:
    SharedMemoryFiller();
    ~SharedMemoryFiller();
    SharedMemoryFiller(const SharedMemoryFiller&) = delete;
    SharedMemoryFiller& operator=(const SharedMemoryFiller&) = delete;

    // Takes all the space there is but freeBytes; false when the folder could not be filled.
    bool fillLeaving(off_t freeBytes = 0);
    // Gives all its space back.
    bool empty();

private:
    int fd;
};
