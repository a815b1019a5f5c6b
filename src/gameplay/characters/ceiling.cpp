// Ceiling clearance: a fighter that moves under a prop whose box hangs low is pushed down so
// that its head, hands, feet and pelvis stay out of the box's bottom, within the room it has
// over its ground; a clip that sank it below its ground lets it up again at a limited rate.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character.h"
#include "gameplay/world/stage_world.h"

namespace vorn::gameplay {

// Works on the pose as it stands and moves position.y, with the same change to keptHeight when
// given. room limits how far the fighter may be pushed down, lift how far it may rise again.
void Character::clearCeiling(float* keptHeight, int32_t moveCode, float room, float lift) {
    const GameContext* ctx = context();
    if (!ctx || !ctx->gameplay.propCeilings || headBone < 0 || pelvisBone < 0 || !stage) return;
    const float step = stageStep();

    const float pelvisHeight = bonePosition(pelvisBone).y;
    // A new move starts from its own pelvis height, so the jump between two poses does not read as
    // speed.
    if (moveCode != ceilingMove) {
        ceilingMove = moveCode;
        pelvisDirection = 0;
        ceilingRelease = false;
        ceilingPelvisLast = pelvisHeight;
    }
    const float speed = (pelvisHeight - ceilingPelvisLast) / std::max(1e-4f, step);
    ceilingPelvisLast = pelvisHeight;
    // Speeds within 0.15 either way keep the last direction; the release starts when a sinking
    // pelvis turns upward while lift is left.
    if (speed > 0.15f) {
        if (pelvisDirection == -1 && lift > 0) ceilingRelease = true;
        pelvisDirection = 1;
    } else if (speed < -0.15f) {
        pelvisDirection = -1;
    }

    if (!(lift > 0)) {
        ceilingRelease = false;
    } else if (ceilingRelease) {
        // At a step of 1/60 the rise is 0.05, or lift if that is less. room grows with it, so the
        // push below can take it back.
        const float e = std::min(3 * step, lift);
        position.y += e;
        if (keptHeight) *keptHeight += e;
        room += e;
    }

    const int32_t bones[6] = {headBone, rHandBone, lHandBone, rFootBone, lFootBone, pelvisBone};
    const float radii[6] = {0.2f, 0.06f, 0.06f, 0.06f, 0.06f, 0.1f};
    Vec3 points[6];
    float tops[6];
    float lowest = 1e30f;
    for (int i = 0; i < 6; ++i) {
        const int32_t bone = bones[i] >= 0 ? bones[i] : pelvisBone;
        points[i] = bonePosition(bone) + position + rootAnchor;
        tops[i] = points[i].y + radii[i];
        lowest = std::min(lowest, points[i].y);
    }

    const StagePlanes& planes = stage->planes;
    float deepest = 0;
    int box = -1;
    if (room > 0)
        for (int b = 0; b < planes.boxCount; ++b) {
            const PropBox& pb = planes.boxes[size_t(b)];
            if (!(pb.halfX > 0 && pb.halfZ > 0) || !(lowest < pb.bottomY)) continue;
            const float hx = pb.halfX + 0.08f, hz = pb.halfZ + 0.08f;
            for (int i = 0; i < 6; ++i) {
                // A part whose top already stood more than 0.05 above the box's bottom at the last
                // call is passed over: it did not just come up from beneath.
                if (!(tops[i] > pb.bottomY) || !(points[i].y < pb.bottomY + pb.height) ||
                    ceilingTops[i] > pb.bottomY + 0.05f)
                    continue;
                if (std::fabs(points[i].x - pb.centreX) > hx || std::fabs(points[i].z - pb.centreZ) > hz) continue;
                const float depth = tops[i] - pb.bottomY;
                if (depth > deepest) {
                    deepest = depth;
                    box = b;
                }
            }
        }
    // A head top at 1.95 under a bottom at 1.80 is 0.15 deep; with a room of 0.1 the push is 0.1.
    const float push = std::min(std::max(room, 0.0f), deepest);
    if (push > 0) {
        position.y -= push;
        if (keptHeight) *keptHeight -= push;
        ceilingRelease = false;
    }
    // Stored after the push, so that the next call compares with where the parts ended up.
    for (int i = 0; i < 6; ++i) ceilingTops[i] = tops[i] - push;

    if (switches::set(Switch::TraceCeiling) && (push > 0 || ceilingRelease))
        logInfo(
            "ceiling: {} t={:.4f} move={} box={} bottom={:.3f} push={:.4f} head top={:.4f} gap={:.3f} clipLow={:.3f}{}",
            name(), stageTime(), moveCode, box >= 0 ? planes.boxes[size_t(box)].prop : -1,
            box >= 0 ? planes.boxes[size_t(box)].bottomY : 0.0f, push, tops[0] - push, room - push, lift,
            ceilingRelease ? " release" : "");
}

} // namespace vorn::gameplay
