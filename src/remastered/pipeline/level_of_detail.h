#pragma once
// Levels of detail of the remastered geometry: each object's level is chosen by its size on
// screen with a 10 % hysteresis, switching levels cross-fades over 0.25 s, levels that add
// many triangles switch earlier (the triangle rules), an object whose material is still on
// its way stays in its 2001 form, and the chosen level is emitted as placed instances.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

struct DetailLevel;
struct DetailPart;
class PartMaterials;
struct PlacedInstances;
struct PlacementCursor;

// What placement hands over for one detail set or one detail object placement.
struct LodRequest {
    const std::vector<DetailLevel>* levels = nullptr;
    const std::vector<DetailPart>* base = nullptr; // stands for the 2001 mesh; null: the mesh counts
    const Mat4* transform = nullptr;
    bool twoSided = false;
    Vec3 centre;
    float radius = 0;
    uint64_t key = 0;
    Vec3 foot;
    float footHeight = 0;
};

// The frame's view of the choice.
struct LodView {
    uint32_t frame = 0;
    float timeStep = 0;
    Vec3 eye;                    // the camera's
    float sizeFactor = 1;        // the projection's element [1][1]
    float defaultMultiplier = 1; // "lodScale" on a stage in play, 1 for the menu's scenes
    bool noRules = false;        // the menu's scenes: no triangle rules
    float lodScale = 1;
    int saveTris = 0; // "lodSaveTris"
    int maxTris = 0;  // "lodMaxTris"
    bool materials = true;
};

// The per-level multipliers and the first level the choice may take.
struct LodMultipliers {
    std::array<float, 8> m{};
    float rest = 1; // levels past the eighth
    int start = 0;
    float at(size_t level) const { return level < m.size() ? m[level] : rest; }
};
LodMultipliers lodMultipliers(std::span<const int64_t> levelTriangles, int64_t baseTriangles, const LodView& view);
int64_t levelTriangles(const DetailLevel& level);

// The level for an on-screen size s: the first level from start whose switch value (times
// 1.1 for levels finer than current, 0.9 for the others) lies below m x s; the number of
// levels (the 2001 mesh) when none does. current < 0: no hysteresis.
int pickLevel(std::span<const float> switches, const LodMultipliers& m, float size, int current);

struct LodState {
    int current = 0;
    int previous = 0;
    float progress = 1; // of the cross-fade, 0..1
    uint32_t frame = 0; // last chosen
};
// Moves the state to the chosen level (continuing a reversed cross-fade from the same mix),
// then advances the cross-fade by the time step.
void advanceLod(LodState& state, int chosen, float timeStep);
// The state's key: the object's key mixed with its centre on a 25 cm grid.
uint64_t lodStateKey(uint64_t key, const Vec3& centre);

// One frame's objects: drawn at detail level 0, 1, or 2 and coarser; drawn as the 2001 mesh
// because they are too small on screen for any level; and drawn as the 2001 mesh while their
// material comes.
struct LodCounts {
    std::array<int64_t, 3> levels{};
    int64_t original = 0;
    int64_t waits = 0;
};

class LodChooser {
public:
    // Where the choice writes: the placed list (through the emitter), the finest level for
    // the bakes and the coarsest form for the casters.
    struct Outputs {
        PlacedInstances& placed;
        PlacementCursor& cursor;
        PartMaterials& parts;
        std::vector<render::MeshInstance>& detail;
        std::vector<render::MeshInstance>& casters;
        // Whether a texture's material set is still being decoded.
        std::function<bool(const gl::Texture*)> materialWaiting;
    };

    // Chooses and emits one object (advances the cursor's object number first).
    void choose(const render::MeshInstance& source, const LodRequest& request, const LodView& view, Outputs& out);
    // Drops the states not used for more than 120 frames (every 256th frame).
    void dropOld(uint32_t frame);

    LodCounts counts; // the frame's; placement starts them over
    size_t states() const { return states_.size(); }
    const LodState* stateOf(uint64_t key, const Vec3& centre) const;

private:
    std::unordered_map<uint64_t, LodState> states_;
    std::unordered_set<uint64_t> logged_;
};

} // namespace vorn::remastered
