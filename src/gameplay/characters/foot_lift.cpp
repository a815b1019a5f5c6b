// Ground fitting of a fighter that stands on its clips' own height: every game step the
// posed skin is measured against the floor and the steps under its hands and feet, which
// decides how far the body rises, how far each foot, knee, hand and elbow lifts and how far
// the trunk tilts; the drawing applies them.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gameplay/characters/body_parts.h"
#include "gameplay/characters/character.h"
#include "gameplay/world/stage_world.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

constexpr float kMaxTilt = 0.6108666f; // 35 degrees

float smoothstep01(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
}

// Moves value toward target by at most up (rising) or down (falling).
float approach(float value, float target, float up, float down) {
    // The target bounds the result, so a step cannot overshoot: 0.5 moving towards 0.45 with a
    // fall of 0.1 lands on 0.45.
    if (target > value) return std::min(target, value + up);
    return std::max(target, value - down);
}

} // namespace

// Gives the lowest sampled skin height for each body class. A class with nothing measured keeps
// 1e9, which makes any "floor minus low" strongly negative and so asks for no lift.
void Character::lowestSkinPoints(const scene::Pose& p, float rootHeight, float ceiling, float* low) const {
    for (int c = 0; c < kBodyClasses; ++c) low[c] = 1e9f;
    if (!model_) return;
    const auto& groups = model_->skinGroups;
    const auto& sample = model_->skinSample;
    for (size_t g = 0; g < groups.size() && g < bodyClasses.size(); ++g) {
        const scene::SkinGroup& group = groups[g];
        // Skips groups that cannot reach below the ceiling, judged by the bone's height less the
        // group's radius and a margin of 0.25. With a ceiling of 0.4, a bone at 1.2 and a radius
        // of 0.3, the bound is 0.65 and the group is skipped. Results above the ceiling may
        // therefore be incomplete.
        if (group.node >= 0 && size_t(group.node) < p.world.size() &&
            ceiling < rootHeight + (p.world[size_t(group.node)].m[13] - group.radius - 0.25f))
            continue;
        float& value = low[bodyClasses[g]];
        for (int i = group.first; i < group.first + group.count && size_t(i) < sample.size(); ++i)
            value = std::min(value, rootHeight + skinnedHeight(sample[size_t(i)], p.skin));
    }
}

// Spreads a tilt given in model space evenly over the spine chain, so that 30 degrees over three
// bones bend each by 10. The pose's world matrices must be current on entry, and those from the
// first spine bone down are recomputed at the end.
void Character::bendSpine(scene::Pose& p, const Quat& tilt) const {
    if (spineChain.empty()) return;
    const Quat step = quatPower(tilt, 1.0f / float(spineChain.size()));
    const int parent = model_->parentOf(spineChain.front());
    Quat g = parent >= 0 && size_t(parent) < p.world.size() ? matrixRotation(p.world[size_t(parent)]) : Quat{};
    for (int32_t node : spineChain) {
        Quat& r = p.rotations[size_t(node)];
        // Carries the step into the bone's local space: undoing g after the step makes the bone
        // turn about the tilt's axis rather than its own. g then becomes the bone's new world
        // rotation, so the next bone's step adds to those before it.
        r = normaliseQuat(quatMultiply(quatConjugate(g), quatMultiply(step, quatMultiply(g, r))));
        g = normaliseQuat(quatMultiply(g, r));
    }
    computeFacingSubtree(p, spineChain.front());
}

