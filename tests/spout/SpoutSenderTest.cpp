/*
 * Tests SpoutSender with textures drawn in a hidden window's GL context, checking that frames
 * reach receivers upright in BGRA order. Some receivers run as another process through
 * runSpoutReceive; others are an in-process SpoutFrameReceiver. Most tests first call
 * CreateSender, then SendTexture, then ReleaseSender. The rest damage the shared image under
 * /dev/shm from outside: they remove, rename, chmod, truncate or overwrite it, or fill the folder.
 * They then compare the captured stdout or stderr line for line, to check that each cause is
 * mended or refused with a single message.
 */
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "SharedFrameFixtures.h"
#include "SharedMemoryFiller.h"
#include "HiddenWindow.h"
#include "SpoutFrameReceiver.h"
#include "SpoutSender.h"
#include "ofMain.h"

namespace {

// Fields are ints rather than bytes so that pixelOf can return -1 in every channel, a value no
// real pixel has.
struct Bgra {
    int b, g, r, a;
    bool operator==(const Bgra& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};

// Lets gtest print both colours when an EXPECT_EQ on Bgra fails.
std::ostream& operator<<(std::ostream& out, const Bgra& c) {
    return out << "bgra(" << c.b << ", " << c.g << ", " << c.r << ", " << c.a << ")";
}

// Given in BGRA byte order; dark is drawn as RGB (10, 20, 30), so it reads back as b 30, g 20, r
// 10.
const Bgra red{0, 0, 255, 255}, green{0, 255, 0, 255}, blue{255, 0, 0, 255}, dark{30, 20, 10, 255};

// The offset is (y * width + x) * 4; for width 64, x 32 and y 0 that is 128. Output too short for
// the pixel yields all -1, so the comparison fails instead of reading past the end.
Bgra pixelOf(const std::string& bgra, int width, int x, int y) {
    const size_t at = (size_t(y) * width + x) * 4;
    if (at + 4 > bgra.size()) return {-1, -1, -1, -1};
    // Goes through unsigned char because char may be signed, which would turn 255 into -1.
    auto byte = [&](size_t i) { return int(static_cast<unsigned char>(bgra[at + i])); };
    return {byte(0), byte(1), byte(2), byte(3)};
}

// A hidden window whose GL context is current for each test.
class SpoutSenderGL : public HiddenWindowTest {
protected:
    // Four quadrants drawn with the framework's top-left origin: red, green on top; blue, dark below.
    static void drawQuadrants(ofFbo& fbo, int width, int height) {
        fbo.begin();
        // Opaque black first, so any pixel the rectangles miss reads as black rather than as
        // leftover memory.
        ofClear(0, 0, 0, 255);
        ofSetColor(255, 0, 0);
        ofDrawRectangle(0, 0, width / 2, height / 2);
        ofSetColor(0, 255, 0);
        ofDrawRectangle(width / 2, 0, width / 2, height / 2);
        ofSetColor(0, 0, 255);
        ofDrawRectangle(0, height / 2, width / 2, height / 2);
        // RGB order here; the matching BGRA constant is dark.
        ofSetColor(10, 20, 30);
        ofDrawRectangle(width / 2, height / 2, width / 2, height / 2);
        fbo.end();
    }

