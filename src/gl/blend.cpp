/*
 * Maps one blend mode and a depth-write flag onto the context's blend and depth-mask state, which
 * stays set until something changes it.
 */
#include "gl/blend.h"

#include <GL/glew.h>

namespace vorn::gl {

void setBlend(BlendMode mode, bool depthWrite) {
    switch (mode) {
    case BlendMode::Opaque:
    // The old blend factors stay, without effect while blending is off.
    case BlendMode::AlphaTest: glDisable(GL_BLEND); break;
    case BlendMode::Alpha:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BlendMode::Add:
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    case BlendMode::AddAlpha:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    }
    glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
}

} // namespace vorn::gl
