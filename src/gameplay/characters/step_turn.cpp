// The step turn: the last ground-fitting pass on the drawn pose. Each limb's bones turn about
// their joints so that the limb's skin comes up onto the ground under it (onto the edge of a
// step that the limb reaches over; a limb of a body lying on the ground only rests on the
// step), then single skin joints are pushed straight up where sample points are still below
// their ground. It works on the placed world and skin matrices directly.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gameplay/characters/body_parts.h"
#include "gameplay/characters/character.h"
#include "gameplay/world/stage_world.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

constexpr float kDegree = 3.1416f / 180;

// The direction turned from a toward b by the share t of the arc between them.
Vec3 turnToward(const Vec3& a, const Vec3& b, float t) {
    const Vec3 u = normalize(a), v = normalize(b);
    const float theta = std::acos(std::clamp(dot(u, v), -1.0f, 1.0f));
    if (theta < 1e-6f) return u;
    const float s = std::sin(theta);
    return u * (std::sin((1 - t) * theta) / s) + v * (std::sin(t * theta) / s);
}

// The parameters (0 to 1) where the segment from p along d lies within the rectangle grown
// by 0.05; false when it misses it.
bool clipToRect(const Vec3& p, const Vec3& d, const FloorRect& r, float& entry, float& exit) {
    entry = 0;
    exit = 1;
    const float lo[2] = {r.minX - 0.05f, r.minZ - 0.05f}, hi[2] = {r.maxX + 0.05f, r.maxZ + 0.05f};
    const float start[2] = {p.x, p.z}, dir[2] = {d.x, d.z};
    for (int axis = 0; axis < 2; ++axis) {
        if (std::fabs(dir[axis]) < 1e-6f) {
            if (start[axis] < lo[axis] || start[axis] > hi[axis]) return false;
            continue;
        }
        float t0 = (lo[axis] - start[axis]) / dir[axis], t1 = (hi[axis] - start[axis]) / dir[axis];
        if (t0 > t1) std::swap(t0, t1);
        entry = std::max(entry, t0);
        exit = std::min(exit, t1);
    }
    return entry <= exit;
}

} // namespace

void Character::stepTurn(scene::Pose& p) {
    if (!footLiftOn || !model_) return;
    float turnFactors[4] = {1, 1, 1, 1};
    struct Turn {
        int limb, chainBone, cls;
    };
    const Turn turns[] = {{0, 0, kLeftElbow}, {0, 1, kLeftHand}, {1, 0, kRightElbow}, {1, 1, kRightHand},
                          {2, 0, kLeftKnee},  {2, 1, kLeftFoot}, {3, 0, kRightKnee},  {3, 1, kRightFoot}};
    for (const Turn& t : turns) {
        const auto& chain = limbs.chain(t.limb);
        if (chain[0] < 0 || (t.limb < 2 && heldWeapon != -1)) continue;
        turnLimbBone(p, chain[size_t(t.chainBone)], t.cls, t.limb, turnFactors);
    }

    const auto& groups = model_->skinGroups;
    const auto& sample = model_->skinSample;
    const StagePlanes* planes = stage ? &stage->planes : nullptr;
    for (int pass = 0; pass < 2; ++pass) {
        float endNeeds[4] = {0, 0, 0, 0};
        bool found = false;
        for (size_t g = 0; g < groups.size() && g < bodyClasses.size(); ++g) {
            const scene::SkinGroup& group = groups[g];
            const int cls = bodyClasses[g];
            if (group.node < 0 || size_t(group.node) >= p.world.size() || cls == kHips || cls == kUpperTrunk) continue;
            if (heldWeapon != -1 && cls >= kLeftHand && cls <= kRightElbow) continue;
            const int limb = limbOfClass(cls);
            const float ground = limb >= 0 ? limbGround[limb] : floorHeight;
            const float t = ground + 0.005f;
            if (t < p.world[size_t(group.node)].m[13] - group.radius - 0.25f) continue;
            for (int i = group.first; i < group.first + group.count && size_t(i) < sample.size(); ++i) {
                const scene::SkinPoint& point = sample[size_t(i)];
                if (!(skinnedHeight(point, p.skin) < t)) continue;
                const Vec3 at = skinnedPosition(point, p.skin);
                float aim = t;
                if (limb >= 0 && limbStepPlane[limb] >= 0 && planes) {
                    const FloorRect& step = planes->floors[size_t(limbStepPlane[limb])];
                    aim = planeRectContains(step, at.x, at.z) ? limbGround[limb] : floorHeight;
                    if (turnFactors[limb] < 1) aim = floorHeight + (aim - floorHeight) * turnFactors[limb];
                    aim += 0.005f;
                    if (at.y >= aim) continue;
                }
                found = true;
                float w = 0;
                for (int k = 0; k < 4; ++k)
                    if (point.joints[size_t(k)] == group.joint) w = point.weights[size_t(k)];
                const float need = (aim - at.y) / std::max(0.5f, w);
                if (limbEndClasses[g] == kNoLimbEnd) {
                    if (group.joint >= 0 && size_t(group.joint) < jointLifts.size())
                        jointLifts[size_t(group.joint)] =
                            std::max(jointLifts[size_t(group.joint)], std::min(need, cls == kOtherPart ? 0.3f : 0.06f));
                } else {
                    endNeeds[limbEndClasses[g]] = std::max(endNeeds[limbEndClasses[g]], need);
                }
            }
        }
        if (!found) break;
        for (int k = 0; k < 4; ++k) {
            const float lift = std::min(endNeeds[k], 0.1f);
            for (int32_t j : limbEndJoints[size_t(k)])
                if (size_t(j) < jointLifts.size()) jointLifts[size_t(j)] = std::max(jointLifts[size_t(j)], lift);
        }
        for (size_t j = 0; j < jointLifts.size(); ++j) {
            if (!(jointLifts[j] > 0)) continue;
            if (j < p.skin.size()) p.skin[j].m[13] += jointLifts[j];
            const int node = model_->jointNode(int(j));
            if (node >= 0 && size_t(node) < p.world.size()) p.world[size_t(node)].m[13] += jointLifts[j];
            jointLifts[j] = 0;
        }
    }
}

