#pragma once
// What the screen passes of this folder share: a texture on a unit, a target with its viewport.
#include <GL/glew.h>

#include <cstdint>
#include <initializer_list>

#include "gl/framebuffer.h"
#include "gl/program.h"

namespace vorn::remastered {

inline void bindTexture2D(int unit, uint32_t texture) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
}

// A texture a screen pass samples, by its uniform's name.
struct ScreenInput {
    const char* uniform;
    uint32_t texture;
};

// Binds the inputs to units 0, 1, ... in their order and names the units in the program (which
// is made current).
inline void bindInputs(gl::Program& program, std::initializer_list<ScreenInput> inputs) {
    program.use();
    int unit = 0;
    for (const ScreenInput& in : inputs) {
        bindTexture2D(unit, in.texture);
        program.setInt(in.uniform, unit++);
    }
}

inline void drawInto(const gl::Framebuffer& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, target.width, target.height);
}

} // namespace vorn::remastered