    // Takes id, target and size from the texture's own data, so the sender is told exactly what
    // the FBO allocated.
    static bool send(SpoutSender& sender, const ofTexture& texture, bool invert) {
        const ofTextureData& data = texture.getTextureData();
        return sender.SendTexture(data.textureID, GLuint(data.textureTarget), unsigned(data.width),
                                  unsigned(data.height), invert, 0);
    }
};

} // namespace

TEST_F(SpoutSenderGL, AFrameDrawnIntoAnFboArrivesUprightAsBgraInAnotherProcess) {
    struct Case {
        GLenum target;
        bool invert;
        Bgra topLeft, topRight, bottomLeft, bottomRight;
    };
    // The inverted case expects the bottom row's colours on top: blue and dark above, red and
    // green below.
    const Case cases[] = {
        {GL_TEXTURE_RECTANGLE, false, red, green, blue, dark},
        {GL_TEXTURE_2D, false, red, green, blue, dark},
        {GL_TEXTURE_RECTANGLE, true, blue, dark, red, green},
    };
    for (const Case& c : cases) {
        // The name is reused across iterations; it is free again because each iteration ends with
        // ReleaseSender.
        const std::string name = testSenderName("fbo");
        ofFbo::Settings settings;
        settings.width = 64;
        settings.height = 32;
        settings.textureTarget = c.target;
        ofFbo fbo;
        fbo.allocate(settings);
        ASSERT_TRUE(fbo.isAllocated());
        drawQuadrants(fbo, 64, 32);

        SpoutSender sender;
        // 87 is the only format CreateSender accepts; format 28 is refused in UnusableCallsFail.
        ASSERT_TRUE(sender.CreateSender(name.c_str(), 64, 32, 87));
        ASSERT_TRUE(send(sender, fbo.getTexture(), c.invert));
        // The raw mode writes the frame's bytes to stdout, so the output must be 64 × 32 × 4 =
        // 8192 bytes.
        const ProgramResult received = runSpoutReceive({"raw", name, "--frames", "1", "--timeout", "5"});
        ASSERT_EQ(received.status, 0);
        ASSERT_EQ(received.output.size(), 64u * 32u * 4u);
        const std::string what =
            (c.target == GL_TEXTURE_2D ? "2D" : "rectangle") + std::string(c.invert ? ", inverted" : "");
        EXPECT_EQ(pixelOf(received.output, 64, 0, 0), c.topLeft) << what;
        // (31, 15) is the last pixel of the top-left quadrant, and (32, 0) the first of the
        // top-right one. Together they bracket the quadrant edges, so an off-by-one in rows or
        // columns shows.
        EXPECT_EQ(pixelOf(received.output, 64, 31, 15), c.topLeft) << what;
        EXPECT_EQ(pixelOf(received.output, 64, 32, 0), c.topRight) << what;
        EXPECT_EQ(pixelOf(received.output, 64, 0, 16), c.bottomLeft) << what;
        EXPECT_EQ(pixelOf(received.output, 64, 63, 31), c.bottomRight) << what;
        sender.ReleaseSender(0);
    }
}

TEST_F(SpoutSenderGL, TheReceivingProgramSavesTheFrameAsAnUprightPng) {
    const std::string name = testSenderName("png");
    const std::string path = std::filesystem::temp_directory_path() / (name + ".png");
    ofFbo fbo;
    // An RGB texture with no alpha channel; the PNG must still come out with alpha 255.
    fbo.allocate(40, 20, GL_RGB);
    drawQuadrants(fbo, 40, 20);
    SpoutSender sender;
    ASSERT_TRUE(sender.CreateSender(name.c_str(), 40, 20, 87));
    ASSERT_TRUE(send(sender, fbo.getTexture(), false));
    ASSERT_EQ(runSpoutReceive({"png", name, path}).status, 0);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // libpng's simplified API; on failure image.message holds the reason.
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    // Asks libpng for BGRA before sizing the buffer, so the pixels share the layout pixelOf reads.
    image.format = PNG_FORMAT_BGRA;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    // A row stride of 0 lets libpng use the packed width × 4.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, &pixels[0], 0, nullptr)) << image.message;
    // Removed before the checks, so a failing expectation does not leave the file behind.
    std::filesystem::remove(path);
    EXPECT_EQ(image.width, 40u);
    EXPECT_EQ(image.height, 20u);
    // The sample points sit two pixels inside each 20 × 10 quadrant, away from the edges.
    EXPECT_EQ(pixelOf(pixels, 40, 2, 2), red) << "an RGB image is shared opaque";
    EXPECT_EQ(pixelOf(pixels, 40, 30, 2), green);
    EXPECT_EQ(pixelOf(pixels, 40, 2, 17), blue);
    EXPECT_EQ(pixelOf(pixels, 40, 30, 17), dark);
}

TEST_F(SpoutSenderGL, ASizeChangeMadeByReleaseAndCreateReachesTheReceiver) {
    const std::string name = testSenderName("resize");
    // Set up before any sender exists, so the same receiver must follow the name through both
    // sizes.
    SpoutFrameReceiver receiver;
    ASSERT_TRUE(receiver.setSenderName(name));
    SpoutFrame frame;
    for (int width : {64, 32}) {
        ofFbo fbo;
        fbo.allocate(width, width / 2);
        drawQuadrants(fbo, width, width / 2);
        auto sender = std::make_unique<SpoutSender>();
        ASSERT_TRUE(sender->CreateSender(name.c_str(), unsigned(width), unsigned(width / 2), 87));
        ASSERT_TRUE(send(*sender, fbo.getTexture(), false));
        // After each new CreateSender the receiver must take up the new size without being made
        // again.
        ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame) << receiver.getError();
        EXPECT_EQ(frame.width, unsigned(width));
        EXPECT_EQ(frame.height, unsigned(width / 2));
        const std::string pixels(frame.pixels.begin(), frame.pixels.end());
        // The top-right pixel is green only if width and row length match, so a stale size would
        // read the wrong colour.
        EXPECT_EQ(pixelOf(pixels, width, width - 1, 0), green);
        sender->ReleaseSender(0);
        // Once released, the name has no sender, and the receiver says so rather than handing out
        // the old frame.
        EXPECT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NoSender);
    }
    {
        SpoutSender sender;
        ASSERT_TRUE(sender.CreateSender(name.c_str(), 4, 4, 87));
    }
    EXPECT_EQ(access(("/dev/shm/spout-" + name).c_str(), F_OK), -1) << "destruction withdraws the name";
}

