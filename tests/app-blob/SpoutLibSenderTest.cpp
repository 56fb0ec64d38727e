/*
 * Tests a sender that shares textures under a name. Sender::create only makes the wrapper, and
 * each send passes one texture with an invert flag and a pixel format. SetUp names the sender
 * after this process's id and points a SpoutFrameReceiver at that name before any sender exists.
 * Each test then sends textures of solid-colour framebuffers and checks two things: the frames the
 * receiver gets, and the stdout that sendCapturing records around each send. The creation line
 * built by created() marks each time the shared sender is made. Two tests reach the shared image's
 * file under /dev/shm directly.
 */
#include "SpoutLibSender.h"

#include "HiddenWindow.h"
#include "SpoutFrameReceiver.h"

#include "ofMain.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

// Registered during static initialisation, so the hidden window exists before any test runs. SetUp
// fails a test at once when that window is null.
testing::Environment* const environment = testing::AddGlobalTestEnvironment(new HiddenWindowEnvironment(64, 48));

// The format argument of every send in this file; the assertions read each received pixel as four
// bytes in B, G, R, A order.
const unsigned long bgra = 87;

// A texture of one colour, drawn through a framebuffer as the compositor's image is.
class ColourImage {
public:
    // Clears the whole framebuffer to the colour. The buffer is GL_RGB and the clear alpha is 1,
    // so received frames carry alpha 255, as the first frame test checks.
    ColourImage(int width, int height, ofColor colour) {
        image.allocate(width, height, GL_RGB);
        image.begin();
        glClearColor(colour.r / 255.f, colour.g / 255.f, colour.b / 255.f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        image.end();
    }
    const ofTexture& texture() const { return image.getTexture(); }

private:
    ofFbo image;
};

class SenderTest : public testing::Test {
protected:
    // Each test gets a fresh name and a receiver already bound to it. A sender with that name
    // shows up only once a frame has been sent.
    void SetUp() override {
        ASSERT_NE(HiddenWindowEnvironment::window, nullptr)
            << "no window: is DISPLAY set (run under scripts/with-xvfb)?";
        // A name of this process: tests running beside it never meet it.
        name = "SenderTest" + std::to_string(getpid());
        ASSERT_TRUE(receiver.setSenderName(name));
    }

    // Sends one frame and returns what the console showed.
    std::string sendCapturing(SpoutLib::Sender& sender, const ofTexture& texture, bool invert = false) {
        // Only what this one send prints is captured, so a test can tell a send that created the
        // sender from one that did not.
        testing::internal::CaptureStdout();
        sender.send(texture, invert, bgra);
        return testing::internal::GetCapturedStdout();
    }

    // The exact line a send prints when it makes the shared sender; an empty capture means no
    // creation happened.
    std::string created() const { return "[SpoutLib::Sender] '" + name + "' is created\n"; }

    std::string name;
    SpoutFrameReceiver receiver;
    SpoutFrame frame;
};

// Creating the wrapper alone publishes nothing: the sender is made on the first send.
TEST_F(SenderTest, MakesNoSenderBeforeTheFirstFrame) {
    auto sender = SpoutLib::Sender::create(name);
    EXPECT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NoSender);
}

TEST_F(SenderTest, FirstFrameCreatesTheSenderOnceAndEveryFrameReachesReceivers) {
    auto sender = SpoutLib::Sender::create(name);
    ColourImage red(960, 240, ofColor(255, 0, 0));
    // A 960 by 240 red image; the first send prints the creation line once.
    EXPECT_EQ(sendCapturing(*sender, red.texture()), created());
    ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame);
    EXPECT_EQ(frame.width, 960u);
    EXPECT_EQ(frame.height, 240u);
    // BGRA: red is the third byte.
    EXPECT_EQ(frame.pixels[0], 0);
    EXPECT_EQ(frame.pixels[2], 255);
    EXPECT_EQ(frame.pixels[3], 255);
    // Frame numbers let the second send be checked as exactly the next frame, without a second
    // creation line.
    const uint64_t first = frame.number;

    EXPECT_EQ(sendCapturing(*sender, red.texture()), "");
    ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame);
    EXPECT_EQ(frame.number, first + 1);
}

