#include "SpoutObjectFile.h"

#include "SpoutSharedFrame.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The reason of a refusal, "" for none, with its cause set when asked and there is one.
std::string refused(SpoutFailure* cause, SpoutFailure why, std::string reason) {
    if (cause && !reason.empty()) *cause = why;
    return reason;
}

// Whether /proc shows the processes of this process's pid namespace: one that entered a pid namespace of its
// own but kept its parent's /proc sees other processes there under the numbers of its own.
bool procShowsThisPidNamespace() {
    char self[32];
    const ssize_t length = readlink("/proc/self", self, sizeof self);
    return length > 0 && std::string(self, size_t(length)) == std::to_string(::getpid());
}

// Whether process pid of this pid namespace has the object (as fstat described it) open, not counting this
// process's descriptor looking. Another user's process shows none of its descriptors (EACCES). Each costs a
// look of some microseconds, and the header may name any process: a sender has a few dozen open, and no more
// than the first 256 are looked at.
bool hasOpen(pid_t pid, const struct stat& object, int looking) {
    constexpr int descriptorsLookedAt = 256;
    const bool self = pid == ::getpid();
    if (!self && !procShowsThisPidNamespace()) return false;
    const std::string listing = self ? "/proc/self/fd" : "/proc/" + std::to_string(pid) + "/fd";
    DIR* descriptors = opendir(listing.c_str());
    if (!descriptors) return false;
    const std::string ownLook = std::to_string(looking);
    bool found = false;
    for (int looks = 0; !found && looks < descriptorsLookedAt; ++looks) {
        const dirent* entry = readdir(descriptors);
        if (!entry) break;
        if (entry->d_name[0] == '.' || (self && ownLook == entry->d_name)) continue;
        struct stat opened;
        if (fstatat(dirfd(descriptors), entry->d_name, &opened, 0) != 0) {
            if (errno == EACCES) break;
            continue;
        }
        found = opened.st_dev == object.st_dev && opened.st_ino == object.st_ino;
    }
    closedir(descriptors);
    return found;
}

// Why the name is a live sender's, or "" when the object behind fd is stale. Only the life lock tells: the
// header's process is shown, never trusted, since any process of this user can write it, and it is the
// sender's number in its own pid namespace. It is named as the one to end only when it has the object open.
std::string liveHolderOf(int fd, const std::string& name, SpoutFailure* cause) {
    if (!senderLives(fd)) return "";
    int32_t holder = 0;
    if (!readAt(fd, &holder, sizeof holder, offsetof(Header, pid))) holder = 0;
    const std::string process = std::to_string(holder);
    struct stat object;
    // 0 and below are no process.
    if (holder > 0 && fstat(fd, &object) == 0 && hasOpen(holder, object, fd)) {
        return refused(cause, SpoutFailure::NameTaken,
                       "sender name \"" + name + "\" is taken by the live process " + process + "; end process " +
                           process + ", or run one of the two under scripts/in-netns --private-shm");
    }
    return refused(cause, SpoutFailure::NameTaken,
                   "sender name \"" + name + "\" is taken: a process holds the life lock of " + pathOf(name) +
                       ", but its header names process " + process + ", and no process " + process +
                       " of this pid namespace has it open (its sender may run in another pid namespace, or "
                       "another process may hold the lock of a dead sender's image); run one of the two under "
                       "scripts/in-netns --private-shm");
}

enum class Naming { Done, Again, Refused };