void Character::turnLimbBone(scene::Pose& p, int32_t bone, int cls, int limb, float* turnFactors) {
    if (bone < 0 || size_t(bone) >= p.world.size()) return;
    const auto& chain = limbs.chain(limb);
    const float h = limbGround[limb] + 0.005f;
    float budget = (limb < 2 && bone == chain[0] ? 25.0f : 40.0f) * kDegree;
    const int32_t next = bone == chain[0] ? chain[1] : (bone == chain[1] ? chain[2] : -1);
    const auto& groups = model_->skinGroups;
    const auto& sample = model_->skinSample;
    const StagePlanes* planes = stage ? &stage->planes : nullptr;
    const bool trace = switches::set(Switch::TraceStepTurn);

    for (int round = 0; round < 2; ++round) {
        const Vec3 P = translationOf(p.world[size_t(bone)]);
        Vec3 from, to;
        const int32_t stepPlane = limbStepPlane[limb];
        if (stepPlane < 0 || !planes) {
            // A body lying at the top of a step with a limb out over the lower ground: the limb
            // hangs down onto that ground as a slack limb does, instead of standing out
            // stiffly in the air over the drop.
            const bool hangs = lieTime > kNotLying && limbGround[limb] < floorHeight - 0.01f;
            bool any = false;
            Vec3 lowest;
            for (int32_t g : classGroups[size_t(cls)]) {
                const scene::SkinGroup& group = groups[size_t(g)];
                if (group.node < 0 || size_t(group.node) >= p.world.size()) continue;
                if (!hangs && h < p.world[size_t(group.node)].m[13] - group.radius - 0.25f) continue;
                for (int i = group.first; i < group.first + group.count && size_t(i) < sample.size(); ++i) {
                    const float y = skinnedHeight(sample[size_t(i)], p.skin);
                    if ((hangs || y < h) && (!any || y < lowest.y)) {
                        lowest = skinnedPosition(sample[size_t(i)], p.skin);
                        any = true;
                    }
                }
            }
            if (!any || (hangs && lowest.y < h + 0.01f)) return;
            from = lowest - P;
            if (from.x * from.x + from.z * from.z < 1e-4f) return;
            to = from + Vec3{0, h - lowest.y, 0};
            if (hangs) {
                // Down by no more than the limb's own bend budget.
                const float largest = std::acos(cosBetween(from, to));
                if (!(largest > 1e-4f)) return;
                const float angle = std::min(budget, largest);
                if (angle < largest) to = turnToward(from, to, angle / largest) * length(to);
                budget -= angle;
            }
        } else {
            const FloorRect& S = planes->floors[size_t(stepPlane)];
            const Vec3 d = (next >= 0 && size_t(next) < p.world.size() ? translationOf(p.world[size_t(next)]) : P) - P;
            float entry = 0, exit = 0;
            // A limb of a body lying on the ground is not hooked over the step's edge, as a leg
            // that steps up is: its bone lies along the floor, so the edge is close to the
            // joint and bringing the bone up onto it stood the limb on end. Only its skin that
            // lies over the step comes up, to rest on it.
            const bool lying = lieTime > kNotLying;
            const bool crosses = !lying && dot(d, d) > 1e-8f && clipToRect(P, d, S, entry, exit) && entry > 0;
            float edgeDepth = 0, middleDepth = 0;
            // The largest angle found, kept as its cosine (the smallest): no arc cosine per point.
            float smallestCos = 1;
            bool edgeSeen = false;
            for (int32_t g : classGroups[size_t(cls)]) {
                const scene::SkinGroup& group = groups[size_t(g)];
                if (group.node < 0 || size_t(group.node) >= p.world.size()) continue;
                if (h < p.world[size_t(group.node)].m[13] - group.radius - 0.25f) continue;
                for (int i = group.first; i < group.first + group.count && size_t(i) < sample.size(); ++i) {
                    const scene::SkinPoint& point = sample[size_t(i)];
                    // Without a crossing only the points below h count: their height first.
                    if (!crosses && !(skinnedHeight(point, p.skin) < h)) continue;
                    const Vec3 at = skinnedPosition(point, p.skin);
                    if (crosses) {
                        const float c = dot(at - P, d) / dot(d, d);
                        const float depth = (P.y + c * d.y) - at.y;
                        if (std::fabs(c - entry) < 0.2f) {
                            edgeDepth = edgeSeen ? std::max(edgeDepth, depth) : depth;
                            edgeSeen = true;
                        }
                        if (c > 0.1f && c < 0.9f) middleDepth = std::max(middleDepth, depth);
                    }
                    if (!(at.y < h)) continue;
                    float ground = planeRectContains(S, at.x, at.z) ? limbGround[limb] : floorHeight;
                    ground += 0.005f;
                    const Vec3 off = at - P;
                    if (!(at.y < ground) || off.x * off.x + off.z * off.z < 1e-4f) continue;
                    const Vec3 lifted{off.x, ground - P.y, off.z};
                    if (const float c = cosBetween(off, lifted); c < smallestCos) {
                        smallestCos = c;
                        from = off;
                        to = lifted;
                    }
                }
            }
            if (crosses) {
                const Vec3 edge = P + d * entry - Vec3{0, edgeSeen ? edgeDepth : middleDepth, 0};
                const Vec3 off = edge - P;
                if (h > edge.y && off.x * off.x + off.z * off.z >= 1e-4f) {
                    const Vec3 lifted{off.x, h - P.y, off.z};
                    if (const float c = cosBetween(off, lifted); c < smallestCos) {
                        smallestCos = c;
                        from = off;
                        to = lifted;
                    }
                }
            }
            const float largest = std::acos(smallestCos);
            float angle = 0;
            if (largest > 0 && budget > 1e-4f) {
                const float k = std::clamp((largest / kDegree - 70) / 20, 0.0f, 1.0f);
                const float factor = 1 - k * k * (3 - 2 * k);
                turnFactors[limb] = std::min(turnFactors[limb], factor);
                angle = std::min(budget, largest) * factor;
            }
            if (trace)
                logInfo(
                    "stepturn: {} t={:.4f} limb {} cls {} round {} deg {:.1f} turned {:.1f} left {:.1f} floor {:.3f} "
                    "body {:.3f}",
                    name(), stageTime(), limb, cls, round, largest / kDegree, angle / kDegree, budget / kDegree,
                    limbGround[limb], floorHeight);
            if (!(angle > 1e-4f)) return;
            if (angle < largest) to = turnToward(from, to, angle / largest) * length(to);
            budget -= angle;
        }
        const Mat4 m = rotationAboutPoint(P, from, to);
        for (int32_t node : limbSubtrees[size_t(limb)][bone == chain[0] ? 0 : 1]) {
            if (size_t(node) >= p.world.size()) continue;
            p.world[size_t(node)] = matMul(m, p.world[size_t(node)]);
            const int32_t joint = size_t(node) < limbs.jointOf.size() ? limbs.jointOf[size_t(node)] : -1;
            if (joint >= 0 && size_t(joint) < p.skin.size()) p.skin[size_t(joint)] = matMul(m, p.skin[size_t(joint)]);
        }
    }
}

} // namespace vorn::gameplay