TEST_F(SpoutSenderGL, UnusableCallsFailWithoutSharingAnything) {
    const std::string name = testSenderName("refuse");
    ofFbo fbo;
    fbo.allocate(16, 8);
    drawQuadrants(fbo, 16, 8);
    const ofTextureData& data = fbo.getTexture().getTextureData();
    const GLuint target = GLuint(data.textureTarget);

    // Every refusal below logs to stderr; the log is searched for two of the messages after the
    // calls.
    testing::internal::CaptureStderr();
    SpoutSender sender;
    // SendTexture before any CreateSender fails.
    EXPECT_FALSE(sender.SendTexture(data.textureID, target, 16, 8, false, 0)) << "no sender yet";
    EXPECT_FALSE(sender.CreateSender(name.c_str(), 16, 8, 28)) << "only format 87";
    EXPECT_FALSE(sender.CreateSender("bad/name", 16, 8, 87));
    ASSERT_TRUE(sender.CreateSender(name.c_str(), 16, 8, 87));
    // The arguments must match the size given to CreateSender, 16 × 8.
    EXPECT_FALSE(sender.SendTexture(data.textureID, target, 8, 8, false, 0)) << "not the sender's size";

    // A 32 × 8 texture sent as 16 × 8: the sender reads the texture's real size and refuses it,
    // logging "is 32 x 8, not 16 x 8".
    ofFbo larger;
    larger.allocate(32, 8);
    const GLuint largerId = larger.getTexture().getTextureData().textureID;
    SpoutSender wide;
    ASSERT_TRUE(wide.CreateSender((name + "-wide").c_str(), 16, 8, 87));
    EXPECT_FALSE(wide.SendTexture(largerId, target, 16, 8, false, 0)) << "a texture larger than it claims";
    // An id that names no texture.
    EXPECT_FALSE(sender.SendTexture(987654, target, 16, 8, false, 0)) << "no such texture";
    // A target other than the texture's own.
    EXPECT_FALSE(sender.SendTexture(data.textureID, GL_TEXTURE_3D, 16, 8, false, 0));
    // A 2D texture whose id is then passed with the rectangle target.
    ofFbo::Settings twoD;
    twoD.width = 16;
    twoD.height = 8;
    twoD.textureTarget = GL_TEXTURE_2D;
    ofFbo flat;
    flat.allocate(twoD);
    EXPECT_FALSE(
        sender.SendTexture(flat.getTexture().getTextureData().textureID, GL_TEXTURE_RECTANGLE, 16, 8, false, 0))
        << "a 2D texture given as a rectangle one";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("texture format 28 is not supported"), std::string::npos) << log;
    EXPECT_NE(log.find("is 32 x 8, not 16 x 8"), std::string::npos) << log;

    SpoutFrameReceiver receiver;
    SpoutFrame frame;
    ASSERT_TRUE(receiver.setSenderName(name));
    // The name exists after CreateSender, but no failed call wrote a frame, so the receiver sees
    // no new frame.
    EXPECT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NoNewFrame) << "nothing was shared";

    // The caller's texture binding and pack alignment survive a send.
    GLuint other = 0;
    // A different texture is bound, and pack alignment set to 1 instead of the GL default 4. A
    // send that saved nothing would leave its own texture bound or alignment changed.
    glGenTextures(1, &other);
    glBindTexture(target, other);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    EXPECT_TRUE(sender.SendTexture(data.textureID, target, 16, 8, false, 0));
    GLint bound = 0, alignment = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(GLuint(bound), other);
    EXPECT_EQ(alignment, 1);
    // Restores the defaults so later tests start from ordinary GL state.
    glBindTexture(target, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glDeleteTextures(1, &other);
    // The successful send above is the first frame the receiver sees.
    EXPECT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame);
}

