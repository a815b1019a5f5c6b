#pragma once
// GLSL: the normal of a surface carried by a linear map, defined for every map a node's
// matrix can be, singular ones too. Prepended to the vertex texts that turn mesh normals
// into the world.
namespace vorn::shaders {

extern const char* const kSurfaceNormal;

} // namespace vorn::shaders
