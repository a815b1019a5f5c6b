#pragma once
// GLSL: a bilinear filter in which every texel's colour counts by its alpha, so that
// transparent texels do not darken the edges of cut-out textures. Prepended to the
// fragment texts of the programs that sample such textures.
namespace vorn::shaders {

extern const char* const kTextureAlphaWeighted;

} // namespace vorn::shaders
