/*
 * Builds a render target from a colour texture, which may be left out, and a combined
 * depth-stencil attachment. ensure compares the request with the recorded size and formats, and on
 * a difference releases the old objects before making new ones. The GL names are 0 while nothing
 * is held.
 */
#include "gl/framebuffer.h"

#include "app/core/log.h"

namespace vorn::gl {
namespace {

// Chooses the pixel type ensure passes with the colour format; formats not listed go with unsigned
// bytes.
bool isFloatFormat(GLenum f) {
    return f == GL_R16F || f == GL_RG16F || f == GL_RGB16F || f == GL_RGBA16F || f == GL_R11F_G11F_B10F;
}

} // namespace

void allocateTargetTexture(GLuint& texture, GLenum internalFormat, int w, int h, GLenum format, GLenum type,
                           GLenum filter) {
    if (!texture) glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), w, h, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void Framebuffer::release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (colour) glDeleteTextures(1, &colour);
    if (depth) {
        if (depthIsTexture) glDeleteTextures(1, &depth);
        else glDeleteRenderbuffers(1, &depth);
    }
    // The zeros let release run again, as in the destructor, without deleting twice, and make the
    // next ensure rebuild.
    fbo = colour = depth = 0;
}

bool Framebuffer::ensure(int w, int h, GLenum format, bool depthAsTexture) {
    if (fbo && w == width && h == height && format == colourFormat && depthAsTexture == depthIsTexture) return true;
    // Must come before the fields change: release reads the old depthIsTexture to choose between
    // deleting a texture and a renderbuffer.
    release();
    width = w;
    height = h;
    colourFormat = format;
    depthIsTexture = depthAsTexture;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);

    if (format == 0) {
        // With no colour attachment, drawing and reading of colour are switched off for this
        // framebuffer.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    } else {
        allocateTargetTexture(colour, format, w, h, GL_RGBA, isFloatFormat(format) ? GL_FLOAT : GL_UNSIGNED_BYTE,
                              GL_LINEAR);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    }

    if (depthAsTexture) {
        allocateTargetTexture(depth, GL_DEPTH24_STENCIL8, w, h, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    } else {
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    }

    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // A rebuild leaves the default framebuffer bound, so callers bind fbo themselves before
    // drawing.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        logError("framebuffer {}x{} incomplete", w, h);
        return false;
    }
    return true;
}

} // namespace vorn::gl