// Finds the tilt that raises the upper trunk's lowest point to the target, a height measured from
// the model's root. It returns the identity when there is no spine chain or heldWeapon is not −1,
// and it uses tiltPose as its working pose.
Quat Character::trunkTilt(float target) {
    if (spineChain.empty() || heldWeapon != -1) return Quat{};
    const Vec3 pivot = matrixPosition(pose.world, spineChain.front());
    tiltPose = pose;
    applyRotationOverrides(tiltPose);
    Quat t;
    const auto& groups = model_->skinGroups;
    const auto& sample = model_->skinSample;
    // The 1 mm tolerance lets the passes end once the trunk is practically at the target.
    const float ceiling = target - 0.001f;
    // Repeated because raising one point can leave another as the lowest, and because one turn
    // reaches the target only approximately.
    for (int pass = 0; pass < 4; ++pass) {
        const scene::SkinPoint* lowest = nullptr;
        Vec3 at;
        for (int32_t g : classGroups[kUpperTrunk]) {
            const scene::SkinGroup& group = groups[size_t(g)];
            if (group.node >= 0 && size_t(group.node) < tiltPose.world.size() &&
                ceiling < tiltPose.world[size_t(group.node)].m[13] - group.radius - 0.25f)
                continue;
            for (int i = group.first; i < group.first + group.count && size_t(i) < sample.size(); ++i) {
                const Vec3 q = skinnedPosition(sample[size_t(i)], tiltPose.skin);
                if (q.y < ceiling && (!lowest || q.y < at.y)) {
                    lowest = &sample[size_t(i)];
                    at = q;
                }
            }
        }
        if (!lowest) break;
        const Vec3 v = at - pivot;
        // A point within 0.08 of the pivot horizontally (0.0064 is its square) would need a large
        // turn for very little rise.
        if (v.x * v.x + v.z * v.z < 0.0064f) break;
        const Vec3 w = v + Vec3{0, target - at.y, 0};
        t = normaliseQuat(quatMultiply(arcBetween(normalize(v), normalize(w)), t));
        // The limit applies to the accumulated tilt, not to this pass: a total of 50 degrees is
        // raised to the power 0.7 and becomes 35 about the same axis.
        if (const float angle = quatAngle(t); angle > kMaxTilt) t = quatPower(t, kMaxTilt / angle);
        // t holds the whole tilt found so far, so the spine must return to its untilted rotations
        // before it is bent again; otherwise the earlier passes would count twice.
        for (int32_t node : spineChain) tiltPose.rotations[size_t(node)] = pose.rotations[size_t(node)];
        applyRotationOverrides(tiltPose);
        bendSpine(tiltPose, t);
    }
    return t;
}

float Character::limbStepProbe(const Vec3& at, float probeHeight, int32_t& plane) const {
    // Without a stage or a floor below the probe the plane is −1 and the returned height 0, so
    // callers that must tell this from a real floor at height 0 have to look at the plane.
    plane = stage ? stage->planes.floorUnder(0, {at.x, probeHeight, at.z}) : -1;
    return plane >= 0 ? stage->planes.floors[size_t(plane)].y : 0.0f;
}

