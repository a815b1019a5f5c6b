/*
 * Starts a short fade when the pelvis leaps, and blends the drawn matrices while one lasts.
 * jumpFade stores the given matrices in fadeFromWorld and fadeFromSkin and sets fadeLength and
 * fadeTimeLeft; timedFade turns those times into a weight and writes the blend over drawPose. Its
 * trace needs a copy of the skin matrices taken before they are blended.
 */
#include "gameplay/characters/pose_fades.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gameplay/characters/character.h"
#include "gameplay/characters/pose_maths.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

float columnLength(const Mat4& m, int k) {
    return std::sqrt(m.m[4 * k] * m.m[4 * k] + m.m[4 * k + 1] * m.m[4 * k + 1] + m.m[4 * k + 2] * m.m[4 * k + 2]);
}

} // namespace

Mat4 interpolateMatrix(const Mat4& a, const Mat4& b, float t) {
    const Quat qa = matrixRotation(a);
    Quat qb = matrixRotation(b);
    float d = qa.w * qb.w + qa.x * qb.x + qa.y * qb.y + qa.z * qb.z;
    // q and -q are the same rotation; the flip makes the blend take the shorter way round.
    if (d < 0) {
        qb = {-qb.w, -qb.x, -qb.y, -qb.z};
        d = -d;
    }
    float wa = 1 - t, wb = t;
    // Nearly equal rotations keep the linear weights, as dividing by a sine near zero would spoil
    // the result.
    if (1 - d > 1e-5f) {
        const float theta = std::acos(std::min(1.0f, d));
        const float st = std::sin(theta);
        wa = std::sin((1 - t) * theta) / st;
        wb = std::sin(t * theta) / st;
    }
    const Quat q =
        normaliseQuat({wa * qa.w + wb * qb.w, wa * qa.x + wb * qb.x, wa * qa.y + wb * qb.y, wa * qa.z + wb * qb.z});
    Mat4 r = rotation(q);
    // Lengths 1 and 3 at t = 0.25 scale the unit column to 1.5.
    for (int k = 0; k < 3; ++k) {
        const float scale = columnLength(a, k) + (columnLength(b, k) - columnLength(a, k)) * t;
        for (int i = 0; i < 3; ++i) r.m[4 * k + i] *= scale;
    }
    for (int i = 12; i < 15; ++i) r.m[i] = a.m[i] + (b.m[i] - a.m[i]) * t;
    r.m[3] = r.m[7] = r.m[11] = 0;
    r.m[15] = 1;
    return r;
}

void lerpMatrices(float t, std::vector<Mat4>& target, const std::vector<Mat4>& from) {
    const size_t n = std::min(target.size(), from.size());
    for (size_t i = 0; i < n; ++i)
        for (int e = 0; e < 16; ++e) target[i].m[e] = from[i].m[e] + (target[i].m[e] - from[i].m[e]) * t;
}