TEST_F(SpoutSenderGL, AFailureRetriedEveryFrameIsLoggedOnceEvenAcrossSuccesses) {
    const std::string name = testSenderName("once");
    SpoutSender holder;
    // The holder keeps the name taken, so each new sender in the loop is refused with the same
    // cause.
    ASSERT_TRUE(holder.CreateSender(name.c_str(), 8, 8, 87));
    testing::internal::CaptureStderr();
    // A new SpoutSender each try, as an application retrying each frame would make one.
    for (int frame = 0; frame < 3; ++frame) {
        SpoutSender sender;
        EXPECT_FALSE(sender.CreateSender(name.c_str(), 8, 8, 87));
    }
    holder.ReleaseSender(0);
    SpoutSender sender;
    // Succeeds after the holder releases; the refusal that follows must still not log a second
    // line.
    EXPECT_TRUE(sender.CreateSender(name.c_str(), 8, 8, 87));
    SpoutSender again;
    EXPECT_FALSE(again.CreateSender(name.c_str(), 8, 8, 87));
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string process = std::to_string(getpid());
    // A success between two refusals, as a cut loop makes them, does not bring the message back.
    EXPECT_EQ(log, "[error] SpoutSender: CreateSender(): sender name \"" + name + "\" is taken by the live process " +
                       process + "; end process " + process + ", or run one of the two under scripts/in-netns " +
                       "--private-shm\n");
}

TEST_F(SpoutSenderGL, AnImageCutShortByAnotherProcessIsMadeAnewForTheSameFrame) {
    const std::string name = testSenderName("cut");
    ofFbo fbo;
    fbo.allocate(16, 8);
    drawQuadrants(fbo, 16, 8);
    SpoutSender sender;
    ASSERT_TRUE(sender.CreateSender(name.c_str(), 16, 8, 87));
    ASSERT_TRUE(send(sender, fbo.getTexture(), false));
    // Truncates the shared object to 64 bytes from outside the sender.
    ASSERT_TRUE(ForeignObject(name).cutTo(64));

    testing::internal::CaptureStderr();
    // The send notices the short object, makes a new image and still delivers this frame.
    EXPECT_TRUE(send(sender, fbo.getTexture(), false)) << "the frame went to a new image";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[error] SpoutSender: SendTexture(): sender \"" + name +
                       "\": another process cut the shared image short; it is made anew\n");
    SpoutFrameReceiver receiver;
    SpoutFrame frame;
    ASSERT_TRUE(receiver.setSenderName(name));
    ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame) << receiver.getError();
    const std::string pixels(frame.pixels.begin(), frame.pixels.end());
    // Green at the top-right shows the frame written to the new image is whole.
    EXPECT_EQ(pixelOf(pixels, 16, 15, 0), green);
}

// What another process or the session's clean-up does to the name of a live image.
struct NameChange {
    // Label used by SCOPED_TRACE.
    std::string what;
    // Applies the change to the object's path; the second path is spare room for changes that need
    // another name. Returns whether every step worked.
    std::function<bool(const std::string& path, const std::string& aside)> make;
    // The expected message, with %s standing for the object's path.
    std::string notice;
    // A name that receivers refuse stops the sharing until it is removed.
    bool refused = false;
};

// A frozen copy of the image, hard-linked under its name in place of the image, as `cp --preserve=mode`
// and `ln -f` leave it.
bool coverWithFrozenCopy(const std::string& path, const std::string& aside) {
    // The error_code overload reports failure instead of throwing. It also fails if aside already
    // exists.
    std::error_code failed;
    std::filesystem::copy_file(path, aside, failed);
    // Unlinking and then hard-linking leaves the name on a different inode. That inode holds a
    // copy that no longer changes, with mode 0600 like a real image.
    return !failed && chmod(aside.c_str(), 0600) == 0 && unlink(path.c_str()) == 0 &&
           link(aside.c_str(), path.c_str()) == 0;
}

