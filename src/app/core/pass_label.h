#pragma once
// The name of what is being drawn now (a pass or a step of one), so that a GL error line can
// say after which pass it came. Renderers and the GPU profiler write it; the GL debug output
// reads it. Main thread only; the texts are static and never copied.
namespace vorn {

// Null until a renderer first sets it.
extern const char* glDebugLabel;

} // namespace vorn
