#pragma once
// A render target: a framebuffer with an optional colour texture and a depth-stencil
// attachment (texture or renderbuffer), rebuilt only when its size or formats change.
#include <GL/glew.h>

namespace vorn::gl {

// Level 0 of a 2D texture that is drawn into: made when texture is 0, allocated at w x h
// without data, the filter both ways and clamped at the edges; left bound.
void allocateTargetTexture(GLuint& texture, GLenum internalFormat, int w, int h, GLenum format, GLenum type,
                           GLenum filter);

class Framebuffer {
public:
    GLuint fbo = 0;
    GLuint colour = 0; // colour texture; 0 when depth only
    GLuint depth = 0;  // depth-stencil texture or renderbuffer
    int width = 0;
    int height = 0;
    GLenum colourFormat = GL_RGBA8; // 0: no colour attachment
    bool depthIsTexture = false;

    Framebuffer() = default;
    ~Framebuffer() { release(); }
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    // Called every frame with the current size: returns at once, without a GL call, when
    // nothing changed; otherwise makes the objects again. False when incomplete (logged).
    bool ensure(int width, int height, GLenum colourFormat, bool depthAsTexture);
    // Deletes the objects; the recorded size and formats stay.
    void release();
    GLuint depthTexture() const { return depthIsTexture ? depth : 0; }
};

} // namespace vorn::gl