// A symbolic link to a second name of the image, moved over its name as `mv -T` does.
bool coverWithLinkToSecondName(const std::string& path, const std::string& aside) {
    // link gives the live image a second name; the symbolic link to it then replaces the first
    // name through rename, which swaps it in at once.
    const std::string link = aside + "-link";
    return ::link(path.c_str(), aside.c_str()) == 0 && symlink(aside.c_str(), link.c_str()) == 0 &&
           rename(link.c_str(), path.c_str()) == 0;
}

TEST_F(SpoutSenderGL, ANameRemovedRenamedOpenedOrCoveredIsMendedWithinAFrameWithOneMessage) {
    // Only the last change sets refused; the other four are mended by the next send.
    const NameChange changes[] = {
        {"removed", [](const std::string& path, const std::string&) { return unlink(path.c_str()) == 0; },
         "another process removed %s; a new image is made"},
        {"renamed",
         [](const std::string& path, const std::string& aside) { return rename(path.c_str(), aside.c_str()) == 0; },
         "another process renamed %s, or removed it while the image had another name; the image is named again"},
        {"opened to others", [](const std::string& path, const std::string&) { return chmod(path.c_str(), 0644) == 0; },
         "another process changed the mode of %s to 0644, so other users may have opened it; a new image is made"},
        {"covered by a frozen copy", coverWithFrozenCopy,
         "another process put another file under %s; a new image is made"},
        {"covered by a symbolic link to its second name", coverWithLinkToSecondName,
         "%s is a symbolic link, which is never followed", true},
    };
    ofFbo fbo;
    fbo.allocate(16, 8);
    drawQuadrants(fbo, 16, 8);
    // A second FBO filled with one colour, so the receiver can tell the frame sent after the
    // change from the quadrants sent before it.
    ofFbo plain;
    plain.allocate(16, 8);
    plain.begin();
    // RGB blue, which reads back as the BGRA constant blue.
    ofClear(0, 0, 255, 255);
    plain.end();
    int changed = 0;
    for (const NameChange& change : changes) {
        SCOPED_TRACE(change.what);
        // A name of its own: two changes of one cause to one sender within ten seconds make one line.
        const std::string name = testSenderName("renamed-" + std::to_string(++changed));
        // aside lies in /dev/shm too, so link and rename stay on one filesystem, where they work.
        const std::string path = objectPath(name), aside = "/dev/shm/" + name + "-aside";
        SpoutSender sender;
        ASSERT_TRUE(sender.CreateSender(name.c_str(), 16, 8, 87));
        ASSERT_TRUE(send(sender, fbo.getTexture(), false));
        ASSERT_TRUE(change.make(path, aside));

        std::string notice = change.notice;
        // Replaces only the first %s; each notice has exactly one.
        notice.replace(notice.find("%s"), 2, path);
        if (change.refused) {
            // The sender is released, and what a caller does next, create it again, is refused for the same
            // cause without another line.
            testing::internal::CaptureStderr();
            // The send releases the sender instead of following the link.
            EXPECT_FALSE(send(sender, plain.getTexture(), false));
            // A create again refused for the symbolic link, without another line in the log.
            EXPECT_FALSE(sender.CreateSender(name.c_str(), 16, 8, 87));
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(log, "[error] SpoutSender: SendTexture(): sender \"" + name + "\": " + notice + "\n");
            struct stat kept {};
            EXPECT_TRUE(stat(aside.c_str(), &kept) == 0 && kept.st_size == 64) << "the released image kept its pages";
            // Removing the link frees the name, so create and send work again.
            ASSERT_EQ(unlink(path.c_str()), 0);
            ASSERT_TRUE(sender.CreateSender(name.c_str(), 16, 8, 87));
            ASSERT_TRUE(send(sender, plain.getTexture(), false));
        } else {
            testing::internal::CaptureStdout();
            // Two sends but one warning: the first mends the name, so the second finds nothing to
            // report. Warnings go to stdout, errors to stderr.
            EXPECT_TRUE(send(sender, plain.getTexture(), false));
            EXPECT_TRUE(send(sender, plain.getTexture(), false));
            const std::string log = testing::internal::GetCapturedStdout();
            EXPECT_EQ(log, "[warning] SpoutSender: SendTexture(): sender \"" + name + "\": " + notice + "\n");
        }
        // A receiver that comes now gets the live image, open to this user alone.
        SpoutFrameReceiver receiver;
        SpoutFrame frame;
        ASSERT_TRUE(receiver.setSenderName(name));
        ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame) << receiver.getError();
        const std::string pixels(frame.pixels.begin(), frame.pixels.end());
        // Blue shows the receiver got the frame sent after the change, not the quadrants left in
        // the old image.
        EXPECT_EQ(pixelOf(pixels, 16, 15, 0), blue) << "the frame sent last";
        // Green after a fresh send shows the receiver is attached to the image the sender now
        // writes.
        ASSERT_TRUE(send(sender, fbo.getTexture(), false));
        ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame) << "live: " << receiver.getError();
        EXPECT_EQ(pixelOf(std::string(frame.pixels.begin(), frame.pixels.end()), 16, 15, 0), green);
        sender.ReleaseSender(0);
        // For most changes aside was never made; the failed unlink is ignored.
        unlink(aside.c_str());
    }
}

