#pragma once
// Geometry helpers shared by the classic effects: the rotation that turns sprites and
// particles to the camera, the matrix-to-quaternion conversion it rests on, and index
// builders for triangle fans and strips.
#include <cstdint>
#include <vector>

#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn::render {

// The rotation of the conjugate of quat(a) · quat(b), without translation. With a the
// identity and b a camera's view it is the camera's orientation in the world: its first
// column points right on the screen and its second up.
Mat4 relativeRotation(const Mat4& a, const Mat4& b);

// The rotation part of m as a quaternion (w, x, y, z); the identity when no case of the
// conversion is numerically safe.
Quat quatFromMatrix(const Mat4& m);

// Triangles (ids[0], ids[i - 1], ids[i]) for i = 2 .. n - 1.
void appendFan(std::vector<uint16_t>& list, const uint16_t* ids, int n);
// Triangles of a strip, every second one turned so that all keep the first one's winding.
void appendStrip(std::vector<uint16_t>& list, const uint16_t* ids, int n);

// Appends an effect's dynamic mesh with opacity 1, position (0, 0, 0) and no extra value;
// the caller may change those on the returned record.
DynamicMesh& addEffectMesh(RenderWorld& world, const ClassicMaterial& material, const DynamicVertex* vertices,
                           int vertexCount, const uint16_t* indices, int indexCount, const Mat4& transform,
                           DrawPass pass, EffectKind kind);

} // namespace vorn::render
