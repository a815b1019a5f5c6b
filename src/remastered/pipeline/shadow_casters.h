#pragma once
// What casts into a shadow tile: whether an instance casts in a lamp's shadow at all (in
// reach, and not the housing the lamp sits in), and a character's pieces drawn as one merged
// caster.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"
#include "remastered/assets/caster_geometry.h"
#include "remastered/lighting/shadow_view.h"
#include "remastered/pipeline/view_geometry.h"

namespace vorn::render {
struct MeshInstance;
}

namespace vorn::remastered {

// The frame's instances as the housing test sees them.
struct HousingContext {
    std::span<const render::MeshInstance> instances;
    std::span<const BoundingSphere> spheres; // complete when one per instance
    std::string_view stageId;
    bool spheresComplete() const { return spheres.size() == instances.size(); }
};

// Whether an instance of its kind casts into the shadow tiles at all: neither the puddles
// and the pick-up rings lying on the floor nor the explosion shells, which are faded fire that
// the shell pass draws see-through, never a surface that stops light.
bool kindCastsShadow(const render::MeshInstance& instance);

// Whether instance i casts in the view: a character in a characters-only view, anything in a
// view without range; otherwise in reach, and either skinned, large (radius 1.5 or more), or
// not housing the lamp (the box test; the distance test with VORN_LAMP_HOUSING_OLD).
bool lampHousingCasts(const HousingContext& ctx, int i, const ShadowView& view, bool useCasterReach);

// The two housing tests of an instance's world box against a lamp.
bool lampInsideBox(const Vec3& lamp, const Vec3& boxMin, const Vec3& boxMax);
bool lampNearBox(const Vec3& lamp, const Vec3& boxMin, const Vec3& boxMax, float radius, float centreDistance);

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