TEST_F(SpoutSenderGL, AnotherProcessVaryingWhatItBreaksEveryFrameGivesOneLinePerCause) {
    using Header = SpoutSharedFrame::Header;
    struct Cause {
        std::string what;
        // Breaks the image of path before frame i.
        std::function<bool(const std::string& name, int i)> breakImage;
        std::string firstLine;
    };
    // Each cause must log only the line it gives at frame 1, however the break differs in later
    // frames.
    const Cause causes[] = {
        {"a different set of header fields each frame",
         [](const std::string& name, int i) {
             ForeignObject foreign(name);
             // At frame 1 the width becomes 9, the stride 128 + 4 = 132 (1 % 3 != 0) and the pid 1
             // (1 % 4 != 0). That is why the first line lists width, stride and process.
             bool put = foreign.put(offsetof(Header, width), uint32_t(8 + i % 2));
             if (i % 3 != 0) put = put && foreign.put(offsetof(Header, stride), uint32_t(128 + 4 * i));
             if (i % 4 != 0) put = put && foreign.put(offsetof(Header, pid), int32_t(i));
             return put;
         },
         "another process changed the width, stride, process in the header of %s; it is written back"},
        {"a different mode each frame",
         [](const std::string& name, int i) { return chmod(objectPath(name).c_str(), mode_t(0640 + i)) == 0; },
         "another process changed the mode of %s to 0641, so other users may have opened it; a new image is made"},
    };
    ofFbo fbo;
    fbo.allocate(16, 8);
    drawQuadrants(fbo, 16, 8);
    int index = 0;
    for (const Cause& cause : causes) {
        SCOPED_TRACE(cause.what);
        const std::string name = testSenderName("varied-" + std::to_string(++index));
        SpoutSender sender;
        ASSERT_TRUE(sender.CreateSender(name.c_str(), 16, 8, 87));
        ASSERT_TRUE(send(sender, fbo.getTexture(), false));
        testing::internal::CaptureStdout();
        // Six frames, each broken just before its send. Every send must still succeed, mending the
        // image each time.
        for (int i = 1; i <= 6; ++i) {
            ASSERT_TRUE(cause.breakImage(name, i)) << "frame " << i;
            EXPECT_TRUE(send(sender, fbo.getTexture(), false)) << "frame " << i;
        }
        const std::string log = testing::internal::GetCapturedStdout();
        std::string line = cause.firstLine;
        line.replace(line.find("%s"), 2, objectPath(name));
        // Exactly one warning for all six frames of one cause.
        EXPECT_EQ(log, "[warning] SpoutSender: SendTexture(): sender \"" + name + "\": " + line + "\n");
        sender.ReleaseSender(0);
    }
}

// A file of this user's alone under the name, holding the header of an image of another build.
bool putImageOfVersion(const std::string& path, uint32_t version) {
    // Zeroed apart from magic and version, so it is taken for an image, but of the version given.
    SpoutSharedFrame::Header header{};
    header.magic = SpoutSharedFrame::magic;
    header.version = version;
    // No O_TRUNC: a rewrite keeps the file and overwrites only the header. Mode 0600 applies only
    // when the file is created.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool put = fd >= 0 && pwrite(fd, &header, sizeof header, 0) == ssize_t(sizeof header);
    if (fd >= 0) close(fd);
    return put;
}

