#pragma once

#include "ofFbo.h"

// Offscreen images whose size comes from a settings file: sizes are kept to what the current GL context can
// allocate, and a size that still gives no framebuffer leaves the image as it was.

// The largest width and height the current GL context allows an image made from these settings: its colour
// textures of their target and, where renderbuffers are used (multisampling, depth, stencil), their size.
int maxFboSide(const ofFbo::Settings& settings);

// The settings with width and height cut to maxFboSide.
ofFbo::Settings fittedToGL(ofFbo::Settings settings);

// Allocates the image from the settings fitted to the GL. When that gives no framebuffer (a side below 1, an
// incomplete framebuffer), prints one message naming the image and both sizes, allocates the image again as
// it was before, and returns false.
bool allocateOrKeep(ofFbo& image, const ofFbo::Settings& settings, const char* imageName);
