#pragma once
// Applies the player's brightness and contrast to the finished frame. begin() sends a
// frame with neutral values straight to the output; otherwise it redirects the frame into
// a framebuffer of its own, which apply() draws into the output with the correction.
#include <GL/glew.h>

#include "gl/buffer.h"
#include "gl/framebuffer.h"
#include "gl/program.h"

namespace vorn::render {

class RenderWorld;

class GammaPass {
public:
    GLuint output = 0; // the framebuffer that receives the final image (0: the window's)
    float range = 1;   // upper clamp of the output; above 1 for HDR output

    bool init();
    bool buildProgram();
    void createVertexArray();
    // Drops the vertex array and the scene framebuffer (before drawing on another context).
    void releaseGl();
    void setRange(float max) { range = max; }

    // Binds where the frame is drawn and sets the viewport.
    void begin(const RenderWorld& world, int width, int height);
    // Draws the redirected frame into the output with the correction.
    void apply(const RenderWorld& world, int width, int height);

    bool active() const { return active_; }
    const gl::Framebuffer& scene() const { return scene_; }

private:
    gl::Program program_;
    gl::Framebuffer scene_;
    gl::VertexArray vertexArray_;
    bool active_ = false;
};

} // namespace vorn::render
