// The hero's pose setters: the head turn toward the nearest enemy, the move blend out of the
// previous move, the skeleton's orientation (head turn and sprung chains), the root anchor
// while a blend runs, and the phases of a jump kick played as its own clip.
#include <algorithm>
#include <cmath>

#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/hero/hero.h"
#include "gameplay/world/stage_world.h"

namespace vorn::gameplay {

namespace {

constexpr float kPi = 3.1416f;

// Brings an angle into -kPi..kPi, so that a difference of 4.0 becomes -2.2832, the shorter turn
// the other way.
float shortWay(float d) {
    while (d > kPi) d -= 6.2832f;
    while (d < -kPi) d += 6.2832f;
    return d;
}

} // namespace

// Chooses the angle the head should take and eases head.angle toward it; orient later applies that
// angle to the bones. With an enemy 10 or more away, head.wanted keeps its last value.
void Hero::turnHead() {
    const float rate = characterConstant("headrotationspeed", 0.12f) * stage->tickRatio;
    if (control.nearestEnemy < 0) {
        head.wanted = control.wantedFacing;
    } else if (control.enemyDistances[size_t(control.nearestEnemy)] < 10) {
        const StageEnemy& e = *stage->enemies[size_t(control.nearestEnemy)];
        // Half a turn is added because heading 0 looks along -z, while atan2 gives 0 for +z.
        const float a = std::atan2(e.bodyPoint.x - bodyPoint.x, e.bodyPoint.z - bodyPoint.z) + kPi;
        const float d = std::fabs(a - control.wantedFacing);
        // Accepts enemies within about 1.22 either side of wantedFacing. The second test covers
        // the wrap: a at 6.1 and a facing of 0.1 differ by 6.0, which is really only about 0.28.
        // Outside this arc the head looks straight ahead.
        head.wanted = d < 1.22f || d > 5.06f ? shortWay(a) : control.wantedFacing;
    }
    // Covers a fraction of the remaining gap at each call: at a rate of 0.12 a gap of 1.0 shrinks
    // to 0.88, then to about 0.77.
    head.angle = shortWay(head.angle + rate * shortWay(head.wanted - head.angle));
}

// Takes over the angle chosen by turnHead, so it turns the hero only toward an enemy inside the
// head's arc and relies on turnHead having run before.
void Hero::faceNearestEnemy() {
    if (control.nearestEnemy >= 0 && control.enemyDistances[size_t(control.nearestEnemy)] < 3)
        control.wantedFacing = head.wanted;
}

// Turns the current move into the code that applyMoveBlend later decodes. It reads the combo and
// the status, so it has to run before these change to the new move. A status without a case keeps
// the previous code.
void Hero::noteMove() {
    if (combo.index >= 0) {
        control.moveCode = combo.index;
        return;
    }
    switch (control.status) {
    case HeroStatus::Walking: control.moveCode = 4; break;
    case HeroStatus::Waiting: control.moveCode = 3; break;
    case HeroStatus::SuperBlow: control.moveCode = kSuperBlowMove; break;
    case HeroStatus::Running: control.moveCode = kRun; break;
    case HeroStatus::RunBlow: control.moveCode = kRunBlow; break;
    case HeroStatus::Jump: control.moveCode = kJump; break;
    case HeroStatus::Holding: control.moveCode = hold.fromBehind ? kGuardHoldBack : kGuardHold; break;
    case HeroStatus::IsHit: control.moveCode = kHitLow + hurt.hitKind; break;
    case HeroStatus::TakingItem: control.moveCode = kTakingPowerUp; break;
    // A negative anim counts as the first weapon blow, which keeps the code inside the weapon
    // moves.
    case HeroStatus::WeaponBlow: control.moveCode = kWeaponBlow1 + std::max(weapon.anim, 0); break;
    case HeroStatus::Selected: control.moveCode = kHitHeld1; break;
    case HeroStatus::BackJump: control.moveCode = kBackJumpMove; break;
    default: break;
    }
}

// From 0 the old move has full weight in applyMoveBlend and fades as moveBlend rises to 1.
void Hero::restartBlend() {
    noteMove();
    control.moveBlend = 0;
}

// Mixes the move recorded by noteMove into the current pose with weight 1 - moveBlend. Jump kicks
// differ: they rise and fade again inside the jump, either by their own phases or by a weight that
// peaks halfway.
void Hero::applyMoveBlend() {
    const float b = control.moveBlend;
    if (b >= 1) return;
    const float d = 1 - b;
    const int32_t code = control.moveCode;
    const bool inJump = control.status == HeroStatus::Jump;
    if (inJump && kickPlay.phase != 0 && kickPlay.kick == code) {
        const JumpKickPlay& p = tables.kickPlay[size_t(code - kJumpKick1)];
        float w = 0;
        switch (kickPlay.phase) {
        // With a blendIn of 0.2 and a clock of 0.05 the kick has a weight of 0.25. A blend length
        // of 0 switches at once and avoids the division.
        case 1: w = p.blendIn > 0 ? std::min(1.0f, kickPlay.clock / p.blendIn) : 1.0f; break;
        case 2: w = 1; break;
        case 3: w = p.blendOut > 0 ? std::max(0.0f, 1 - kickPlay.clock / p.blendOut) : 0.0f; break;
        default: w = 0; break;
        }
        blendClip(moveSlots[size_t(code)], kickPlay.time, w);
        return;
    }
    // The time of the reached blow's end (or hit) in a combo's motion clip.
    auto comboSource = [&](int32_t c, bool hitTime) {
        if (c < 0 || c >= comboCount || c >= 5 || combos[size_t(c)].blows.empty()) return;
        const std::vector<ComboBlowDef>& blows = combos[size_t(c)].blows;
        // The stored blow number is clamped because it may lie outside the combo's list; the empty
        // list was turned away above, so the upper limit is at least 0.
        const ComboBlowDef& blow =
            blows[size_t(std::clamp(combo.progress[size_t(c)].blow, 0, int32_t(blows.size()) - 1))];
        blendClip(comboMotions[size_t(c)], hitTime ? blow.hit : blow.end, d);
    };
    auto slotAt = [&](int32_t slotIndex, bool atEnd, float weight) {
        CharacterClip& c = moveClip(slotIndex);
        blendClip(moveSlots[size_t(slotIndex)], atEnd ? c.end : c.time, weight);
    };
    if (code >= 0 && code <= 2) {
        if (code >= comboCount) return;
        if (hold.holdJump >= 0) blendClip(comboMotions[size_t(code)], combo.time, d);
        else comboSource(code, false);
    } else if (code >= -5 && code <= -1) {
        // Codes -5 to -1 stand for combos 0 to 4 taken at the hit instead of the end of the blow:
        // -5 gives combo 0, -1 gives combo 4.
        comboSource(code + 5, true);
    } else if (code == 3) {
        slotAt(kGuard, false, d);
    } else if (code == 4) {
        slotAt(kWalk, false, d);
    } else if (code == kSuperBlowMove) {
        slotAt(kSuperBlowMove, true, d);
    } else if (code == kRun) {
        slotAt(kRun, false, d);
    } else if (code == kRunBlow || code == kJump) {
        slotAt(code, true, d);
    } else if (code >= kJumpKick1 && code <= kJumpKick3) {
        // In a jump the weight is 0 at b = 0, 1 at b = 0.5 and 0 again at b = 1. blendShare
        // repeats this formula, so change both together.
        slotAt(code, false, inJump ? (b < 0.5f ? 2 * b : 1 - 2 * (b - 0.5f)) : d);
    } else if (code == kGuardHold || code == kGuardHoldBack) {
        slotAt(code, true, d);
    } else if (code == 14 || code == 15) {
        // Codes 14 and 15 lead to combos 3 and 4.
        comboSource(code - 11, false);
    } else if (code == kHitHeld1) {
        return;
    } else if (code > 0 && code < kHeroMoves) {
        slotAt(code, false, d);
    }
}

float Hero::blendShare() const {
    const float b = control.moveBlend;
    if (control.status != HeroStatus::Jump) return 1 - b;
    return b < 0.5f ? 2 * b : 1 - 2 * (b - 0.5f);
}

void Hero::anchorRoot() {
    if (control.moveBlend < 1 && control.status != HeroStatus::Jump) Character::anchorRoot();
}

// Can run several times in one step. It first restores the unturned head and neck, then adds the
// springs and the limited head turn, and applies the facing last, over the finished rotations.
void Hero::orient() {
    const float angle = heading + (control.status == HeroStatus::Turning ? kPi : 0.0f);
    // A rotation that this orientation wrote and no clip has renewed since is taken back,
    // so that the turn is applied once over the clip's own rotation.
    auto base = [&](int32_t node, const Quat& turned, const Quat& kept) {
        Quat& r = pose.rotations[size_t(node)];
        // Without this a second call would turn an already turned bone, making a head turn of 0.3
        // into 0.6. Storing headTurned and neckTurned below is what lets the comparison work.
        if (r == turned) r = kept;
        return r;
    };
    const bool headOk = headBone >= 0 && size_t(headBone) < pose.rotations.size();
    const bool neckOk = neckBone >= 0 && size_t(neckBone) < pose.rotations.size() && tables.neckShare > 0;
    if (headOk) head.headBase = base(headBone, head.headTurned, head.headBase);
    if (neckOk) head.neckBase = base(neckBone, head.neckTurned, head.neckBase);
    if (!springs.empty()) {
        // The springs advance once per stage time; a repeated call only writes their stored
        // rotations back, so posing twice does not speed them up.
        if (head.springsAt != stageTime()) {
            head.springsAt = stageTime();
            facing = angle;
            computeFacingMatrices(pose);
            springs.pushTurn(angle);
            springs.simulate(angle);
        } else {
            for (const NodeRotation& r : springRotations)
                if (size_t(r.node) < pose.rotations.size()) pose.rotations[size_t(r.node)] = r.rotation;
        }
    }
    if (headOk) {
        // The turn is relative to the heading and limited to headLimit on both sides. With g at
        // 0.6 and a neckShare of 0.4, the neck takes 0.24 and the head 0.36.
        const float g = std::clamp(shortWay(head.angle - heading), -tables.headLimit, tables.headLimit);
        const Vec3 axis{1, 0, 0};
        if (neckOk) {
            pose.rotations[size_t(neckBone)] =
                quatMultiply(head.neckBase, quatFromAxisAngle(axis, g * tables.neckShare));
            head.neckTurned = pose.rotations[size_t(neckBone)];
            pose.rotations[size_t(headBone)] =
                quatMultiply(head.headBase, quatFromAxisAngle(axis, g * (1 - tables.neckShare)));
        } else {
            pose.rotations[size_t(headBone)] = quatMultiply(head.headBase, quatFromAxisAngle(axis, g));
        }
        head.headTurned = pose.rotations[size_t(headBone)];
    }
    applyFacing(angle);
}

// The blend has to come before orient, which takes the rotations it finds as the base for the head
// turn.
void Hero::repose() {
    applyMoveBlend();
    orient();
    anchorRoot();
    Character::anchorRoot();
}

// ---- A jump kick played as its own clip.

const char* Hero::playPhaseName(int32_t phase) {
    switch (phase) {
    case 1: return "in";
    case 2: return "play";
    case 3: return "out";
    case 4: return "land";
    default: return "off";
    }
}

// Starts the kick only if the setting, the table and the clip allow it and the jump clip has not
// yet reached the kick's exit. Otherwise phase stays 0 and applyMoveBlend uses its ordinary
// jump-kick weight.
void Hero::startKickPlay(int32_t kick) {
    kickPlay = {};
    const GameContext* ctx = context();
    if (!ctx || !ctx->gameplay.jumpBlowPlay || kick < kJumpKick1 || kick > kJumpKick3) return;
    const JumpKickPlay& p = tables.kickPlay[size_t(kick - kJumpKick1)];
    if (!p.plays || moveSlots[size_t(kick)] < 0 || !(moveClip(kJump).time < p.exit)) return;
    kickPlay.phase = 1;
    kickPlay.kick = kick;
    kickPlay.time = p.entry;
}

// Moves the kick through blend in (1), play (2), blend out (3) and landing (4). Leaving the jump
// or recording another move cancels it, so control.moveCode must stay equal to the kick while it
// plays.
void Hero::advanceKickPlay() {
    if (control.status != HeroStatus::Jump || kickPlay.phase == 0 || kickPlay.kick != control.moveCode) {
        kickPlay = {};
        return;
    }
    const float dt = stageStep();
    const JumpKickPlay& p = tables.kickPlay[size_t(kickPlay.kick - kJumpKick1)];
    kickPlay.clock += dt;
    if (kickPlay.handedOver) kickPlay.sinceHandover += dt;
    switch (kickPlay.phase) {
    case 1:
        if (kickPlay.clock >= p.blendIn) {
            kickPlay.phase = 2;
            kickPlay.clock = 0;
        }
        break;
    case 2:
    case 3:
        // The clip stands at its entry during phase 1 and moves only from phase 2 on, stopping at
        // exit. Phase 2 has no time limit of its own.
        kickPlay.time = std::min(kickPlay.time + p.pace * dt, p.exit);
        if (kickPlay.phase == 3 && kickPlay.clock >= p.blendOut) {
            // From phase 4 on updateHeight no longer counts this as a landing kick and lifts the
            // body onto the floor again.
            kickPlay.phase = 4;
            kickPlay.clock = 0;
            kickPlay.handedOver = true;
            kickPlay.sinceHandover = 0;
        }
        break;
    default: break;
    }
    // landingMark comes from updateHeight when the body meets the floor. A landing during the
    // blend in skips phase 2 and goes straight to the blend out.
    if ((kickPlay.phase == 1 || kickPlay.phase == 2) && height.landingMark) {
        kickPlay.phase = 3;
        kickPlay.clock = 0;
    }
}

} // namespace vorn::gameplay
