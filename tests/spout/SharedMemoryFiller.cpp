/*
 * Holds /dev/shm/filler, grown a page at a time until allocation fails and then cut back by the
 * bytes to leave free; the destructor removes it.
 */
#include "SharedMemoryFiller.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr off_t page = 4096;

} // namespace

SharedMemoryFiller::SharedMemoryFiller() : fd(open("/dev/shm/filler", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}

SharedMemoryFiller::~SharedMemoryFiller() {
    if (fd >= 0) close(fd);
    unlink("/dev/shm/filler");
}

bool SharedMemoryFiller::fillLeaving(off_t freeBytes) {
    if (fd < 0) return false;
    off_t filled = 0;
    if (ftruncate(fd, 0) != 0) return false;
    while (posix_fallocate(fd, 0, filled + page) == 0) filled += page;
    return filled >= freeBytes && ftruncate(fd, filled - freeBytes) == 0;
}

bool SharedMemoryFiller::empty() {
    return fd >= 0 && ftruncate(fd, 0) == 0;
}
