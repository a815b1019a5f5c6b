// The hero's locomotion: keeping out of walls, props and other fighters, the floor under it,
// its height (on the floor, on its clip's own height, or falling) and the looping of the
// walk and run clips.
#include <algorithm>
#include <cmath>

#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/hero/hero.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/particle_emitter.h"

namespace vorn::gameplay {

// Projects the hands, feet and head onto the horizontal direction of travel and moves p forward to
// the farthest of them, so that keepSpacing tests an outstretched limb against the walls and not
// just the pelvis. The height of p is kept.
Vec3 Hero::leadingPoint(const Vec3& p) const {
    Vec3 dir;
    if (control.status == HeroStatus::Walking || control.status == HeroStatus::Running) {
        dir = {-std::sin(heading), 0, -std::cos(heading)};
    } else if (control.status == HeroStatus::Jump && control.jumpMode != 0) {
        dir = {-std::sin(control.jumpDirection), 0, -std::cos(control.jumpDirection)};
    } else {
        const Vec3 d{p.x - control.prevDrawn.x, 0, p.z - control.prevDrawn.z};
        const float l = length(d);
        // A body that has not moved gets a zero direction, which also avoids a division by zero;
        // the lead then stays 0 and p comes back unchanged.
        dir = l > 0 ? d / l : Vec3{};
    }
    // Starting at 0 keeps the result from falling behind p when all these bones trail it.
    float lead = 0;
    for (int32_t b : {rHandBone, lHandBone, rFootBone, lFootBone, headBone}) {
        const Vec3 q = placedBone(b);
        lead = std::max(lead, (q.x - p.x) * dir.x + (q.z - p.z) * dir.z);
    }
    return {p.x + dir.x * lead, p.y, p.z + dir.z * lead};
}

// Works in passes: the leading point is tested first, then the pelvis point with the correction
// applied. segmentCrossesWall may move the end point it is given, so each pass carries that
// difference over to position. The floor that updateHeight needs is looked up last.
void Hero::keepSpacing() {
    const StagePlanes& planes = stage->planes;
    const Vec3 prev = control.prevDrawn;
    const Vec3 p = pelvisBone >= 0 ? placedBone(pelvisBone) : position + rootAnchor;
    const Vec3 lead = leadingPoint(p);
    Vec3 l = lead;
    bool corrected = false;
    const HeroStatus s = control.status;
    if (s != HeroStatus::Holding && s != HeroStatus::Taking && s != HeroStatus::Taked) {
        corrected |= planes.segmentCrossesWall(2, prev, l, -1);
        corrected |= planes.segmentCrossesWall(3, prev, l, control.stageIndex);
    }
    // Cut a move against the prop boxes: the larger positive cut of the two stays.
    auto propCuts = [&](const Vec3& to, float& cx, float& cz) {
        const Vec3 m = to - prev;
        cz = m.z - planes.wallPushZ(m, prev, 0.4f);
        cx = m.x - planes.wallPushX(m, prev, 0.4f);
        // With cuts of 0.2 on x and 0.05 on z only the x cut is applied, so the body can still
        // slide along z. Equal positive cuts keep z; when neither is positive, both pass as they
        // are.
        if (cx > cz && cx > 0) cz = 0;
        else if (cz > 0) cx = 0;
    };
    float cx = 0, cz = 0;
    propCuts(l, cx, cz);
    l.x -= cx;
    l.z -= cz;
    corrected |= cx != 0 || cz != 0;

    Vec3 low = prev;
    low.y -= s == HeroStatus::Jump ? 0.3f : 0.5f;
    corrected |= planes.segmentCrossesWall(0, low, l, -1);
    // Tested on a copy: a crossing only sets the corrected flag, and any shift of pCamera itself
    // is dropped.
    Vec3 pCamera = p;
    corrected |= planes.segmentCrossesWall(1, low, pCamera, -1);
    // The hero takes the shift of its leading point: if lead.x was 2.0 and l.x came back as 1.7,
    // position and the pelvis point both move by -0.3 on x.
    position.x += l.x - lead.x;
    position.z += l.z - lead.z;
    Vec3 moved{p.x + l.x - lead.x, p.y, p.z + l.z - lead.z};
    if (corrected) {
        propCuts(moved, cx, cz);
        position.x -= cx;
        position.z -= cz;
        moved.x -= cx;
        moved.z -= cz;
    }
    Vec3 q = moved;
    if (planes.segmentCrossesWall(0, low, q, -1)) {
        position.x += q.x - moved.x;
        position.z += q.z - moved.z;
        moved = q;
        corrected = true;
    }
    // This last test runs only after an earlier correction, since a push out of one obstacle may
    // have carried the pelvis into another.
    if (corrected) {
        q = moved;
        if (planes.segmentCrossesWall(1, low, q, -1)) {
            position.x += q.x - moved.x;
            position.z += q.z - moved.z;
        }
    }

    // The floor is searched from 0.1 above the last drawn point, not from the corrected one. When
    // none is found the height is 0 and the hero is not on a prop.
    const int floor = planes.floorUnder(0, {prev.x, prev.y + 0.1f, prev.z});
    const float y = floor >= 0 ? planes.floors[size_t(floor)].y : 0.0f;
    height.floorHeight = y + def->translationY;
    height.onProp = floor >= 0 && planes.floors[size_t(floor)].owner >= 0;
    bloodEmitter->setFloor(y + 0.02f);
}

// Decides whether updateHeight measures the body by its rest pose and lets the clip raise and
// lower it. Hit kinds 4 and 5, Taked and Dying qualify only once clipFloor is set, which happens
// when clipFloorFall has brought the body down to the floor.
bool Hero::onClipHeight() const {
    if (!heightFromClip) return false;
    switch (control.status) {
    case HeroStatus::SuperBlow:
    case HeroStatus::Jump:
    case HeroStatus::Selected:
    case HeroStatus::Fading:
    case HeroStatus::BackJump: return false;
    case HeroStatus::Holding: return hold.holdJump < 0;
    case HeroStatus::Taking: return hold.throwType != 5;
    case HeroStatus::IsHit: return (hurt.hitKind == 4 || hurt.hitKind == 5) && height.clipFloor;
    case HeroStatus::Taked:
    case HeroStatus::Dying: return height.clipFloor;
    default: return true;
    }
}

// Relies on the footBelowPelvis stored by updateHeight, which running steps do not renew. With
// position.y 0, the pelvis at 1.0, an offset of -0.9 and the floor at 0, the result is 0.1.
float Hero::feetOverFloor() const {
    return position.y + modelBone(pelvisBone).y + height.footBelowPelvis - height.floorHeight;
}

// Only sets the starting values of the fall formula; updateHeight moves the body. It leaves
// height.falling alone, and a step that finds that flag unset clears the speed given here.
void Hero::startFall(float speed) {
    height.fallFlag = true;
    height.fallSpeed = speed;
    height.fallTime = 0;
    height.fallStart = position.y;
}

const CharacterClip* Hero::slotClip(int32_t slotIndex) const {
    const int32_t i = slotIndex >= 0 && slotIndex < kHeroMoves ? moveSlots[size_t(slotIndex)] : -1;
    return i >= 0 && size_t(i) < clips.size() ? &clips[size_t(i)] : nullptr;
}

// Strictly past, unlike clipReached: a clip stopped at exactly 0.8 has reached 0.8 but is not past
// it. Both answer false for an empty slot.
bool Hero::clipPast(int32_t slotIndex, float t) const {
    const CharacterClip* c = slotClip(slotIndex);
    return c && c->time > t;
}

bool Hero::clipReached(int32_t slotIndex, float t) const {
    const CharacterClip* c = slotClip(slotIndex);
    return c && c->time >= t;
}

// Needs the floorHeight that keepSpacing finds. It works out the height t of the body's lowest
// point, then either lets the body fall, if t is above the floor and the current move allows it,
// or sets it on the floor.
void Hero::updateHeight() {
    const float dt = stageStep();
    const float tY = def->translationY;
    const HeroStatus s = control.status;
    const bool clip = onClipHeight();
    const bool landingKick = s == HeroStatus::Jump && kickPlay.phase >= 1 && kickPlay.phase <= 3;
    const float pelvis = modelBone(pelvisBone).y;
    float t = 0;
    if (s == HeroStatus::Running) {
        t = position.y;
    } else {
        // These moves keep the height they have. Among throws, only type 5 goes on to the code
        // below.
        if ((s == HeroStatus::Rising && !clip) || (s == HeroStatus::Taking && hold.throwType != 5)) {
            height.falling = false;
            height.clipFloorStarted = false;
            return;
        }
        float l = lowestPoint();
        // During a played kick a fixed table value stands in for the lowest point, so the kick's
        // changing pose does not disturb the floor test.
        if (landingKick && kickPlay.kick >= kJumpKick1)
            l = tables.kickPlay[size_t(kickPlay.kick - kJumpKick1)].handoverPelvis;
        height.footBelowPelvis = l - pelvis;
        t = height.footBelowPelvis + position.y + pelvis - tY;
        // Measured with the rest pose, so a clip that lifts the feet by itself is not taken for a
        // fall.
        if (clip) t = position.y + restLowestHeight - tY;
    }
    height.target = t;

    const float lowest = lowestPoint();
    const float rise = dt > 0 ? (lowest - height.lastLowest) / dt : 0.0f;
    height.lastLowest = lowest;

    // The small margin keeps rounding from making a hero that stands on its clip's height start to
    // fall.
    if (t > height.floorHeight + (clip ? 0.0005f : 0.0f)) {
        if (!height.falling) {
            height.falling = true;
            height.fallTime = 0;
            height.fallSpeed = 0;
            height.fallStart = position.y;
        }
        const float before = position.y;
        auto fall = [&] {
            const float ft = height.fallTime;
            // The height is computed afresh from the start of the fall, not added up step by step.
            // With start 2, speed 0, gravity -10 and 0.5 s it gives 2 - 1.25 = 0.75. Whoever
            // changes fallSpeed must therefore reset fallStart and fallTime too.
            position.y = height.fallSpeed * ft + height.fallStart + 0.5f * def->gravity * ft * ft;
        };
        // The fall of a body that stands on its clip's height: from where it is, never
        // through the floor.
        auto clipFloorFall = [&] {
            if (!heightFromClip) {
                fall();
                return;
            }
            // fallTime has been running while the clip still held the body up, so the first call
            // restarts the fall here; otherwise the body would drop by all that time at once.
            if (!height.clipFloorStarted) {
                height.clipFloorStarted = true;
                height.fallStart = position.y;
                height.fallSpeed = 0;
                height.fallTime = 0;
            }
            fall();
            // The position at which the rest pose's lowest point just touches the floor, found by
            // solving the clip formula for t for position.y.
            const float least = height.floorHeight - restLowestHeight + tY;
            if (position.y < least) {
                position.y = least;
                height.clipFloor = true;
            }
        };
        switch (s) {
        case HeroStatus::SuperBlow: {
            const int32_t h = tables.superBlow.hold;
            const CharacterClip& c = moveClip(kSuperBlowMove);
            if ((h == 1 && c.time >= c.hitTime) || (h == 0 && c.time >= c.endHit)) fall();
            break;
        }
        // The jump's drop sets the fall going once its clip has reached its end hit, and the
        // clip then waits for the floor: the fall must apply from that same time, or a jump
        // whose clip stops exactly on its end hit above the floor (one off a step, at a step
        // time that adds up to it) would hang there for good.
        case HeroStatus::Jump:
            if (clipReached(kJump, moveClip(kJump).endHit)) fall();
            break;
        case HeroStatus::Holding:
            if (hold.holdJump >= 0) {
                const int32_t m = hold.holdJump == 0 ? kHoldJump : kHoldBackJump;
                if (clipPast(m, moveClip(m).endHit)) fall();
            } else if (combo.index < 0) {
                fall();
            }
            break;
        case HeroStatus::Taking: {
            const int32_t m = throwClipSlot(hold.throwType);
            if (clipPast(m, moveClip(m).hitTime)) clip ? clipFloorFall() : fall();
            break;
        }
        // A fall's clip stops at the first time at or past its end hit while the body is in
        // the air, so the body falls from that time on: waiting for the clip to be strictly
        // past it would hold both for good when the clip stops exactly there (a clip without
        // hit markers, hit in the air, stops at its start).
        case HeroStatus::IsHit:
            if (clipReached(kHitLow + hurt.hitKind, moveClip(kHitLow + hurt.hitKind).endHit)) clipFloorFall();
            break;
        case HeroStatus::Taked:
            if (clipReached(kHitHeld1 + hurt.takedIndex, moveClip(kHitHeld1 + hurt.takedIndex).endHit)) clipFloorFall();
            break;
        case HeroStatus::BackJump:
            if (moveClip(kBackJumpMove).time >= moveClip(kBackJumpMove).hitTime) fall();
            break;
        default: {
            const AirComboDef& air = tables.airCombo;
            if (combo.index >= 0 && combo.index == air.combo && combo.index < comboCount) {
                const std::vector<ComboBlowDef>& blows = combos[size_t(combo.index)].blows;
                const float after = air.afterEndHit && air.ref >= 0 && air.ref < comboCount
                                        ? combos[size_t(air.ref)].endHitTime
                                        : (blows.empty() ? 0.0f : blows.back().end);
                // Until the air combo's blows are over the body hangs at its height. Then fallFlag
                // lets vy0 start the fall a single time, and later steps just continue it.
                if (combo.time > after) {
                    if (!height.fallFlag) {
                        height.fallFlag = true;
                        height.fallSpeed = air.vy0;
                        height.fallTime = 0;
                        height.fallStart = position.y;
                    }
                    fall();
                }
            } else {
                fall();
            }
            break;
        }
        }
        t += position.y - before;
        if (height.floorHeight > t) {
            float up = height.floorHeight - t;
            // A pelvis well above the rest pose's lowest point reduces the lift: with the pelvis
            // 0.2 above it, 0.12 is taken off, so an up of 0.3 becomes 0.18.
            if (clip) up = std::max(0.0f, up - std::max(pelvis - restLowestHeight - 0.08f, 0.0f));
            // A kick still playing is not lifted; the mark tells advanceKickPlay to start blending
            // it out.
            if (landingKick) {
                height.landingMark = true;
                height.landingDepth = up;
            } else {
                position.y += up;
            }
        }
        // Advanced after the fall was applied, so a fall's first step still uses time 0.
        height.fallTime += dt;
    } else {
        height.falling = false;
        height.clipFloorStarted = false;
        if (clip) position.y += footHeight(position.y, height.floorHeight, tY, lowest, rise);
        else position.y += height.floorHeight - t;
        if (landingKick) {
            height.landingMark = true;
            height.landingDepth = 0;
        }
    }
}

void Hero::advanceLoopClip(int32_t slotIndex, float factor) {
    CharacterClip& c = moveClip(slotIndex);
    const float dt = stageStep();
    c.time += factor == 1 ? dt : factor * dt;
    if (c.time < c.end) return;
    const GameContext* ctx = context();
    const float span = c.end - c.start;
    // Carries the overshoot into the next round: for a clip from 0.2 to 1.2, a time of 1.25
    // becomes 0.25 instead of 0.2. fmod also copes with a step longer than the clip.
    if (ctx && ctx->gameplay.seamlessLoops && span > 0.001f) c.time = c.start + std::fmod(c.time - c.end, span);
    else c.time = c.start;
}

} // namespace vorn::gameplay
