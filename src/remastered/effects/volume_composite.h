#pragma once
// The two steps the reduced-resolution volumes (the fog banks, the smoke) share around their
// march: the scene's depth drawn down to the march's size, and the march brought up over the
// full-size HDR colour, each low texel weighed by how near it lies to the pixel and how near
// its depth is to the pixel's.
#include <GL/glew.h>

#include "gl/framebuffer.h"
#include "gl/program.h"

namespace vorn::remastered {

// The pipeline's full-screen triangle from an empty vertex array.
void fullScreenTriangle(GLuint emptyVertexArray);

// Draws sceneDepth into depthCopy (R32F) with the full-screen copy program; the viewport,
// depth test and blending are the caller's.
void copyDepthDown(gl::Program& copy, const gl::Framebuffer& depthCopy, GLuint sceneDepth, GLuint emptyVertexArray);

// The march's set-up: volume (RGBA16F) and depthCopy (R32F) made at w x h, culling (the scene
// leaves clockwise fronts, which the full-screen triangle is not), the depth test, depth
// writes and blending off, the viewport at w x h, and sceneDepth drawn down into depthCopy.
// False, with nothing drawn, when a target cannot be made.
bool beginVolumeMarch(gl::Framebuffer& volume, gl::Framebuffer& depthCopy, int w, int h, gl::Program& copy,
                      GLuint sceneDepth, GLuint emptyVertexArray);

// Over the bound full-size target at width x height: the scene times the march's
// transmittance (its alpha) plus its light (one, source alpha). Leaves blending off and texture
// unit 0 active.
void compositeVolume(gl::Program& composite, const gl::Framebuffer& volume, const gl::Framebuffer& depthCopy,
                     GLuint sceneDepth, int width, int height, GLuint emptyVertexArray);

} // namespace vorn::remastered
