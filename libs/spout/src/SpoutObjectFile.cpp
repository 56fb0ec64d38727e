#include "SpoutObjectFile.h"

#include "SpoutSharedFrame.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

namespace SpoutObject {

const char* const folder = "/dev/shm";
const char* const filePrefix = "spout-";

namespace {

using Header = SpoutSharedFrame::Header;

// Each round that finds the name changed under it means another process changed it meanwhile.
constexpr int namingRounds = 4;

struct flock wholeObject(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// Why the name is a live sender's, or "" when the object behind fd is stale. Only the life lock tells: the
// header's process is shown, never trusted, since any process of this user can write it.
std::string liveHolderOf(int fd, const std::string& name) {
    if (!senderLives(fd)) return "";
    int32_t holder = 0;
    if (!readAt(fd, &holder, sizeof holder, offsetof(Header, pid))) holder = 0;
    const std::string process = std::to_string(holder);
    // Signal 0 tests a process without touching it; 0 and below would name process groups instead.
    if (holder > 0 && (kill(holder, 0) == 0 || errno == EPERM)) {
        return "sender name \"" + name + "\" is taken by the live process " + process + "; end process " + process +
               ", or run one of the two under scripts/in-netns --private-shm";
    }
    return "sender name \"" + name + "\" is taken: a process holds the life lock of " + pathOf(name) +
           ", but its header names process " + process +
           ", which is none of this pid namespace (its sender may run in another pid namespace, or another "
           "process may hold the lock of a dead sender's image); run one of the two under scripts/in-netns "
           "--private-shm";
}

enum class Naming { Done, Again, Refused };

// Whether the name path, which another object (existing, opened by that name) holds, may be taken from it:
// Done with existing's name lock held when it is stale; Again when the name changed meanwhile. A live
// sender's lock is never taken: its own withdrawal must not wait for a creator that is refused anyway, and a
// stale object never comes alive again.
Naming lockStaleObject(int existing, const std::string& path, const std::string& name, std::string& error) {
    const std::string where = "sender \"" + name + "\": ";
    std::string refusal = refusalOf(existing, path);
    if (refusal.empty()) refusal = otherVersionOf(existing, path);
    if (!refusal.empty()) {
        error = where + refusal;
        return Naming::Refused;
    }
    error = liveHolderOf(existing, name);
    if (!error.empty()) return Naming::Refused;
    // Another process that holds the lock may keep it for good: this frame goes on without waiting for it.
    if (const int failure = lockName(existing, std::chrono::microseconds(0))) {
        error = where + lockFailure(path, failure);
        return Naming::Refused;
    }
    if (namesObject(path, existing)) return Naming::Done;
    unlockName(existing);
    return Naming::Again;
}

// One round of giving the object self (a /proc/self/fd path) the name path, which another object (existing,
// opened by that name) holds. The name is changed only by a process that holds the name lock of the object
// it names and found it still named so after locking, or by linkat while the name is free.
Naming replaceStaleObject(int existing, const std::string& path, const std::string& self, const std::string& name,
                          std::string& error) {
    const Naming stale = lockStaleObject(existing, path, name, error);
    if (stale != Naming::Done) return stale;
    const std::string where = "sender \"" + name + "\": ";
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

} // namespace

std::string fileNameOf(const std::string& senderName) {
    return filePrefix + senderName;
}

std::string pathOf(const std::string& senderName) {
    return std::string(folder) + "/" + fileNameOf(senderName);
}

std::string systemError(const std::string& what, int errorNumber) {
    return what + ": " + std::strerror(errorNumber);
}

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

bool stillHolds(int fd, size_t size) {
    struct stat info;
    return fstat(fd, &info) == 0 && info.st_size >= 0 && size_t(info.st_size) >= size;
}

int openForReading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

std::string openFailure(const std::string& path, int errorNumber) {
    return errorNumber == ELOOP ? path + " is a symbolic link, which is never followed"
                                : systemError("cannot open " + path, errorNumber);
}

std::string refusalOf(int fd, const std::string& path) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        const int failure = errno;
        return systemError("cannot inspect " + path, failure);
    }
    return refusalOfFile(info, path);
}

std::string refusalOfName(const struct stat& named, const std::string& path) {
    return S_ISLNK(named.st_mode) ? openFailure(path, ELOOP) : refusalOfFile(named, path);
}

std::string refusalOfFile(const struct stat& info, const std::string& path) {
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

std::string otherVersionOf(int fd, const std::string& path) {
    Header header;
    if (!readAt(fd, &header, sizeof header, 0) || header.magic != SpoutSharedFrame::magic ||
        header.version == SpoutSharedFrame::version) {
        return "";
    }
    return path + " is an image of version " + std::to_string(header.version) +
           ", from another build of the program; this build (version " + std::to_string(SpoutSharedFrame::version) +
           ") never uses it";
}

bool namesObject(const std::string& path, int fd) {
    struct stat named, object;
    return lstat(path.c_str(), &named) == 0 && fstat(fd, &object) == 0 && named.st_dev == object.st_dev &&
           named.st_ino == object.st_ino;
}

int lockName(int fd, std::chrono::microseconds patience) {
    const auto giveUpAt = std::chrono::steady_clock::now() + patience;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int failure = errno;
        if ((failure != EINTR && failure != EWOULDBLOCK) || std::chrono::steady_clock::now() >= giveUpAt) {
            return failure;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return 0;
}

void unlockName(int fd) {
    flock(fd, LOCK_UN);
}

std::string lockFailure(const std::string& path, int errorNumber) {
    return errorNumber == EWOULDBLOCK ? "another process holds the lock of " + path
                                      : systemError("cannot lock " + path, errorNumber);
}

int holdLifeLock(int fd) {
    struct flock lock = wholeObject(F_WRLCK);
    return fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

void dropLifeLock(int fd) {
    struct flock lock = wholeObject(F_UNLCK);
    fcntl(fd, F_OFD_SETLK, &lock);
}

bool senderLives(int fd) {
    // While the life lock is held, no other lock can be had on any byte of the object: the one lock found is
    // the life lock itself, or one that another process took on a dead sender's object.
    struct flock lock = wholeObject(F_RDLCK);
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_WRLCK && lock.l_pid == -1 &&
           lock.l_whence == SEEK_SET && lock.l_start == 0 && lock.l_len == 0;
}

std::string whyNameIsTaken(const std::string& senderName) {
    const std::string path = pathOf(senderName);
    const int existing = openForReading(path);
    if (existing < 0) {
        const int openError = errno;
        return openError == ENOENT ? "" : "sender \"" + senderName + "\": " + openFailure(path, openError);
    }
    std::string error;
    if (lockStaleObject(existing, path, senderName, error) == Naming::Done) unlockName(existing);
    ::close(existing);
    return error;
}

bool giveName(int fd, const std::string& senderName, std::string& error) {
    const std::string path = pathOf(senderName);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int round = 0; round < namingRounds; ++round) {
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        const int linkFailure = errno;
        if (linkFailure != EEXIST) {
            error = systemError("sender \"" + senderName + "\": cannot name " + path, linkFailure);
            return false;
        }
        const int existing = openForReading(path);
        if (existing < 0) {
            const int openError = errno;
            if (openError == ENOENT) continue; // withdrawn meanwhile
            error = "sender \"" + senderName + "\": " + openFailure(path, openError);
            return false;
        }
        // Closing the descriptor also lets go of the name lock taken through it.
        const Naming naming = replaceStaleObject(existing, path, self, senderName, error);
        ::close(existing);
        switch (naming) {
        case Naming::Done: return true;
        case Naming::Refused: return false;
        case Naming::Again: break;
        }
    }
    error = "sender \"" + senderName + "\": " + path + " kept being changed by other processes";
    return false;
}

} // namespace SpoutObject
