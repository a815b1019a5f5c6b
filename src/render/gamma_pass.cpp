/*
 * Redirects a frame that needs correction into an offscreen target and later draws that target to
 * the output through the gamma shader. Each frame calls begin(), draws the scene, then calls
 * apply() with the same size; active_ carries the choice between the two.
 */
#include "render/gamma_pass.h"

#include <cmath>

#include "gl/blend.h"
#include "render/world/render_world.h"
#include "shaders/gamma.h"

namespace vorn::render {
namespace {

// A value that is not a number counts as not neutral.
bool neutral(const RenderWorld& world) { return world.brightness == 0 && world.contrast == 1; }

} // namespace

bool GammaPass::init() {
    if (!buildProgram()) return false;
    createVertexArray();
    return true;
}

bool GammaPass::buildProgram() { return program_.build("gamma", shaders::kGammaVertex, shaders::kGammaFragment); }

void GammaPass::createVertexArray() {
    vertexArray_.bind();
    glBindVertexArray(0);
}

void GammaPass::releaseGl() {
    // The swap leaves an empty vertex array behind, so createVertexArray() must run again before
    // the next apply().
    gl::VertexArray gone;
    std::swap(gone, vertexArray_);
    scene_.release();
    active_ = false;
}

void GammaPass::begin(const RenderWorld& world, int width, int height) {
    active_ = false;
    // If the target cannot be made, the frame goes to the output uncorrected rather than being
    // lost. A range above 1 needs the float format, as RGBA8 would clip the scene at 1 before the
    // correction.
    if (!neutral(world) && scene_.ensure(width, height, range > 1 ? GL_RGBA16F : GL_RGBA8, false)) {
        active_ = true;
        glBindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, output);
    }
    glViewport(0, 0, width, height);
}

void GammaPass::apply(const RenderWorld& world, int width, int height) {
    if (!active_ || scene_.width != width || scene_.height != height || !scene_.fbo) return;
    glBindFramebuffer(GL_FRAMEBUFFER, output);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    gl::setBlend(gl::BlendMode::Opaque, false);
    program_.use();
    program_.setInt("uScene", 0);
    program_.setFloat("uContrast", world.contrast);
    program_.setFloat("uBrightness", world.brightness / 65535.0f);
    program_.setFloat("uMax", range);
    glActiveTexture(GL_TEXTURE0);
    glBindSampler(0, 0);
    glBindTexture(GL_TEXTURE_2D, scene_.colour);
    vertexArray_.bind();
    // The three vertices come without any vertex buffer, but a core profile still requires a bound
    // vertex array.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glEnable(GL_DEPTH_TEST);
    // A depth clear obeys the depth mask, so writes must be on again before the next frame clears.
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
}

} // namespace vorn::render
