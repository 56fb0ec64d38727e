#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SpoutPixels.h"

// One shared image under a sender name: a file "/dev/shm/spout-<name>" holding a header and the pixels
// (8-bit BGRA, top row first), private to its user (mode 0600). Every access goes through the descriptor
// (pread/pwrite), never a mapping: another process may cut the object short at any moment, which gives a
// short transfer instead of SIGBUS. The sender writes each frame under a sequence lock; readers copy a frame
// and keep it only when the header was intact, its layout the one opened and the sequence even and unchanged
// around the copy. Any process of this user can write the object: the sender writes its header back every
// frame, and what it cannot tell (pixels zeroed by a cut that kept the header) readers cannot either. An object
// never changes its size: a new size is a new object under the same name, and the old one is marked
// released. A sender lives while it holds its object's life lock, and a name is changed only under the name
// lock of the object it names (see SpoutObjectFile.h), so senders of different names never wait for each
// other.
//
// A frame is new to a reader only when the sequence has moved on since the frame it received last; the frame
// number is only shown. A reader copies each frame at most once: a copy that runs out of time goes on from where
// it stopped at the next read, as long as the sequence holds. A frame that takes longer to copy than the sender
// takes to begin its next one is given up for that one (the program's own image, at most 1000 x 1000, copies
// in a few milliseconds).

// DXGI's number for 8-bit B8G8R8A8 with unsigned normalised channels: the one format shared.
constexpr uint32_t spoutFormatBGRA8 = 87;
// The largest width or height accepted, which keeps every size computation far from overflow.
constexpr uint32_t spoutMaxDimension = 16384;
constexpr size_t spoutMaxNameLength = 64;

// Letters, digits, space, '_', '-' and '.', 1 to 64 characters, starting with a letter or digit and not
// ending with a space: never a path separator, never a hidden or relative name.
bool isSafeSpoutSenderName(const std::string& name);

struct SpoutFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    // The sender's count of frames sent, from 1; 0 while no frame was sent. Shown only: any process of this user
    // can write it.
    uint64_t number = 0;
    // The sequence under which the sender finished the frame: what tells one frame from the next.
    uint64_t sequence = 0;
    // CLOCK_MONOTONIC (shared by every process of the machine) when the frame was sent, in nanoseconds.
    uint64_t timeNanos = 0;
    // BGRA, top row first, 4 * width bytes per row.
    SpoutPixels pixels;
};

// Why making or writing an object failed, for callers that act on the cause, or that tell each cause once
// whatever the mode, process or version that another process put in its message.
enum class SpoutFailure {
    None,
    NoSpace,
    CutShort,
    // The name is a live sender's: a process holds the life lock of the object under it.
    NameTaken,
    // Another process holds the name lock of the object under the name.
    NameLocked,
    // Under the name: a symbolic link, a file that is not this user's own regular file, a file open to other
    // users, or an image of another version.
    SymbolicLink,
    ForeignObject,
    OpenToOthers,
    OtherVersion,
    // Anything else: its message names no more than the sender, its size and a system error.
    Other
};

// What the header of a live sender says.
struct SpoutSenderInfo {
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    pid_t pid = 0;
    uint64_t frameNumber = 0;
};

class SpoutSharedFrame {
public:
    // The layout at the start of the object, the same in every process; read and written with pread and
    // pwrite, whole or field by field.
    struct Header {
        uint32_t magic;
        uint32_t version;
        uint32_t width;
        uint32_t height;
        uint32_t format;
        uint32_t stride; // bytes from one row to the next
        int32_t pid;     // the sender's process
        uint32_t state;
        uint64_t sequence; // odd while a frame is being written
        uint64_t frameNumber;
        uint64_t frameTimeNanos;
        uint64_t pixelOffset; // from the start of the object
    };
    static constexpr uint32_t magic = 0x5053504b; // "KPSP"
    // 2: a sender lives while it holds the life lock (1: while its process existed).
    static constexpr uint32_t version = 2;
    // Creating: zero-filled, never under a name; released once its sender withdrew it.
    enum State : uint32_t { Creating = 0, Live = 1, Released = 2 };

    // MidFrame: the sender stopped in the middle of writing a frame. LayoutChanged: the header describes
    // another image than the one opened, so the image must be opened again.
    enum class ReadResult { NewFrame, NoNewFrame, Busy, MidFrame, Released, CutShort, LayoutChanged };
    // Kept: the name names this image, open to this user alone. NamedAgain: another process removed,
    // renamed or covered the name, and the image has it again. ModeChanged: another process changed the
    // image's mode, so others may have opened it, and it must be made anew. MakeAnew: the image cannot keep
    // the name (it was removed for good). Refused: what is under the name is one that receivers refuse (a
    // symbolic link, another user's file or one open to others), and the name cannot be had while it stays.
    enum class NameCheck { Kept, NamedAgain, ModeChanged, MakeAnew, Refused };

    // Whether a header describes an image of this version; imageEndOf (valid headers only) is where its
    // pixels end, computed without wrap.
    static bool isValidHeader(const Header& header);
    static uint64_t imageEndOf(const Header& header);

