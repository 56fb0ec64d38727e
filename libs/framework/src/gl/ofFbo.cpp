/*
 * Builds and runs an offscreen drawing target made of one or more colour textures, plus optional
 * depth and stencil, inside a GL framebuffer. allocate() creates the framebuffers and buffers
 * through the Framebuffers holder, checks that they are complete and clears them to transparent
 * black. begin() pushes a render surface on the current renderer and binds the draw framebuffer.
 * end() resolves any multisampled buffers into the textures, rebinds the caller's framebuffers and
 * pops the surface. clear() tears everything down, calling end() first if still bound, so
 * begin/end must pair within one context.
 */
#include "ofFbo.h"

#include <algorithm>

#include "ofGLRenderer.h"
#include "ofLog.h"

// The GL names of an image. Framebuffer objects are not shared between contexts, so they are deleted
// only in the context that made them; renderbuffers only within its share group.
struct ofFbo::Framebuffers {
    // The context and share group current at construction are compared with the current ones in
    // the destructor; deletion happens only when they match.
    int contextId = ofGLCurrentContextId();
    int shareGroup = ofGLCurrentShareGroupId();
    GLuint textureFramebuffer = 0;
    GLuint multisampleFramebuffer = 0;
    std::vector<GLuint> renderbuffers;

    Framebuffers() = default;
    Framebuffers(const Framebuffers&) = delete;
    Framebuffers& operator=(const Framebuffers&) = delete;
    ~Framebuffers() {
        if (contextId != 0 && ofGLCurrentContextId() == contextId) {
            if (textureFramebuffer) glDeleteFramebuffers(1, &textureFramebuffer);
            if (multisampleFramebuffer) glDeleteFramebuffers(1, &multisampleFramebuffer);
        }
        if (shareGroup != 0 && ofGLCurrentShareGroupId() == shareGroup && !renderbuffers.empty()) {
            glDeleteRenderbuffers(GLsizei(renderbuffers.size()), renderbuffers.data());
        }
    }

    // Creates a renderbuffer and records its name so the destructor deletes it. A sample count of
    // 0 gives single-sample storage. The renderbuffer binding is reset to 0 afterwards, so the
    // caller's renderbuffer binding is not kept.
    GLuint addRenderbuffer(GLint format, int samples, int width, int height) {
        GLuint id = 0;
        glGenRenderbuffers(1, &id);
        glBindRenderbuffer(GL_RENDERBUFFER, id);
        if (samples > 0) {
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GLenum(format), width, height);
        } else {
            glRenderbufferStorage(GL_RENDERBUFFER, GLenum(format), width, height);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        renderbuffers.push_back(id);
        return id;
    }
};

namespace {
// Saves the framebuffer bindings and puts them back at the end of the scope.
class FramebufferBindings {
public:
    // Draw and read bindings are saved separately because they can differ, and binding
    // GL_FRAMEBUFFER later overwrites both.
    FramebufferBindings() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    }
    ~FramebufferBindings() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    }

private:
    GLint draw = 0;
    GLint read = 0;
};

// Draw buffers are per-framebuffer state, and a new framebuffer draws only to attachment 0. A
// count of 3 gives {COLOR_ATTACHMENT0, 1, 2}, so every colour output reaches its texture.
void setDrawBuffers(size_t count) {
    std::vector<GLenum> buffers;
    for (size_t i = 0; i < count; ++i) buffers.push_back(GLenum(GL_COLOR_ATTACHMENT0 + i));
    glDrawBuffers(GLsizei(buffers.size()), buffers.data());
}

// Checks whichever framebuffer is bound to GL_FRAMEBUFFER, so the caller must bind it first.
bool checkComplete(const char* which) {
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) return true;
    ofLogError("ofFbo") << "allocate(): the " << which << " framebuffer is incomplete (status 0x" << std::hex << status
                        << std::dec << ")";
    return false;
}
} // namespace

ofFbo::ofFbo() = default;
ofFbo::~ofFbo() = default;

int ofFbo::maxSamples() {
    GLint samples = 0;
    // The value depends on the GL context current at the call.
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    return samples;
}

void ofFbo::allocate(int width, int height, int internalformat, int numSamples) {
    // Other Settings fields keep their defaults: one colour buffer, no depth or stencil, and the
    // rectangle texture target.
    Settings s;
    s.width = width;
    s.height = height;
    s.internalformat = internalformat;
    s.numSamples = numSamples;
    allocate(s);
}

