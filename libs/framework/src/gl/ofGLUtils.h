#pragma once

// GL entry points come from GLEW; include it before any other GL header.
#include <GL/glew.h>

// Identity of the GL context current on this thread, used by GL objects to delete their names only where
// those names mean the same objects. Both are 0 when no context is current.
// A context id is unique for the life of the process; a share group id is shared by every context that
// shares objects (textures, buffers, programs) with another.
int ofGLCurrentContextId();
int ofGLCurrentShareGroupId();

// Pixel transfer format and type that fit a texture's internal format (for allocation without data).
GLenum ofGLPixelFormatForInternalFormat(GLint internalFormat);
GLenum ofGLPixelTypeForInternalFormat(GLint internalFormat);
// The sized format a renderbuffer takes for an unsized internal format (GL_RGBA -> GL_RGBA8 ...).
GLint ofGLSizedInternalFormat(GLint internalFormat);
