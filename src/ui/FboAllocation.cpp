/*
 * Fits offscreen framebuffer settings to the current GL context's limits and allocates them,
 * restoring the earlier allocation when that fails. maxFboSide takes the texture size limit and
 * lowers it to the rectangle-texture limit for rectangle targets, and to the renderbuffer limit
 * when samples, depth or stencil are asked for. fittedToGL cuts both sides to that limit, and
 * allocateOrKeep allocates from the result. Every call queries GL, so a context must be current.
 */
#include "FboAllocation.h"

#include <algorithm>
#include <cstdio>

namespace {

int glLimit(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

int maxFboSide(const ofFbo::Settings& settings) {
    int side = glLimit(GL_MAX_TEXTURE_SIZE);
    if (settings.textureTarget == GL_TEXTURE_RECTANGLE_ARB)
        side = std::min(side, glLimit(GL_MAX_RECTANGLE_TEXTURE_SIZE));
    if (settings.numSamples > 0 || settings.useDepth || settings.useStencil)
        side = std::min(side, glLimit(GL_MAX_RENDERBUFFER_SIZE));
    return side;
}

ofFbo::Settings fittedToGL(ofFbo::Settings settings) {
    const int side = maxFboSide(settings);
    // A limit of 8192 makes 10000 x 600 into 8192 x 600.
    settings.width = std::min(settings.width, side);
    settings.height = std::min(settings.height, side);
    return settings;
}

bool allocateOrKeep(ofFbo& image, const ofFbo::Settings& settings, const char* imageName) {
    const ofFbo::Settings wanted = fittedToGL(settings);
    const bool wasAllocated = image.isAllocated();
    const ofFbo::Settings previous = image.getSettings();
    // An empty size is refused before the image is released, so that it stays in use.
    if (wanted.width >= 1 && wanted.height >= 1) {
        image.allocate(wanted);
        if (image.isAllocated()) return true;
        if (wasAllocated) image.allocate(previous);
    }
    if (wasAllocated) {
        std::printf("%s: no framebuffer of %d x %d can be made; it stays %d x %d\n", imageName, wanted.width,
                    wanted.height, previous.width, previous.height);
    } else {
        std::printf("%s: no framebuffer of %d x %d can be made\n", imageName, wanted.width, wanted.height);
    }
    std::fflush(stdout);
    return false;
}
