/*
 * Decides which instances are drawn into a lamp's shadow, with the cheap tests first.
 * lampHousingCasts goes by character, range and reach, and only for small rigid parts builds a
 * world box to see whether the lamp sits in it, since a casing would block its own lamp's light.
 * Both box tests are worked out, and one switch picks the verdict while another logs where they
 * differ. kindCastsShadow is not called from there, so combining the two is left to the caller.
 */
#include "remastered/pipeline/shadow_casters.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include <fmt/core.h>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::remastered {

bool kindCastsShadow(const render::MeshInstance& instance) {
    switch (instance.kind) {
    case render::InstanceKind::Puddle:
    case render::InstanceKind::Shell:
    case render::InstanceKind::PickupRing: return false;
    default: return true;
    }
}

bool lampInsideBox(const Vec3& l, const Vec3& lo, const Vec3& hi) {
    // The margin is 0.1 sideways but 0.7 in height: with the box's top at y 3.0, a lamp at 3.6
    // still counts as inside and one at 3.8 does not.
    return l.x > lo.x - 0.1f && l.x < hi.x + 0.1f && l.y > lo.y - 0.7f && l.y < hi.y + 0.7f && l.z > lo.z - 0.1f &&
           l.z < hi.z + 0.1f;
}

namespace {

float boxDistance(const Vec3& p, const Vec3& lo, const Vec3& hi) {
    // Clamping gives the box's nearest point, so a lamp inside has distance 0.
    const Vec3 q{std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y), std::clamp(p.z, lo.z, hi.z)};
    return length(p - q);
}

} // namespace

bool lampNearBox(const Vec3& l, const Vec3& lo, const Vec3& hi, float radius, float e) {
    // For small parts the gap to the sphere is enough: radius 0.8 and centre distance 1.2 leave
    // 0.4, which is near. Otherwise the box must be closer than 0.35, whose square is 0.1225.
    if (radius < 1 && e - radius < 0.5f) return true;
    const float d = boxDistance(l, lo, hi);
    return d * d < 0.1225f;
}

bool lampHousingCasts(const HousingContext& ctx, int i, const ShadowView& view, bool useCasterReach) {
    const render::MeshInstance& inst = ctx.instances[size_t(i)];
    const bool skinned = isSkinned(inst);
    if (view.charactersOnly && !skinned) return false;
    if (view.range <= 0) return true;
    const BoundingSphere sphere = ctx.spheresComplete() ? ctx.spheres[size_t(i)] : boundingSphere(inst);
    const Mat4& model = skinned ? inst.bones[0] : inst.world;
    float reach = view.range;
    if (useCasterReach && view.casterReach > 0 && view.casterReach < view.range) reach = view.casterReach;
    const float e = length(sphere.centre - view.lampPos);
    // Dropped only when the whole sphere is out of reach: with reach 10 and radius 0.5, beyond
    // 10.5.
    if (e > reach + sphere.radius) return false;
    // Without a part there are no bounds to build a box from, so the instance casts.
    if (skinned || sphere.radius >= 1.5f || !inst.part) return true;
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    // The bits of c choose minimum or maximum per axis, so c = 5 is max x, min y, max z. All eight
    // corners are needed because a rotation can make any of them the extreme.
    for (int c = 0; c < 8; ++c) {
        const Vec3 corner{c & 1 ? inst.part->boundsMax.x : inst.part->boundsMin.x,
                          c & 2 ? inst.part->boundsMax.y : inst.part->boundsMin.y,
                          c & 4 ? inst.part->boundsMax.z : inst.part->boundsMin.z};
        const Vec3 w = transformPoint(model, corner);
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
    const bool byBox = lampInsideBox(view.lampPos, lo, hi);
    const bool byDistance = lampNearBox(view.lampPos, lo, hi, sphere.radius, e);
    if (switches::set(Switch::HousingLog) && byBox != byDistance) {
        // The set is shared by all calls, so the lock guards it. It keeps each combination of
        // stage, part, lamp and centre, rounded to two decimals, to one log line.
        static std::mutex lock;
        static std::unordered_set<std::string> seen;
        const std::string name = inst.part->name;
        const std::string key =
            fmt::format("{} {} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f}", ctx.stageId, name, view.lampPos.x,
                        view.lampPos.y, view.lampPos.z, sphere.centre.x, sphere.centre.y, sphere.centre.z);
        std::lock_guard<std::mutex> guard(lock);
        if (seen.insert(key).second) {
            auto verdict = [](bool housing) { return housing ? "drops it" : "casts"; };
            logInfo(
                "lamp housing {}: {} at ({:.2f},{:.2f},{:.2f}) r {:.2f}, light ({:.2f},{:.2f},{:.2f}) {:.2f} m from "
                "its box: the old test {}, now {}",
                ctx.stageId, name, sphere.centre.x, sphere.centre.y, sphere.centre.z, sphere.radius, view.lampPos.x,
                view.lampPos.y, view.lampPos.z, boxDistance(view.lampPos, lo, hi), verdict(byDistance), verdict(byBox));
        }
    }
    // The tests answer "is housing", hence the negation.
    return !(switches::set(Switch::LampHousingOld) ? byDistance : byBox);
}

} // namespace vorn::remastered
