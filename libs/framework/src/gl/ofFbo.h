#pragma once

#include <memory>
#include <vector>

#include "ofGLUtils.h"
#include "ofPixels.h"
#include "ofTexture.h"

// An offscreen image: a GL framebuffer with colour textures and, on request, depth and stencil buffers.
// A multisampled image draws into multisampled buffers and is resolved into its textures at end().
// Framebuffers belong to the GL context that allocated them: begin and end it there.
class ofFbo {
public:
    struct Settings {
        int width = 0;
        int height = 0;
        int numColorbuffers = 1;
        // One internal format per colour buffer; when empty, numColorbuffers buffers of internalformat.
        std::vector<GLint> colorFormats;
        bool useDepth = false;
        bool useStencil = false;
        // Depth (and stencil) as a texture instead of a renderbuffer; not with multisampling.
        bool depthStencilAsTexture = false;
        GLenum textureTarget = GL_TEXTURE_RECTANGLE_ARB;
        GLint internalformat = GL_RGBA;
        GLint depthStencilInternalFormat = GL_DEPTH_COMPONENT24;
        int wrapModeHorizontal = GL_CLAMP_TO_EDGE;
        int wrapModeVertical = GL_CLAMP_TO_EDGE;
        int minFilter = GL_LINEAR;
        int maxFilter = GL_LINEAR;
        int numSamples = 0;
    };

    ofFbo();
    ~ofFbo();
    ofFbo(const ofFbo&) = delete;
    ofFbo& operator=(const ofFbo&) = delete;

    // Releases any earlier allocation first. An empty size is reported ("width and height have to be more
    // than 0", module "ofFbo") and leaves the image unallocated. More samples than the GL offers are
    // reduced to its maximum.
    void allocate(Settings settings);
    void allocate(int width, int height, int internalformat = GL_RGBA, int numSamples = 0);
    void clear();
    bool isAllocated() const;

    // Makes the image the drawing target and saves the renderer's style, viewport and matrices. With
    // setupScreen the viewport and matrices are set for the image: top-left origin, y down, so drawing its
    // texture back at (0, 0) shows it upright. end() puts back the previous target, viewport, matrices
    // and style.
    void begin(bool setupScreen = true);
    void end();

    ofTexture& getTexture();
    const ofTexture& getTexture() const;
    ofTexture& getTexture(int attachmentPoint);
    // The depth texture when depthStencilAsTexture was set.
    ofTexture& getDepthTexture();

    float getWidth() const;
    float getHeight() const;
    const Settings& getSettings() const { return settings; }
    GLuint getId() const;
    // The framebuffer that drawing goes to: the multisampled one of a multisampled image, else getId().
    GLuint getIdDrawBuffer() const;

    void draw(float x, float y) const;
    void draw(float x, float y, float width, float height) const;

    // The colour buffer read back as RGBA, top row first.
    void readToPixels(ofPixels& pixels, int attachmentPoint = 0) const;
    void readToPixels(ofFloatPixels& pixels, int attachmentPoint = 0) const;

    // The largest sample count the current GL context offers for an image.
    static int maxSamples();

private:
    struct Framebuffers;
    void resolve();

    Settings settings;
    std::vector<ofTexture> colorTextures;
    ofTexture depthTexture;
    std::unique_ptr<Framebuffers> gl;
    GLint previousDrawFramebuffer = 0;
    GLint previousReadFramebuffer = 0;
    bool bound = false;
};
