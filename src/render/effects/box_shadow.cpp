/*
 * Turns the boxes around a model's joints into flat, coloured geometry on the floor. Each update
 * empties the vertices, adds eight per box and then matches the index list to the number of boxes.
 * draw() hands the world pointers into this object's own vectors and material, so the object must
 * stay alive and unchanged until the frame has been drawn.
 */
#include "render/effects/box_shadow.h"

#include "render/effects/effect_geometry.h"
#include "scene/model.h"

namespace vorn::render {
namespace {
// Twelve triangles over a box's eight corners.
constexpr uint16_t kBoxTriangles[36] = {0, 2, 1, 0, 3, 2, 1, 6, 5, 1, 2, 6, 5, 7, 4, 5, 6, 7,
                                        4, 3, 0, 4, 7, 3, 4, 1, 5, 4, 0, 1, 3, 7, 2, 7, 6, 2};
} // namespace

std::unique_ptr<BoxShadow> BoxShadow::create() { return std::make_unique<BoxShadow>(); }

void BoxShadow::update(const scene::Model& model, const scene::Pose& pose, float floorY, uint32_t colour) {
    begin();
    for (const scene::JointBox& box : model.jointBoxes)
        if (box.node >= 0 && size_t(box.node) < pose.world.size())
            addBox(pose.world[size_t(box.node)], box.boxMin, box.boxMax, floorY, colour);
    finish();
}

void BoxShadow::addBox(const Mat4& nodeWorld, const Vec3& boxMin, const Vec3& boxMax, float floorY, uint32_t colour) {
    const float centre = (boxMin.x + boxMax.x) / 2;
    // Widened about the centre along the node's own x axis only: -1 to 3 becomes -2.4 to 4.4.
    const float half = (boxMax.x - boxMin.x) / 2 * 1.7f;
    const float x0 = centre - half, x1 = centre + half;
    const Vec3 corners[8] = {{x0, boxMin.y, boxMin.z}, {x1, boxMin.y, boxMin.z}, {x1, boxMax.y, boxMin.z},
                             {x0, boxMax.y, boxMin.z}, {x0, boxMin.y, boxMax.z}, {x1, boxMin.y, boxMax.z},
                             {x1, boxMax.y, boxMax.z}, {x0, boxMax.y, boxMax.z}};
    for (const Vec3& c : corners) {
        const Vec3 p = transformPoint(nodeWorld, c);
        DynamicVertex v;
        // The height is replaced after the transform, so a tilted limb still leaves its footprint
        // seen from straight above.
        v.position = {p.x, floorY, p.z};
        v.colour = colour;
        vertices.push_back(v);
    }
}

void BoxShadow::finish() {
    const size_t boxes = vertices.size() / 8;
    // The indices depend only on the number of boxes, so an unchanged count keeps the old list;
    // begin() leaves them in place for this.
    if (indices.size() == boxes * 36) return;
    indices.clear();
    // Box 1 uses vertices 8 to 15, and so on. Sixteen-bit indices reach 65536 vertices, which
    // limits a shadow to 8192 boxes.
    for (size_t b = 0; b < boxes; ++b)
        for (uint16_t i : kBoxTriangles) indices.push_back(uint16_t(b * 8 + i));
}

void BoxShadow::draw(RenderWorld& world) {
    if (vertices.empty()) return;
    finish(); // boxes added without finish() still get their indices
    addEffectMesh(world, material, vertices.data(), int(vertices.size()), indices.data(), int(vertices.size() / 8 * 36),
                  Mat4{}, DrawPass::Opaque, EffectKind::BlobShadow);
}

} // namespace vorn::render
