#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "HiddenWindow.h"
#include "SpoutFrameReceiver.h"
#include "SpoutSender.h"
#include "ofMain.h"

namespace {

struct Bgra {
    int b, g, r, a;
    bool operator==(const Bgra& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};

std::ostream& operator<<(std::ostream& out, const Bgra& c) {
    return out << "bgra(" << c.b << ", " << c.g << ", " << c.r << ", " << c.a << ")";
}

const Bgra red{0, 0, 255, 255}, green{0, 255, 0, 255}, blue{255, 0, 0, 255}, dark{30, 20, 10, 255};

Bgra pixelOf(const std::string& bgra, int width, int x, int y) {
    const size_t at = (size_t(y) * width + x) * 4;
    if (at + 4 > bgra.size()) return {-1, -1, -1, -1};
    auto byte = [&](size_t i) { return int(static_cast<unsigned char>(bgra[at + i])); };
    return {byte(0), byte(1), byte(2), byte(3)};
}

// A hidden window whose GL context is current for each test.
class SpoutSenderGL : public HiddenWindowTest {
protected:
    // Four quadrants drawn with the framework's top-left origin: red, green on top; blue, dark below.
    static void drawQuadrants(ofFbo& fbo, int width, int height) {
        fbo.begin();
        ofClear(0, 0, 0, 255);
        ofSetColor(255, 0, 0);
        ofDrawRectangle(0, 0, width / 2, height / 2);
        ofSetColor(0, 255, 0);
        ofDrawRectangle(width / 2, 0, width / 2, height / 2);
        ofSetColor(0, 0, 255);
        ofDrawRectangle(0, height / 2, width / 2, height / 2);
        ofSetColor(10, 20, 30);
        ofDrawRectangle(width / 2, height / 2, width / 2, height / 2);
        fbo.end();
    }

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
    const Case cases[] = {
        {GL_TEXTURE_RECTANGLE, false, red, green, blue, dark},
        {GL_TEXTURE_2D, false, red, green, blue, dark},
        {GL_TEXTURE_RECTANGLE, true, blue, dark, red, green},
    };
    for (const Case& c : cases) {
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
        ASSERT_TRUE(sender.CreateSender(name.c_str(), 64, 32, 87));
        ASSERT_TRUE(send(sender, fbo.getTexture(), c.invert));
        const ProgramResult received = runSpoutReceive({"raw", name, "--frames", "1", "--timeout", "5"});
        ASSERT_EQ(received.status, 0);
        ASSERT_EQ(received.output.size(), 64u * 32u * 4u);
        const std::string what =
            (c.target == GL_TEXTURE_2D ? "2D" : "rectangle") + std::string(c.invert ? ", inverted" : "");
        EXPECT_EQ(pixelOf(received.output, 64, 0, 0), c.topLeft) << what;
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
    fbo.allocate(40, 20, GL_RGB);
    drawQuadrants(fbo, 40, 20);
    SpoutSender sender;
    ASSERT_TRUE(sender.CreateSender(name.c_str(), 40, 20, 87));
    ASSERT_TRUE(send(sender, fbo.getTexture(), false));
    ASSERT_EQ(runSpoutReceive({"png", name, path}).status, 0);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    image.format = PNG_FORMAT_BGRA;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, &pixels[0], 0, nullptr)) << image.message;
    std::filesystem::remove(path);
    EXPECT_EQ(image.width, 40u);
    EXPECT_EQ(image.height, 20u);
    EXPECT_EQ(pixelOf(pixels, 40, 2, 2), red) << "an RGB image is shared opaque";
    EXPECT_EQ(pixelOf(pixels, 40, 30, 2), green);
    EXPECT_EQ(pixelOf(pixels, 40, 2, 17), blue);
    EXPECT_EQ(pixelOf(pixels, 40, 30, 17), dark);
}

TEST_F(SpoutSenderGL, ASizeChangeMadeByReleaseAndCreateReachesTheReceiver) {
    const std::string name = testSenderName("resize");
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
        ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame) << receiver.getError();
        EXPECT_EQ(frame.width, unsigned(width));
        EXPECT_EQ(frame.height, unsigned(width / 2));
        const std::string pixels(frame.pixels.begin(), frame.pixels.end());
        EXPECT_EQ(pixelOf(pixels, width, width - 1, 0), green);
        sender->ReleaseSender(0);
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

    testing::internal::CaptureStderr();
    SpoutSender sender;
    EXPECT_FALSE(sender.SendTexture(data.textureID, target, 16, 8, false, 0)) << "no sender yet";
    EXPECT_FALSE(sender.CreateSender(name.c_str(), 16, 8, 28)) << "only format 87";
    EXPECT_FALSE(sender.CreateSender("bad/name", 16, 8, 87));
    ASSERT_TRUE(sender.CreateSender(name.c_str(), 16, 8, 87));
    EXPECT_FALSE(sender.SendTexture(data.textureID, target, 8, 8, false, 0)) << "not the sender's size";

