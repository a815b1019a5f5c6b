#include "remastered/pipeline/scene_pass.h"

namespace vorn::remastered {
namespace {

// Level 0 of a texture drawn into at w x h, sampled texel by texel; clamped at its edges when
// asked. Left unbound.
GLuint nearestTexture(GLenum internalFormat, int w, int h, bool clampEdges) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, internalFormat, w, h);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (clampEdges) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// A new framebuffer with the colour texture and, when not 0, the depth-stencil texture; the
// draw framebuffer bound before is bound again. False when it is not complete (the
// framebuffer is still made, for the caller's release).
bool attachTargets(GLuint& framebuffer, GLuint colour, GLuint depth) {
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    if (depth) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return complete;
}

} // namespace

bool ColourTarget::ensure(int w, int h, GLenum internalFormat) {
    if (w <= 0 || h <= 0) return false;
    if (framebuffer && width == w && height == h) return true;
    release();
    texture = nearestTexture(internalFormat, w, h, true);
    if (!attachTargets(framebuffer, texture, 0)) {
        release();
        return false;
    }
    width = w;
    height = h;
    return true;
}

void ColourTarget::release() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (texture) glDeleteTextures(1, &texture);
    framebuffer = texture = 0;
    width = height = 0;
}

bool PrepassTarget::ensure(int w, int h) {
    if (w <= 0 || h <= 0) return false;
    if (framebuffer && width == w && height == h) return true;
    release();
    normals = nearestTexture(GL_RGBA8, w, h, false);
    depth = nearestTexture(GL_DEPTH24_STENCIL8, w, h, false);
    if (!attachTargets(framebuffer, normals, depth)) {
        release();
        return false;
    }
    width = w;
    height = h;
    return true;
}

void PrepassTarget::release() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (normals) glDeleteTextures(1, &normals);
    if (depth) glDeleteTextures(1, &depth);
    framebuffer = normals = depth = 0;
    width = height = 0;
    drawn = false;
}

} // namespace vorn::remastered
