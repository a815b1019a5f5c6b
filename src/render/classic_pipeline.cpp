/*
 * Clears the window's framebuffer for a frame and makes the pipeline with the player's alpha
 * setting applied. init() checks that an OpenGL context is current, which the GL calls in render()
 * rely on.
 */
#include "render/classic_pipeline.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include "app/base/log.h"
#include "app/base/settings.h"

namespace vorn::render {

ClassicPipeline::~ClassicPipeline() = default;

bool ClassicPipeline::init() {
    if (!SDL_GL_GetCurrentContext()) {
        logError("classic: no OpenGL context is current");
        return false;
    }
    logInfo("ClassicPipeline ready");
    return true;
}

void ClassicPipeline::render(const RenderWorld& world, int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    // glClear obeys the scissor box and the write masks, so state left by an earlier draw could
    // keep part of the buffers from being cleared.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(world.clearColor[0], world.clearColor[1], world.clearColor[2], world.clearColor[3]);
    GLbitfield bits = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    // Without the flag the colours already in the framebuffer stay.
    if (world.clearColorBuffer) bits |= GL_COLOR_BUFFER_BIT;
    glClear(bits);
}

std::unique_ptr<IRenderPipeline> makeClassicPipeline(const Settings& settings) {
    auto p = std::make_unique<ClassicPipeline>();
    p->emulate16BitTextureAlpha = settings.emulate16BitTextureAlpha;
    return p;
}

} // namespace vorn::render
