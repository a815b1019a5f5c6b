#pragma once
// Whether the calling thread has an OpenGL context current, asked of the window system's GL
// library (GLX, else EGL) without a window layer in between.
namespace vorn::platform {

bool glContextCurrent();

// The calling thread's current context (GLX's, else EGL's), or null: tells two contexts apart.
void* currentGlContext();

} // namespace vorn::platform
