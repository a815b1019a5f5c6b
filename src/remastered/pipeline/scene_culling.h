#pragma once
// Culling into view lists: once a frame, after placement, the bounding spheres of the placed
// instances (and of the coarse levels other passes draw), the camera's planes (and a second
// set that also drops what lies beyond the fog's end), and which placed instances the main
// view may skip. The other passes read the per-list switches and do their own tests.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "remastered/pipeline/view_geometry.h"

namespace vorn::render {
struct Camera;
}

namespace vorn::remastered {

// Whether each view list is culled: the "culling" setting is on and VORN_CULL_OFF does not
// name the list (in any text, with any separator).
struct CullSwitches {
    bool main = false, normals = false, shadows = false, probe = false, grass = false, fog = false;
    static CullSwitches decide(bool cullingSetting, std::string_view exempt);
};

// The statistics slots, in the order of the summary.
enum class CullSlot : uint8_t { Main, Normals, Shadows, Probe, Other, Grass };
inline constexpr int kCullSlots = 6;

// Running sums over the statistics period (300 frames).
struct CullCounters {
    std::array<double, kCullSlots> tested{}, culled{};
    void add(CullSlot slot, double testedCount, double culledCount) {
        tested[size_t(slot)] += testedCount;
        culled[size_t(slot)] += culledCount;
    }
    void reset() { *this = CullCounters{}; }
    // "main 117 of 120, grass 3 of 4": the instances kept and tested, as means per frame over
    // the 300 frames of a report, of the slots that tested something; "none" when none did.
    std::string summary() const;
};

struct SceneCulling {
    CullSwitches switches;
    std::vector<BoundingSphere> spheres;       // one per placed instance
    std::vector<BoundingSphere> coarseSpheres; // one per coarse-level instance
    FrustumPlanes mainPlanes{};
    FrustumPlanes fogPlanes{};
    std::vector<uint8_t> visible; // 1 when the main view draws the placed instance
    FrustumPlanes probePlanes{};  // the probe face being drawn (set by the probe captures)
    CullCounters counters;

    // The frame's culling. fogEnd above 0 (with fog on) limits the fog set to the fog's end.
    void run(const render::Camera& camera, bool fogOn, float fogEnd, bool cullingSetting,
             const std::vector<render::MeshInstance>& placed, const std::vector<render::MeshInstance>& coarse,
             InstanceCentres& centres);
};

} // namespace vorn::remastered