    ofFbo larger;
    larger.allocate(32, 8);
    const GLuint largerId = larger.getTexture().getTextureData().textureID;
    SpoutSender wide;
    ASSERT_TRUE(wide.CreateSender((name + "-wide").c_str(), 16, 8, 87));
    EXPECT_FALSE(wide.SendTexture(largerId, target, 16, 8, false, 0)) << "a texture larger than it claims";
    EXPECT_FALSE(sender.SendTexture(987654, target, 16, 8, false, 0)) << "no such texture";
    EXPECT_FALSE(sender.SendTexture(data.textureID, GL_TEXTURE_3D, 16, 8, false, 0));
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
    EXPECT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NoNewFrame) << "nothing was shared";

    // The caller's texture binding and pack alignment survive a send.
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(target, other);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    EXPECT_TRUE(sender.SendTexture(data.textureID, target, 16, 8, false, 0));
    GLint bound = 0, alignment = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(GLuint(bound), other);
    EXPECT_EQ(alignment, 1);
    glBindTexture(target, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glDeleteTextures(1, &other);
    EXPECT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame);
}

TEST_F(SpoutSenderGL, AFailureRetriedEveryFrameIsLoggedOnceUntilACallSucceeds) {
    const std::string name = testSenderName("once");
    SpoutSender holder;
    ASSERT_TRUE(holder.CreateSender(name.c_str(), 8, 8, 87));
    auto countIn = [](const std::string& log, const std::string& text) {
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    };
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; ++frame) {
        SpoutSender sender;
        EXPECT_FALSE(sender.CreateSender(name.c_str(), 8, 8, 87));
    }
    holder.ReleaseSender(0);
    SpoutSender sender;
    EXPECT_TRUE(sender.CreateSender(name.c_str(), 8, 8, 87));
    SpoutSender again;
    EXPECT_FALSE(again.CreateSender(name.c_str(), 8, 8, 87));
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string refusal = "[error] SpoutSender: CreateSender(): sender name \"" + name + "\" is taken by";
    EXPECT_EQ(countIn(log, refusal), 2u) << log;
    EXPECT_EQ(countIn(log, "\n"), 2u) << log;
}

TEST_F(SpoutSenderGL, AnImageCutShortByAnotherProcessFailsTheSendAndIsMadeAgain) {
    const std::string name = testSenderName("cut");
    ofFbo fbo;
    fbo.allocate(16, 8);
    drawQuadrants(fbo, 16, 8);
    SpoutSender sender;
    ASSERT_TRUE(sender.CreateSender(name.c_str(), 16, 8, 87));
    ASSERT_TRUE(send(sender, fbo.getTexture(), false));
    const int object = shm_open(("/spout-" + name).c_str(), O_RDWR, 0);
    ASSERT_GE(object, 0);
    ASSERT_EQ(ftruncate(object, 64), 0);
    close(object);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(send(sender, fbo.getTexture(), false)) << "a send into a cut image";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("another process cut the shared image short"), std::string::npos) << log;
    // What the application's wrapper does after a failed send, on its next frame.
    sender.ReleaseSender(0);
    ASSERT_TRUE(sender.CreateSender(name.c_str(), 16, 8, 87));
    ASSERT_TRUE(send(sender, fbo.getTexture(), false));
    SpoutFrameReceiver receiver;
    SpoutFrame frame;
    ASSERT_TRUE(receiver.setSenderName(name));
    ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame) << receiver.getError();
    const std::string pixels(frame.pixels.begin(), frame.pixels.end());
    EXPECT_EQ(pixelOf(pixels, 16, 15, 0), green);
}

TEST(SpoutSenderWithoutSpace, SaysSoOnceTriesAboutOnceASecondAndSharesOnceThereIsSpace) {
    using Clock = std::chrono::steady_clock;
    auto noSpace = [](const std::string& name) {
        return "[error] SpoutSender: CreateSender(): sender \"" + name +
               "\": cannot reserve 16448 bytes in /dev/shm: No space left on device\n";
    };
    const IsolatedResult result = runWithOwnSharedMemory(
        [&] {
            std::string failures;
            const int filler = open("/dev/shm/filler", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            off_t filled = 0;
            while (posix_fallocate(filler, 0, filled + 4096) == 0) filled += 4096;
            // The application's wrapper: a new SpoutSender for each frame's attempt.
            auto attempt = [](const char* name) {
                SpoutSender sender;
                const bool created = sender.CreateSender(name, 64, 64, 87);
                sender.ReleaseSender(0);
                return created;
            };
            testing::internal::CaptureStderr();
            // Attempts every millisecond while /dev/shm stays full.
            bool created = false;
            for (const auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(2500);) {
                created = attempt("full") || created;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (created) failures += "a sender without space\n";

            // The first attempt of a name is a real one; space freed right after it fails is used by the next
            // real attempt, after the pause.
            const Clock::time_point failed = Clock::now();
            if (attempt("freed")) failures += "a sender without space\n";
            if (ftruncate(filler, 0) != 0) failures += "no space freed\n";
            while (!attempt("freed") && Clock::now() - failed < std::chrono::seconds(10)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const double waited = std::chrono::duration<double>(Clock::now() - failed).count();
            const std::string log = testing::internal::GetCapturedStderr();
            if (waited < 0.9) failures += "tried again " + std::to_string(waited) + " s after a lack of space\n";
            if (waited >= 10) failures += "no sender within 10 s of space being freed\n";
            if (log != noSpace("full") + noSpace("freed")) failures += "not said once per name:\n" + log;
            close(filler);
            return failures;
        },
        64 * 1024);
    if (!result.ran) GTEST_SKIP() << "needs a mount namespace for a /dev/shm of its own";
    EXPECT_EQ(result.failure, "");
}
