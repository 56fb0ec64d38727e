#include "SpoutSharedFrame.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
              "the header's atomics must work between processes");

namespace {

const char* const objectPrefix = "spout-";
// Every creation and withdrawal of a name happens under this lock, so two senders never both decide that a
// stale object is theirs to replace; a sender that dies while holding it lets go with its descriptors.
const char* const creationLockName = "/spout.lock";
const char* const sharedMemoryFolder = "/dev/shm";
// Pixels start at a cache line, after the header.
constexpr size_t pixelOffsetInObject = (sizeof(SpoutSharedFrame::Header) + 63) / 64 * 64;

std::string objectNameOf(const std::string& name) {
    return "/" + std::string(objectPrefix) + name;
}

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool processIsAlive(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

uint64_t monotonicNanos() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// A sender holds the lock for some microseconds; one that finds it taken for longer than this gives up
// and tries again on a later frame, so another process that keeps the lock never stalls the caller.
constexpr auto creationLockPatience = std::chrono::milliseconds(2);

class CreationLock {
public:
    CreationLock() {
        // A symbolic link under the lock's name is never followed; read access is all that flock needs.
        fd = shm_open(creationLockName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            error =
                errno == ELOOP
                    ? std::string("the sender lock ") + sharedMemoryFolder + creationLockName +
                          " is a symbolic link, which is never followed"
                    : systemError(std::string("cannot open the sender lock ") + sharedMemoryFolder + creationLockName);
            return;
        }
        const int failure = lockWithinPatience();
        if (failure != 0) {
            errno = failure;
            error =
                failure == EWOULDBLOCK
                    ? std::string("the sender lock ") + sharedMemoryFolder + creationLockName +
                          " is held by another process"
                    : systemError(std::string("cannot take the sender lock ") + sharedMemoryFolder + creationLockName);
            ::close(fd);
            fd = -1;
        }
    }
    ~CreationLock() {
        if (fd >= 0) ::close(fd); // closing the last descriptor lets go of the lock
    }
    CreationLock(const CreationLock&) = delete;
    CreationLock& operator=(const CreationLock&) = delete;

    bool held() const { return fd >= 0; }
    const std::string& getError() const { return error; }

private:
    // 0 once locked, else the errno of the last try.
    int lockWithinPatience() const {
        const auto giveUpAt = std::chrono::steady_clock::now() + creationLockPatience;
        while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int failure = errno;
            if ((failure != EINTR && failure != EWOULDBLOCK) || std::chrono::steady_clock::now() >= giveUpAt) {
                return failure;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return 0;
    }

    int fd = -1;
    std::string error;
};

// The size of the object behind fd now: another process may have cut it short since it was mapped, and a
// mapping touched past the object's end raises SIGBUS.
bool objectStillHolds(int fd, size_t size) {
    struct stat info;
    return fstat(fd, &info) == 0 && info.st_size >= 0 && size_t(info.st_size) >= size;
}

// The whole of size bytes at offset at of the object, or false.
bool writeAt(int fd, const uint8_t* from, size_t size, size_t at) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, from, size, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        from += n, size -= size_t(n), at += size_t(n);
    }
    return true;
}

bool readAt(int fd, uint8_t* into, size_t size, size_t at) {
    while (size > 0) {
        const ssize_t n = pread(fd, into, size, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false; // 0: past the object's end
        into += n, size -= size_t(n), at += size_t(n);
    }
    return true;
}

// The process of the live sender that holds the object, or 0 when the object is stale: its sender ended or
// released it, died while setting it up, or it is no sender image at all.
pid_t liveHolderOf(const std::string& objectName) {
    const int fd = shm_open(objectName.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return 0;
    pid_t holder = 0;
    struct stat info;
    if (fstat(fd, &info) == 0 && size_t(info.st_size) >= sizeof(SpoutSharedFrame::Header)) {
        void* mapping = mmap(nullptr, sizeof(SpoutSharedFrame::Header), PROT_READ, MAP_SHARED, fd, 0);
        if (mapping != MAP_FAILED) {
            const auto& header = *static_cast<const SpoutSharedFrame::Header*>(mapping);
            // An object cut shorter than its image is gone, even for the sender that still maps it.
            const uint64_t imageEnd = uint64_t(header.pixelOffset) + uint64_t(header.stride) * header.height;
            if (header.magic == SpoutSharedFrame::magic && imageEnd <= uint64_t(info.st_size) &&
                header.state.load(std::memory_order_acquire) == SpoutSharedFrame::Live && processIsAlive(header.pid)) {
                holder = header.pid;
            }
            munmap(mapping, sizeof(SpoutSharedFrame::Header));
        }
    }
    ::close(fd);
    return holder;
}

} // namespace

bool isSafeSpoutSenderName(const std::string& name) {
    if (name.empty() || name.size() > spoutMaxNameLength) return false;
    auto isAlnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (!isAlnum(name.front()) || name.back() == ' ') return false;
    for (char c : name) {
        if (!isAlnum(c) && c != ' ' && c != '_' && c != '-' && c != '.') return false;
    }
    return true;
}

SpoutSharedFrame::SpoutSharedFrame(std::string name, int fd, void* mapping, size_t mappingSize)
    : name(std::move(name)), fd(fd), mapping(mapping), mappingSize(mappingSize) {}

SpoutSharedFrame::~SpoutSharedFrame() {
    std::string error; // nobody left to tell: ReleaseSender reports it
    release(error);
    munmap(mapping, mappingSize);
    ::close(fd);
}

std::unique_ptr<SpoutSharedFrame> SpoutSharedFrame::create(const std::string& name, uint32_t width, uint32_t height,
                                                           std::string& error) {
    if (!isSafeSpoutSenderName(name)) {
        error = "\"" + name + "\" is not a safe sender name (1 to 64 letters, digits, spaces, '_', '-', '.')";
        return nullptr;
    }
    if (width < 1 || height < 1 || width > spoutMaxDimension || height > spoutMaxDimension) {
        error = "sender \"" + name + "\": size " + std::to_string(width) + " x " + std::to_string(height) +
                " is outside 1 to " + std::to_string(spoutMaxDimension);
        return nullptr;
    }
    CreationLock lock;
    if (!lock.held()) {
        error = "sender \"" + name + "\": " + lock.getError();
        return nullptr;
    }
    const std::string objectName = objectNameOf(name);
    int fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        if (const pid_t holder = liveHolderOf(objectName)) {
            error = "sender name \"" + name + "\" is taken by the live process " + std::to_string(holder);
            return nullptr;
        }
        shm_unlink(objectName.c_str());
        fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        error = systemError("sender \"" + name + "\": cannot create " + objectName);
        return nullptr;
    }
    const size_t stride = size_t(width) * 4;
    const size_t size = pixelOffsetInObject + stride * height;
    void* mapping = MAP_FAILED;
    if (ftruncate(fd, off_t(size)) != 0 ||
        (mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) == MAP_FAILED) {
        error = systemError("sender \"" + name + "\": cannot size or map " + std::to_string(size) + " bytes of " +
                            objectName);
        shm_unlink(objectName.c_str());
        ::close(fd);
        return nullptr;
    }
    Header* header = new (mapping) Header{};
    header->magic = magic;
    header->version = version;
    header->width = width;
    header->height = height;
    header->format = spoutFormatBGRA8;
    header->stride = uint32_t(stride);
    header->pid = ::getpid();
    header->pixelOffset = pixelOffsetInObject;
    header->state.store(Live, std::memory_order_release);

    std::unique_ptr<SpoutSharedFrame> frame(new SpoutSharedFrame(name, fd, mapping, size));
    frame->width = width;
    frame->height = height;
    frame->stride = uint32_t(stride);
    frame->pixelOffset = pixelOffsetInObject;
    frame->pid = header->pid;
    frame->owner = true;
    return frame;
}

std::unique_ptr<SpoutSharedFrame> SpoutSharedFrame::open(const std::string& name, std::string& error) {
    if (!isSafeSpoutSenderName(name)) {
        error = "\"" + name + "\" is not a safe sender name";
        return nullptr;
    }
    const std::string objectName = objectNameOf(name);
    const int fd = shm_open(objectName.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        error = errno == ENOENT ? "no sender named \"" + name + "\"" : systemError("cannot open " + objectName);
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || size_t(info.st_size) < pixelOffsetInObject) {
        error = "sender \"" + name + "\" is not ready (its image is still being set up)";
        ::close(fd);
        return nullptr;
    }
    const size_t size = size_t(info.st_size);
    void* mapping = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
        error = systemError("cannot map " + objectName);
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<SpoutSharedFrame> frame(new SpoutSharedFrame(name, fd, mapping, size));
    const Header& header = frame->header();
    const uint32_t state = header.state.load(std::memory_order_acquire);
    if (state != Live) {
        error = "sender \"" + name + "\" is " + (state == Released ? "released" : "not ready");
        return nullptr;
    }
    // The header is another process's word: check that it describes an image inside this object.
    const uint64_t needed = uint64_t(header.pixelOffset) + uint64_t(header.stride) * header.height;
    if (header.magic != magic || header.version != version || header.format != spoutFormatBGRA8 || header.width < 1 ||
        header.height < 1 || header.width > spoutMaxDimension || header.height > spoutMaxDimension ||
        header.stride < header.width * 4u || header.stride > spoutMaxDimension * 4u ||
        header.pixelOffset < sizeof(Header)) {
        error = "sender \"" + name + "\" has no valid image header (version, format or size)";
        return nullptr;
    }
    if (needed > size) {
        error = "the image of sender \"" + name + "\" was cut short (" + std::to_string(size) + " of " +
                std::to_string(needed) + " bytes)";
        return nullptr;
    }
    if (!processIsAlive(header.pid)) {
        error = "sender \"" + name + "\" ended (process " + std::to_string(header.pid) + ")";
        return nullptr;
    }
    frame->width = header.width;
    frame->height = header.height;
    frame->stride = header.stride;
    frame->pixelOffset = size_t(header.pixelOffset);
    frame->pid = header.pid;
    return frame;
}

std::vector<SpoutSenderInfo> SpoutSharedFrame::list() {
    std::vector<SpoutSenderInfo> senders;
    DIR* folder = opendir(sharedMemoryFolder);
    if (!folder) return senders;
    const size_t prefixLength = std::strlen(objectPrefix);
    while (const dirent* entry = readdir(folder)) {
        const std::string file = entry->d_name;
        if (file.compare(0, prefixLength, objectPrefix) != 0) continue;
        std::string error;
        if (auto frame = open(file.substr(prefixLength), error)) senders.push_back(frame->getInfo());
    }
    closedir(folder);
    return senders;
}

SpoutSenderInfo SpoutSharedFrame::getInfo() const {
    SpoutSenderInfo info;
    info.name = name;
    info.width = width;
    info.height = height;
    info.format = spoutFormatBGRA8;
    info.pid = pid;
    info.frameNumber = header().frameNumber.load(std::memory_order_relaxed);
    return info;
}

bool SpoutSharedFrame::write(const uint8_t* rows, size_t sourceStride, bool flipRows) {
    if (!objectStillHolds(fd, mappingSize)) return false;
    Header& shared = header();
    // The sequence and the frame count are this sender's own: values that another process left in the header
    // must not make a write look finished to readers.
    shared.sequence.store(++sequence, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    // Written through the descriptor, not the mapping: an object cut short meanwhile grows back instead of
    // raising SIGBUS.
    const size_t rowBytes = size_t(width) * 4;
    bool written = true;
    if (!flipRows && sourceStride == rowBytes && stride == rowBytes) {
        written = writeAt(fd, rows, rowBytes * height, pixelOffset);
    } else {
        for (uint32_t y = 0; y < height && written; ++y) {
            const uint32_t sourceRow = flipRows ? height - 1 - y : y;
            written = writeAt(fd, rows + size_t(sourceRow) * sourceStride, rowBytes, pixelOffset + size_t(y) * stride);
        }
    }
    shared.frameNumber.store(++framesWritten, std::memory_order_relaxed);
    shared.frameTimeNanos.store(monotonicNanos(), std::memory_order_relaxed);
    shared.sequence.store(++sequence, std::memory_order_release);
    // A header lost to a cut during the copy leaves an object that no reader takes any more.
    return written && shared.magic == magic && shared.state.load(std::memory_order_relaxed) == Live;
}

bool SpoutSharedFrame::release(std::string& error) {
    if (!owner) return true;
    owner = false;
    // A forked copy of the sender's process must not withdraw the sender.
    if (::getpid() != pid) return true;
    if (objectStillHolds(fd, sizeof(Header))) header().state.store(Released, std::memory_order_release);
    CreationLock lock;
    if (!lock.held()) {
        // Marked released, the object is stale: the next creator of the name replaces it.
        error = "sender \"" + name + "\": " + lock.getError() +
                "; its released image stays until the name is created again";
        return false;
    }
    // Remove the name only while it still names this object.
    const std::string objectName = objectNameOf(name);
    const int current = shm_open(objectName.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (current < 0) return true;
    struct stat named, mine;
    if (fstat(current, &named) == 0 && fstat(fd, &mine) == 0 && named.st_dev == mine.st_dev &&
        named.st_ino == mine.st_ino) {
        shm_unlink(objectName.c_str());
    }
    ::close(current);
    return true;
}

SpoutSharedFrame::ReadResult SpoutSharedFrame::read(SpoutFrame& frame, uint64_t lastNumber) const {
    if (!objectStillHolds(fd, mappingSize)) return ReadResult::CutShort;
    const Header& shared = header();
    if (shared.state.load(std::memory_order_acquire) != Live || !processIsAlive(pid)) return ReadResult::Released;
    const size_t rowBytes = size_t(width) * 4;
    // A frame is written in well under a millisecond; a reader that keeps meeting a write gives up after a few.
    const uint64_t giveUpAt = monotonicNanos() + 20000000u;
    do {
        const uint64_t before = shared.sequence.load(std::memory_order_acquire);
        if (before & 1) {
            sched_yield();
            continue;
        }
        const uint64_t number = shared.frameNumber.load(std::memory_order_relaxed);
        if (number <= lastNumber) return ReadResult::NoNewFrame;
        const uint64_t time = shared.frameTimeNanos.load(std::memory_order_relaxed);
        frame.pixels.resize(rowBytes * height);
        // Read through the descriptor, not the mapping: an object cut short meanwhile gives a short read
        // instead of SIGBUS.
        bool copied = true;
        if (stride == rowBytes) {
            copied = readAt(fd, frame.pixels.data(), rowBytes * height, pixelOffset);
        } else {
            for (uint32_t y = 0; y < height && copied; ++y) {
                copied =
                    readAt(fd, frame.pixels.data() + size_t(y) * rowBytes, rowBytes, pixelOffset + size_t(y) * stride);
            }
        }
        if (!copied) return ReadResult::CutShort;
        std::atomic_thread_fence(std::memory_order_acquire);
        if (shared.sequence.load(std::memory_order_relaxed) == before) {
            frame.width = width;
            frame.height = height;
            frame.number = number;
            frame.timeNanos = time;
            return ReadResult::NewFrame;
        }
    } while (monotonicNanos() < giveUpAt);
    return ReadResult::Busy;
}