    ~SpoutSharedFrame();
    SpoutSharedFrame(const SpoutSharedFrame&) = delete;
    SpoutSharedFrame& operator=(const SpoutSharedFrame&) = delete;

    // Makes the object of a new sender, its space reserved. Refused (null, with the reason in error and, when
    // given, the cause) for an unsafe name, a size outside 1..16384, too little space in /dev/shm, a name
    // that a live sender holds, one whose lock another process holds, an object under the name that is not
    // this user's alone, or an image of another version; the object of a dead or released sender is
    // replaced. Never waits for another process, and never takes the lock of a live sender's object.
    static std::unique_ptr<SpoutSharedFrame> create(const std::string& name, uint32_t width, uint32_t height,
                                                    std::string& error, SpoutFailure* cause = nullptr);
    // Opens a live sender's object for reading; null with the reason in error when there is none, it is not
    // this user's alone, it is of another version, or its header does not describe a valid image.
    static std::unique_ptr<SpoutSharedFrame> open(const std::string& name, std::string& error);
    // The live senders.
    static std::vector<SpoutSenderInfo> list();

    // Sender: publishes one frame of height rows of 4 * width bytes, rows sourceStride bytes apart, the
    // first row the top one unless flipRows is set, and writes the whole header back (notice, when given,
    // says what another process had changed in it, or is ""). False (with the reason in error and the cause,
    // when given) when the frame could not be written whole: another process cut the object short, or the
    // space it freed so is taken. The object is then gone, and the sender makes a new one; readers never take
    // the frame of a failed write, even when the sender writes again into the same object.
    bool write(const uint8_t* rows, size_t sourceStride, bool flipRows, std::string* error = nullptr,
               SpoutFailure* cause = nullptr, std::string* notice = nullptr);
    // Sender: whether its name still names this image; names it again where it can, with what another
    // process did in notice (NamedAgain and MakeAnew), or why the name is refused (Refused, with its cause in
    // refusal when given).
    NameCheck keepName(std::string& notice, SpoutFailure* refusal = nullptr);
    // Sender: marks the object released, cuts it to its header (which gives its space back, whatever other
    // names it has) and removes its name, unless another sender has it by now. False (with the reason in
    // error) when the mark could not be written, or the name could not be removed because another process
    // held its lock; the released object is then replaced by the next creator.
    bool release(std::string& error);

    // Reader: copies the newest frame into frame when the sender has finished writing one since the frame of
    // lastSequence (the sequence of the frame received last, 0 before any); frame is left as it was otherwise.
    // NoNewFrame when it has not, at the cost of a look at the header. Busy when the copy ran out of time (one
    // second of wall time by default), and goes on from where it stopped at the next read while the frame stays
    // in place, or when the sender's writes kept meeting it for 20 ms of wall time; MidFrame when the sender
    // stayed in the middle of a frame that long; Released when the sender withdrew the object or ended; CutShort
    // when another process cut the object short since it was opened, even if it grew back; LayoutChanged when
    // the header no longer describes the image opened (the copy under way is given up, and its memory).
    ReadResult read(SpoutFrame& frame, uint64_t lastSequence);
    // Reader: how long one read may spend copying a frame before it leaves the rest to the next; 0 copies one
    // piece of a large frame a read.
    void setCopyPatience(std::chrono::nanoseconds patience) { copyPatience = patience; }

    const std::string& getName() const { return name; }
    // The open object, for watching it change.
    int getDescriptor() const { return fd; }
    uint32_t getWidth() const { return width; }
    uint32_t getHeight() const { return height; }
    SpoutSenderInfo getInfo() const;

private:
    SpoutSharedFrame(std::string name, int fd, size_t objectSize);
    // Sender: the header as it wrote it last.
    Header ownHeader() const;
    // Reader: whether the header describes the image as opened.
    bool hasLayoutOf(const Header& header) const;
    // Overtaken: a newer frame was begun meanwhile. Failed: the object ended first.
    enum class Copy { Whole, OutOfPatience, Overtaken, Failed };
    // Reader: the pixels of the frame written under sequence into scratch, going on from where the copy of the
    // same frame stopped.
    Copy copyPixels(uint64_t sequence);
    // Reader: gives up the copy under way.
    void dropCopy();

    std::string name;
    int fd = -1;
    size_t objectSize = 0;
    // Geometry as validated at open; a reader that finds another in the header opens the image again.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    size_t pixelOffset = 0;
    pid_t pid = 0;
    bool owner = false;
    // Sender: its own sequence and frame count, never read back from the shared header.
    uint64_t sequence = 0;
    uint64_t framesWritten = 0;
    uint64_t lastFrameTimeNanos = 0;
    // Reader: the copy under way, kept until it proves whole: of the frame of copySequence (0: none), the first
    // copiedBytes bytes. Its room is the whole image's or none.
    SpoutPixels scratch;
    uint64_t copySequence = 0;
    size_t copiedBytes = 0;
    std::chrono::nanoseconds copyPatience = std::chrono::seconds(1);
};
