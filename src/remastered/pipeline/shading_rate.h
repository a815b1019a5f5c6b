#pragma once
// Where the picture is flat the scene can be shaded at a coarser rate without visible loss.
// With GL_NV_shading_rate_image, each frame measures tile by tile how much the previous
// frame's picture changes along x and along y, writes a rate image (full, half along x, half
// along y, or both) and binds it for the frame's scene drawing. Drivers without the extension
// (Mesa's among them) never get this far: the rate image stays unused.
#include <functional>

#include <GL/glew.h>

namespace vorn::gl {
class Program;
}

namespace vorn::remastered {

// The frame's facts the step decides from.
struct ShadingRateFrame {
    PFNGLBINDSHADINGRATEIMAGENVPROC bind = nullptr; // null without the extension
    bool setting = true;                            // the modern setting "vrs"
    int debugView = 0;
    bool temporal = false; // the temporal step (own TAA or a vendor upscaler) runs this frame
    bool fxaa = true;      // the modern setting "fxaa"
    int width = 0, height = 0;
    GLuint ldr = 0; // the previous frame's picture, its luma in alpha
    int ldrWidth = 0, ldrHeight = 0;
    int tile = 16;            // pixels per rate texel
    float threshold = 0.025f; // the modern setting "vrsThreshold"
};

class ShadingRateImage {
public:
    ShadingRateImage() = default;
    ~ShadingRateImage() { release(); }
    ShadingRateImage(const ShadingRateImage&) = delete;
    ShadingRateImage& operator=(const ShadingRateImage&) = delete;

    // Once a frame before the scene is drawn, after the screen-space ambient occlusion and
    // before the depth-of-field focus: true (the rate image bound for the scene) when every
    // condition holds; false, and nothing drawn, otherwise.
    bool update(const ShadingRateFrame& frame, gl::Program& rate, const std::function<void()>& fullscreenTriangle);
    // Writes the rate image of a picture: one R8UI texel per tile (made again when the tile
    // counts change). Leaves the rate image's framebuffer bound.
    void measure(GLuint ldr, int width, int height, int tile, float threshold, gl::Program& rate,
                 const std::function<void()>& fullscreenTriangle);

    // Draws the rate image over the framebuffer that is bound, across the viewport at the
    // origin: tiles at the full rate stay as they are, tiles coarse in both directions are
    // tinted green and tiles coarse in one direction yellow, at 0.3 opacity. Nothing without
    // a measured image. Leaves blending off and the depth test on.
    void show(gl::Program& program, const std::function<void()>& fullscreenTriangle) const;

    bool inUse() const { return inUse_; }
    GLuint texture() const { return texture_; }
    int tilesWide() const { return tiles_[0]; }
    int tilesHigh() const { return tiles_[1]; }
    void release();

private:
    GLuint texture_ = 0, framebuffer_ = 0;
    int tiles_[2] = {0, 0};
    int tile_ = 16; // pixels per rate texel of the last measure
    bool inUse_ = false;
};

} // namespace vorn::remastered