void ofFbo::allocate(Settings s) {
    // Any earlier framebuffers and textures are released before the new ones are made.
    clear();
    if (s.width <= 0 || s.height <= 0) {
        ofLogError("ofFbo") << "width and height have to be more than 0";
        // Storing the settings lets getWidth/getHeight report the requested size, while gl stays
        // null and isAllocated() stays false.
        settings = s;
        return;
    }
    const int available = maxSamples();
    // For example, asking for 16 samples when the GL offers 8 gives an image with 8.
    if (s.numSamples > available) {
        ofLogWarning("ofFbo") << "allocate(): " << s.numSamples << " samples asked, the GL offers " << available;
        s.numSamples = available;
    }
    if (s.numSamples > 0 && s.depthStencilAsTexture) {
        ofLogWarning("ofFbo") << "allocate(): a multisampled image keeps depth in a renderbuffer, not a texture";
        s.depthStencilAsTexture = false;
    }
    // With no explicit formats, numColorbuffers copies of internalformat are used, at least one;
    // numColorbuffers 0 still yields one buffer. The count is then rewritten to match the list, so
    // three colorFormats with numColorbuffers 1 become 3.
    if (s.colorFormats.empty()) s.colorFormats.assign(size_t(std::max(s.numColorbuffers, 1)), s.internalformat);
    s.numColorbuffers = int(s.colorFormats.size());
    settings = s;

    // Its destructor runs on every return below, so the caller's framebuffer bindings survive
    // allocate.
    FramebufferBindings restoreBindings;
    // The holder records the context current now; allocate must run in the context that later
    // draws and frees the image.
    gl = std::make_unique<Framebuffers>();
    glGenFramebuffers(1, &gl->textureFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, gl->textureFramebuffer);
    for (size_t i = 0; i < s.colorFormats.size(); ++i) {
        ofTextureData data;
        data.width = float(s.width);
        data.height = float(s.height);
        data.textureTarget = int(s.textureTarget);
        data.glInternalFormat = s.colorFormats[i];
        data.minFilter = s.minFilter;
        data.magFilter = s.maxFilter;
        data.wrapModeHorizontal = s.wrapModeHorizontal;
        data.wrapModeVertical = s.wrapModeVertical;
        ofTexture texture;
        texture.allocate(data);
        // Colour texture i goes to COLOR_ATTACHMENT0 + i at mip level 0, matching the draw-buffer
        // order set below.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), s.textureTarget,
                               texture.getTextureData().textureID, 0);
        colorTextures.push_back(texture);
    }

    const bool depthOrStencil = s.useDepth || s.useStencil;
    // With useStencil, depthStencilInternalFormat is ignored and a combined depth-stencil buffer
    // is used. With useDepth alone, the chosen format goes on the depth attachment.
    const GLint depthFormat = s.useStencil ? GL_DEPTH24_STENCIL8 : s.depthStencilInternalFormat;
    const GLenum depthAttachment = s.useStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    // A multisampled image keeps depth only on the multisample framebuffer, because resolve()
    // copies colour alone into the textures.
    if (s.numSamples == 0 && depthOrStencil) {
        if (s.depthStencilAsTexture) {
            ofTextureData data;
            data.width = float(s.width);
            data.height = float(s.height);
            data.textureTarget = int(s.textureTarget);
            data.glInternalFormat = depthFormat;
            // Nearest filtering, so depth samples are not interpolated between texels.
            data.minFilter = data.magFilter = GL_NEAREST;
            depthTexture.allocate(data);
            glFramebufferTexture2D(GL_FRAMEBUFFER, depthAttachment, s.textureTarget,
                                   depthTexture.getTextureData().textureID, 0);
        } else {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER,
                                      gl->addRenderbuffer(depthFormat, 0, s.width, s.height));
        }
    }
    setDrawBuffers(s.colorFormats.size());
    bool complete = checkComplete("texture");

    if (s.numSamples > 0) {
        glGenFramebuffers(1, &gl->multisampleFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, gl->multisampleFramebuffer);
        for (size_t i = 0; i < s.colorFormats.size(); ++i) {
            // Renderbuffer storage takes a sized format, so each colour format is passed through
            // ofGLSizedInternalFormat.
            const GLuint buffer =
                gl->addRenderbuffer(ofGLSizedInternalFormat(s.colorFormats[i]), s.numSamples, s.width, s.height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_RENDERBUFFER, buffer);
        }
        if (depthOrStencil) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER,
                                      gl->addRenderbuffer(depthFormat, s.numSamples, s.width, s.height));
        }
        setDrawBuffers(s.colorFormats.size());
        // checkComplete is called before the &&, so an incomplete multisample framebuffer is
        // logged even when the texture one already failed.
        complete = checkComplete("multisample") && complete;
    }
    if (!complete) {
        // Nothing half-built is kept; settings still hold the adjusted values, so getWidth and
        // getHeight report the size while isAllocated() is false.
        clear();
        return;
    }

    // A new image starts transparent black rather than with whatever the memory held.
    GLfloat clearColor[4];
    // The clear colour is global GL state, so it is saved here and restored after the clear.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glClearColor(0, 0, 0, 0);
    // This clears the framebuffer bound last: the multisample one when there are samples,
    // otherwise the texture one. All colour attachments are cleared because every draw buffer is
    // enabled.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Copies the cleared multisample contents into the textures so they start transparent too.
    if (s.numSamples > 0) resolve();
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
}