// Finds the ground under a hand or foot and moves the limb's stored step height towards it at a
// limited speed. Limbs 0 and 1 are the arms, 2 and 3 the legs. The result is an absolute height;
// the raw step and the reach are optional outputs.
float Character::limbStep(int limb, float* rawStep, float* reachOut) {
    const std::array<int32_t, 3>& chain = limbs.chain(limb);
    const int32_t named[4] = {lHandBone, rHandBone, lFootBone, rFootBone};
    const int32_t end = chain[2] >= 0 ? chain[2] : named[limb];
    const Vec3 e = bonePosition(end);
    // Starting at least 0.41 above the floor lets the probe find steps up to the 0.4 accepted
    // below.
    const float probe = std::max(floorHeight + 0.41f, bodyPoint.y + 0.1f);
    int32_t plane = -1;
    float ground = limbStepProbe(e, probe, plane);
    float reach = 1;
    if (chain[0] >= 0 && chain[1] >= 0) {
        const Vec3 r = bonePosition(chain[0]), m = bonePosition(chain[1]);
        const float span = std::max(0.001f, length(m - r) + length(e - m));
        // How far the limb points downwards: the drop from its root to its end as a share of its
        // length. A share of 0.55 or less gives 0, 0.65 gives 0.5, and 0.75 or more gives 1.
        reach = smoothstep01(((r.y - e.y) / span - 0.55f) / 0.2f);
        // A limb that is not stretched downwards also probes up to 0.15 beyond its end, along the
        // last bone's horizontal direction, so a higher step ahead is found before the limb is
        // over it.
        const float ahead = (1 - reach) * 0.15f;
        Vec3 dir = e - m;
        dir.y = 0;
        if (ahead > 0.001f && dot(dir, dir) > 1e-6f) {
            int32_t further = -1;
            const float h = limbStepProbe(e + normalize(dir) * ahead, probe, further);
            if (further >= 0 && (plane < 0 || h > ground)) {
                plane = further;
                ground = h;
            }
        }
    }
    const float raw = ground - floorHeight;
    if (rawStep) *rawStep = raw;
    if (reachOut) *reachOut = reach;
    // Ground more than 0.4 above the floor is not treated as a step, and a rise below 0.01 counts
    // as level. Drops are limited to 0.4.
    float s = raw > 0.4f || (raw > 0 && raw < 0.01f) ? 0.0f : raw;
    s = std::max(-0.4f, s);
    // The plane is remembered while the target is raised and kept while the height eases back
    // down; it is cleared below when the height reaches 0. bodyLow compares the skin with this
    // plane.
    if (s > 0) limbStepPlane[limb] = plane;
    // A speed of 1.5 per second: a step of 0.3 is taken up in 0.2 s instead of in one jump.
    const float rate = 1.5f * stageStep();
    limbStepHeight[limb] = approach(limbStepHeight[limb], s, rate, rate);
    if (limbStepHeight[limb] <= 0) limbStepPlane[limb] = -1;
    limbGround[limb] = limbStepHeight[limb] + floorHeight;
    return limbGround[limb];
}