TEST(SpoutSenderRefused, ASquatterVaryingWhatItShowsEveryTryGivesTheLinesOfOneCause) {
    using Header = SpoutSharedFrame::Header;
    using Clock = std::chrono::steady_clock;
    struct Squatter {
        std::string what;
        // Puts the squatter under the name at try 0, and changes what it shows before each further try i.
        std::function<bool(const std::string& name, int i)> show;
        std::string firstLine;
    };
    // Numbers above the kernel's largest process id: never a process.
    constexpr int32_t noProcess = 1 << 22;
    // Declared outside the table so the second squatter's lambda can keep a live sender across
    // tries. Reset after its loop.
    std::unique_ptr<SpoutSharedFrame> holder;
    const Squatter squatters[] = {
        {"a file of changing modes",
         [](const std::string& name, int i) {
             const std::string path = objectPath(name);
             // Try 0 writes a correct header, then the chmod gives mode 0602 + 0 = 0602, the mode
             // the first line names; later tries change only the mode.
             if (i == 0 && !putImageOfVersion(path, SpoutSharedFrame::version)) return false;
             return chmod(path.c_str(), mode_t(0602 + i)) == 0;
         },
         "sender \"%n\": %s is open to other users (mode 0602); it is never used"},
        {"a live sender whose header names a changing process",
         [&](const std::string& name, int i) {
             if (i == 0 && !(holder = createOrFail(name, 4, 4))) return false;
             // Even tries name this process, odd tries a number no process has. The first line,
             // from try 0, names getpid().
             return ForeignObject(name).put(offsetof(Header, pid), i % 2 == 0 ? int32_t(getpid()) : noProcess + i);
         },
         "sender name \"%n\" is taken by the live process %p; end process %p, or run one of the two under "
         "scripts/in-netns --private-shm"},
        {"an image of a changing version",
         [](const std::string& name, int i) { return putImageOfVersion(objectPath(name), uint32_t(3 + i)); },
         "sender \"%n\": %s is an image of version 3, from another build of the program; this build (version 2) "
         "never uses it"},
    };
    const std::string call = "[error] SpoutSender: CreateSender(): ";
    int index = 0;
    for (const Squatter& squatter : squatters) {
        SCOPED_TRACE(squatter.what);
        const std::string name = testSenderName("squatter-" + std::to_string(++index));
        testing::internal::CaptureStderr();
        // Elapsed time bounds how many count lines the cause may add.
        const auto start = Clock::now();
        // The application's wrapper: a new SpoutSender for each frame's attempt.
        for (int i = 0; i < 20; ++i) {
            if (!squatter.show(name, i)) {
                ADD_FAILURE() << "no squatter at try " << i;
                break;
            }
            SpoutSender sender;
            EXPECT_FALSE(sender.CreateSender(name.c_str(), 4, 4, 87)) << "try " << i;
        }
        const auto elapsed = Clock::now() - start;
        const std::string log = testing::internal::GetCapturedStderr();
        // Dropping the holder before unlink ends the second squatter's live sender, so the next
        // squatter starts with the name free.
        holder.reset();
        unlink(objectPath(name).c_str());

        std::string first = squatter.firstLine;
        const std::pair<std::string, std::string> marks[] = {
            {"%n", name}, {"%s", objectPath(name)}, {"%p", std::to_string(getpid())}};
        for (const auto& [mark, value] : marks) {
            // Replaces every occurrence, because %p appears twice in one line.
            for (size_t at; (at = first.find(mark)) != std::string::npos;) first.replace(at, 2, value);
        }
        std::vector<std::string> lines;
        // Splits the log at each newline; text after the last newline is not taken as a line.
        for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
            lines.push_back(log.substr(at, end - at));
        }
        ASSERT_FALSE(lines.empty()) << "nothing said";
        EXPECT_EQ(lines[0], call + first);
        // The cause's count lines, one at most every ten seconds.
        const size_t allowed = 1 + size_t(elapsed / std::chrono::seconds(10));
        EXPECT_LE(lines.size(), allowed) << log;
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // Every later line must be a count line, starting with the call prefix and ending in
            // ')'.
            EXPECT_TRUE(line.rfind(call, 0) == 0 && line.back() == ')' && contains(line, " more time")) << line;
        }
    }
}