// out must be neither from nor to, whose unblended matrices are still read after out is partly
// written.
void lerpPoseMatrices(const std::vector<Mat4>& from, const std::vector<Mat4>& to, const std::vector<int32_t>& parents,
                      float t, std::vector<Mat4>& out, int32_t pelvis) {
    out = to;
    const size_t c = std::min(to.size(), from.size());
    // Kept between calls, so that a fade allocates nothing once warm.
    static thread_local std::vector<uint8_t> done, relative;
    static thread_local std::vector<int32_t> walk;
    done.assign(c, 0);
    relative.assign(c, 0);
    auto validParent = [&](int32_t node) {
        if (size_t(node) >= parents.size()) return -1;
        const int32_t q = parents[size_t(node)];
        return q >= 0 && size_t(q) < c ? q : -1;
    };
    for (size_t p = 0; p < c; ++p) {
        if (done[p]) continue;
        walk.clear();
        // Parents may follow their children in the list, so the walk climbs to a finished ancestor
        // or a root and is unwound from the top: with parents {2, 0, -1}, node 0 gives the walk 0,
        // 2 and node 2 is blended first. The size limit ends a loop.
        for (int32_t node = int32_t(p); node >= 0 && !done[size_t(node)] && walk.size() <= c;) {
            walk.push_back(node);
            node = validParent(node);
        }
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
            const int32_t node = *it;
            if (done[size_t(node)]) continue; // a loop in a broken tree
            const int32_t q = validParent(node);
            // Nodes deeper than the pelvis's children inherit the flag, so a parent must be
            // settled before its child.
            const bool rel = q >= 0 && (pelvis < 0 || q == pelvis || relative[size_t(q)]);
            relative[size_t(node)] = rel;
            if (rel) {
                // An offset from the parent that is the same in both poses survives the blend, so
                // a swinging limb keeps its length.
                const Mat4 a = matMul(inverse(from[size_t(q)]), from[size_t(node)]);
                const Mat4 b = matMul(inverse(to[size_t(q)]), to[size_t(node)]);
                out[size_t(node)] = matMul(out[size_t(q)], interpolateMatrix(a, b, t));
            } else {
                out[size_t(node)] = interpolateMatrix(from[size_t(node)], to[size_t(node)], t);
            }
            done[size_t(node)] = 1;
        }
    }
}

// The blend of the drawn pose from the fade's start matrices while a fade runs.
void Character::timedFade() {
    const float u = fadeLength > 0 ? std::clamp(1 - fadeTimeLeft / fadeLength, 0.0f, 1.0f) : 1.0f;
    // Eases in and out: with fadeLength 0.07 and 0.0525 left, u is 0.25 and k about 0.16.
    const float k = (3 - 2 * u) * u * u;
    const bool traceScale = switches::set(Switch::TraceFadeScale);
    if (traceScale) fadeScaleSkin = drawPose.skin;
    if (switches::set(Switch::FadeMatrixLerp)) {
        lerpMatrices(k, drawPose.world, fadeFromWorld);
        lerpMatrices(k, drawPose.skin, fadeFromSkin);
    } else {
        lerpPoseMatrices(fadeFromWorld, drawPose.world, limbs.parents, k, fadeBlend, pelvisBone);
        const size_t n = std::min(fadeBlend.size(), drawPose.world.size());
        const std::vector<int>& joints = skinJoints(*model_);
        for (size_t i = 0; i < drawPose.skin.size() && i < joints.size(); ++i) {
            const int node = joints[i];
            if (node < 0 || size_t(node) >= n) continue;
            // Swaps the joint's unblended world matrix for the blended one and keeps the rest of
            // its skin matrix. drawPose.world must therefore stay unblended until this loop ends.
            drawPose.skin[i] =
                matMul(fadeBlend[size_t(node)], matMul(inverse(drawPose.world[size_t(node)]), drawPose.skin[i]));
        }
        std::copy(fadeBlend.begin(), fadeBlend.begin() + std::ptrdiff_t(n), drawPose.world.begin());
    }
    if (traceScale) fadeScale(k);
}