// Measures the posed skin and stores the tilt, body rise and limb lifts, of which liftLimbs later
// applies the limb part. The order matters: the tilt changes the heights that the body rise is
// computed from, and the limbs cover only what the body rise leaves over.
void Character::liftFeet(bool standing, float floor, bool enable) {
    const bool noLift = switches::set(Switch::NoFootLift);
    const bool trace = switches::set(Switch::TraceFeet);
    const auto began = std::chrono::steady_clock::now();
    const float step = stageStep();

    floorHeight = floor;
    // Takes the lowest ground found under the two feet if it lies below the given floor. A foot on
    // higher ground is then handled as a step above that floor.
    if (heightFromClip && standing && stage)
        for (int32_t foot : {lFootBone, rFootBone}) {
            if (foot < 0) continue;
            const Vec3 at = bonePosition(foot);
            int32_t plane = -1;
            floorHeight = std::min(floorHeight, limbStepProbe(at, bodyPoint.y + 0.1f, plane));
        }
    for (float& g : limbGround) g = floorHeight;
    footLiftOn = heightFromClip && !noLift && enable && !bodyClasses.empty();
    if (!heightFromClip) return;
    fadeTimeLeft = std::max(0.0f, fadeTimeLeft - step);

    float rawLeg[2] = {0, 0};
    // With lifting off, the tilt, rise and lifts drop to zero at once instead of easing out, so no
    // remainder is drawn.
    if (!footLiftOn) {
        bodyLift = 0;
        groundTiltOn = false;
        groundTilt = {};
        for (int i = 0; i < 2; ++i) footLift[i] = handLift[i] = elbowLift[i] = kneeLift[i] = 0;
        for (int k = 0; k < 4; ++k) {
            limbStepHeight[k] = 0;
            limbStepPlane[k] = -1;
        }
    } else {
        const float root = modelOrigin.y;
        float low[kBodyClasses];
        lowestSkinPoints(pose, root, floorHeight + 0.4f, low);

        // The trunk tilts so that the upper trunk does not sink below the hips' level.
        const float l = std::min(floorHeight + 0.01f, low[kHips]);
        Quat target = low[kUpperTrunk] < l ? trunkTilt(l - root) : Quat{};
        // A quaternion and its negative are the same rotation. Choosing the sign nearer the
        // current tilt makes the difference below go the short way round.
        if (target.w * groundTilt.w + target.x * groundTilt.x + target.y * groundTilt.y + target.z * groundTilt.z < 0)
            target = {-target.w, -target.x, -target.y, -target.z};
        const Quat d = normaliseQuat(quatMultiply(target, quatConjugate(groundTilt)));
        const float angle = quatAngle(d);
        // The tilt turns by at most one full turn per second, which is 6 degrees in a step of 1/60
        // s. The comparison also covers an angle of zero, so the division is not reached with it.
        const float covered = 6.2832f * step;
        if (covered >= angle) groundTilt = target;
        else groundTilt = normaliseQuat(quatMultiply(quatPower(d, covered / angle), groundTilt));
        groundTiltOn = quatAngle(groundTilt) > 0.001f;
        if (groundTiltOn) {
            // The heights are measured again on the tilted pose, because a trunk that the tilt has
            // already raised must not lift the body as well.
            tiltPose = pose;
            applyRotationOverrides(tiltPose);
            bendSpine(tiltPose, groundTilt);
            lowestSkinPoints(tiltPose, root, floorHeight + 0.4f, low);
        }

        // −2 means the clip has not been looked up yet; a negative result of the lookup means
        // there is no guard clip, and the weight then tends to 0.
        if (guardClip == -2) guardClip = clipIndex("guard");
        const float guardTarget = guardClip >= 0 && currentClip == guardClip ? 1.0f : 0.0f;
        guardWeight = approach(guardWeight, guardTarget, step / 0.15f, step / 0.15f);

        // The rise that keeps the hips and upper trunk 1 cm above the floor: with the floor at 0
        // and the hips at −0.03 it is 0.04.
        float need = std::max(0.0f, floorHeight + 0.01f - std::min(low[kHips], low[kUpperTrunk]));
        const float f0 = floorHeight + 0.005f;
        // Outside the guard a knee below the floor lifts the whole body. In guard this share fades
        // out and kneeLift, scaled by the guard weight, raises the knee by itself.
        if (lCalfBone >= 0) need = std::max(need, (f0 - low[kLeftKnee]) * (1 - guardWeight));
        if (rCalfBone >= 0) need = std::max(need, (f0 - low[kRightKnee]) * (1 - guardWeight));

        float straight = 0;
        for (int leg = 0; leg < 2; ++leg) {
            const auto& chain = limbs.chain(2 + leg);
            if (chain[0] < 0) continue;
            const Vec3 t = bonePosition(chain[0]), c = bonePosition(chain[1]), ft = bonePosition(chain[2]);
            const float span = std::max(0.001f, length(ft - c) + length(c - t));
            const float reach = smoothstep01(((t.y - ft.y) / span - 0.55f) / 0.2f);
            // A foot below the floor raises the body in proportion to how straight down its leg
            // points; a bent leg adds little or nothing.
            straight = std::max(straight, std::max(0.0f, reach * (f0 - low[leg == 0 ? kLeftFoot : kRightFoot])));
        }
        // A negative filter value marks the first use, when the measured value is taken as it is.
        // After that it follows with a time constant of 0.15 s, about a tenth of the gap per step
        // of 1/60 s.
        if (legLiftFilter >= 0) straight = legLiftFilter + (straight - legLiftFilter) * (1 - std::exp(-step / 0.15f));
        legLiftFilter = straight;
        // Rises faster than it falls, 8 against 3 per second, so the body leaves the floor quickly
        // and settles back gently.
        bodyLift = approach(bodyLift, std::max(straight, need), 8 * step, 3 * step);

        for (int side = 0; side < 2; ++side) {
            const int leg = 2 + side, arm = side;
            footLift[side] = kneeLift[side] = handLift[side] = elbowLift[side] = 0;
            if ((side == 0 ? lFootBone : rFootBone) >= 0) {
                const float g = limbStep(leg, &rawLeg[side]) + 0.005f;
                // Only what the body rise leaves is lifted, and only as far as the guard weight
                // allows. With the ground at 0.2, a foot at 0.03 and a body lift of 0.05, the aim
                // is 0.205 and the lift 0.125 at full weight.
                footLift[side] = std::max(0.0f, g - (low[side == 0 ? kLeftFoot : kRightFoot] + bodyLift)) * guardWeight;
                kneeLift[side] = std::max(0.0f, g - (low[side == 0 ? kLeftKnee : kRightKnee] + bodyLift)) * guardWeight;
            }
            if ((side == 0 ? lHandBone : rHandBone) >= 0 && heldWeapon == -1) {
                float reach = 1;
                float s = limbStep(arm, nullptr, &reach) - floorHeight;
                // A raised step counts only as far as the arm reaches down towards it. A drop is
                // kept whole, so a hand over lower ground is not lifted to the floor's level.
                if (s > 0) s *= reach;
                const float g = s + floorHeight + 0.005f;
                handLift[side] = std::max(0.0f, g - (low[side == 0 ? kLeftHand : kRightHand] + bodyLift));
                elbowLift[side] = std::max(0.0f, g - (low[side == 0 ? kLeftElbow : kRightElbow] + bodyLift));
            }
        }
    }
    if (trace) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
        logInfo("footlift: {} t={:.4f} L {:.4f} R {:.4f} step {:.4f} {:.4f}{} guard {:.2f} body {:.4f} hand {:.4f} "
                "{:.4f} elbow {:.4f} {:.4f} bend {:.1f} us {} knee {:.4f} {:.4f}",
                name(), stageTime(), footLift[0], footLift[1], rawLeg[0], rawLeg[1], standing ? " standing" : "",
                guardWeight, bodyLift, handLift[0], handLift[1], elbowLift[0], elbowLift[1],
                quatAngle(groundTilt) * 180 / 3.1416f, us.count(), kneeLift[0], kneeLift[1]);
    }
}