TEST(SpoutSenderWithoutSpace, SaysSoOnceRetriesCostNothingAndSharesOnceThereIsSpace) {
    using Clock = std::chrono::steady_clock;
    // Runs the body with a /dev/shm of its own, 64 KiB in size, and returns its failures as text.
    const IsolatedResult result = runWithOwnSharedMemory(
        [&] {
            std::string failures;
            SharedMemoryFiller filler;
            // Fills the folder, so no 64 × 64 image fits.
            if (!filler.fillLeaving()) return std::string("the folder was not filled");
            // The application's wrapper: a new SpoutSender for each frame's attempt.
            auto attempt = [] {
                SpoutSender sender;
                const bool created = sender.CreateSender("full", 64, 64, 87);
                // Released at once, so a success leaves the name free for the next attempt.
                sender.ReleaseSender(0);
                return created;
            };
            testing::internal::CaptureStderr();
            // Attempts every millisecond while /dev/shm stays full, each touching none of its space.
            int attempts = 0;
            // About 1.5 seconds of attempts at roughly one per millisecond; each must fail.
            for (const auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(1500); ++attempts) {
                if (attempt()) failures += "a sender without space\n";
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // The first attempt once space is freed shares.
            if (!filler.empty()) failures += "no space freed\n";
            if (!attempt()) failures += "no sender once space was freed\n";
            const std::string log = testing::internal::GetCapturedStderr();
            // 16448 is 64 × 64 × 4 = 16384 pixel bytes plus 64 more.
            const std::string noSpace = "[error] SpoutSender: CreateSender(): sender \"full\": cannot reserve 16448 "
                                        "bytes in /dev/shm: No space left on device\n";
            // One line for the whole run, however many attempts failed.
            if (log != noSpace) failures += "not said once in " + std::to_string(attempts) + " attempts:\n" + log;
            return failures;
        },
        64 * 1024);
    // Skipped, not failed, where no mount namespace can be made.
    if (!result.ran) GTEST_SKIP() << "needs a mount namespace for a /dev/shm of its own";
    EXPECT_EQ(result.failure, "");
}

TEST_F(SpoutSenderGL, AnImageIsMadeAnewWhereOnlyOneImageFits) {
    // This thread, and the receivers it starts, get a /dev/shm of their own with room for one 64 x 32 image
    // (three pages) beside the filler; the window's other threads never use /dev/shm.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("test-shm", "/dev/shm", "tmpfs", 0, "mode=1777,size=65536") != 0) {
        GTEST_SKIP() << "needs a mount namespace for a /dev/shm of its own";
    }
    const std::string name = "one", path = objectPath(name);
    ofFbo fbo;
    fbo.allocate(64, 32);
    drawQuadrants(fbo, 64, 32);
    {
        SharedMemoryFiller filler;
        // Leaves exactly three 4096-byte pages free: 64 × 32 × 4 = 8192 bytes of pixels, plus the
        // rest of the image.
        ASSERT_TRUE(filler.fillLeaving(3 * 4096));
        SpoutSender sender;
        ASSERT_TRUE(sender.CreateSender(name.c_str(), 64, 32, 87));
        ASSERT_TRUE(send(sender, fbo.getTexture(), false));
        // Both changes make the sender build a new image while the old one still holds its pages.
        // That can only work if the new one is made where the old one was.
        const NameChange changes[] = {
            {"opened to others", [](const std::string& at, const std::string&) { return chmod(at.c_str(), 0644) == 0; },
             "another process changed the mode of %s to 0644, so other users may have opened it; a new image is made"},
            {"removed", [](const std::string& at, const std::string&) { return unlink(at.c_str()) == 0; },
             "another process removed %s; a new image is made"},
        };
        for (const NameChange& change : changes) {
            SCOPED_TRACE(change.what);
            // These lambdas ignore the second path, so an empty string is enough.
            ASSERT_TRUE(change.make(path, ""));
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            EXPECT_TRUE(send(sender, fbo.getTexture(), false)) << "not made anew in the space of the one it replaces";
            const std::string warned = testing::internal::GetCapturedStdout();
            const std::string failed = testing::internal::GetCapturedStderr();
            std::string notice = change.notice;
            notice.replace(notice.find("%s"), 2, path);
            EXPECT_EQ(warned, "[warning] SpoutSender: SendTexture(): sender \"one\": " + notice + "\n");
            // No error: a new image that could not be made would log to stderr.
            EXPECT_EQ(failed, "");
            const ProgramResult received = runSpoutReceive({"raw", name, "--frames", "1", "--timeout", "5"});
            EXPECT_EQ(received.status, 0);
            // Green at the top-right shows the other process reads a whole frame from the remade
            // image.
            EXPECT_EQ(pixelOf(received.output, 64, 63, 0), green);
        }
        sender.ReleaseSender(0);
    }
    // Detached lazily, so the tmpfs goes even if something still has it open.
    umount2("/dev/shm", MNT_DETACH);
}
