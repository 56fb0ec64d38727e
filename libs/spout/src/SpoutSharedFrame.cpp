#include "SpoutSharedFrame.h"

#include "SpoutObjectFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

using Header = SpoutSharedFrame::Header;
using namespace SpoutObject;

// Pixels start at a cache line, after the header.
constexpr size_t pixelOffsetInObject = (sizeof(Header) + 63) / 64 * 64;
// Writers put the pixels right after the header; a header that puts them further than a page is forged.
constexpr uint64_t maxPixelOffset = 4096;
// The withdrawal of a sender waits this long at most for another process that changes its name.
constexpr auto releasePatience = std::chrono::milliseconds(5);
// A frame is written in well under a millisecond; a reader that keeps meeting a write gives up after this.
constexpr uint64_t readPatienceNanos = 20000000;
// The copy looks at the clock and at the sequence after each chunk of this size.
constexpr size_t copyChunkBytes = 1 << 20;
// A reader that meets a frame being written sleeps, from the first step doubling up to the last.
constexpr auto firstReadPause = std::chrono::microseconds(20);
constexpr auto longestReadPause = std::chrono::microseconds(1000);

uint64_t monotonicNanos() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

bool readHeader(int fd, Header& header) {
    return readAt(fd, &header, sizeof header, 0);
}

// Whether the free space of a size-limited /dev/shm is less than size. An unlimited tmpfs reports no blocks
// at all, and only the reservation itself tells.
bool folderLacksSpaceFor(size_t size) {
    struct statvfs space;
    return statvfs(folder, &space) == 0 && space.f_blocks > 0 && uint64_t(space.f_bavail) * space.f_frsize < size;
}

std::string reserveFailure(const std::string& where, size_t size, int errorNumber) {
    return systemError(where + "cannot reserve " + std::to_string(size) + " bytes in " + folder, errorNumber);
}

// The fields that only the sender sets, once, which differ between two headers, named for a message; "" when
// none does.
std::string changedFields(const Header& found, const Header& own) {
    std::string names;
    auto compare = [&](bool same, const char* field) {
        if (!same) names += (names.empty() ? "" : ", ") + std::string(field);
    };
    compare(found.magic == own.magic, "magic");
    compare(found.version == own.version, "version");
    compare(found.width == own.width, "width");
    compare(found.height == own.height, "height");
    compare(found.format == own.format, "format");
    compare(found.stride == own.stride, "stride");
    compare(found.pid == own.pid, "process");
    compare(found.state == own.state, "state");
    compare(found.pixelOffset == own.pixelOffset, "pixel offset");
    return names;
}

// A cut to nothing leaves a header of zeros once the object grows back; a header forged by another process
// keeps something of the sender's.
bool zeroedByACut(const Header& header) {
    return changedFields(header, Header{}).empty();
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

bool SpoutSharedFrame::isValidHeader(const Header& header) {
    return header.magic == magic && header.version == version && header.format == spoutFormatBGRA8 &&
           header.width >= 1 && header.height >= 1 && header.width <= spoutMaxDimension &&
           header.height <= spoutMaxDimension && header.stride >= header.width * 4u &&
           header.stride <= spoutMaxDimension * 4u && header.pixelOffset >= sizeof(Header) &&
           header.pixelOffset <= maxPixelOffset;
}

uint64_t SpoutSharedFrame::imageEndOf(const Header& header) {
    // At most a page, plus 65536 * 16384 bytes: far from wrapping.
    return header.pixelOffset + uint64_t(header.stride) * header.height;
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
    const size_t stride = size_t(width) * 4;
    const size_t size = pixelOffsetInObject + stride * height;
    // A caller may try every frame while the name is taken or /dev/shm is full: that costs a few looks, and
    // neither an image's worth of zeroed pages nor anyone else's space.
    error = whyNameIsTaken(name, &failure);
    if (!error.empty()) return nullptr;
    if (folderLacksSpaceFor(size)) {
        failure = SpoutFailure::NoSpace;
        error = reserveFailure(where, size, ENOSPC);
        return nullptr;
    }
    // Made whole before it has a name, so no reader or creator ever meets it half set up.
    const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int openError = errno;
        if (openError == ENOSPC) failure = SpoutFailure::NoSpace;
        error = systemError(where + "cannot make an image in " + folder, openError);
        return nullptr;
    }
    std::unique_ptr<SpoutSharedFrame> frame(new SpoutSharedFrame(name, fd, size));
    // A size alone reserves no pages of a tmpfs: without them, a full /dev/shm shows only on a later write.
    if (const int reserveError = posix_fallocate(fd, 0, off_t(size))) {
        if (reserveError == ENOSPC) failure = SpoutFailure::NoSpace;
        error = reserveFailure(where, size, reserveError);
        return nullptr;
    }
    frame->width = width;
    frame->height = height;
    frame->stride = uint32_t(stride);
    frame->pixelOffset = pixelOffsetInObject;
    frame->pid = ::getpid();
    const Header header = frame->ownHeader();
    if (const int writeError = writeAt(fd, &header, sizeof header, 0)) {
        error = writeError < 0 ? where + "cannot write the image header"
                               : systemError(where + "cannot write the image header", writeError);
        return nullptr;
    }
    // Alive before it is named: a creator that meets the name never takes it for a dead sender's.
    if (const int lockError = holdLifeLock(fd)) {
        error = systemError(where + "cannot lock its image", lockError);
        return nullptr;
    }
    if (!giveName(fd, name, error, &failure)) return nullptr;
    frame->owner = true;
    failure = SpoutFailure::None;
    return frame;
}