// Returns the rise still missing to the target height. Up to 0.08 above the rest pose's lowest
// point counts as standing; anything beyond that is subtracted. With a target of 0.1 and a height
// of 0, a lowest point 0.12 up leaves 0.1 − 0.04 = 0.06.
float Character::footHeight(float height, float target, float footOffset, float lowest, float lowestRise) const {
    if (lowestRise > 0.3f) return 0;
    const float above = lowest - restLowestHeight;
    if (above <= 0.08f) {
        int32_t foot = -1;
        const bool left = lFootBone >= 0 && size_t(lFootBone) < pose.world.size();
        const bool right = rFootBone >= 0 && size_t(rFootBone) < pose.world.size();
        // With both feet present the lower one decides which ground applies, and that ground can
        // only reduce the target.
        if (left && right)
            foot = pose.world[size_t(rFootBone)].m[13] < pose.world[size_t(lFootBone)].m[13] ? rFootBone : lFootBone;
        else foot = left ? lFootBone : (right ? rFootBone : -1);
        float ground = 0;
        if (foot >= 0 && stage) {
            const Vec3 at = bonePosition(foot) + position + rootAnchor;
            const int plane = stage->planes.floorUnder(0, {at.x, bodyPoint.y + 0.1f, at.z});
            ground = plane >= 0 ? stage->planes.floors[size_t(plane)].y : 0.0f;
        }
        target = std::min(target, ground + footOffset);
    }
    return std::max(0.0f, target - height - std::max(0.0f, above - 0.08f));
}

