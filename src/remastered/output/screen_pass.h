#pragma once
// What the screen passes of this folder share: a texture on a unit, a target with its viewport.
#include <GL/glew.h>

#include <cstdint>

#include "gl/framebuffer.h"

namespace vorn::remastered {

inline void bindTexture2D(int unit, uint32_t texture) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
}

inline void drawInto(const gl::Framebuffer& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, target.width, target.height);
}

} // namespace vorn::remastered