void ofFbo::clear() {
    // Unbinding first rebinds the previous framebuffers and pops the renderer surface before the
    // framebuffer names are deleted.
    if (bound) end();
    colorTextures.clear();
    depthTexture.clear();
    gl.reset();
}

bool ofFbo::isAllocated() const {
    return gl != nullptr;
}

GLuint ofFbo::getId() const {
    // 0 while unallocated.
    return gl ? gl->textureFramebuffer : 0;
}

GLuint ofFbo::getIdDrawBuffer() const {
    if (!gl) return 0;
    return gl->multisampleFramebuffer ? gl->multisampleFramebuffer : gl->textureFramebuffer;
}

void ofFbo::begin(bool setupScreen) {
    // The surface is pushed even when unallocated, so the later end() stays balanced with the
    // renderer's surface stack.
    ofGetCurrentRenderer().beginSurface(int(getWidth()), int(getHeight()), setupScreen);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDrawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousReadFramebuffer);
    // Binding GL_FRAMEBUFFER sets both the draw and read targets to the image. Without an
    // allocation nothing is bound, and drawing goes to the previous target.
    if (gl) glBindFramebuffer(GL_FRAMEBUFFER, getIdDrawBuffer());
    bound = true;
}

void ofFbo::end() {
    // A second end() is a no-op; bound is cleared first so the clear() that follows cannot
    // re-enter it.
    if (!bound) return;
    bound = false;
    // Resolving must come before the rebind below; resolve's own restore would otherwise leave the
    // image bound.
    if (gl && gl->multisampleFramebuffer) resolve();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDrawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousReadFramebuffer));
    ofGetCurrentRenderer().endSurface();
}

// Callers make sure gl and a multisample framebuffer exist before calling.
void ofFbo::resolve() {
    FramebufferBindings restoreBindings;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gl->multisampleFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl->textureFramebuffer);
    for (size_t i = 0; i < colorTextures.size(); ++i) {
        glReadBuffer(GLenum(GL_COLOR_ATTACHMENT0 + i));
        // One attachment at a time, because a blit copies the read buffer into every enabled draw
        // buffer.
        glDrawBuffer(GLenum(GL_COLOR_ATTACHMENT0 + i));
        // The source and destination rectangles are both the full image, so the blit copies one to
        // one.
        glBlitFramebuffer(0, 0, settings.width, settings.height, 0, 0, settings.width, settings.height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // The texture framebuffer again draws to all attachments and the multisample one reads
    // attachment 0, so later drawing and reads see the usual state.
    setDrawBuffers(colorTextures.size());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

ofTexture& ofFbo::getTexture() {
    return getTexture(0);
}

const ofTexture& ofFbo::getTexture() const {
    static const ofTexture unallocated;
    // An unallocated image returns a shared empty texture instead of indexing an empty vector.
    return colorTextures.empty() ? unallocated : colorTextures.front();
}

ofTexture& ofFbo::getTexture(int attachmentPoint) {
    static ofTexture unallocated;
    if (attachmentPoint < 0 || size_t(attachmentPoint) >= colorTextures.size()) {
        // An out-of-range index is logged only when the image is allocated; either way the shared
        // empty texture is returned.
        if (isAllocated()) ofLogError("ofFbo") << "getTexture(): no colour buffer " << attachmentPoint;
        return unallocated;
    }
    return colorTextures[size_t(attachmentPoint)];
}

ofTexture& ofFbo::getDepthTexture() {
    return depthTexture;
}

float ofFbo::getWidth() const {
    // Read from the settings, so the requested size is reported even when allocation failed.
    return float(settings.width);
}
float ofFbo::getHeight() const {
    return float(settings.height);
}

void ofFbo::draw(float x, float y) const {
    // Draws colour buffer 0; when unallocated, this is the empty texture.
    getTexture().draw(x, y);
}
void ofFbo::draw(float x, float y, float width, float height) const {
    getTexture().draw(x, y, width, height);
}

void ofFbo::readToPixels(ofPixels& pixels, int attachmentPoint) const {
    // An out-of-range index, including any index while unallocated, leaves the pixels cleared.
    if (attachmentPoint < 0 || size_t(attachmentPoint) >= colorTextures.size()) {
        pixels.clear();
        return;
    }
    colorTextures[size_t(attachmentPoint)].readToPixels(pixels);
}

void ofFbo::readToPixels(ofFloatPixels& pixels, int attachmentPoint) const {
    if (attachmentPoint < 0 || size_t(attachmentPoint) >= colorTextures.size()) {
        pixels.clear();
        return;
    }
    colorTextures[size_t(attachmentPoint)].readToPixels(pixels);
}
