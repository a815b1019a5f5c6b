/*
 * Turns the previous frame's picture into a small integer texture of shading rates and binds it
 * for the scene. update decides each frame whether that is possible, measure does the drawing, and
 * show lays the last result over the picture. The texture outlives a frame that is refused, so
 * inUse, not the texture handle, tells whether the current frame uses it.
 */
#include "remastered/pipeline/shading_rate.h"

#include "gl/program.h"

namespace vorn::remastered {

// Needs the GL context current, also when the destructor calls it. Zeroed handles make a second
// call harmless and let the next measure build everything again.
void ShadingRateImage::release() {
    if (texture_) glDeleteTextures(1, &texture_);
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    texture_ = framebuffer_ = 0;
    tiles_[0] = tiles_[1] = 0;
    inUse_ = false;
}

bool ShadingRateImage::update(const ShadingRateFrame& f, gl::Program& rate,
                              const std::function<void()>& fullscreenTriangle) {
    // Cleared first so that the early return below leaves the right answer behind.
    inUse_ = false;
    // The picture measured must be the previous frame's at this size: right after a change
    // of render size the old picture does not fit, and that frame shades at the full rate.
    if (!f.bind || !f.setting || f.debugView != 0 || f.temporal || !f.fxaa || !f.ldr || f.width != f.ldrWidth ||
        f.height != f.ldrHeight)
        return false;
    measure(f.ldr, f.width, f.height, f.tile, f.threshold, rate, fullscreenTriangle);
    f.bind(texture_);
    inUse_ = true;
    return true;
}

void ShadingRateImage::measure(GLuint ldr, int width, int height, int tile, float threshold, gl::Program& rate,
                               const std::function<void()>& fullscreenTriangle) {
    // Rounded up so that a partial tile at the edge gets a texel: 1920 x 1080 with tiles of 16
    // gives 120 x 68. The tile size must not be 0.
    const int tw = (width + tile - 1) / tile, th = (height + tile - 1) / tile;
    // glTexStorage2D fixes the size for good, so new tile counts need a new texture. The
    // framebuffer object is kept and only gets a new attachment.
    if (tw != tiles_[0] || th != tiles_[1] || !texture_) {
        if (texture_) glDeleteTextures(1, &texture_);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_R8UI, tw, th);
        // Integer textures cannot be filtered linearly, and the default filter would also ask for
        // mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (!framebuffer_) glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        tiles_[0] = tw;
        tiles_[1] = th;
    }
    tile_ = tile;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    const GLenum target = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &target);
    glViewport(0, 0, tw, th);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    rate.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, ldr);
    rate.setInt("uLdr", 0);
    rate.setInt("uTile", tile);
    rate.setFloat("uThreshold", threshold);
    fullscreenTriangle();
    glEnable(GL_DEPTH_TEST);
}

void ShadingRateImage::show(gl::Program& program, const std::function<void()>& fullscreenTriangle) const {
    if (!texture_) return;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    program.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    program.setInt("uRate", 0);
    program.setInt("uTile", tile_);
    fullscreenTriangle();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

} // namespace vorn::remastered
