/*
 * Sets up the one hidden window that every GL test draws into, registered as a googletest global
 * environment, and brings each test to the same GL state. GLTest::SetUp makes the window's context
 * current before resetState, because GL calls act on whichever context is current. fill draws
 * through whatever matrices are loaded at the time.
 */
#include "GLTest.h"

#include "HiddenWindow.h"

namespace {
ofGLFWWindowSettings windowSettings() {
    ofGLFWWindowSettings settings = hiddenWindowSettings(GLTest::size, GLTest::size);
    settings.title = "kpglstate test";
    // Single-sampled, so blended pixels are exactly one blend of the source and destination.
    settings.numSamples = 0;
    return settings;
}

// Registering at namespace scope adds the environment before any test runs, and googletest owns
// and deletes it; the variable exists only to make the call.
testing::Environment* const window = testing::AddGlobalTestEnvironment(new HiddenWindowEnvironment(windowSettings()));
} // namespace

void GLTest::SetUp() {
    ASSERT_NE(HiddenWindowEnvironment::window, nullptr)
        << "no window with a GL 2.1 context (run under scripts/with-xvfb)";
    HiddenWindowEnvironment::window->makeCurrent();
    resetState();
}

void GLTest::resetState() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glViewport(0, 0, size, size);
    glUseProgram(0);
    // GL_MODELVIEW comes last so it stays selected, as expectDefaultState requires.
    for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
    glColor4f(1, 1, 1, 1);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

// With resetState's identity matrices the corners are normalised device coordinates; after a
// framebuffer's screen set-up they are pixels.
void GLTest::fill(float left, float bottom, float right, float top) {
    glBegin(GL_QUADS);
    glVertex2f(left, bottom);
    glVertex2f(right, bottom);
    glVertex2f(right, top);
    glVertex2f(left, top);
    glEnd();
}