// Sending at 640 by 480 after 960 by 240 must print the creation line again. Blue lands in byte 0
// under BGRA.
TEST_F(SenderTest, ASizeChangeCreatesTheSenderAgainAtTheNewSize) {
    auto sender = SpoutLib::Sender::create(name);
    ColourImage small(960, 240, ofColor(0, 255, 0));
    ColourImage large(640, 480, ofColor(0, 0, 255));
    sendCapturing(*sender, small.texture());
    EXPECT_EQ(sendCapturing(*sender, large.texture()), created());
    ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame) << receiver.getError();
    EXPECT_EQ(frame.width, 640u);
    EXPECT_EQ(frame.height, 480u);
    EXPECT_EQ(frame.pixels[0], 255);
}

// 960.6 by 240.2 arrives as 960 by 240: the fraction is dropped, not rounded, so 960.6 does not
// become 961.
TEST_F(SenderTest, FractionalTextureSizesAreTruncated) {
    auto sender = SpoutLib::Sender::create(name);
    ofTexture texture;
    ofTextureData data;
    data.width = 960.6f;
    data.height = 240.2f;
    data.glInternalFormat = GL_RGBA8;
    texture.allocate(data);
    ASSERT_TRUE(texture.isAllocated());
    sendCapturing(*sender, texture);
    ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame);
    EXPECT_EQ(frame.width, 960u);
    EXPECT_EQ(frame.height, 240u);
}

// A send of a never-allocated texture prints its own message, delivers no frame and keeps the
// sender that is live. The next good send therefore prints nothing.
TEST_F(SenderTest, AnUnallocatedTextureIsReportedAndLeavesALiveSenderAlone) {
    auto sender = SpoutLib::Sender::create(name);
    ColourImage image(32, 16, ofColor(255));
    sendCapturing(*sender, image.texture());
    ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame);

    ofTexture none;
    EXPECT_EQ(sendCapturing(*sender, none), "[SpoutLib::Sender] texture is not allocated\n");
    EXPECT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NoNewFrame);
    // Still the same sender: no creation message.
    EXPECT_EQ(sendCapturing(*sender, image.texture()), "");
    EXPECT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame);
}

// Both wrappers are created under the same name, but the clash only shows at send time, once
// holder has published. refused's two sends print nothing. After holder is destroyed, refused's
// next send creates the sender.
TEST_F(SenderTest, AFailedCreationIsRetriedSilentlyUntilItSucceeds) {
    // The name is taken by another live sender of this machine.
    auto holder = SpoutLib::Sender::create(name);
    auto refused = SpoutLib::Sender::create(name);
    ColourImage image(32, 16, ofColor(255));
    sendCapturing(*holder, image.texture());
    EXPECT_EQ(sendCapturing(*refused, image.texture()), "");
    EXPECT_EQ(sendCapturing(*refused, image.texture()), "");
    holder.reset();
    EXPECT_EQ(sendCapturing(*refused, image.texture()), created());
}

// Resetting the wrapper removes the name, so the receiver goes back to NoSender.
TEST_F(SenderTest, DestroyingTheWrapperWithdrawsTheName) {
    auto sender = SpoutLib::Sender::create(name);
    ColourImage image(32, 16, ofColor(255));
    sendCapturing(*sender, image.texture());
    ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame);
    sender.reset();
    EXPECT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NoSender);
}