std::unique_ptr<SpoutSharedFrame> SpoutSharedFrame::open(const std::string& name, std::string& error) {
    if (!isSafeSpoutSenderName(name)) {
        error = "\"" + name + "\" is not a safe sender name";
        return nullptr;
    }
    const std::string path = pathOf(name);
    const int fd = openForReading(path);
    if (fd < 0) {
        const int openError = errno;
        error = openError == ENOENT ? "no sender named \"" + name + "\"" : openFailure(path, openError);
        return nullptr;
    }
    std::unique_ptr<SpoutSharedFrame> frame(new SpoutSharedFrame(name, fd, 0));
    error = refusalOf(fd, path);
    if (!error.empty()) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const int failure = errno;
        error = systemError("cannot inspect " + path, failure);
        return nullptr;
    }
    Header header;
    if (!readHeader(fd, header)) {
        error = "the image of sender \"" + name + "\" was cut short (" + std::to_string(info.st_size) +
                " bytes, less than its header)";
        return nullptr;
    }
    error = otherVersionOf(fd, path);
    if (!error.empty()) return nullptr;
    // The header is another process's word: check that it describes an image inside this object.
    if (!isValidHeader(header)) {
        error = "sender \"" + name + "\" has no valid image header (version, format, size or layout)";
        return nullptr;
    }
    // A released image keeps only its header, marked so.
    if (header.state == Released && !senderLives(fd)) {
        error = "sender \"" + name + "\" is released";
        return nullptr;
    }
    const uint64_t needed = imageEndOf(header);
    if (needed > uint64_t(info.st_size)) {
        error = "the image of sender \"" + name + "\" was cut short (" + std::to_string(info.st_size) + " of " +
                std::to_string(needed) + " bytes)";
        return nullptr;
    }
    // Only the life lock tells a live sender: the header's state and process are another process's to write,
    // shown and never trusted.
    if (!senderLives(fd)) {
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
    DIR* files = opendir(folder);
    if (!files) return senders;
    const size_t prefixLength = std::strlen(filePrefix);
    while (const dirent* entry = readdir(files)) {
        const std::string file = entry->d_name;
        if (file.compare(0, prefixLength, filePrefix) != 0) continue;
        std::string error;
        if (auto frame = open(file.substr(prefixLength), error)) senders.push_back(frame->getInfo());
    }
    closedir(files);
    return senders;
}

