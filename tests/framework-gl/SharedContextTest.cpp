/*
 * Checks GL object sharing between hidden windows. A texture made in one window's context is
 * drawable from a second window created sharing it, and an image drawn in the second is drawable
 * in the first. A window made without sharing does not see them. A texture stays usable after its
 * creating window closes, while a sharing window lives.
 */
#include "HiddenWindow.h"

namespace {
// Switches both the main loop's current window and the GL context, so later drawing and new
// objects belong to w.
void makeCurrent(const std::shared_ptr<ofAppBaseWindow>& w) {
    ofGetMainLoop()->setCurrentWindow(w);
    w->makeCurrent();
}

ofPixels solid(const ofColor& c) {
    ofPixels p;
    p.allocate(8, 8, 4);
    p.setColor(c);
    return p;
}

// The texture drawn into a fresh image of the current window, read back at its centre.
ofColor drawnInCurrentWindow(const ofTexture& texture) {
    ofFbo image;
    image.allocate(8, 8, GL_RGBA8);
    image.begin();
    ofClear(0, 0, 0, 255);
    ofSetColor(255);
    texture.draw(0, 0);
    image.end();
    ofPixels pixels;
    image.readToPixels(pixels);
    return pixels.getColor(4, 4);
}
} // namespace

using SharedContext = HiddenWindowTest;

TEST_F(SharedContext, WindowsSharingAContextSeeEachOthersTextures) {
    auto second = makeHiddenWindow(32, 32, window);
    ASSERT_TRUE(second);

    makeCurrent(window);
    ofTexture green;
    green.allocate(solid(ofColor(0, 255, 0)));
    makeCurrent(second);
    EXPECT_EQ(drawnInCurrentWindow(green), ofColor(0, 255, 0)) << "a texture of the first window in the second";

    ofFbo blue;
    blue.allocate(8, 8, GL_RGBA8);
    blue.begin();
    ofClear(0, 0, 255, 255);
    blue.end();
    makeCurrent(window);
    EXPECT_EQ(drawnInCurrentWindow(blue.getTexture()), ofColor(0, 0, 255)) << "an image of the second in the first";

    auto loner = makeHiddenWindow(32, 32);
    ASSERT_TRUE(loner);
    makeCurrent(loner);
    // In the unshared context the name has no texture, so glIsTexture is false.
    EXPECT_FALSE(glIsTexture(green.getTextureData().textureID)) << "a window that shares nothing sees none of them";
    makeCurrent(window);
}

TEST_F(SharedContext, ATextureOutlivesTheWindowThatMadeItWhileItsShareGroupLives) {
    auto second = makeHiddenWindow(32, 32, window);
    ASSERT_TRUE(second);
    makeCurrent(window);
    ofTexture red;
    red.allocate(solid(ofColor(255, 0, 0)));
    window->setWindowShouldClose();
    // The close takes effect on a pass of the main loop.
    ofGetMainLoop()->loopOnce();
    ASSERT_TRUE(window->isClosed());
    makeCurrent(second);
    EXPECT_EQ(drawnInCurrentWindow(red), ofColor(255, 0, 0));
}