// A thread keeps truncating the shared image's file to zero while frames go out every 2 ms. All
// those cuts must cost exactly one stderr line and no creation line, and sharing must still work
// after the cutting ends.
TEST_F(SenderTest, AnotherProcessCuttingTheImageEveryFrameCostsOneLineNotOnePerFrame) {
    auto sender = SpoutLib::Sender::create(name);
    ColourImage image(64, 32, ofColor(255));
    EXPECT_EQ(sendCapturing(*sender, image.texture()), created());
    const std::string path = "/dev/shm/spout-" + name;
    std::atomic<bool> cutting{true};
    std::atomic<int> cuts{0};
    // A thread stands in for the other process: a cut goes through a descriptor of its own all the same.
    std::thread cutter([&] {
        while (cutting) {
            const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) continue;
            // A cut counts only when the truncation succeeds; the send loop waits on this count.
            if (ftruncate(fd, 0) == 0) ++cuts;
            close(fd);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Two seconds and twenty cuts at least, however slowly the cutter runs; thirty seconds at most.
    const auto start = std::chrono::steady_clock::now();
    const auto sending = [&] {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // Keeps sending while under 30 s, and while either under 2 s or fewer than 20 cuts.
        // Example: at 3 s with 25 cuts the loop ends; at 3 s with 10 cuts it goes on.
        return elapsed < std::chrono::seconds(30) && (elapsed < std::chrono::seconds(2) || cuts < 20);
    };
    int framesSent = 0;
    for (; sending(); ++framesSent) {
        sender->send(image.texture(), false, bgra);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The cutter is stopped and joined before the captures are read, so no cut races the final
    // checks.
    cutting = false;
    cutter.join();
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "") << "created again after a cut";
    EXPECT_EQ(logged, "[error] SpoutSender: SendTexture(): sender \"" + name +
                          "\": another process cut the shared image short; it is made anew\n")
        << cuts << " cuts in " << framesSent << " frames";
    // Sharing goes on once the cutting stops.
    EXPECT_EQ(sendCapturing(*sender, image.texture()), "");
    EXPECT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame) << receiver.getError();
}

// Four times, the shared file is replaced by a symlink to /dev/null, one frame is sent, the link
// is removed and another frame is sent. The receiver must get a frame after each round, yet the
// eight sends together may print the creation line only once.
TEST_F(SenderTest, ANameRefusedAgainAndAgainGivesOneCreationLineNotOnePerReturn) {
    auto sender = SpoutLib::Sender::create(name);
    ColourImage image(16, 8, ofColor(255));
    EXPECT_EQ(sendCapturing(*sender, image.texture()), created());
    const std::string path = "/dev/shm/spout-" + name;
    testing::internal::CaptureStderr();
    std::string printed;
    // A link comes and goes under the name, as another process may do every second: the sharing stops while
    // it stays, and the sender is made anew each time it goes.
    for (int time = 0; time < 4; ++time) {
        ASSERT_EQ(unlink(path.c_str()), 0);
        ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
        printed += sendCapturing(*sender, image.texture());
        ASSERT_EQ(unlink(path.c_str()), 0);
        printed += sendCapturing(*sender, image.texture());
        ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame) << "not shared again";
    }
    // Stderr is captured only to keep the refusals off the console; its text is not checked.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, created());
}

// A 4 by 2 image whose top row is white. With invert set, the first shared row is black: byte 0 is
// 0, and byte 16 (four pixels of four bytes) starts the white row.
TEST_F(SenderTest, InvertSharesTheBottomRowFirst) {
    ofFbo image;
    image.allocate(4, 2, GL_RGB);
    image.begin();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ofSetColor(255);
    ofDrawRectangle(0, 0, 4, 1); // the top row white
    image.end();
    auto sender = SpoutLib::Sender::create(name);
    sendCapturing(*sender, image.getTexture(), true);
    ASSERT_EQ(receiver.receive(frame), SpoutFrameReceiver::Status::NewFrame);
    EXPECT_EQ(frame.pixels[0], 0);
    EXPECT_EQ(frame.pixels[4 * 4], 255);
}

} // namespace