void Character::jumpFade(const std::vector<Mat4>& lastWorld, const std::vector<Mat4>& lastSkin) {
    if (!heightFromClip) return;
    const float height = modelOrigin.y;
    // The same clip, not run backwards, at a height within 0.01 counts as continuous; a loop from
    // 1.2 s back to 0 does not.
    if (!jumpPrimed || (currentClip == jumpClip && !(jumpTime - 0.0001f > currentClipTime) &&
                        std::fabs(height - jumpHeight) <= 0.01f)) {
        jumpClip = currentClip;
        jumpTime = currentClipTime;
        jumpHeight = height;
        jumpPrimed = true;
        return;
    }
    const int32_t oldClip = jumpClip;
    const float oldTime = jumpTime;
    // Remembered before the checks below, so a change that starts no fade is not examined again on
    // the next call.
    jumpClip = currentClip;
    jumpTime = currentClipTime;
    jumpHeight = height;

    if (switches::set(Switch::JumpFadeOff) || fadeTimeLeft > 0 || !pelvisKnown) return;
    if (pelvisBone < 0 || size_t(pelvisBone) >= drawPose.world.size()) return;
    if (lastWorld.size() != drawPose.world.size() || lastSkin.size() != drawPose.skin.size()) return;
    const Vec3 d = translationOf(drawPose.world[size_t(pelvisBone)]) - pelvisLast;
    const float h = std::hypot(d.x, d.z);
    const float hLast = std::hypot(pelvisStep.x, pelvisStep.z);
    const float v = std::fabs(d.y) - std::fabs(pelvisStep.y);
    // Only the excess over pelvisStep counts: 3 cm of vertical movement against 1 cm starts a
    // fade, a steady 5 cm sideways does not.
    if (!(v > 0.015f || h - hLast > 0.04f)) return;
    if (length(d) > 1) return; // a move of more than a metre is a teleport, not a jump
    fadeFromWorld = lastWorld;
    fadeFromSkin = lastSkin;
    fadeLength = 0.07f;
    // Begins one step in, at most halfway: a step of 1/60 s leaves about 0.053 s, so the weight
    // starts above zero.
    fadeTimeLeft = 0.07f - std::min(0.035f, stageStep());
    if (switches::set(Switch::TraceJumpFade))
        logInfo("jumpfade: {} t={:.4f} {}({:.3f}) -> {}({:.3f}) step y {:+.1f} cm xz {:.1f} cm (beyond {:.1f}, {:.1f})",
                name(), stageTime(), clipName(oldClip), oldTime, clipName(currentClip), currentClipTime, d.y * 100,
                h * 100, v * 100, (h - hLast) * 100);
}

// Takes the smallest ratio over the three axes; 1e9 stands for a joint that cannot be measured, so
// that it does not pass for a shrunken one.
float Character::scaleRatio(int32_t joint) const {
    if (joint < 0 || size_t(joint) >= drawPose.skin.size() || size_t(joint) >= fadeScaleSkin.size()) return 1e9f;
    const Mat4& now = drawPose.skin[size_t(joint)];
    const Mat4& before = fadeScaleSkin[size_t(joint)];
    float ratio = 1e9f;
    for (int k = 0; k < 3; ++k) {
        const float b = columnLength(before, k);
        if (b > 1e-6f) ratio = std::min(ratio, columnLength(now, k) / b);
    }
    return std::min(ratio, 1e9f);
}

void Character::fadeScale(float k) {
    const size_t count = drawPose.skin.size();
    if (fadeScaleSkin.size() != count || fadeFromSkin.size() != count) return;
    if (headBone < 0 || size_t(headBone) >= limbs.jointOf.size()) return;
    // headBone is a node index, while the skin matrices go by joint.
    const int32_t b = limbs.jointOf[size_t(headBone)];
    if (b < 0 || size_t(b) >= count) return;
    float worst = 1e30f;
    int32_t worstJoint = -1;
    for (size_t i = 0; i < count; ++i)
        if (const float r = scaleRatio(int32_t(i)); r < worst) {
            worst = r;
            worstJoint = int32_t(i);
        }
    const std::vector<int>& joints = skinJoints(*model_);
    const int worstNode = worstJoint >= 0 && size_t(worstJoint) < joints.size() ? joints[size_t(worstJoint)] : -1;
    const std::string& worstName = worstNode >= 0 && size_t(worstNode) < model_->nodes.size()
                                       ? model_->nodes[size_t(worstNode)].name
                                       : clipName(-1);
    const float headTurn =
        quatAngleDeg(matrixRotation(drawPose.skin[size_t(b)]), matrixRotation(fadeFromSkin[size_t(b)]));
    logInfo("fadescale: {} t={:.4f} clip={} k={:.3f} head={:.4f} worst={:.4f} {} headturn={:.1f}", name(), stageTime(),
            clipName(currentClip), k, scaleRatio(b), worst, worstName, headTurn);
}

} // namespace vorn::gameplay
