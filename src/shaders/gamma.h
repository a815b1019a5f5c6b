#pragma once
// GLSL of the brightness and contrast pass ("gamma"): one screen-covering triangle.
namespace vorn::shaders {

extern const char* const kGammaVertex;
extern const char* const kGammaFragment;

} // namespace vorn::shaders
