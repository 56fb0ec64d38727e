/*
 * Maps a texture or renderbuffer internal format to the pixel transfer format, pixel type and
 * sized format that GL expects with it, each through a switch over GLenum values. The three
 * functions keep no state and can be called in any order.
 */
#include "ofGLUtils.h"

// Depth and depth-stencil formats go to their own base format, and the red, luminance, rg and rgb
// forms go to their unsized base. Anything else, such as GL_RGBA8 or an unknown value, falls to
// GL_RGBA.
GLenum ofGLPixelFormatForInternalFormat(GLint internalFormat) {
    switch (internalFormat) {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F: return GL_DEPTH_COMPONENT;
    case GL_DEPTH_STENCIL:
    case GL_DEPTH24_STENCIL8:
    case GL_DEPTH32F_STENCIL8: return GL_DEPTH_STENCIL;
    case GL_RED:
    case GL_R8:
    case GL_R16:
    case GL_R16F:
    case GL_R32F: return GL_RED;
    case GL_LUMINANCE:
    case GL_LUMINANCE8: return GL_LUMINANCE;
    case GL_RG:
    case GL_RG8:
    case GL_RG16:
    case GL_RG16F:
    case GL_RG32F: return GL_RG;
    case GL_RGB:
    case GL_RGB8:
    case GL_RGB16:
    case GL_RGB16F:
    case GL_RGB32F: return GL_RGB;
    default: return GL_RGBA;
    }
}

// Packed depth-stencil formats need their packed types, and depth and float formats take GL_FLOAT.
// Every other value, for example GL_RGBA8 or GL_LUMINANCE, takes GL_UNSIGNED_BYTE.
GLenum ofGLPixelTypeForInternalFormat(GLint internalFormat) {
    switch (internalFormat) {
    case GL_DEPTH_STENCIL:
    case GL_DEPTH24_STENCIL8: return GL_UNSIGNED_INT_24_8;
    case GL_DEPTH32F_STENCIL8: return GL_FLOAT_32_UNSIGNED_INT_24_8_REV;
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F:
    case GL_R16F:
    case GL_R32F:
    case GL_RG16F:
    case GL_RG32F:
    case GL_RGB16F:
    case GL_RGB32F:
    case GL_RGBA16F:
    case GL_RGBA32F: return GL_FLOAT;
    default: return GL_UNSIGNED_BYTE;
    }
}

// Unsized base formats get an 8-bit sized form, or a 24-bit one for depth. Values that are already
// sized or not listed pass through unchanged, so GL_RGBA16F stays GL_RGBA16F.
GLint ofGLSizedInternalFormat(GLint internalFormat) {
    switch (internalFormat) {
    case GL_RGBA: return GL_RGBA8;
    case GL_RGB: return GL_RGB8;
    case GL_RG: return GL_RG8;
    case GL_RED: return GL_R8;
    case GL_DEPTH_COMPONENT: return GL_DEPTH_COMPONENT24;
    case GL_DEPTH_STENCIL: return GL_DEPTH24_STENCIL8;
    default: return internalFormat;
    }
}
