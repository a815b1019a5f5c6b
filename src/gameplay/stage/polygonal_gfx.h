#pragma once
// A small pool of effect shells: copies of one effect model placed in the world, growing
// and fading out within 0.6 s. The stage keeps one for its explosions, the hero "alfred" one
// for his own effect. The owner starts, grows and ends the shells; the pool draws them, from
// the 2001 model while the classic pipeline runs and that model exists.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/math.h"
#include "app/game/classic_model.h"
#include "render/world/classic_material.h"

namespace vorn {
struct GameContext;
}
namespace vorn::render {
class RenderWorld;
}
namespace vorn::scene {
class Model;
}

namespace vorn::gameplay {

class PolygonalGfx {
public:
    struct Shell {
        bool active = false;
        float age = 0; // seconds since it was started
        float scale = 1;
        Vec3 position;
        float angle = 0;        // about +Y
        bool explosion = false; // also reported in the frame's explosion list
        float ground = -1e30f;  // the floor under it
    };

    // The seconds a shell lives; it is fully transparent from then on.
    static constexpr float kLifetime = 0.6f;

    PolygonalGfx();
    ~PolygonalGfx();
    PolygonalGfx(PolygonalGfx&&) noexcept;
    PolygonalGfx& operator=(PolygonalGfx&&) noexcept;

    // The model of that name from the "x" folder and count shells; false (no model, nothing
    // drawn) when it cannot be loaded.
    bool load(GameContext& context, const std::string& name, int count, float growth);
    // The same with a model already read (the 2001 model is looked up only with a context).
    bool setModel(std::shared_ptr<scene::Model> model, int count, float growth, GameContext* context,
                  const std::string& name);
    // The active shells as faded instances of the shell kind; explosions also go into the
    // frame's explosion list. The materials live until the next draw.
    void draw(render::RenderWorld& world);

    std::shared_ptr<scene::Model> model;
    ClassicModel classicModel;
    std::vector<int32_t> nodes; // the model's meshed nodes, in node order
    std::vector<Shell> shells;  // the pool, its size fixed at load
    std::vector<MeshMaterial> materials;
    float growth = 0.11f; // per tick: scale x (1 + growth)^ticks
    float radius = 0;     // the farthest corner of any part's bounds from the origin, at rest

private:
    std::vector<Mat4> restWorld_; // the model's rest pose, per node
};

} // namespace vorn::gameplay