SpoutSharedFrame::Header SpoutSharedFrame::ownHeader() const {
    Header header{};
    header.magic = magic;
    header.version = version;
    header.width = width;
    header.height = height;
    header.format = spoutFormatBGRA8;
    header.stride = stride;
    header.pid = pid;
    header.state = Live;
    header.sequence = sequence;
    header.frameNumber = framesWritten;
    header.frameTimeNanos = lastFrameTimeNanos;
    header.pixelOffset = pixelOffset;
    return header;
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
                             SpoutFailure* cause, std::string* notice) {
    auto fail = [&](SpoutFailure failure, int errorNumber) {
        if (cause) *cause = failure;
        if (!error) return false;
        if (failure == SpoutFailure::CutShort) {
            *error = "another process cut the shared image short; it is made anew";
        } else if (failure == SpoutFailure::NoSpace) {
            *error = "another process cut the shared image short, and " + std::string(folder) +
                     " has no space left to write it again; it is made anew once there is";
        } else {
            *error = systemError("cannot write the shared image " + pathOf(name), errorNumber);
        }
        return false;
    };
    auto failWith = [&](int writeError) {
        return fail(writeError < 0         ? SpoutFailure::CutShort
                    : writeError == ENOSPC ? SpoutFailure::NoSpace
                                           : SpoutFailure::Other,
                    writeError);
    };
    if (notice) notice->clear();
    if (!stillHolds(fd, objectSize)) return fail(SpoutFailure::CutShort, 0);
    Header found;
    if (!readHeader(fd, found)) return fail(SpoutFailure::CutShort, 0);
    // The header is this sender's own: whatever another process changed in it is written back with the odd
    // sequence, and said. The sequence and the frame count come from this sender alone and move only once a
    // frame is written whole, so values that another process left, or a failed write, never make a write look
    // finished to readers. A header zeroed by a cut stays so, and the write ends as cut short.
    Header start = ownHeader();
    const std::string changed = zeroedByACut(found) ? "" : changedFields(found, start);
    if (zeroedByACut(found)) start = found;
    start.sequence = sequence + 1;
    if (const int writeError = writeAt(fd, &start, sizeof start, 0)) return failWith(writeError);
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
    const uint64_t numberAndTime[2] = {framesWritten + 1, monotonicNanos()};
    if (const int writeError = writeAt(fd, numberAndTime, sizeof numberAndTime, offsetof(Header, frameNumber))) {
        return failWith(writeError);
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const uint64_t finished = sequence + 2;
    if (const int writeError = writeAt(fd, &finished, sizeof finished, offsetof(Header, sequence))) {
        return failWith(writeError);
    }
    // A cut during the copy left the object short, or, cut to nothing and grown back, a header of zeros that
    // pwrite does not restore: no reader takes the object any more. A cut that kept the header and was grown
    // back by the copy leaves zeroed pixels, which another process that can cut the object could as well
    // write: nothing short of a checksum over every frame tells them apart.
    Header shared;
    if (!stillHolds(fd, objectSize) || !readHeader(fd, shared) || zeroedByACut(shared)) {
        return fail(SpoutFailure::CutShort, 0);
    }
    sequence = finished;
    framesWritten = numberAndTime[0];
    lastFrameTimeNanos = numberAndTime[1];
    if (notice && !changed.empty()) {
        *notice = "sender \"" + name + "\": another process changed the " + changed + " in the header of " +
                  pathOf(name) + "; it is written back";
    }
    if (cause) *cause = SpoutFailure::None;
    return true;
}

SpoutSharedFrame::NameCheck SpoutSharedFrame::keepName(std::string& notice, SpoutFailure* refusal) {
    const std::string where = "sender \"" + name + "\": ";
    const std::string path = pathOf(name);
    struct stat object;
    if (fstat(fd, &object) != 0) {
        const int failure = errno;
        notice = systemError(where + "cannot inspect its image", failure) + "; a new image is made";
        return NameCheck::MakeAnew;
    }
    // The group's and others' bits only: the owner's are the umask's and this user's business.
    if ((object.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(object.st_mode & 07777));
        notice = where + "another process changed the mode of " + path + " to " + mode +
                 ", so other users may have opened it; a new image is made";
        return NameCheck::ModeChanged;
    }
    // The name as receivers meet it: never through a link, and only a file that they would use.
    struct stat named;
    const bool nameFree = lstat(path.c_str(), &named) != 0;
    if (!nameFree) {
        const std::string reason = refusalOfName(named, path, refusal);
        if (!reason.empty()) {
            notice = where + reason;
            return NameCheck::Refused;
        }
        if (named.st_dev == object.st_dev && named.st_ino == object.st_ino) return NameCheck::Kept;
    }
    const std::string change = "another process " + (nameFree ? "removed " + path : "put another file under " + path);
    // An object whose last name went can never be named again.
    if (object.st_nlink == 0) {
        notice = where + change + "; a new image is made";
        return NameCheck::MakeAnew;
    }
    std::string error;
    if (!giveName(fd, name, error)) {
        notice = error;
        return NameCheck::MakeAnew;
    }
    // Renaming and removing one of several names leave the same trace.
    notice =
        where +
        (nameFree ? "another process renamed " + path + ", or removed it while the image had another name" : change) +
        "; the image is named again";
    return NameCheck::NamedAgain;
}

bool SpoutSharedFrame::release(std::string& error) {
    if (!owner) return true;
    owner = false;
    // A forked copy of the sender's process must not withdraw the sender.
    if (::getpid() != pid) return true;
    const std::string where = "sender \"" + name + "\": ";
    const std::string path = pathOf(name);
    bool released = true;
    // Marked released, the object is stale for every reader and creator, whatever becomes of its name; an
    // object cut below its header is stale already. Then its pages go back, whatever other names or
    // descriptors keep it, so that a new image fits where one fits.
    if (stillHolds(fd, sizeof(Header))) {
        const uint32_t state = Released;
        if (const int writeError = writeAt(fd, &state, sizeof state, offsetof(Header, state))) {
            error = writeError < 0 ? where + "cannot mark its image released"
                                   : systemError(where + "cannot mark its image released", writeError);
            released = false;
        }
        if (ftruncate(fd, off_t(sizeof(Header))) != 0) {
            const int failure = errno;
            if (!error.empty()) error += "; ";
            error += systemError(where + "cannot give back the space of its released image", failure);
            released = false;
        }
    }
    dropLifeLock(fd);
    // Only this sender names its object: a name that names it no longer is never given to it again.
    if (!namesObject(path, fd)) return released;
    if (const int failure = lockName(fd, releasePatience)) {
        if (!error.empty()) error += "; ";
        error += where + lockFailure(path, failure) +
                 "; its released image keeps the name until the next sender of that name replaces it";
        return false;
    }
    // Remove the name only while it still names this object.
    if (namesObject(path, fd)) unlink(path.c_str());
    unlockName(fd);
    return released;
}

bool SpoutSharedFrame::hasLayoutOf(const Header& header) const {
    return header.version == version && header.format == spoutFormatBGRA8 && header.width == width &&
           header.height == height && header.stride == stride && header.pixelOffset == pixelOffset;
}

void SpoutSharedFrame::dropCopy() {
    copySequence = 0;
    copiedBytes = 0;
    SpoutPixels().swap(scratch);
}

SpoutSharedFrame::Copy SpoutSharedFrame::copyPixels(uint64_t sequence) {
    // A frame of 1000 x 1000 is copied in about a millisecond, the first one into new memory in some more; a
    // larger one, or one on a machine hard at work, goes on at the next read.
    const uint64_t giveUpAt = monotonicNanos() + uint64_t(std::max<int64_t>(0, copyPatience.count()));
    const size_t rowBytes = size_t(width) * 4;
    const size_t imageBytes = rowBytes * height;
    // A newer frame starts its copy over, in the room of the last one. The room of the whole image is had at
    // once and written only as the copy goes: a forged layout costs no more memory than the part copied, and
    // nothing copied is ever copied again to make room.
    if (sequence != copySequence) {
        copySequence = sequence;
        copiedBytes = 0;
        scratch.reserve(imageBytes);
        scratch.resize(imageBytes);
    }
    const bool rowsTogether = stride == rowBytes;
    const size_t pieceBytes = rowsTogether ? copyChunkBytes : rowBytes;
    size_t sinceLook = 0;
    while (copiedBytes < imageBytes) {
        const size_t at = copiedBytes;
        const size_t bytes = std::min(pieceBytes, imageBytes - at);
        const size_t from = pixelOffset + (rowsTogether ? at : at / rowBytes * stride);
        if (!readAt(fd, scratch.data() + at, bytes, from)) {
            copySequence = 0;
            return Copy::Failed;
        }
        copiedBytes += bytes;
        sinceLook += bytes;
        if (copiedBytes == imageBytes || sinceLook < copyChunkBytes) continue;
        sinceLook = 0;
        uint64_t current = 0;
        if (!readAt(fd, &current, sizeof current, offsetof(Header, sequence)) || current != sequence) {
            copySequence = 0;
            return Copy::Overtaken;
        }
        if (monotonicNanos() >= giveUpAt) return Copy::OutOfPatience;
    }
    return Copy::Whole;
}

SpoutSharedFrame::ReadResult SpoutSharedFrame::read(SpoutFrame& frame, uint64_t lastSequence) {
    // A sender that withdrew its image cut it to its header, marked released.
    auto cutOrReleased = [this] {
        Header header;
        const bool released = readHeader(fd, header) && header.magic == magic && header.state == Released;
        return released ? ReadResult::Released : ReadResult::CutShort;
    };
    // Another layout is another image, which is opened anew: nothing of this one's copy is of use any more.
    auto layoutChanged = [this] {
        dropCopy();
        return ReadResult::LayoutChanged;
    };
    if (!stillHolds(fd, objectSize)) return cutOrReleased();
    if (!senderLives(fd)) return ReadResult::Released;
    const uint64_t giveUpAt = monotonicNanos() + readPatienceNanos;
    auto pause = firstReadPause;
    // Busy unless every look found the same write under way.
    uint64_t sequenceUnderWay = 0;
    bool sameWriteUnderWay = true;
    do {
        // A cut below 4 bytes zeroes the magic, and only the sender writes it back, with a new sequence: a
        // header that has it and the same sequence after the copy proves the copy met no such cut. A longer cut
        // that grows back keeps the magic and zeroes pixels, which another process that can cut the object
        // could as well write: no check tells them apart. The layout is the header's as it stands around the
        // copy; any other than the one opened means the image must be opened again.
        Header before;
        if (!readHeader(fd, before) || before.magic != magic) return ReadResult::CutShort;
        if (!hasLayoutOf(before)) return layoutChanged();
        if (before.sequence & 1) {
            if (sequenceUnderWay != 0 && sequenceUnderWay != before.sequence) sameWriteUnderWay = false;
            sequenceUnderWay = before.sequence;
            // Sleeping, not spinning: a sender stopped in mid-frame costs its readers nothing.
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, longestReadPause);
            continue;
        }
        sameWriteUnderWay = false;
        // Only the sender's end of a frame moves the sequence on (0: none written yet). Another process may
        // have written any frame number, which is only shown.
        if (before.sequence == lastSequence || before.sequence == 0) return ReadResult::NoNewFrame;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        switch (copyPixels(before.sequence)) {
        case Copy::Whole: break;
        case Copy::OutOfPatience: return ReadResult::Busy;
        case Copy::Overtaken: continue;
        case Copy::Failed:
            if (!stillHolds(fd, objectSize)) return cutOrReleased();
            continue;
        }
        std::atomic_thread_fence(std::memory_order_seq_cst);
        Header after;
        if (!readHeader(fd, after) || after.magic != magic) return ReadResult::CutShort;
        if (!hasLayoutOf(after)) return layoutChanged();
        if (after.sequence != before.sequence) {
            copySequence = 0; // a newer frame was begun since the copy did
            continue;
        }
        // The number and time were written before the sequence ended the frame, and it held since.
        frame.pixels.swap(scratch);
        frame.width = width;
        frame.height = height;
        frame.number = after.frameNumber;
        frame.sequence = after.sequence;
        frame.timeNanos = after.frameTimeNanos;
        copySequence = 0;
        // The frame handed back becomes the room of the next copy, unless it is another image's.
        if (scratch.capacity() != frame.pixels.size()) dropCopy();
        return ReadResult::NewFrame;
    } while (monotonicNanos() < giveUpAt);
    return sameWriteUnderWay ? ReadResult::MidFrame : ReadResult::Busy;
}
