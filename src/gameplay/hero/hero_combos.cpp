// The hero's combos: a punch offered first to the pick-ups and the held weapon, the combo
// start (near or far by the nearest enemy), the chaining of blows while the player keeps
// pressing, the branch into another combo at a blow boundary, the turn punch or kick when
// the stick is pulled back, and the end of a combo.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/log.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/hero/hero.h"
#include "gameplay/world/stage_world.h"

namespace vorn::gameplay {

namespace {

// True when two facings differ by 120 to 240 degrees. The difference is not wrapped, so the upper
// bound covers the seam: 3.0 and -3.0 differ by 6.0 here but are almost the same direction, and
// 6.0 fails the test.
bool reversed(float a, float b) {
    const float d = std::fabs(a - b);
    return d > 2.094f && d < 4.189f;
}

bool gun(int32_t kind) { return kind == 5 || kind == 6 || kind == 7; }

} // namespace

// Gives callers a reference they can write through without checking the index. An index out of
// range gets one shared spare record, cleared on each such call, so what is written there is lost
// and never reaches a real combo.
ComboProgress& Hero::progressOf(int32_t comboIndex) {
    static ComboProgress spare;
    if (comboIndex < 0 || size_t(comboIndex) >= combo.progress.size()) {
        spare = {};
        return spare;
    }
    return combo.progress[size_t(comboIndex)];
}

// The value is a squared distance, and -1 means no enemy is close enough. Callers must test for d
// >= 0 before comparing or taking a root, or "nobody" would count as the closest enemy.
float Hero::nearestDistanceSq() const {
    return control.nearestEnemy >= 0 ? control.enemyDistances[size_t(control.nearestEnemy)] : -1.0f;
}

// Restarts the move blend unless the hero stands in an unfinished guard loop, or the same move is
// already blending in. newMove is only compared here, not stored.
void Hero::blendIn(int32_t newMove) {
    const CharacterClip& g = moveClip(kGuard);
    if ((control.status != HeroStatus::Waiting || g.time > g.end) &&
        (newMove != control.moveCode || control.moveBlend >= 1)) {
        control.moveBlend = 0;
        noteMove();
    }
}

void Hero::logBranchPick(int32_t target, float distance) const {
    logDebug("hero combo branch picks {}, nearest enemy {:.2f} m", target, distance);
}

void Hero::startTurnBlow() {
    const int32_t slotIndex = control.turnKind == 1 ? kTurnPunch : kTurnKick;
    const float dt = stageStep();
    combo.blowHit = false;
    combo.time -= dt;
    progressOf(combo.index).blow -= 1;
    CharacterClip& t = moveClip(slotIndex);
    t.time = t.start;
    commitRootMotion();
    control.moveBlend = 0;
    // The blend source is the combo being left, so this must read combo.index before it is set to
    // -1 below.
    control.moveCode = combo.index;
    poseAt(moveSlots[size_t(slotIndex)], t.time);
    repose();
    // Turns half round from the facing held before the stick was pulled, since updateCombo
    // restores that value. One subtraction is enough to wrap: 1.0 becomes 4.1416, then -2.1416.
    // Heading and wanted facing get the same value, so turnFacing has nothing left to turn.
    float wanted = control.wantedFacing + 3.1416f;
    if (wanted > 3.1416f) wanted -= 6.2832f;
    control.wantedFacing = heading = wanted;
    if (heightFromClip) requestPoseFade(0.15f);
    control.status = HeroStatus::Turning;
    combo.index = -1;
    control.swingSoundDone = false;
    gfx.trails.stopAll();
}

// Without a running combo this looks for a pick-up, then a weapon blow, then a combo to start, and
// returns after the first that applies. With one running it collects presses during the blow and
// acts on them only when the blow's end time is reached.
void Hero::updateCombo() {
    const float dt = stageStep();
    const GameContext* ctx = context();
    bool throwAsked = false;
    if (combo.index >= 0 && combo.index < comboCount) {
        const ComboDef& c = combos[size_t(combo.index)];
        // Kick followed by punch means a throw, but the kick has already started its combo by
        // then. It can be taken back only during the first blow, before its hit time and before it
        // has struck.
        if (c.button == kKick && progressOf(combo.index).blow == 0 && !combo.blowHit && !c.blows.empty() &&
            combo.time < c.blows.front().hit && chordPressed(kKick, kPunch)) {
            logInfo("hero {} throws the weapon: punch {:.3f} s after kick", def->id, control.buttons[kKick].since);
            combo.brokenOff = combo.index;
            combo.brokenOffTime = combo.time;
            progressOf(combo.index) = {};
            combo.index = -1;
            combo.branchTarget = -1;
            control.turnKind = 0;
            gfx.trails.stopAll();
            throwAsked = true;
        }
    }

    // A kick combo broken off above arrives here with index -1 and punch still pressed, so the
    // throw starts in the same step.
    if (combo.index < 0) {
        if (pressed(kPunch)) {
            StageServices* services = stage->services;
            weapon.itemKind = -1;
            if (services) {
                if (const int id = services->powerUpNear(bodyPoint); id >= 0) {
                    weapon.itemKind = 0;
                    weapon.itemId = id;
                }
                WeaponInfo info;
                // This is tested after the power-up and overwrites its choice, so a weapon wins
                // when both are near. Full hands leave the power-up choice standing.
                if (const int id = services->weaponNear(bodyPoint, info, -1); id >= 0 && heldWeapon == -1) {
                    weapon.itemKind = 1;
                    weapon.itemId = id;
                }
            }
            if (weapon.itemKind < 0) {
                weapon.anim = -1;
                const bool gunWithShot = gun(heldWeapon) && weapon.shots >= 1;
                // Plain means an ordinary punch or weapon blow. A gun with no shots left is not
                // plain, so punching with it throws it. Empty hands are plain with anim still -1,
                // which falls through to the combo start below.
                const bool plain = !throwAsked && !chordPressed(kKick, kPunch) &&
                                   (heldWeapon == -1 || (!pressed(kKick) && (!gun(heldWeapon) || gunWithShot)));
                if (!plain) {
                    weapon.anim = 0;
                    weapon.throwing = true;
                } else if (heldWeapon >= 0 && heldWeapon <= 8) {
                    weapon.anim = chooseWeaponAnim(heldWeapon);
                    if (heldWeapon == 5 || heldWeapon == 7) --weapon.shots;
                    if (gun(heldWeapon)) weapon.shotFired = false;
                    weapon.throwing = false;
                }
                if (weapon.anim >= 0) {
                    commitRootMotion();
                    blendIn(kWeaponBlow1 + weapon.anim);
                    // blendIn may have left the old blend running, so a throw forces a new one out
                    // of the combo just broken off.
                    if (throwAsked) {
                        control.moveCode = combo.brokenOff;
                        control.moveBlend = 0;
                    }
                    control.status = HeroStatus::WeaponBlow;
                    control.swingSoundDone = false;
                    if (ctx && ctx->gameplay.quietGunShots && gun(heldWeapon) && !weapon.throwing) {
                        // The number is drawn and dropped because say(1) would draw one too. That
                        // keeps the stage's random sequence the same whether or not the shout is
                        // heard.
                        stageRandom(*stage);
                        logInfo("hero {} fires weapon type {}: no shout", def->id, heldWeapon);
                    } else {
                        say(1);
                    }
                    const int32_t m = kWeaponBlow1 + weapon.anim;
                    CharacterClip& w = moveClip(m);
                    w.time = w.start;
                    poseAt(moveSlots[size_t(m)], w.time);
                    repose();
                    faceNearestEnemy();
                    return;
                }
            } else {
                commitRootMotion();
                blendIn(kTakingPowerUp);
                control.status = HeroStatus::TakingItem;
                CharacterClip& t = moveClip(kTakingPowerUp);
                t.time = t.start;
                poseAt(moveSlots[kTakingPowerUp], t.time);
                repose();
                return;
            }
        }
        // Only the ground combos are searched, and the first one whose button is pressed wins, so
        // their order in the table is their priority.
        const int32_t last = std::min(comboCount, tables.layout.ground);
        for (int32_t m = 0; m < last; ++m) {
            const int32_t button = combos[size_t(m)].button;
            if (button < 0 || button >= kHeroButtons || !pressed(button)) continue;
            const ComboLayout& l = tables.layout;
            // Near and far share this choice, whichever of them the loop met first.
            // shortComboDistance is compared with a squared distance, and with no enemy in range
            // the far combo is taken.
            if (m == l.nearCombo || m == l.farCombo) {
                const float d = nearestDistanceSq();
                m = d >= 0 && d < def->shortComboDistance ? l.nearCombo : l.farCombo;
            }
            if (m < 0 || m >= comboCount) return;
            blendIn(m);
            combo.index = m;
            ComboProgress& p = progressOf(m);
            p.blow = 0;
            p.cont = false;
            const std::vector<ComboBlowDef>& blows = combos[size_t(m)].blows;
            combo.time = blows.empty() ? 0.0f : blows.front().start;
            commitRootMotion();
            poseAt(m < 5 ? comboMotions[size_t(m)] : -1, combo.time);
            repose();
            combo.lastStruck = -1;
            control.swingSoundDone = false;
            combo.branchTarget = -1;
            control.turnKind = 0;
            faceNearestEnemy();
            const float d = nearestDistanceSq();
            logDebug("hero combo {} start, nearest enemy {:.2f} m", m, d >= 0 ? std::sqrt(d) : -1.0f);
            return;
        }
        return;
    }

    const int32_t c = combo.index;
    if (c >= comboCount) return;
    const ComboDef& cd = combos[size_t(c)];
    const int32_t n = int32_t(cd.blows.size());
    ComboProgress& p = progressOf(c);
    const ComboLayout& l = tables.layout;
    // A press at any moment of the blow is remembered in cont until the blow ends. A press of the
    // combo's own button shuts out a later branch for this blow, while a branch already chosen
    // stays chosen.
    if (cd.button >= 0 && cd.button < kHeroButtons && pressed(cd.button)) {
        p.cont = true;
    } else if (!p.cont && combo.branchTarget < 0) {
        if (c != l.single) {
            if (l.single >= 0 && l.single < comboCount) {
                const int32_t b = combos[size_t(l.single)].button;
                if (b >= 0 && b < kHeroButtons && pressed(b)) {
                    combo.branchTarget = l.single;
                    p.cont = true;
                }
            }
        } else if (l.nearCombo >= 0 && l.nearCombo < comboCount) {
            const int32_t b = combos[size_t(l.nearCombo)].button;
            if (b >= 0 && b < kHeroButtons && pressed(b)) {
                const float d = nearestDistanceSq();
                combo.branchTarget = d >= 0 && d < def->shortComboDistance / l.branchDiv ? l.branchNear : l.branchFar;
                logBranchPick(combo.branchTarget, d >= 0 ? std::sqrt(d) : -1.0f);
                p.cont = true;
            }
        }
    }

    // readInput overwrites the wanted facing, so it is saved and put back: during a combo the
    // stick is only asked whether it points backwards and does not steer.
    const float kept = control.wantedFacing;
    if (combo.time < 0.1f) {
        if (heldWeapon >= 0 && pressed(kPunch) && pressed(kKick)) return;
        const bool wants = readInput() && reversed(control.wantedFacing, kept);
        control.wantedFacing = kept;
        if (wants) {
            control.turnKind = cd.button == kPunch ? 1 : 2;
            say(control.turnKind);
            startTurnBlow();
            return;
        }
    } else if (control.turnKind == 0) {
        // Past the first 0.1 s the wish to turn is only noted, with its shout, and carried out at
        // the next blow boundary if the combo goes on.
        const bool wants = readInput() && reversed(control.wantedFacing, kept);
        control.wantedFacing = kept;
        if (wants) {
            control.turnKind = cd.button == kPunch ? 1 : 2;
            say(control.turnKind);
        }
    }

    if (combo.time >= cd.endHitTime && p.blow == n - 1) gfx.trails.stopAll();
    // The clip runs at half speed while the counter falls at full speed, so a value of 0.4 lasts
    // 0.4 s and advances the combo by 0.2 s.
    if (combo.finisherSlow > 0) {
        combo.time += dt * 0.5f;
        combo.finisherSlow -= dt;
    } else {
        combo.time += dt;
    }
    if (n > 0 && combo.time < cd.blows[size_t(std::clamp(p.blow, 0, n - 1))].end) return;

    faceNearestEnemy();
    ++p.blow;
    control.swingSoundDone = false;
    // The count already points at the next blow. After the first blow it is 1, so that blow must
    // have struck for the combo to go on; after the second it is 2, and a miss no longer stops it.
    if (p.cont && (combo.blowHit || p.blow > 1) && p.blow < n) {
        if (control.turnKind != 0) {
            startTurnBlow();
            return;
        }
        if (const int32_t b = combo.branchTarget; b >= 0 && b < comboCount) {
            ComboProgress& bp = progressOf(b);
            const int32_t nb = int32_t(combos[size_t(b)].blows.size());
            // The new combo is entered at the same blow number, held within its length: going on
            // to blow 3 in a combo of three blows gives blow 2.
            bp.blow = std::clamp(p.blow, 0, std::max(nb - 1, 0));
            combo.brokenOff = c;
            combo.brokenOffTime = combo.time;
            combo.index = b;
            logDebug("hero combo {} from {} at blow {}", b, c, p.blow);
            if (l.branchSkip && b == l.branchNear) bp.blow = std::min(bp.blow + 1, std::max(nb - 1, 0));
            combo.time = nb > 0 ? combos[size_t(b)].blows[size_t(bp.blow)].start : 0.0f;
            bp.cont = false;
            commitRootMotion();
            poseAt(b < 5 ? comboMotions[size_t(b)] : -1, combo.time);
            control.moveBlend = 0;
            control.moveCode = combo.brokenOff;
            repose();
            combo.lastStruck = -1;
            control.swingSoundDone = false;
            combo.branchTarget = -1;
        } else {
            combo.brokenOff = -1;
        }
        // Read again because a branch may have changed combo.index above.
        const int32_t cc = combo.index;
        const std::vector<ComboBlowDef>& blows = combos[size_t(cc)].blows;
        ComboProgress& q = progressOf(cc);
        if (blows.empty()) return;
        const int32_t qb = std::clamp(q.blow, 0, int32_t(blows.size()) - 1);
        say(blows[size_t(qb)].power > 4 ? 2 : 1);
        if (qb == int32_t(blows.size()) - 1 && cc <= 2) {
            const std::string label = "combo " + std::to_string(cc);
            startBeams(tables.beams.comboEnd[size_t(cc)], label.c_str());
        }
        combo.time = blows[size_t(qb)].start;
        // Each further blow needs a press of its own.
        q.cont = false;
        combo.blowHit = false;
        return;
    }

    // With no combo running, swingSound plays whenever this flag is clear, so it must be set or
    // the return to guard would make a swing sound.
    control.swingSoundDone = true;
    height.fallFlag = false;
    combo.blowHit = false;
    combo.time -= dt;
    --p.blow;
    commitRootMotion();
    // With the count taken back, n = 4 and a stop after blow 1 gives 1 < 3, so the combo blends
    // into guard. After the last blow it is 3, and guard is taken without a blend.
    if (p.blow < n - 1) {
        control.moveCode = c;
        control.moveBlend = 0;
    } else {
        control.moveBlend = 1;
    }
    noteMove();
    toWaiting();
    poseAt(moveSlots[kGuard], moveClip(kGuard).time);
    combo.brokenOff = -1;
    repose();
    combo.index = -1;
    combo.branchTarget = -1;
    // At 0.2 the timer is past groundControl's limit for a run, so a stick held after the combo
    // starts a walk.
    control.groundTimer = 0.2f;
    gfx.trails.stopAll();
}

} // namespace vorn::gameplay
