/*
 * Allocates the scene pass's textures and selects which of them fragments are written to. Resizing
 * frees the old set before making the new one, and ends with framebuffer 0 bound, so the caller
 * must bind the target before drawing. The selection and clearing functions take no target: they
 * act on whichever draw framebuffer is bound at the call.
 */
#include "remastered/pipeline/scene_targets.h"

#include "app/core/log.h"
#include "gl/framebuffer.h"

namespace vorn::remastered {

bool SceneTargets::resize(int w, int h) {
    // The framebuffer test matters because release() keeps the size: after it, equal dimensions
    // alone would not mean the textures exist.
    if (w == width && h == height && framebuffer) return true;
    release();
    width = w;
    height = h;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenTextures(4, colour);
    const GLenum formats[4] = {GL_RGBA16F, GL_RGBA16F, GL_RGBA8, GL_RGBA8};
    const GLenum types[4] = {GL_FLOAT, GL_FLOAT, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE};
    for (int i = 0; i < 4; ++i) {
        gl::allocateTargetTexture(colour[i], formats[i], w, h, GL_RGBA, types[i], GL_LINEAR);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, colour[i], 0);
    }
    gl::allocateTargetTexture(depth, GL_DEPTH24_STENCIL8, w, h, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    // Draw buffers are state of the framebuffer object, and a new one writes to attachment 0 only.
    drawToAllTargets();
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!complete) logError("scene targets {}x{} incomplete", w, h);
    return complete;
}

void SceneTargets::release() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    for (GLuint& c : colour)
        if (c) {
            glDeleteTextures(1, &c);
            c = 0;
        }
    if (depth) glDeleteTextures(1, &depth);
    framebuffer = depth = 0;
}

void drawToAllTargets() {
    const GLenum buffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};
    glDrawBuffers(4, buffers);
}

void drawToFirstTarget() {
    const GLenum buffers[4] = {GL_COLOR_ATTACHMENT0, GL_NONE, GL_NONE, GL_NONE};
    glDrawBuffers(4, buffers);
}

// glClearBufferfv counts draw buffers, not attachments, so drawToAllTargets() must be in force:
// after drawToFirstTarget() entries 1 to 3 are GL_NONE and nothing is cleared.
void clearAuxTargets() {
    const GLfloat zero[4] = {0, 0, 0, 0};
    for (GLint i = 1; i <= 3; ++i) glClearBufferfv(GL_COLOR, i, zero);
}

} // namespace vorn::remastered
