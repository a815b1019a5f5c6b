#pragma once
// What casts into a shadow tile: one lamp view's record, whether an instance casts in a lamp's
// shadow at all (in reach, and not the housing the lamp sits in), and the static casters of
// one tile culled against it, with a hash of their content that tells the tile cache whether
// the tile must be drawn again.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"
#include "remastered/assets/caster_geometry.h"
#include "remastered/pipeline/view_geometry.h"

namespace vorn::render {
struct MeshInstance;
}

namespace vorn::remastered {

// One lamp view drawn into a tile of the shadow atlas this frame.
struct ShadowView {
    Mat4 viewProj;
    Vec3 lampPos;
    float range = 0;       // 0 or less: every caster is in reach
    float casterReach = 0; // a shorter reach for the moving casters' test
    int32_t tileX = 0, tileY = 0, tileSize = 0;
    uint8_t charactersOnly = 0;
    uint8_t spare[3] = {0, 0, 0}; // the tile pass's
    float occlusionDepth = 0;
};
static_assert(sizeof(ShadowView) == 104);

// n views with their defaults.
std::vector<ShadowView> defaultShadowViews(size_t n);

// The frame's instances as the housing test sees them.
struct HousingContext {
    std::span<const render::MeshInstance> instances;
    std::span<const BoundingSphere> spheres; // complete when one per instance
    std::string_view stageId;
    bool spheresComplete() const { return spheres.size() == instances.size(); }
};

// Whether instance i casts in the view: a character in a characters-only view, anything in a
// view without range; otherwise in reach, and either skinned, large (radius 1.5 or more), or
// not housing the lamp (the box test; the distance test with VORN_LAMP_HOUSING_OLD).
bool lampHousingCasts(const HousingContext& ctx, int i, const ShadowView& view, bool useCasterReach);

// The two housing tests of an instance's world box against a lamp.
bool lampInsideBox(const Vec3& lamp, const Vec3& boxMin, const Vec3& boxMax);
bool lampNearBox(const Vec3& lamp, const Vec3& boxMin, const Vec3& boxMax, float radius, float centreDistance);

// The culling of one tile.
struct TileCulling {
    bool on = false;
    int64_t tested = 0;
    int64_t culled = 0;
    FrustumPlanes planes{};
};

// The static casters of one tile. The lamp's casters are filtered by the housing test once
// (for its first tile: filtered false). keys: one 64-bit key per instance. Returns the tile's
// content hash (never 0).
uint64_t collectTileCasters(bool& filtered, std::vector<int>& filteredList, std::span<const int> staticCasters,
                            const HousingContext& ctx, const ShadowView& view,
                            std::vector<const render::MeshInstance*>& out, TileCulling& culling,
                            std::span<const uint64_t> keys);

// A character's pieces drawn as one merged caster (CasterGeometry::mergedCasterFor).
struct CasterGroup {
    const Mat4* bones = nullptr;
    int32_t boneCount = 0;
    float dither = 0;
    std::vector<const render::MeshInstance*> pieces;
    std::vector<std::array<float, 2>> morphs; // one pair per piece
    const MergedCaster* mesh = nullptr;
    uint32_t drawNumber = 0; // the shadow draw that drew it last
};

} // namespace vorn::remastered