// Moves the limbs by the lifts that liftFeet stored while keeping the bone lengths and the hands'
// and feet's orientation. The targets are solved from the untouched pose first and the bones
// turned afterwards. Returns 1e-4 if no limb was moved, 0 otherwise.
float Character::liftLimbs(scene::Pose& p) const {
    struct Record {
        int32_t r, m, e;
        Vec3 middle, end;
        Quat endRotation;
    };
    Record records[4];
    int count = 0;
    for (int k = 0; k < 4; ++k) {
        const auto& chain = limbs.chain(k);
        const int side = k % 2;
        const float L = k < 2 ? handLift[side] : footLift[side];
        const float K = k < 2 ? elbowLift[side] : kneeLift[side];
        if (!(L >= 1e-4f || K >= 1e-4f) || chain[0] < 0 || model_->parentOf(chain[0]) < 0) continue;
        const Vec3 R = matrixPosition(p.world, chain[0]), M = matrixPosition(p.world, chain[1]),
                   E = matrixPosition(p.world, chain[2]);
        const float a = length(M - R), b = length(E - M);
        if (!(a >= 1e-4f) || !(b >= 1e-4f)) continue;
        const Vec3 T = E + Vec3{0, L, 0};
        Vec3 middle, end;
        if (K >= 1e-4f) {
            // With an elbow or knee lift the middle joint is placed first, at the upper bone's
            // length towards its raised position. The end then points at its target from there and
            // may fall short of it or pass it, because the lower bone's length is kept.
            middle = R + normalize(M + Vec3{0, K, 0} - R) * a;
            const Vec3 toT = T - middle;
            if (dot(toT, toT) < 1e-8f) continue;
            end = middle + normalize(toT) * b;
        } else {
            const Vec3 D = T - R;
            if (dot(D, D) < 1e-8f) continue;
            float s = length(D);
            const Vec3 n = D / s;
            // The part of the upper bone at right angles to the line from root to target. It keeps
            // the knee or elbow bending to the side it already bends to; a straight limb has no
            // such side and is left alone.
            Vec3 bend = (M - R) - n * dot(M - R, n);
            if (dot(bend, bend) < 1e-8f) continue;
            bend = normalize(bend);
            // Keeps the distance within what two bones of these lengths can span, so that a
            // triangle exists.
            s = std::clamp(s, std::fabs(a - b) + 1e-4f, a + b - 1e-4f);
            // The law of cosines gives the angle at the limb's root. For two bones of 0.4 and a
            // distance of 0.6, c is 0.75: the middle joint lies 0.3 along the line and about 0.26
            // to the side.
            const float c = std::clamp((s * s + a * a - b * b) / (2 * a * s), -1.0f, 1.0f);
            middle = R + n * (a * c) + bend * (a * std::sqrt(1 - c * c));
            end = R + n * s;
        }
        records[count++] = {chain[0], chain[1], chain[2], middle, end, matrixRotation(p.world[size_t(chain[2])])};
    }
    if (count == 0) return 1e-4f;

    // Turns a bone in world space by the arc carrying one direction onto another, keeping
    // its parent where it is.
    auto turn = [&](int32_t node, const Vec3& from, const Vec3& to) {
        const int parent = model_->parentOf(node);
        const Quat pw = parent >= 0 ? matrixRotation(p.world[size_t(parent)]) : Quat{};
        const Quat arc = arcBetween(normalize(from), normalize(to));
        Quat& r = p.rotations[size_t(node)];
        r = normaliseQuat(quatMultiply(quatConjugate(pw), quatMultiply(arc, quatMultiply(pw, r))));
    };
    // Each step turns the limbs' bones and then recomputes what hangs below them (the limbs are
    // apart, so their subtrees are too): what recomputing the whole pose would give.
    auto recompute = [&](int32_t Record::*bone) {
        for (int i = 0; i < count; ++i) computeFacingSubtree(p, records[i].*bone);
    };
    // The upper bones are turned and their subtrees recomputed before the middle bones are
    // touched, because a middle bone's position and its parent's rotation both depend on the turn
    // above it.
    for (int i = 0; i < count; ++i) {
        const Record& rec = records[i];
        const Vec3 R = matrixPosition(p.world, rec.r);
        turn(rec.r, matrixPosition(p.world, rec.m) - R, rec.middle - R);
    }
    recompute(&Record::r);
    for (int i = 0; i < count; ++i) {
        const Record& rec = records[i];
        const Vec3 M = matrixPosition(p.world, rec.m);
        turn(rec.m, matrixPosition(p.world, rec.e) - M, rec.end - M);
    }
    recompute(&Record::m);
    for (int i = 0; i < count; ++i) {
        const Record& rec = records[i];
        // The two turns above have carried the hand or foot along. Its local rotation is rebuilt
        // against the new parent so that it keeps the world orientation recorded at the start, and
        // a flat foot stays flat.
        p.rotations[size_t(rec.e)] =
            normaliseQuat(quatMultiply(quatConjugate(matrixRotation(p.world[size_t(rec.m)])), rec.endRotation));
    }
    recompute(&Record::e);
    return 0;
}

