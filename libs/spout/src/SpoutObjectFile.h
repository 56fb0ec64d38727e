#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

enum class SpoutFailure;

// The file of one shared image, "/dev/shm/spout-<name>", as this user's processes meet it: descriptor-level
// reads and writes that a cut never turns into a signal, the checks that keep other users' and forged
// files out, and the two locks of the protocol. The name lock (flock, exclusive, brief) is taken by a process
// that changes the name of the object it locks. The life lock (an open-file-description lock over the whole
// object) is held by the sender from before its object is named until it withdraws it; the kernel drops it
// when the sender's process ends, in every pid namespace, and others test for it without taking it.
// Functions that say why an object or a name is refused give the refusal's cause too, when asked.
namespace SpoutObject {

extern const char* const folder;
extern const char* const filePrefix;

std::string fileNameOf(const std::string& senderName);
std::string pathOf(const std::string& senderName);
std::string systemError(const std::string& what, int errorNumber);

// 0 once all of size bytes are written at offset at; else the errno of the failed pwrite, or -1 when it
// wrote nothing. Past the end of an object cut short, pwrite grows it back with zeros.
int writeAt(int fd, const void* from, size_t size, size_t at);
// The whole of size bytes at offset at, or false: an error, or the end of an object cut short.
bool readAt(int fd, void* into, size_t size, size_t at);
// Whether the object behind fd still holds size bytes: another process may have cut it short.
bool stillHolds(int fd, size_t size);

// Never through a symbolic link, and never blocking on a FIFO put under the name.
int openForReading(const std::string& path);
std::string openFailure(const std::string& path, int errorNumber, SpoutFailure* cause = nullptr);
// "" when the object behind fd is a regular file that only this user can reach; else why it is never used.
std::string refusalOf(int fd, const std::string& path, SpoutFailure* cause = nullptr);
std::string refusalOfFile(const struct stat& info, const std::string& path, SpoutFailure* cause = nullptr);
// The same for the name path itself as lstat found it (named): a symbolic link is never followed.
std::string refusalOfName(const struct stat& named, const std::string& path, SpoutFailure* cause = nullptr);
// "" unless the object behind fd is a shared image of another version, which is never used or replaced.
std::string otherVersionOf(int fd, const std::string& path);
// Whether path itself (never a link to it) names the object behind fd.
bool namesObject(const std::string& path, int fd);

// 0 once fd's object holds the name lock, else the errno of the last try; waits up to patience.
int lockName(int fd, std::chrono::microseconds patience);
void unlockName(int fd);
std::string lockFailure(const std::string& path, int errorNumber);

// 0 once the sender holds the life lock of its object through fd, else the errno.
int holdLifeLock(int fd);
void dropLifeLock(int fd);
// Whether another open of the object behind fd holds its life lock: its sender lives.
bool senderLives(int fd);

// Why the sender's name cannot be had now ("" when it is free or names a stale object): the same checks as
// giveName's, made before an image is made for it, and no guarantee that the name is still free after.
std::string whyNameIsTaken(const std::string& senderName, SpoutFailure* cause = nullptr);
// Gives the unnamed or unnamed-again object behind fd, whose sender holds its life lock, the sender's name,
// replacing a stale object under it. False with the reason in error: the name is a live sender's, another
// process holds the name lock, or what is under the name is not this user's alone.
bool giveName(int fd, const std::string& senderName, std::string& error, SpoutFailure* cause = nullptr);

} // namespace SpoutObject
