#pragma once
// Whether the calling thread has an OpenGL context current, asked of the window system's GL
// library (GLX, else EGL) without a window layer in between.
namespace vorn::platform {

bool glContextCurrent();

} // namespace vorn::platform
