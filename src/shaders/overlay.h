#pragma once
// GLSL of the 2D overlay ("overlay") and of the pane mask's silhouettes ("paneMask").
namespace vorn::shaders {

extern const char* const kOverlayVertex;
extern const char* const kOverlayFragment; // follows kTextureAlphaWeighted
extern const char* const kPaneMaskVertex;
extern const char* const kPaneMaskFragment;

} // namespace vorn::shaders
