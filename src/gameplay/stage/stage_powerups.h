#pragma once
// The power-ups lying on a stage: five sizes of points and five of life. Broken props drop
// them and stage actions place them; a hero takes one by its id. Taking one adds points or
// life, plays a sound and starts a short effect: the matching "-t" piece spins, grows, rises
// and fades.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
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

class StageHero;
struct StageWorld;

struct PowerUp {
    int32_t type = 0; // 0-4 points, 5-9 life; for an effect min(type, 5)
    int32_t id = 0;
    float time = 0;     // since taken; an effect's age
    bool taken = false; // power-ups only
    float spin = 0;     // effects only: radians a tick
    Vec3 position;
    Mat4 matrix;
};

inline constexpr int kPowerUpTypes = 10;
inline constexpr size_t kMaxPowerUps = 200;
// A power-up is found when |dx| + |dy| + |dz| is below this.
inline constexpr float kPickUpDistance = 1.8f;

// The points a taken power-up gives (a life type only when life is already full) and the
// life it gives.
int powerUpPoints(int type);
int powerUpLife(int type);

// Adds points to the hero and its slot; every 300000 points crossed gives one life.
void addPoints(StageWorld& world, StageHero& hero, int amount);

class PowerUps {
public:
    PowerUps();
    ~PowerUps();
    PowerUps(const PowerUps&) = delete;
    PowerUps& operator=(const PowerUps&) = delete;

    // Asks the loader for the taken power-ups' shine at the start of a load, so that its
    // workers decode it before load needs it.
    static void askAhead(GameContext& context);
    // "powerups.x" and its materials; false when the model cannot be had.
    bool load(GameContext& context);
    // Places one; refused beyond 200 or for a type outside 0..9.
    void spawn(int type, int id, const Vec3& point);
    // The id of the first free power-up near the point, -1 for none.
    int near(const Vec3& point) const;
    // The type taken, -1 when the id is not free on the stage.
    int take(StageWorld& world, int id, StageHero& hero);
    void update(float step, float tickRatio);
    void draw(render::RenderWorld& out);

    std::shared_ptr<scene::Model> model;
    std::array<int32_t, kPowerUpTypes> typeNodes{};
    std::array<int32_t, 6> takenNodes{};
    std::array<Mat4, kPowerUpTypes + 6> restMatrices{};
    std::vector<PowerUp> items;
    std::vector<PowerUp> effects;
    MeshMaterial pointsTakenMaterial, lifeTakenMaterial;
    ClassicModel classicModel;
    MeshMaterial pointsTakenMaterial2001, lifeTakenMaterial2001;
    std::deque<MeshMaterial> frameMaterials;
};

} // namespace vorn::gameplay
