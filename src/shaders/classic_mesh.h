#pragma once
// GLSL of "classic.mesh": the Direct3D 7 fixed-function model (per-vertex lighting with up
// to eight lights, material colours, texture stage colour and alpha operations, alpha
// test, linear fog, sphere mapping, rigid joint skinning) in one program.
namespace vorn::shaders {

// The vertex body; the surface-normal function goes before it.
extern const char* const kClassicMeshVertex;
// The fragment body; the alpha-weighted filtering function goes before it.
extern const char* const kClassicMeshFragment;

} // namespace vorn::shaders
