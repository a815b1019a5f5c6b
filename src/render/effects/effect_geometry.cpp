/*
 * Helps effects with rotations, triangle lists and the queueing of their meshes. Matrices become
 * quaternions, stored w first, by way of the trace or, when that is not positive, of one diagonal
 * element. The fan and strip helpers append plain triangles to an index list, and addEffectMesh
 * records a mesh in the world by pointer without copying its data.
 */
#include "render/effects/effect_geometry.h"

#include <cmath>

namespace vorn::render {
namespace {

// One diagonal case of the conversion; false when its root is too small to divide by.
bool axisCase(const Mat4& m, int axis, Quat& q) {
    float s = 0;
    switch (axis) {
    case 0: s = m[0] - (m[10] + m[5]) + 1; break;
    case 1: s = m[5] - (m[10] + m[0]) + 1; break;
    default: s = m[10] - (m[5] + m[0]) + 1; break;
    }
    s = s > 0 ? std::sqrt(s) : 0;
    // The root is twice the component being solved for, so a small one would magnify rounding
    // errors in the other three.
    if (s <= 0.1f) return false;
    const float f = 0.5f / s;
    switch (axis) {
    case 0: q = {(m[6] - m[9]) * f, s / 2, (m[4] + m[1]) * f, (m[8] + m[2]) * f}; break;
    case 1: q = {(m[8] - m[2]) * f, (m[4] + m[1]) * f, s / 2, (m[9] + m[6]) * f}; break;
    default: q = {(m[1] - m[4]) * f, (m[8] + m[2]) * f, (m[9] + m[6]) * f, s / 2}; break;
    }
    return true;
}

} // namespace

Quat quatFromMatrix(const Mat4& m) {
    Quat q;
    const float d = m[0] + m[5] + m[10];
    // A positive trace means that w is large enough to divide by. The identity has d = 3, so s = 2
    // and the result is (1, 0, 0, 0).
    if (d > 0) {
        const float s = std::sqrt(d + 1);
        const float f = 0.5f / s;
        return {s / 2, (m[6] - m[9]) * f, (m[8] - m[2]) * f, (m[1] - m[4]) * f};
    }
    int order[3];
    // Picks which axis to try first; the others serve only if its root is too small. A half turn
    // about x has the diagonal 1, -1, -1 and takes axis 0, where s = 2 and x = 1.
    if (m[0] < m[10]) order[0] = 2, order[1] = 0, order[2] = 1;
    else if (m[0] > m[5]) order[0] = 0, order[1] = 2, order[2] = 1;
    else order[0] = 1, order[1] = 2, order[2] = 0;
    for (int axis : order)
        if (axisCase(m, axis, q)) return q;
    // The three values under the roots add up to 3 - d, at least 3 here, so one case succeeds for
    // any finite diagonal. This is left for NaN.
    return Quat{};
}

Mat4 relativeRotation(const Mat4& a, const Mat4& b) {
    Quat q = quatMultiply(quatFromMatrix(a), quatFromMatrix(b));
    // Negating x, y and z gives the conjugate, which for a unit quaternion is the inverse
    // rotation. Translations in a and b play no part, since the conversion doesn't read them.
    q.x = -q.x;
    q.y = -q.y;
    q.z = -q.z;
    return rotation(q);
}

void appendFan(std::vector<uint16_t>& list, const uint16_t* ids, int n) {
    // Five ids give (0,1,2), (0,2,3) and (0,3,4); fewer than three give nothing.
    for (int i = 2; i < n; ++i) list.insert(list.end(), {ids[0], ids[i - 1], ids[i]});
}

void appendStrip(std::vector<uint16_t>& list, const uint16_t* ids, int n) {
    for (int k = 0; k + 2 < n; ++k) {
        // Every second triangle of a strip runs the other way round, so its last two ids are
        // swapped to keep one winding: four ids give (0,1,2) and (1,3,2).
        if (k % 2 == 0) list.insert(list.end(), {ids[k], ids[k + 1], ids[k + 2]});
        else list.insert(list.end(), {ids[k], ids[k + 2], ids[k + 1]});
    }
}

DynamicMesh& addEffectMesh(RenderWorld& world, const ClassicMaterial& material, const DynamicVertex* vertices,
                           int vertexCount, const uint16_t* indices, int indexCount, const Mat4& transform,
                           DrawPass pass, EffectKind kind) {
    DynamicMesh& m = world.dynamicMeshes.emplace_back();
    // The material, vertices and indices stay the caller's and must outlive the drawing of the
    // frame.
    m.material = &material;
    m.vertices = vertices;
    m.vertexCount = vertexCount;
    m.indices = indices;
    m.indexCount = indexCount;
    m.world = transform;
    m.pass = pass;
    m.kind = kind;
    return m;
}

} // namespace vorn::render
