#include "SpoutSharedFrame.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

using Header = SpoutSharedFrame::Header;

const char* const sharedMemoryFolder = "/dev/shm";
const char* const objectPrefix = "spout-";
// Pixels start at a cache line, after the header.
constexpr size_t pixelOffsetInObject = (sizeof(Header) + 63) / 64 * 64;
// A name is changed within some microseconds; one found locked for longer than this is given up on for this
// frame, so another process that keeps the lock never stalls the caller.
constexpr auto nameLockPatience = std::chrono::milliseconds(5);
// Each round that finds the name changed under it means another process changed it meanwhile.
constexpr int namingRounds = 4;

std::string objectPathOf(const std::string& name) {
    return std::string(sharedMemoryFolder) + "/" + objectPrefix + name;
}

std::string systemError(const std::string& what, int errorNumber) {
    return what + ": " + std::strerror(errorNumber);
}

bool processIsAlive(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

uint64_t monotonicNanos() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// Closes its descriptor, which also lets go of a flock taken through it.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

// Never through a symbolic link, and never blocking on a FIFO put under the name.
int openObjectForReading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

std::string openFailure(const std::string& path, int errorNumber) {
    return errorNumber == ELOOP ? path + " is a symbolic link, which is never followed"
                                : systemError("cannot open " + path, errorNumber);
}

// "" when the object behind fd is a regular file that only this user can reach; else why it is never used.
std::string refusalOf(int fd, const std::string& path) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        const int failure = errno;
        return systemError("cannot inspect " + path, failure);
    }
    if (!S_ISREG(info.st_mode)) return path + " is not a regular file; it is never used";
    if (info.st_uid != ::geteuid()) {
        return path + " belongs to another user (uid " + std::to_string(info.st_uid) + "); it is never used";
    }
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        return path + " is open to other users (mode " + mode + "); it is never used";
    }
    return "";
}

// The size of the object behind fd now: another process may have cut it short.
bool objectStillHolds(int fd, size_t size) {
    struct stat info;
    return fstat(fd, &info) == 0 && info.st_size >= 0 && size_t(info.st_size) >= size;
}

// 0 once all of size bytes are written at offset at; else the errno of the failed pwrite, or -1 when it
// wrote nothing. Past the end of an object cut short, pwrite grows it back with zeros.
int writeAt(int fd, const void* from, size_t size, size_t at) {
    const auto* bytes = static_cast<const uint8_t*>(from);
    while (size > 0) {
        const ssize_t n = pwrite(fd, bytes, size, off_t(at));
        if (n < 0) {
            const int failure = errno;
            if (failure == EINTR) continue;
            return failure;
        }
        if (n == 0) return -1;
        bytes += n, size -= size_t(n), at += size_t(n);
    }
    return 0;
}