// Whether the name path, which another object (existing, opened by that name) holds, may be taken from it:
// Done with existing's name lock held when it is stale; Again when the name changed meanwhile. A live
// sender's lock is never taken: its own withdrawal must not wait for a creator that is refused anyway, and a
// stale object never comes alive again.
Naming lockStaleObject(int existing, const std::string& path, const std::string& name, std::string& error,
                       SpoutFailure* cause) {
    const std::string where = "sender \"" + name + "\": ";
    std::string refusal = refusalOf(existing, path, cause);
    if (refusal.empty()) refusal = refused(cause, SpoutFailure::OtherVersion, otherVersionOf(existing, path));
    if (!refusal.empty()) {
        error = where + refusal;
        return Naming::Refused;
    }
    error = liveHolderOf(existing, name, cause);
    if (!error.empty()) return Naming::Refused;
    // Another process that holds the lock may keep it for good: this frame goes on without waiting for it.
    if (const int failure = lockName(existing, std::chrono::microseconds(0))) {
        error = where + refused(cause, failure == EWOULDBLOCK ? SpoutFailure::NameLocked : SpoutFailure::Other,
                                lockFailure(path, failure));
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
                          std::string& error, SpoutFailure* cause) {
    const Naming stale = lockStaleObject(existing, path, name, error, cause);
    if (stale != Naming::Done) return stale;
    const std::string where = "sender \"" + name + "\": ";
    if (unlink(path.c_str()) != 0) {
        const int failure = errno;
        if (failure != ENOENT) {
            error =
                refused(cause, SpoutFailure::Other, systemError(where + "cannot remove the stale " + path, failure));
            return Naming::Refused;
        }
    }
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return Naming::Done;
    const int failure = errno;
    if (failure == EEXIST) return Naming::Again; // another creator took the free name: seen as live next round
    error = refused(cause, SpoutFailure::Other, systemError(where + "cannot name " + path, failure));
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

std::string openFailure(const std::string& path, int errorNumber, SpoutFailure* cause) {
    return errorNumber == ELOOP
               ? refused(cause, SpoutFailure::SymbolicLink, path + " is a symbolic link, which is never followed")
               : refused(cause, SpoutFailure::Other, systemError("cannot open " + path, errorNumber));
}

std::string refusalOf(int fd, const std::string& path, SpoutFailure* cause) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        const int failure = errno;
        return refused(cause, SpoutFailure::Other, systemError("cannot inspect " + path, failure));
    }
    return refusalOfFile(info, path, cause);
}

std::string refusalOfName(const struct stat& named, const std::string& path, SpoutFailure* cause) {
    return S_ISLNK(named.st_mode) ? openFailure(path, ELOOP, cause) : refusalOfFile(named, path, cause);
}

std::string refusalOfFile(const struct stat& info, const std::string& path, SpoutFailure* cause) {
    if (!S_ISREG(info.st_mode)) {
        return refused(cause, SpoutFailure::ForeignObject, path + " is not a regular file; it is never used");
    }
    if (info.st_uid != ::geteuid()) {
        return refused(cause, SpoutFailure::ForeignObject,
                       path + " belongs to another user (uid " + std::to_string(info.st_uid) + "); it is never used");
    }
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        return refused(cause, SpoutFailure::OpenToOthers,
                       path + " is open to other users (mode " + mode + "); it is never used");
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

std::string whyNameIsTaken(const std::string& senderName, SpoutFailure* cause) {
    const std::string path = pathOf(senderName);
    const int existing = openForReading(path);
    if (existing < 0) {
        const int openError = errno;
        return openError == ENOENT ? "" : "sender \"" + senderName + "\": " + openFailure(path, openError, cause);
    }
    std::string error;
    if (lockStaleObject(existing, path, senderName, error, cause) == Naming::Done) unlockName(existing);
    ::close(existing);
    return error;
}

bool giveName(int fd, const std::string& senderName, std::string& error, SpoutFailure* cause) {
    const std::string path = pathOf(senderName);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int round = 0; round < namingRounds; ++round) {
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        const int linkFailure = errno;
        if (linkFailure != EEXIST) {
            error = refused(cause, SpoutFailure::Other,
                            systemError("sender \"" + senderName + "\": cannot name " + path, linkFailure));
            return false;
        }
        const int existing = openForReading(path);
        if (existing < 0) {
            const int openError = errno;
            if (openError == ENOENT) continue; // withdrawn meanwhile
            error = "sender \"" + senderName + "\": " + openFailure(path, openError, cause);
            return false;
        }
        // Closing the descriptor also lets go of the name lock taken through it.
        const Naming naming = replaceStaleObject(existing, path, self, senderName, error, cause);
        ::close(existing);
        switch (naming) {
        case Naming::Done: return true;
        case Naming::Refused: return false;
        case Naming::Again: break;
        }
    }
    error = refused(cause, SpoutFailure::Other,
                    "sender \"" + senderName + "\": " + path + " kept being changed by other processes");
    return false;
}

} // namespace SpoutObject
