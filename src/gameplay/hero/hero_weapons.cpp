// The hero's weapons and pick-ups: taking a power-up or a weapon, the weapon blow (a melee
// swing or a gun's shots), throwing the weapon with the punch-kick chords, dropping it, and
// the weapon's part of the blow pass.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/hero/hero.h"
#include "gameplay/world/stage_world.h"

namespace vorn::gameplay {

namespace {

// Melee power and blood by weapon kind 0 to 8 (the guns 5, 6, 7 do not swing).
constexpr int32_t kMeleePower[9] = {8, 6, 9, 8, 10, 0, 0, 0, 11};
// Indexed by the same clamped kind as kMeleePower, so both tables need nine entries in the same
// order; only kinds 3 and 4 draw blood.
constexpr bool kMeleeBlood[9] = {false, false, false, true, true, false, false, false, false};

// The matrix is stored column by column: column 2 is read from elements 8, 9 and 10. The result
// keeps whatever scale the matrix has.
Vec3 axis(const Mat4& m, int column) { return {m.m[column * 4], m.m[column * 4 + 1], m.m[column * 4 + 2]}; }

} // namespace

// Does nothing while a weapon is held. The hero's fields change only once the pick-up has returned
// 1, so a refused one leaves the hero unarmed.
void Hero::grabNearbyWeapon(int32_t kind) {
    if (heldWeapon != -1 || !stage->services) return;
    WeaponInfo info;
    const int id = stage->services->weaponNear(bodyPoint, info, kind);
    if (id < 0 || stage->services->pickUpWeapon(id, this, "rHand", info) != 1) return;
    weapon.id = id;
    heldWeapon = info.kind;
    weapon.length = info.length;
    weapon.shots = info.ammo;
}

// The remaining shots go out with the weapon. The hand counts as empty afterwards even when there
// are no stage services to take the weapon.
void Hero::dropWeapon(int32_t how) {
    if (heldWeapon != -1 && stage->services)
        stage->services->releaseWeapon(weapon.id, how, heading, weapon.shots, this);
    heldWeapon = -1;
}

// Any kind outside 0 to 8, the unarmed -1 included, gets animation 0. With the default table kind
// 6 gets 4 and kind 7 gets 5.
int32_t Hero::chooseWeaponAnim(int32_t kind) const {
    return kind < 0 || kind > 8 ? 0 : tables.weaponAnims[size_t(kind)];
}

// The item is taken on the first step past hitTime, and itemKind then becomes -1 so that it is
// taken once. When a weapon pick-up fails, itemKind stays 1 and the later steps try again until
// the clip ends.
void Hero::updateTakingItem() {
    CharacterClip& c = moveClip(kTakingPowerUp);
    c.time += stageStep();
    if (c.time > c.end) {
        commitRootMotion();
        control.moveBlend = 1;
        toWaiting();
        poseAt(moveSlots[kGuard], moveClip(kGuard).start);
        repose();
        control.wantedFacing = heading;
        control.groundTimer = 0.2f;
        return;
    }
    StageServices* services = stage->services;
    if (!(c.time > c.hitTime) || !services) return;
    if (weapon.itemKind == 0) {
        services->takePowerUp(weapon.itemId, *this);
        weapon.itemKind = -1;
    } else if (weapon.itemKind == 1) {
        WeaponInfo info;
        if (services->weaponNear(bodyPoint, info, -1) < 0) return;
        // The old weapon has to go first: dropWeapon hands over weapon.id and weapon.shots, which
        // the pick-up below overwrites.
        if (heldWeapon != -1) {
            modelOrigin = position + rootAnchor;
            dropWeapon(2);
            modelOrigin = {};
        }
        if (services->pickUpWeapon(weapon.itemId, this, "rHand", info) != 1) return;
        weapon.id = weapon.itemId;
        heldWeapon = info.kind;
        weapon.length = info.length;
        weapon.shots = info.ammo;
        weapon.itemKind = -1;
        logInfo("hero takes weapon type {}", heldWeapon);
    }
}

void Hero::endWeaponBlow() {
    commitRootMotion();
    control.moveBlend = 1;
    toWaiting();
    poseAt(moveSlots[kGuard], moveClip(kGuard).start);
    repose();
    control.wantedFacing = heading;
    control.groundTimer = 0.2f;
    // Both throwOnKick and releaseThrownWeapon refuse while this is set, so the next blow could
    // not throw without clearing it.
    weapon.released = false;
}

void Hero::releaseThrownWeapon() {
    // A negative animation counts as 0; otherwise the index would fall on a slot before the weapon
    // blows.
    const CharacterClip& c = moveClip(kWeaponBlow1 + std::max(weapon.anim, 0));
    if (!weapon.throwing || weapon.released || !(c.time > c.hitTime)) return;
    modelOrigin = position + rootAnchor;
    dropWeapon(1);
    modelOrigin = {};
    weapon.released = true;
}

// Turns a running blow into a throw when kick is newly pressed shortly after punch and the clip
// has not reached hitTime. With a window of 0.2, a kick 0.15 s after punch throws and one after
// 0.25 s does not. Without a context the window is 0, which turns throwing off.
void Hero::throwOnKick() {
    const GameContext* ctx = context();
    const float window = ctx ? ctx->gameplay.weaponThrowWindow : 0;
    const CharacterClip& c = moveClip(kWeaponBlow1 + std::max(weapon.anim, 0));
    if (weapon.throwing || weapon.released || heldWeapon == -1 || !(window > 0) || !pressed(kKick) || pressed(kPunch) ||
        !(control.buttons[kPunch].since <= window) || !(c.time < c.hitTime))
        return;
    // weaponBlows fires nothing while throwing is set, so these two kinds count one shot back
    // before the weapon leaves: 3 becomes 4.
    if (heldWeapon == 5 || heldWeapon == 7) ++weapon.shots;
    weapon.throwing = true;
    if (weapon.anim != 0) {
        // Read before the clip changes, because the new pose has to keep the pelvis at this place.
        const Vec3 pelvis = placedBone(pelvisBone);
        position.x = pelvis.x;
        position.z = pelvis.z;
        weapon.anim = 0;
        CharacterClip& w = moveClip(kWeaponBlow1);
        w.time = w.start;
        poseAt(moveSlots[kWeaponBlow1], w.time);
        noteMove();
        control.moveBlend = 0;
        repose();
        const Vec3 now = modelBone(pelvisBone);
        // Cancels the new pose's own pelvis offset. As position.x already equals pelvis.x, an
        // offset of 0.3 gives an anchor of -0.3, and the body does not jump sideways.
        rootAnchor.x = pelvis.x - position.x - now.x;
        rootAnchor.z = pelvis.z - position.z - now.z;
    }
    logInfo("hero {} throws the weapon: kick {:.3f} s after punch", def->id, control.buttons[kPunch].since);
}

void Hero::updateWeaponBlow() {
    throwOnKick();
    // Looked up after throwOnKick, which may have switched the animation to 0.
    CharacterClip& c = moveClip(kWeaponBlow1 + std::max(weapon.anim, 0));
    c.time += stageStep();
    if (weapon.anim == chooseWeaponAnim(6) && c.time <= c.end && c.time > 0.22f) {
        const bool punch = buttonHeld(kPunch);
        // Within about 18 degrees of the wanted facing, holding punch with shots left pins the
        // clip at hitTime, inside the span where weaponBlows fires; otherwise the clip skips to
        // endHit. While still turning, the clip runs on and goes back to hitTime only after
        // endHit.
        if (std::fabs(heading - control.wantedFacing) <= 0.31416f) {
            if (punch && weapon.shots > 0) {
                c.time = c.hitTime;
                --weapon.shots;
            } else if (c.time < c.endHit) {
                c.time = c.endHit;
            }
        } else if (punch && weapon.shots > 0 && c.time > c.endHit) {
            c.time = c.hitTime;
            --weapon.shots;
        }
    }
    if (c.time > c.end) endWeaponBlow();
    else releaseThrownWeapon();
}

void Hero::weaponBlows() {
    const CharacterClip& c = moveClip(kWeaponBlow1 + std::max(weapon.anim, 0));
    if (weapon.throwing || !(c.hitTime <= c.time && c.time < c.endHit)) return;
    StageServices* services = stage->services;
    const Mat4 hand = boneMatrix(rHandBone);
    const int32_t kind = heldWeapon;
    auto flash = [&](const Vec3& at) {
        gfx.flashTimer = 0;
        gfx.flashOn = true;
        gfx.flashLight.position = at;
        // Ten brightness steps from 0 to 1.8: a remainder of 7 gives 1.4, hence red and green 1.9
        // and blue 1.7.
        const float s = float(stageRandom(*stage) % 10) / 5;
        gfx.flashLight.diffuse = gfx.flashLight.specular = {s + 0.5f, s + 0.5f, s + 0.3f, 1};
    };
    const Vec3 muzzle = transformPoint(hand, {weapon.length, -0.03f, 0}) + Vec3{0, 0.05f, 0};
    if (kind == 5) {
        // The firing span lasts several steps, so this flag limits the blow to one shot.
        if (weapon.shotFired) return;
        weapon.shotFired = true;
        const Vec3 third = axis(hand, 2);
        if (services)
            services->fireShot(0, transformPoint(hand, {0, 0, -weapon.length}), Vec3{-third.x, -third.y, -third.z},
                               heading, playerIndex);
        return;
    }
    if (kind == 6) {
        weapon.machineGunTimer += stageStep();
        if (!(weapon.machineGunTimer > 0.15f)) return;
        // Starts again from zero without carrying the excess over: with steps of 0.04 s a shot
        // comes on every fourth step, at 0.16 s.
        weapon.machineGunTimer = 0;
        if (weapon.shots <= 0) return;
        if (services) services->fireShot(1, muzzle, axis(hand, 0), heading, playerIndex);
        flash(muzzle);
        --weapon.shots;
        return;
    }
    if (kind == 7) {
        if (weapon.shotFired) return;
        weapon.shotFired = true;
        if (services) services->fireShot(2, muzzle, axis(hand, 0), heading, playerIndex);
        flash(muzzle);
        return;
    }
    const int32_t k = std::clamp(kind, 0, 8);
    Blow& blow = combo.blow;
    blow = {};
    blow.pointCount = 2;
    // The blow is the line from the weapon's far end to the hand.
    blow.points[0] = transformPoint(hand, {0, 0, weapon.length});
    blow.points[1] = bonePosition(rHandBone);
    blow.toleranceSq = 0;
    blow.power = kMeleePower[k];
    blow.blood = kMeleeBlood[k];
    blow.blowId = 9;
    blow.angle = heading;
    const BlowResult r = deliverBlow(blow, true);
    reportBlow(r, blow, false, -1);
    if (!services) return;
    int a = services->propHit(blow);
    if (a < 0) {
        // Both points now lie at the hand, which finds a prop too close for the first test. The
        // spark below then appears there too.
        blow.points[0] = bonePosition(rHandBone);
        a = services->propHit(blow);
    }
    // Negative means no prop was hit; 0 is a hit that earns no points but still counts as a hit
    // and sparks.
    if (a < 0) return;
    if (a > 0) addPoints(a);
    combo.blowHit = true;
    startHitSpark(0, blow.points[0], 1);
}

} // namespace vorn::gameplay
