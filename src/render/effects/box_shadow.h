#pragma once
// A fighter's blob shadow: the footprints of its joints' boxes, widened sideways and
// flattened onto the floor under it.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/core/math.h"
#include "render/world/classic_material.h"
#include "render/world/render_world.h"

namespace vorn::scene {
class Model;
struct Pose;
} // namespace vorn::scene

namespace vorn::render {

class BoxShadow {
public:
    static constexpr uint32_t kFighterColour = 0xFF070707u;

    static std::unique_ptr<BoxShadow> create();

    // One box per joint box of the model whose node the pose has, placed by the node's
    // posed world matrix; the fighters pass kFighterColour.
    void update(const scene::Model& model, const scene::Pose& pose, float floorY, uint32_t colour);

    void draw(RenderWorld& world);

    // Empty the shadow, add boxes given in their joints' bind space with the joints' posed
    // world matrices, then make the indices match the boxes.
    void begin() { vertices.clear(); }
    void addBox(const Mat4& nodeWorld, const Vec3& boxMin, const Vec3& boxMax, float floorY, uint32_t colour);
    void finish();

    std::vector<DynamicVertex> vertices; // eight a box
    std::vector<uint16_t> indices;       // 36 a box
    ClassicMaterial material = ClassicMaterial::boxShadow();
};

} // namespace vorn::render
