#pragma once
// The rules of drawing one instance list with the scene programs: its sub-passes, which
// instances each takes, which program variant a batch may use, how a batch's members share
// their lights, and the order of the opaque batches by distance.
#include <array>
#include <cstdint>
#include <span>
#include <unordered_set>

#include "remastered/pipeline/instance_batches.h"
#include "remastered/pipeline/shading_frame.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

class InstanceCentres;
class SceneServices;
struct MaterialSet;

// The sub-passes of a list, from first to last: -1 "leaves depth" (depth only), 0 "opaque"
// (everything, only without foliage), 1 "foliage", 2 "opaque" (what is not in the cut-out set).
struct SubPassRange {
    int first = 0, last = 0;
};
SubPassRange planSubPasses(bool foliagePresent, bool leavesPrepass, ListPass type);
const char* subPassName(int subPass);

// The GPU timer's sections of one list draw, in order, each with the sub-passes drawn in it.
// The sections depend on the kind of draw alone, not on what the list holds (a section with
// nothing to draw is marked all the same, empty), and the work before the first sub-pass has
// a section of its own: so a section's figure means the same in every frame and every run.
struct ListSections {
    struct Section {
        const char* name = nullptr;
        std::array<int, 2> subPasses{};
        int count = 0; // sub-passes of subPasses drawn, in order
    };
    std::array<Section, 4> sections{};
    int count = 0;
};
ListSections listSections(const SubPassRange& range, bool foliagePresent, ListPass type);

// Which instances a sub-pass of a list takes.
struct ListFilter {
    bool seeThrough = false;
    int subPass = 0;
    bool sharedPrepass = false; // the depth prepass draws every opaque or alpha-tested surface
    bool prepassAo = false;     // the prepass feeds the ambient occlusion: shadow casters only
    bool probe = false;         // a probe face: no characters, no outgoing levels
    const std::unordered_set<const MeshMaterial*>* fineNets = nullptr;
    bool fineNetPass = false;
    int split = 0; // see-through: 1 the surfaces with relief, 2 the others
    const std::unordered_set<const MeshMaterial*>* cutouts = nullptr;
    bool noFoliage = false; // VORN_NOFOLIAGE
    bool shellsDrawn = false, arrowsDrawn = false, textsDrawn = false;

    bool accepts(const render::MeshInstance& instance, const MaterialSet* set, float lodDither) const;
};

// What decides a batch's variant.
struct VariantInputs {
    bool solidOk = false, depthOk = false, leanOk = false, stageOk = false;
    bool doorCut = false, alphaTested = false, levelFade = false, fineNet = false, nearFade = false;
    float reliefDepth = 0;
    bool eyeOrSphereMap = false, canopy = false, hairOrGem = false, skinnedOrPickup = false;
};
struct VariantChoice {
    bool solid = false, lean = false, depth = false, stage = false;
};
VariantChoice chooseVariant(const VariantInputs& in);

// Why batches missed the stage-surface variant (the first reason counts).
struct StageSurfaceTally {
    int64_t stage = 0, discard = 0, alphaTested = 0, levelFade = 0, nearFade = 0, eye = 0, hairGem = 0,
            skinnedPickup = 0;
    void count(const VariantInputs& in, const VariantChoice& choice);
};

// "uFadeBlend" of a see-through material: 2 added, 1 blended, 0 otherwise.
int fadeBlendOf(gl::BlendMode blend);

// The members of a batch (all of them, seen or not).
std::span<const render::MeshInstance* const> batchMembers(const InstanceBatcher& batcher, const InstanceBatch& batch);

// A batch's lights: one member's own; for more, each member's best memberLimit lights, a light
// keeping the highest score any member gave it, then the best batchLimit of them. How many.
int batchLights(SceneServices& services, std::span<const render::MeshInstance* const> members, int memberLimit,
                int batchLimit, int* indices);
// The same from per-member lists of (light, score).
struct ScoredLight {
    int light = 0;
    float score = 0;
};
int mergeBatchLights(std::span<const std::span<const ScoredLight>> members, int batchLimit, int* indices);

// Opaque batches nearest first: the distance from the eye to the nearest surface of any seen
// member's sphere (0 for a member without one, 1e30 for a batch without seen members).
void sortBatchesByDistance(std::vector<InstanceBatch>& batches, const InstanceBatcher& batcher,
                           InstanceCentres& centres, const Vec3& eye);

} // namespace vorn::remastered
