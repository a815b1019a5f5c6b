/*
 * Decides what a scene list draws and in what form. A pass gets its range of sub-passes, a filter
 * accepts or rejects each instance for the current sub-pass, and a variant is chosen from the
 * surface's traits. For batches, the members' lights are merged into one limited set, and the
 * batches can be sorted from near to far. Batches refer to their members by index into the
 * batcher, so the batcher must stay unchanged while they are in use.
 */
#include "remastered/pipeline/scene_lists.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "remastered/assets/material_library.h"
#include "remastered/lighting/frame_lights.h"
#include "remastered/pipeline/placement.h"
#include "remastered/pipeline/scene_services.h"
#include "remastered/pipeline/view_geometry.h"

namespace vorn::remastered {

using render::InstanceKind;

SubPassRange planSubPasses(bool foliage, bool leavesPrepass, ListPass type) {
    SubPassRange r;
    r.first = leavesPrepass ? -1 : (foliage ? 1 : 0);
    // After a prepass, sub-pass -1 is not repeated. With foliage and leavesPrepass both set,
    // Prepass gives -1..-1, AfterPrepass gives 1..2, and a pass that is neither gives -1..2.
    // Prepass without leavesPrepass gives a first above its last, which is an empty range.
    if (type == ListPass::AfterPrepass) r.first = foliage ? 1 : 0;
    r.last = type == ListPass::Prepass ? -1 : (foliage ? 2 : 0);
    return r;
}

const char* subPassName(int p) {
    switch (p) {
    case -1: return "leaves depth";
    case 1: return "foliage";
    default: return "opaque";
    }
}

bool ListFilter::accepts(const render::MeshInstance& i, const MaterialSet* set, float lodDither) const {
    if (!i.part || !i.material) return false;
    const MeshMaterial& m = *i.material;
    if ((i.pass == render::DrawPass::Transparent) != seeThrough) return false;
    if (fineNets && (fineNets->count(&m) > 0) != fineNetPass) return false;
    // A split of 1 keeps see-through surfaces with relief, another nonzero value keeps those
    // without; a null set counts as no relief.
    if (split && seeThrough && (set && set->relief > 0) != (split == 1)) return false;
    switch (i.kind) {
    case InstanceKind::Puddle:
    case InstanceKind::PickupRing: return false;
    case InstanceKind::Shell:
        if (!shellsDrawn) return false;
        break;
    case InstanceKind::GuideArrow:
        if (!arrowsDrawn) return false;
        break;
    case InstanceKind::PickupText:
        if (!textsDrawn) return false;
        break;
    default: break;
    }
    const bool cutout = cutouts && cutouts->count(&m);
    if (subPass == 1 && !m.alphaTest) return false;
    if (subPass == 2 && cutout) return false;
    if (subPass == -1) {
        // With a shared prepass, sub-pass -1 also takes surfaces that write depth over their whole
        // area, not just the cutouts.
        const bool depthSurface =
            (m.blend == gl::BlendMode::Opaque || m.blend == gl::BlendMode::AlphaTest) && m.depthWrite && !m.alphaTest;
        if (!cutout && !(sharedPrepass && depthSurface)) return false;
        if (prepassAo && !castsShadow(m)) return false;
    }
    if (noFoliage && cutout) return false;
    if (probe && (isSkinned(i) || lodDither < 0)) return false;
    return true;
}

VariantChoice chooseVariant(const VariantInputs& in) {
    VariantChoice c;
    // Any of these traits needs the shader's discard, which rules out the solid variant and, since
    // stage requires solid, the stage variant too.
    const bool discard = in.doorCut || in.alphaTested || in.levelFade || in.fineNet || in.nearFade;
    c.depth = in.depthOk;
    c.solid = in.solidOk && !discard;
    // Lean gives way to depth and is kept for surfaces without relief.
    c.lean = in.leanOk && !c.depth && in.reliefDepth <= 0;
    c.stage = in.stageOk && c.solid && !in.eyeOrSphereMap && !in.canopy && !in.hairOrGem && !in.skinnedOrPickup;
    return c;
}

void StageSurfaceTally::count(const VariantInputs& in, const VariantChoice& c) {
    if (c.stage) {
        ++stage;
        return;
    }
    // Tested in order, so a surface falls under one main reason even if several apply: an
    // alpha-tested one that also fades by level counts as alphaTested. A door cut or fine net
    // alone raises only the discard total.
    if (in.doorCut || in.alphaTested || in.levelFade || in.fineNet || in.nearFade) {
        ++discard;
        if (in.alphaTested) ++alphaTested;
        else if (in.levelFade) ++levelFade;
        else if (in.nearFade) ++nearFade;
    } else if (in.eyeOrSphereMap || in.canopy) {
        ++eye;
    } else if (in.hairOrGem) {
        ++hairGem;
    } else if (in.skinnedOrPickup) {
        ++skinnedPickup;
    }
}

int fadeBlendOf(gl::BlendMode b) {
    if (b == gl::BlendMode::Add) return 2;
    if (b == gl::BlendMode::Alpha || b == gl::BlendMode::AddAlpha) return 1;
    return 0;
}

std::span<const render::MeshInstance* const> batchMembers(const InstanceBatcher& batcher, const InstanceBatch& b) {
    return {batcher.members().data() + b.firstMember, size_t(b.memberCount)};
}

// Keeps each light once, at its best score among the members. With a limit of 2, the lists {3:
// 0.5, 7: 0.2} and {7: 0.9, 1: 0.4} give 7, then 3. The caller's indices need room for batchLimit
// entries.
int mergeBatchLights(std::span<const std::span<const ScoredLight>> members, int batchLimit, int* indices) {
    std::vector<ScoredLight> best;
    for (const auto& lights : members)
        for (const ScoredLight& l : lights) {
            auto it = std::find_if(best.begin(), best.end(), [&](const ScoredLight& b) { return b.light == l.light; });
            if (it == best.end()) best.push_back(l);
            else it->score = std::max(it->score, l.score);
        }
    // Stable, so lights with equal scores keep the order in which they were first met.
    std::stable_sort(best.begin(), best.end(),
                     [](const ScoredLight& a, const ScoredLight& b) { return a.score > b.score; });
    const int n = std::min<int>(int(best.size()), batchLimit);
    for (int i = 0; i < n; ++i) indices[i] = best[size_t(i)].light;
    return n;
}

int batchLights(SceneServices& services, std::span<const render::MeshInstance* const> members, int memberLimit,
                int batchLimit, int* indices) {
    int idx[kMaxFrameLights];
    float scores[kMaxFrameLights];
    // A single member needs no merging: its lights keep the order they were given in, cut to the
    // smaller limit.
    if (members.size() == 1) {
        const int n = std::min(services.lightsForDraw(*members[0], idx, scores), std::min(memberLimit, batchLimit));
        std::copy(idx, idx + n, indices);
        return n;
    }
    // Sized up front because views holds spans into these lists; each list is filled before its
    // span is taken and not touched again.
    std::vector<std::vector<ScoredLight>> lists(members.size());
    std::vector<std::span<const ScoredLight>> views;
    for (size_t k = 0; k < members.size(); ++k) {
        const int n = std::min(services.lightsForDraw(*members[k], idx, scores), memberLimit);
        for (int j = 0; j < n; ++j) lists[k].push_back({idx[j], scores[j]});
        views.emplace_back(lists[k]);
    }
    return mergeBatchLights(views, batchLimit, indices);
}

void sortBatchesByDistance(std::vector<InstanceBatch>& batches, const InstanceBatcher& batcher,
                           InstanceCentres& centres, const Vec3& eye) {
    std::vector<std::pair<float, InstanceBatch>> keyed;
    keyed.reserve(batches.size());
    for (const InstanceBatch& b : batches) {
        // A batch with no visible member keeps this value and sorts to the end.
        float nearest = 1e30f;
        for (int k = 0; k < b.memberCount; ++k) {
            const size_t at = size_t(b.firstMember + k);
            if (!batcher.memberVisible()[at]) continue;
            const BoundingSphere s = centres.sphereOf(*batcher.members()[at]);
            // Distance to the sphere's surface: a centre 10 away with radius 2 gives 8, and an eye
            // inside the sphere gives 0. A negative radius counts as 0, so its batch goes to the
            // front.
            const float d = s.radius < 0 ? 0.0f : std::max(0.0f, length(s.centre - eye) - s.radius);
            nearest = std::min(nearest, d);
        }
        keyed.push_back({nearest, b});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) batches[i] = keyed[i].second;
}

} // namespace vorn::remastered
