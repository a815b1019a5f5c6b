/*
 * Checks a stage's tables against the frame's lists and turns the counts into log lines. An entry
 * counts as placed when some frame light stands within a hundredth of a metre of its target, while
 * plants are measured from their bounds and matrices. stageReportLines calls the surveys and
 * formats what they return, but the count of cones at point lights comes in with its inputs, so
 * the caller works that out first. No state is kept between calls.
 */
#include "remastered/pipeline/stage_reports.h"

#include <algorithm>

#include <fmt/core.h>

#include "scene/model.h"

namespace vorn::remastered {
namespace {

constexpr float kPlantHeight = 0.3f; // metres: shorter parts are no plants, shorter tops stay still
constexpr float kSameSpot = 1e-4f;   // squared distance: 0.01 m

float distanceSq(const Vec3& a, const Vec3& b) { return dot(a - b, a - b); }

// Lights are not used up by a match: two entries at the same spot are both placed by one frame
// light, whatever its type.
bool lightNear(std::span<const FrameLight> lights, const Vec3& at) {
    return std::any_of(lights.begin(), lights.end(),
                       [&](const FrameLight& f) { return distanceSq(f.light.position, at) < kSameSpot; });
}

// The height is that of the part's own box, before the instance's matrix scales it. A 0.5 m part
// with its foot at 0 and a scale of 0.1 is still a plant here; its top of 0.05 m then puts it
// among the still ones.
bool isPlant(const render::MeshInstance& i) {
    const scene::GpuMesh* part = i.part;
    const MeshMaterial* m = i.material;
    if (!part || !m || !part->hasNormal) return false;
    if (m->blend == gl::BlendMode::Opaque || !m->alphaTest || !(m->lighting || m->prelit)) return false;
    return part->boundsMax.y - part->boundsMin.y >= kPlantHeight;
}

} // namespace

PlantSurvey surveyPlants(const PlacedInstances& placed) {
    PlantSurvey s;
    for (size_t i = 0; i < placed.size(); ++i) {
        const render::MeshInstance& inst = placed.instances[i];
        if (!isPlant(inst)) continue;
        const Mat4& w = inst.world;
        // The length of the matrix's Y axis is the vertical scale, whatever the rotation: an axis
        // of (0, 2, 0) gives 2, so a top 0.4 m above the foot stands at 0.8 m.
        const float scale = length(Vec3{w[4], w[5], w[6]});
        const float top = (inst.part->boundsMax.y - swayFootHeight(placed, int(i))) * scale;
        if (top < kPlantHeight) {
            // Takes the first four instances, not four different parts, so a name can come up more
            // than once.
            if (s.stillNames.size() < 4) s.stillNames.push_back(inst.part->name);
            ++s.still;
            continue;
        }
        // The first swaying plant sets both ends; a minimum taken against the initial 0 would stay
        // 0.
        s.lowestTop = s.swaying == 0 ? top : std::min(s.lowestTop, top);
        s.highestTop = s.swaying == 0 ? top : std::max(s.highestTop, top);
        ++s.swaying;
    }
    return s;
}

std::optional<BoundLamp> boundLampPlace(const render::RenderWorld& world, const LampBehaviour& lamp) {
    render::SceneLight placed;
    if (!placeBoundLight(world.instances, lamp, placed)) return std::nullopt;
    return BoundLamp{placed.position, placed.direction};
}

LightsPlaced boundLightsPlaced(const render::RenderWorld& world, std::span<const ExtraLamp> lamps,
                               std::span<const FrameLight> lights) {
    LightsPlaced out;
    for (const ExtraLamp& lamp : lamps) {
        // A lamp that follows nothing is not bound and stays out of both counts.
        if (lamp.behaviour.follow.empty()) continue;
        ++out.entries;
        const std::optional<BoundLamp> at = boundLampPlace(world, lamp.behaviour);
        // A lamp whose part is not drawn still counts as an entry: three bound lamps with one part
        // absent give at most 2 of 3.
        if (at && lightNear(lights, at->position)) ++out.placed;
    }
    return out;
}

CopiesPlaced copiesPlaced(const render::RenderWorld& world, std::span<const LightPlacement> copies,
                          std::span<const FrameLight> lights) {
    CopiesPlaced out;
    for (const LightPlacement& c : copies) {
        ++out.lights.entries;
        if (lightNear(lights, c.to)) ++out.lights.placed;
        if (!c.sprite) continue;
        // Sprites are sought where the copy takes them from, not at its target. One copy can count
        // several, and two copies from the same spot count the same sprite twice.
        for (const render::DynamicMesh& d : world.dynamicMeshes)
            if (d.kind == render::EffectKind::LightSprite && distanceSq(d.position, c.spriteFrom) < kSameSpot)
                ++out.halos;
    }
    return out;
}

LightsPlaced spotsPlaced(std::span<const LampOverride> moves, std::span<const FrameLight> lights) {
    LightsPlaced out;
    for (const LampOverride& m : moves) {
        ++out.entries;
        if (lightNear(lights, m.pos)) ++out.placed;
    }
    return out;
}

int conesAtPointLights(std::span<const LightCone> cones, std::span<const FrameLight> lights) {
    int n = 0;
    for (const LightCone& c : cones) {
        if (c.lamp) continue;
        const FrameLight* nearest = nullptr;
        float best = 0;
        for (const FrameLight& f : lights) {
            if (f.light.type == render::LightType::Directional) continue;
            const float d = distanceSq(f.light.position, c.apex);
            // The null test lets the first light in whatever best holds; on equal distances the
            // earlier light stays.
            if (!nearest || d < best) {
                nearest = &f;
                best = d;
            }
        }
        // With no light but directional ones nearest stays null and the cone is not counted.
        if (nearest && nearest->light.type != render::LightType::Spot) ++n;
    }
    return n;
}

std::vector<std::string> stageReportLines(const StageReportInputs& in) {
    std::vector<std::string> lines;
    const std::string& stage = in.stage;
    if (in.placed) {
        const PlantSurvey plants = surveyPlants(*in.placed);
        // Still plants alone are enough for the line, which then shows 0 swaying and tops of
        // 0.0-0.0.
        if (plants.any()) {
            std::string names;
            for (const std::string& n : plants.stillNames) names += " " + n;
            lines.push_back(fmt::format("modern: stage {}: {} plants sway, tops {:.1f}-{:.1f} m above their foot, {} "
                                        "still{}",
                                        stage, plants.swaying, plants.lowestTop, plants.highestTop, plants.still,
                                        names));
        }
    }
    if (in.world) {
        const LightsPlaced bound = boundLightsPlaced(*in.world, in.lamps, in.lights);
        if (bound.entries > 0)
            lines.push_back(fmt::format("modern: stage {}: {} of {} lights bound to objects where they put them", stage,
                                        bound.placed, bound.entries));
        const CopiesPlaced copies = copiesPlaced(*in.world, in.copies, in.lights);
        if (copies.lights.entries > 0)
            lines.push_back(fmt::format("modern: stage {}: {} of {} copies' lights added, {} halos", stage,
                                        copies.lights.placed, copies.lights.entries, copies.halos));
    }
    const LightsPlaced spots = spotsPlaced(in.moves, in.lights);
    if (spots.entries > 0)
        lines.push_back(fmt::format("modern: stage {}: {} spot lights on their lamps ({} moves)", stage, spots.placed,
                                    spots.entries));
    // Written for every stage, even with no tables given, so the result always has at least this
    // line.
    lines.push_back(fmt::format("modern: stage {}: night sky {}, {} light beams, {} at point lights, fog clouds {}",
                                stage, in.nightSky ? "on" : "off", in.lightCones, in.conesAtPointLights,
                                in.fogClouds ? "on" : "off"));
    return lines;
}

} // namespace vorn::remastered