// The whole of size bytes at offset at, or false: an error, or the end of an object cut short.
bool readAt(int fd, void* into, size_t size, size_t at) {
    auto* bytes = static_cast<uint8_t*>(into);
    while (size > 0) {
        const ssize_t n = pread(fd, bytes, size, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n, size -= size_t(n), at += size_t(n);
    }
    return true;
}

bool readHeader(int fd, Header& header) {
    return readAt(fd, &header, sizeof header, 0);
}

uint64_t imageEndOf(const Header& header) {
    return uint64_t(header.pixelOffset) + uint64_t(header.stride) * header.height;
}

// 0 once fd's object is locked against other changers of its name, else the errno of the last try.
int lockWithinPatience(int fd) {
    const auto giveUpAt = std::chrono::steady_clock::now() + nameLockPatience;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int failure = errno;
        if ((failure != EINTR && failure != EWOULDBLOCK) || std::chrono::steady_clock::now() >= giveUpAt) {
            return failure;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return 0;
}

std::string lockFailure(const std::string& path, int errorNumber) {
    return errorNumber == EWOULDBLOCK ? path + " is being changed by another process"
                                      : systemError("cannot lock " + path, errorNumber);
}

// Whether path names the object behind fd.
bool namesObject(const std::string& path, int fd) {
    struct stat named, object;
    return stat(path.c_str(), &named) == 0 && fstat(fd, &object) == 0 && named.st_dev == object.st_dev &&
           named.st_ino == object.st_ino;
}

// The process of the live sender whose object fd is, or 0 when the object is stale: its sender ended or
// released it, it was cut shorter than its image, or it is no sender image at all.
pid_t liveHolderOf(int fd) {
    Header header;
    struct stat info;
    if (fstat(fd, &info) != 0 || !readHeader(fd, header)) return 0;
    const bool live = header.magic == SpoutSharedFrame::magic && imageEndOf(header) <= uint64_t(info.st_size) &&
                      header.state == SpoutSharedFrame::Live && processIsAlive(header.pid);
    return live ? header.pid : 0;
}

enum class Naming { Done, Again, Refused };

// One round of giving the unnamed object self (a /proc/self/fd path) the name path, which another object
// (existing, opened by that name) holds. The name is changed only by a process that holds the flock of the
// object it names and found it still named so after locking, or by linkat while the name is free.
Naming replaceStaleObject(int existing, const std::string& path, const std::string& self, const std::string& name,
                          std::string& error) {
    const std::string where = "sender \"" + name + "\": ";
    std::string refusal = refusalOf(existing, path);
    if (!refusal.empty()) {
        error = where + refusal;
        return Naming::Refused;
    }
    if (const int failure = lockWithinPatience(existing)) {
        error = where + lockFailure(path, failure);
        return Naming::Refused;
    }
    if (!namesObject(path, existing)) return Naming::Again;
    if (const pid_t holder = liveHolderOf(existing)) {
        error = "sender name \"" + name + "\" is taken by the live process " + std::to_string(holder);
        return Naming::Refused;
    }
    if (unlink(path.c_str()) != 0) {
        const int failure = errno;
        if (failure != ENOENT) {
            error = systemError(where + "cannot remove the stale " + path, failure);
            return Naming::Refused;
        }
    }
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return Naming::Done;
    const int failure = errno;
    if (failure == EEXIST) return Naming::Again; // another creator took the free name: seen as live next round
    error = systemError(where + "cannot name " + path, failure);
    return Naming::Refused;
}

// Gives the unnamed object behind fd the sender's name; false with the reason in error.
bool giveName(int fd, const std::string& name, std::string& error) {
    const std::string path = objectPathOf(name);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int round = 0; round < namingRounds; ++round) {
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        const int linkFailure = errno;
        if (linkFailure != EEXIST) {
            error = systemError("sender \"" + name + "\": cannot name " + path, linkFailure);
            return false;
        }
        const Descriptor existing(openObjectForReading(path));
        if (existing.get() < 0) {
            const int openError = errno;
            if (openError == ENOENT) continue; // withdrawn meanwhile
            error = "sender \"" + name + "\": " + openFailure(path, openError);
            return false;
        }
        switch (replaceStaleObject(existing.get(), path, self, name, error)) {
        case Naming::Done: return true;
        case Naming::Refused: return false;
        case Naming::Again: break;
        }
    }
    error = "sender \"" + name + "\": " + path + " kept being changed by other processes";
    return false;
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

SpoutSharedFrame::SpoutSharedFrame(std::string name, int fd, size_t objectSize)
    : name(std::move(name)), fd(fd), objectSize(objectSize) {}

SpoutSharedFrame::~SpoutSharedFrame() {
    std::string error; // nobody left to tell: ReleaseSender reports it
    release(error);
    ::close(fd);
}

std::unique_ptr<SpoutSharedFrame> SpoutSharedFrame::create(const std::string& name, uint32_t width, uint32_t height,
                                                           std::string& error, SpoutFailure* cause) {
    SpoutFailure ignored;
    SpoutFailure& failure = cause ? *cause : ignored;
    failure = SpoutFailure::Other;
    if (!isSafeSpoutSenderName(name)) {
        error = "\"" + name + "\" is not a safe sender name (1 to 64 letters, digits, spaces, '_', '-', '.')";
        return nullptr;
    }
    const std::string where = "sender \"" + name + "\": ";
    if (width < 1 || height < 1 || width > spoutMaxDimension || height > spoutMaxDimension) {
        error = where + "size " + std::to_string(width) + " x " + std::to_string(height) + " is outside 1 to " +
                std::to_string(spoutMaxDimension);
        return nullptr;
    }
    // Made whole before it has a name, so no reader or creator ever meets it half set up.
    const int fd = ::open(sharedMemoryFolder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int openError = errno;
        if (openError == ENOSPC) failure = SpoutFailure::NoSpace;
        error = systemError(where + "cannot make an image in " + sharedMemoryFolder, openError);
        return nullptr;
    }
    const size_t stride = size_t(width) * 4;
    const size_t size = pixelOffsetInObject + stride * height;
    std::unique_ptr<SpoutSharedFrame> frame(new SpoutSharedFrame(name, fd, size));
    // A size alone reserves no pages of a tmpfs: without them, a full /dev/shm shows only on a later write.
    if (const int reserveError = posix_fallocate(fd, 0, off_t(size))) {
        if (reserveError == ENOSPC) failure = SpoutFailure::NoSpace;
        error = systemError(where + "cannot reserve " + std::to_string(size) + " bytes in " + sharedMemoryFolder,
                            reserveError);
        return nullptr;
    }
    Header header{};
    header.magic = magic;
    header.version = version;
    header.width = width;
    header.height = height;
    header.format = spoutFormatBGRA8;
    header.stride = uint32_t(stride);
    header.pid = ::getpid();
    header.state = Live;
    header.pixelOffset = pixelOffsetInObject;
    if (const int writeError = writeAt(fd, &header, sizeof header, 0)) {
        error = writeError < 0 ? where + "cannot write the image header"
                               : systemError(where + "cannot write the image header", writeError);
        return nullptr;
    }
    frame->width = width;
    frame->height = height;
    frame->stride = uint32_t(stride);
    frame->pixelOffset = pixelOffsetInObject;
    frame->pid = header.pid;
    if (!giveName(fd, name, error)) return nullptr;
    frame->owner = true;
    failure = SpoutFailure::None;
    return frame;
}

std::unique_ptr<SpoutSharedFrame> SpoutSharedFrame::open(const std::string& name, std::string& error) {
    if (!isSafeSpoutSenderName(name)) {
        error = "\"" + name + "\" is not a safe sender name";
        return nullptr;
    }
    const std::string path = objectPathOf(name);
    const int fd = openObjectForReading(path);
    if (fd < 0) {
        const int openError = errno;
        error = openError == ENOENT ? "no sender named \"" + name + "\"" : openFailure(path, openError);
        return nullptr;
    }
    std::unique_ptr<SpoutSharedFrame> frame(new SpoutSharedFrame(name, fd, 0));
    error = refusalOf(fd, path);
    if (!error.empty()) return nullptr;
    struct stat info {};
    Header header;
    if (fstat(fd, &info) != 0 || !readHeader(fd, header)) {
        error = "the image of sender \"" + name + "\" was cut short (" + std::to_string(info.st_size) +
                " bytes, less than its header)";
        return nullptr;
    }
    // The header is another process's word: check that it describes an image inside this object.
    if (header.magic != magic || header.version != version || header.format != spoutFormatBGRA8 || header.width < 1 ||
        header.height < 1 || header.width > spoutMaxDimension || header.height > spoutMaxDimension ||
        header.stride < header.width * 4u || header.stride > spoutMaxDimension * 4u ||
        header.pixelOffset < sizeof(Header)) {
        error = "sender \"" + name + "\" has no valid image header (version, format or size)";
        return nullptr;
    }
    const uint64_t needed = imageEndOf(header);
    if (needed > uint64_t(info.st_size)) {
        error = "the image of sender \"" + name + "\" was cut short (" + std::to_string(info.st_size) + " of " +
                std::to_string(needed) + " bytes)";
        return nullptr;
    }
    if (header.state != Live) {
        error = "sender \"" + name + "\" is " + (header.state == Released ? "released" : "not ready");
        return nullptr;
    }
    if (!processIsAlive(header.pid)) {
        error = "sender \"" + name + "\" ended (process " + std::to_string(header.pid) + ")";
        return nullptr;
    }
    frame->objectSize = size_t(needed);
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
    if (!readAt(fd, &info.frameNumber, sizeof info.frameNumber, offsetof(Header, frameNumber))) info.frameNumber = 0;
    return info;
}

bool SpoutSharedFrame::write(const uint8_t* rows, size_t sourceStride, bool flipRows, std::string* error,
                             SpoutFailure* cause) {
    auto fail = [&](SpoutFailure failure, int errorNumber) {
        if (cause) *cause = failure;
        if (!error) return false;
        if (failure == SpoutFailure::CutShort) {
            *error = "another process cut the shared image short; it is made anew";
        } else if (failure == SpoutFailure::NoSpace) {
            *error = "another process cut the shared image short, and " + std::string(sharedMemoryFolder) +
                     " has no space left to write it again; it is made anew once there is";
        } else {
            *error = systemError("cannot write the shared image " + objectPathOf(name), errorNumber);
        }
        return false;
    };
    auto failWith = [&](int writeError) {
        return fail(writeError < 0         ? SpoutFailure::CutShort
                    : writeError == ENOSPC ? SpoutFailure::NoSpace
                                           : SpoutFailure::Other,
                    writeError);
    };
    if (!objectStillHolds(fd, objectSize)) return fail(SpoutFailure::CutShort, 0);
    // The sequence and the frame count are this sender's own: values that another process left in the header
    // must not make a write look finished to readers. A failed write leaves the sequence odd.
    if (const int writeError = writeAt(fd, &++sequence, sizeof sequence, offsetof(Header, sequence))) {
        return failWith(writeError);
    }
    // The odd sequence reaches the object before any pixel: the kernel's copies keep this thread's order.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const size_t rowBytes = size_t(width) * 4;
    if (!flipRows && sourceStride == rowBytes && stride == rowBytes) {
        if (const int writeError = writeAt(fd, rows, rowBytes * height, pixelOffset)) return failWith(writeError);
    } else {
        for (uint32_t y = 0; y < height; ++y) {
            const uint32_t sourceRow = flipRows ? height - 1 - y : y;
            const int writeError =
                writeAt(fd, rows + size_t(sourceRow) * sourceStride, rowBytes, pixelOffset + size_t(y) * stride);
            if (writeError) return failWith(writeError);
        }
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    static_assert(offsetof(Header, frameTimeNanos) == offsetof(Header, frameNumber) + sizeof(uint64_t),
                  "the frame's number and time are written together");
    const uint64_t numberAndTime[2] = {++framesWritten, monotonicNanos()};
    if (const int writeError = writeAt(fd, numberAndTime, sizeof numberAndTime, offsetof(Header, frameNumber))) {
        return failWith(writeError);
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (const int writeError = writeAt(fd, &++sequence, sizeof sequence, offsetof(Header, sequence))) {
        return failWith(writeError);
    }
    // A cut during the copy zeroed the header, which pwrite does not restore: no reader takes the object any
    // more.
    Header shared;
    if (!readHeader(fd, shared) || shared.magic != magic || shared.state != Live) {
        return fail(SpoutFailure::CutShort, 0);
    }
    if (cause) *cause = SpoutFailure::None;
    return true;
}

bool SpoutSharedFrame::release(std::string& error) {
    if (!owner) return true;
    owner = false;
    // A forked copy of the sender's process must not withdraw the sender.
    if (::getpid() != pid) return true;
    // Marked released, the object is stale for every reader and creator, whatever becomes of its name.
    if (objectStillHolds(fd, sizeof(Header))) {
        const uint32_t released = Released;
        writeAt(fd, &released, sizeof released, offsetof(Header, state));
    }
    const std::string path = objectPathOf(name);
    if (const int failure = lockWithinPatience(fd)) {
        error = "sender \"" + name + "\": " + lockFailure(path, failure) +
                "; its released image stays until the name is created again";
        return false;
    }
    // Remove the name only while it still names this object.
    if (namesObject(path, fd)) unlink(path.c_str());
    flock(fd, LOCK_UN);
    return true;
}

SpoutSharedFrame::ReadResult SpoutSharedFrame::read(SpoutFrame& frame, uint64_t lastNumber) const {
    if (!objectStillHolds(fd, objectSize)) return ReadResult::CutShort;
    if (!processIsAlive(pid)) return ReadResult::Released;
    const size_t rowBytes = size_t(width) * 4;
    // A frame is written in well under a millisecond; a reader that keeps meeting a write gives up after a few.
    const uint64_t giveUpAt = monotonicNanos() + 20000000u;
    do {
        // The magic is written once, at creation: a cut zeroes it for good, so a header that still has it
        // after the copy proves the copy met no cut.
        Header before;
        if (!readHeader(fd, before) || before.magic != magic) return ReadResult::CutShort;
        if (before.state != Live) return ReadResult::Released;
        if (before.sequence & 1) {
            sched_yield();
            continue;
        }
        std::atomic_thread_fence(std::memory_order_seq_cst);
        uint64_t numberAndTime[2];
        if (!readAt(fd, numberAndTime, sizeof numberAndTime, offsetof(Header, frameNumber))) {
            return ReadResult::CutShort;
        }
        if (numberAndTime[0] <= lastNumber) return ReadResult::NoNewFrame;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        frame.pixels.resize(rowBytes * height);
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
        std::atomic_thread_fence(std::memory_order_seq_cst);
        Header after;
        if (!readHeader(fd, after) || after.magic != magic) return ReadResult::CutShort;
        if (after.state != Live) return ReadResult::Released;
        if (after.sequence == before.sequence) {
            frame.width = width;
            frame.height = height;
            frame.number = numberAndTime[0];
            frame.timeNanos = numberAndTime[1];
            return ReadResult::NewFrame;
        }
    } while (monotonicNanos() < giveUpAt);
    return ReadResult::Busy;
}