// Logs how the drawn pose really lies, as a check on liftFeet: it measures skinPoints on drawPose,
// whose heights are used without adding a root height, while liftFeet measures skinSample on the
// pose before the lifts.
void Character::bodyLow() {
    if (!switches::set(Switch::TraceBodyLow) || bodyClasses.empty() || !model_ || model_->skinPoints.empty()) return;
    float low[kBodyClasses];
    for (float& v : low) v = 1e9f;
    float stepGap[4] = {0, 0, 0, 0};
    const scene::Pose& p = drawPose;
    for (const scene::SkinPoint& point : model_->skinPoints) {
        if (point.group < 0 || size_t(point.group) >= bodyClasses.size()) continue;
        const int cls = bodyClasses[size_t(point.group)];
        const Vec3 at = skinnedPosition(point, p.skin);
        low[cls] = std::min(low[cls], at.y);
        const int limb = limbOfClass(cls);
        if (limb < 0 || limbStepPlane[limb] < 0 || !stage) continue;
        const FloorRect& f = stage->planes.floors[size_t(limbStepPlane[limb])];
        // Only skin points above the step's own rectangle are compared with its height. The gap
        // starts at 0 and can only become negative, so it shows how deep the limb sinks into the
        // step.
        if (f.minX < at.x && at.x < f.maxX && f.minZ < at.z && at.z < f.maxZ)
            stepGap[limb] = std::min(stepGap[limb], at.y - f.y);
    }
    const float trunk = std::min({low[kHips], low[kUpperTrunk], low[kLeftKnee], low[kRightKnee]});
    float headDiff = 0;
    if (headBone >= 0 && size_t(headBone) < p.world.size() && size_t(headBone) < pose.world.size())
        headDiff =
            quatAngleDeg(matrixRotation(p.world[size_t(headBone)]), matrixRotation(pose.world[size_t(headBone)]));
    const Vec3 pelvis = matrixPosition(p.world, pelvisBone);
    logInfo("bodylow: {} t={:.4f} clip={} ct={:.3f} floor={:.4f} lift={:.4f} trunk={:.4f} foot={:.4f},{:.4f} "
            "hand={:.4f},{:.4f} arm={:.4f},{:.4f} other={:.4f} steps={:.4f},{:.4f},{:.4f},{:.4f} "
            "stepgap={:.4f},{:.4f},{:.4f},{:.4f} at={:.3f},{:.3f} pelvis={:.4f},{:.4f},{:.4f} origin={:.4f} "
            "bend={:.1f} headdiff={:.1f} fade={:.3f}",
            name(), stageTime(), clipName(currentClip), currentClipTime, floorHeight, bodyLift, trunk, low[kLeftFoot],
            low[kRightFoot], low[kLeftHand], low[kRightHand], low[kLeftElbow], low[kRightElbow], low[kOtherPart],
            limbGround[0], limbGround[1], limbGround[2], limbGround[3], stepGap[0], stepGap[1], stepGap[2], stepGap[3],
            bodyPoint.x, bodyPoint.z, pelvis.x, pelvis.y, pelvis.z, modelOrigin.y,
            quatAngle(groundTilt) * 180 / 3.1416f, headDiff, fadeTimeLeft);
}

} // namespace vorn::gameplay
