// The enemy's place after its clip and status have moved it: not through walls, out of the
// props' boxes, off other bodies, never up or down a floor step by a push, its head under
// low ceilings, and its height on the floor under it, falling when it is above it.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/enemy.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/particle_emitter.h"

namespace vorn::gameplay {

namespace {

float groundDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The statuses in which an enemy gives way to other bodies. keepOffBodies tests its own status
// with it, and keepOffOthers the other enemy's, to decide whether the two share the push.
bool mobile(EnemyStatus s) {
    switch (s) {
    case EnemyStatus::Walking:
    case EnemyStatus::Turning:
    case EnemyStatus::Waiting:
    case EnemyStatus::Dancing:
    case EnemyStatus::Fighting:
    case EnemyStatus::Running:
    case EnemyStatus::Defense:
    case EnemyStatus::Joking:
    case EnemyStatus::TakingWeapon:
    case EnemyStatus::WeaponBlow: return true;
    default: return false;
    }
}

// Of two cuts of a move against the prop boxes only the larger stays.
void keepLargerCut(float& kx, float& kz) {
    if (kx > kz && kx > 0) kz = 0;
    else if (kz > 0) kx = 0;
}

// Moves v toward t by at most s without passing it.
float approach(float v, float t, float s) { return v < t ? std::min(t, v + s) : std::max(t, v - s); }

} // namespace

// Corrects the position in stages: the leading point against props and walls, the pelvis again if
// that was blocked, the pelvis path against walls, then the push off other bodies. Each stage
// builds on the position left by the one before. Last comes the floor, which updateHeight needs.
void Enemy::moveWithPlanes() {
    if (!stage) return;
    const StagePlanes& planes = stage->planes;
    const Vec3 pel = posePoint(pelvisBone);
    const Vec3 P = pel + position + rootAnchor;
    // A reference, so the drop of prev.y further down changes previousBody itself; keepOffBodies
    // relies on this and adds wallProbeDrop back for its prop test.
    Vec3& prev = previousBody;

    Vec3 dir;
    if (const float len = length(P - prev); len > 0) dir = {(P.x - prev.x) / len, 0, (P.z - prev.z) / len};
    float reach = 0;
    // Finds how far the foremost hand, foot or head is ahead of the pelvis along the move, so that
    // an outstretched limb meets the wall before the body does. With a pelvis step of 0.05 and a
    // hand 0.4 ahead, the tested point lies 0.45 from the previous one. Limbs behind the pelvis
    // leave reach at 0.
    for (int32_t bone : {rHandBone, lHandBone, rFootBone, lFootBone, headBone}) {
        const Vec3 d = posePoint(bone) - pel;
        reach = std::max(reach, d.x * dir.x + d.z * dir.z);
    }
    Vec3 L{P.x + dir.x * reach, P.y, P.z + dir.z * reach};
    const Vec3 L0 = L;

    // Attacks marked for it, by their own blow or by the feature for behaviour 1, test the pelvis
    // against the props instead of the foremost limb, so a striking limb may reach into a box.
    bool pelvisMode = false;
    if (status == EnemyStatus::Fighting)
        if (const EnemyAttack* a = currentAttackEntry())
            pelvisMode =
                (a->blow && a->blow->pelvisCollision) || (a->def->behaviour == 1 && features.fightingPelvisCollision);

    const Vec3 m = (pelvisMode ? P : L) - prev;
    float kx = 0, kz = 0;
    if (!propsOff) {
        // wallPushZ and wallPushX return what is left of the move, so the difference is the part
        // to cut: of a move of 0.10 with 0.04 left, 0.06 is cut.
        kz = m.z - planes.wallPushZ(m, prev, 0.5f);
        kx = m.x - planes.wallPushX(m, prev, 0.5f);
    }
    keepLargerCut(kx, kz);
    L.x -= kx;
    L.z -= kz;
    bool blocked = !pelvisMode && (kx != 0 || kz != 0);

    prev.y -= features.wallProbeDrop;
    // The call can shift its end point, which is why L is a copy to be changed and L0 keeps where
    // it began.
    if (!wallsOff && planes.segmentCrossesWall(0, prev, L, -1)) blocked = true;
    // Whatever was taken off the leading point is taken off the whole body.
    position.x -= L0.x - L.x;
    position.z -= L0.z - L.z;

    // The first cut was measured at the leading point, so the pelvis's remaining move is tested
    // against the props once more.
    if (blocked) {
        const Vec3 m2 = pel + position + rootAnchor - prev;
        float kz2 = m2.z - planes.wallPushZ(m2, prev, 0.5f);
        float kx2 = m2.x - planes.wallPushX(m2, prev, 0.5f);
        keepLargerCut(kx2, kz2);
        position.z -= kz2;
        position.x -= kx2;
    }
    // The limb's line and the pelvis's line can differ, so the pelvis path gets its own wall test.
    if (!wallsOff) {
        const Vec3 Q = pel + position + rootAnchor;
        Vec3 q = Q;
        if (planes.segmentCrossesWall(0, prev, q, -1)) {
            position.x += q.x - Q.x;
            position.z += q.z - Q.z;
        }
    }
    keepOffBodies(pel + position + rootAnchor);

    // The search starts 0.1 above the body point. Where no floor is found the height counts as 0.
    const int f = planes.floorUnder(0, {bodyPoint.x, bodyPoint.y + 0.1f, bodyPoint.z});
    floorHeight = f >= 0 ? planes.floors[size_t(f)].y : 0.0f;
    groundHeight = floorHeight + definition()->translationY;
    bloodEmitter->setFloor(floorHeight + 0.02f);
}

// Adds up the pushes away from heroes and other enemies, shortens the sum at props and walls, and
// drops it where the floor changes. p is the pelvis on the stage after the wall corrections; only
// position is changed.
void Enemy::keepOffBodies(const Vec3& p) {
    const GameContext* ctx = context();
    const bool offHeroes = ctx && ctx->gameplay.enemiesKeepOffHeroes;
    const bool offEnemies = ctx && ctx->gameplay.enemiesKeepOffEnemies;
    const float dt = stageStep();
    const Vec3& prev = previousBody;
    Vec3 push;
    if ((offHeroes || offEnemies) && mobile(status) && stage) {
        const float R = ctx->gameplay.bodyWallScale * 0.48f;
        if (offHeroes) {
            for (const StageHero* h : stage->heroes) {
                const float t = groundDistance(p, h->bodyPoint);
                // A hero on the very same spot gives no direction to push in and would divide by
                // zero, so it is skipped. Otherwise the push covers the whole overlap: with R 0.48
                // and a distance of 0.30 it is 0.18.
                if (t < 0.0001f || t >= R) continue;
                push.x += (p.x - h->bodyPoint.x) / t * (R - t);
                push.z += (p.z - h->bodyPoint.z) / t * (R - t);
            }
            // The push may exceed the enemy's own movement in this step by at most 2 units per
            // second, so a deep overlap is worked off over several steps: a standing enemy with a
            // step of 1/60 s moves about 0.033.
            const float limit = groundDistance(p, prev) + 2 * dt;
            if (const float len = std::hypot(push.x, push.z); len > limit) push = push * (limit / len);
        }
        if (offEnemies) push = push + keepOffOthers(p, R);
    }

    const float pushed = std::hypot(push.x, push.z);
    Vec3 T = p;
    const char* by = "-";
    // The push can be nonzero only if the branch above ran, so stage is known to be set here.
    if (push.x != 0 || push.z != 0) {
        const StagePlanes& planes = stage->planes;
        by = "-";
        if (!propsOff) {
            // Undoes the drop that moveWithPlanes made in previousBody, so the prop boxes are
            // tested at the undropped height, while the wall test below keeps the dropped one.
            const Vec3 from{p.x, prev.y + features.wallProbeDrop, p.z};
            const float nz = planes.wallPushZ(push, from, 0.5f);
            const float nx = planes.wallPushX(push, from, 0.5f);
            if (nz != push.z || nx != push.x) by = "prop";
            push.x = nx;
            push.z = nz;
        }
        T = {p.x + push.x, prev.y, p.z + push.z};
        if (!wallsOff && planes.segmentCrossesWall(0, {p.x, prev.y, p.z}, T, -1)) by = "wall";
        // A push never carries the enemy onto a step or off the edge of its floor.
        const float probeY = bodyPoint.y + 0.1f;
        auto floorAt = [&](float x, float z, bool& found) {
            const int i = planes.floorUnder(0, {x, probeY, z});
            found = i >= 0;
            return found ? planes.floors[size_t(i)].y : 0.0f;
        };
        // Looks 0.3 beyond the target in the push's direction, so the edge is noticed before the
        // body stands on it. For a push too short to have a direction, the third probe falls on
        // the second.
        Vec3 u{T.x - p.x, 0, T.z - p.z};
        if (const float len = std::hypot(u.x, u.z); len > 0.00001f) u = u * (0.3f / len);
        else u = {};
        bool has0 = false, has1 = false, has2 = false;
        const float h0 = floorAt(p.x, p.z, has0);
        const float h1 = floorAt(T.x, T.z, has1);
        const float h2 = floorAt(T.x + u.x, T.z + u.z, has2);
        // A floor 0.2 higher is accepted, one 0.3 higher or lower is not. The push is then dropped
        // as a whole, while the enemy's own move stays.
        if ((has0 && (!has1 || !has2)) || std::fabs(h1 - h0) > 0.25f || std::fabs(h2 - h0) > 0.25f) {
            T = p;
            by = "floor";
        }
        position.x += T.x - p.x;
        position.z += T.z - p.z;
    }
    if (switches::set(Switch::TraceSpacing)) {
        float under = 0;
        if (stage) {
            const int i = stage->planes.floorUnder(0, {T.x, bodyPoint.y + 0.1f, T.z});
            if (i >= 0) under = stage->planes.floors[size_t(i)].y;
        }
        logInfo("spacing: {}#{} t={:.4f} {} at={:.3f},{:.3f} floor={:.3f} push={:.4f} took={:.4f} by={}", name(),
                identity, stageTime(), enemyStatusName(statusValue()), T.x, T.z, under, pushed,
                std::hypot(T.x - p.x, T.z - p.z), by);
    }
}

// Sums the pushes away from other enemies within R, each weighted by how much of the overlap this
// one has to clear. The sum is capped in the same way as the push off heroes.
Vec3 Enemy::keepOffOthers(const Vec3& p, float R) {
    const float dt = stageStep();
    const float d = groundDistance(p, previousBody);
    Vec3 push;
    bool after = false;
    for (StageEnemy* se : stage->enemies) {
        // Passing itself in the list also sets the order between two enemies on the same spot: the
        // earlier one goes toward +x and the later toward -x, so they part instead of moving
        // together.
        if (se == this) {
            after = true;
            continue;
        }
        const Enemy* o = dynamic_cast<const Enemy*>(se);
        if (!o || o->life <= 0 || o->status == EnemyStatus::Dying || o->status == EnemyStatus::Taked ||
            o->status == EnemyStatus::Entering || o->status == EnemyStatus::Helicopter)
            continue;
        const float arm = o->rUpperArmBone >= 0 ? o->boneOnStage(o->rUpperArmBone).y : o->position.y + o->rootAnchor.y;
        // Only bodies at a similar height push each other: with the other's upper arm at 1.4, this
        // pelvis must lie between -0.3 and 1.3.
        if (!(p.y > arm - 1.7f && p.y < arm - 0.1f)) continue;
        const float t = groundDistance(p, o->bodyPoint);
        if (t >= R) continue;
        Vec3 u;
        if (t < 0.0001f) u = {after ? 1.0f : -1.0f, 0, 0};
        else u = {(p.x - o->bodyPoint.x) / t, 0, (p.z - o->bodyPoint.z) / t};
        // An enemy that cannot give way leaves the full overlap to this one. Between two mobile
        // ones the share follows the distance moved: both standing gives 0.1 / 0.2 = one half, and
        // the more this one moved compared with the other, the nearer its share comes to 1. The
        // two shares add up to 1 when both sides measure the same movements.
        float w = 1;
        if (mobile(o->status)) {
            const float A = groundDistance(o->bodyPoint, o->previousBody);
            w = (0.1f * dt + d) / (A + d + 0.2f * dt);
        }
        push = push + u * ((R - t) * w);
    }
    const float limit = 2 * dt + d;
    if (const float len = std::hypot(push.x, push.z); len > limit && len > 0) push = push * (limit / len);
    return push;
}

// Tells whether the clip's own up and down is to be kept, with the rest height as reference, or
// the lowest bone is to be held at the ground. Falls, throws and deaths count only once floored is
// set, and rises and attacks only without an active airborne record, since those move the height
// themselves.
bool Enemy::heightFromClipNow() {
    if (!heightFromClip) return false;
    switch (status) {
    case EnemyStatus::Walking:
    case EnemyStatus::Turning:
    case EnemyStatus::Waiting:
    case EnemyStatus::Held:
    case EnemyStatus::Dancing:
    case EnemyStatus::Running:
    case EnemyStatus::Taking:
    case EnemyStatus::Defense:
    case EnemyStatus::Joking:
    case EnemyStatus::TakingWeapon:
    case EnemyStatus::WeaponBlow: return true;
    case EnemyStatus::IsHit: return (hitKind == FallBack || hitKind == FallForward) && floored;
    case EnemyStatus::Rising: return !features.riseAir[std::clamp(hitKind - 4, 0, 1)].active;
    case EnemyStatus::Taked:
    case EnemyStatus::Dying: return floored;
    case EnemyStatus::Fighting: {
        const BlowExtras* x = attackExtras(currentAttack);
        const EnemyAttack* a = currentAttackEntry();
        if (x && x->airborne.active) return false;
        if (a && a->def->behaviour == 1 && features.comboAirborne.active) return false;
        return true;
    }
    default: return false;
    }
}

// Compares the height C of the enemy's lowest point with groundHeight, then lets it fall, lifts it
// or follows the feet. It uses the groundHeight that moveWithPlanes sets, and leaves clipMode for
// keepUnderCeiling.
void Enemy::updateHeight() {
    const CharacterDef& def = *definition();
    const float dt = stageStep();
    const float tY = def.translationY;
    low = lowestBoneHeight();
    lowOffset = position.y + low - bodyPoint.y;
    clipMode = heightFromClipNow();
    // In clip mode the fixed rest height stands in for the measured lowest bone, so a foot lifted
    // by the clip is not taken for a body in the air.
    float C = position.y + (clipMode ? restLowestHeight : low) - tY;
    lowSpeed = (low - lastLow) / std::max(0.0001f, dt);
    lastLow = low;
    // C is measured differently in the two modes, so a running fall starts afresh from the present
    // height when the mode changes.
    if (clipMode != lastClipMode && falling) {
        fallStartSpeed = 0;
        fallTime = 0;
        fallStartHeight = position.y;
    }
    lastClipMode = clipMode;
    // Kept before fallStep can set the flag again, so that fallStep can tell a first step from a
    // continued one.
    lastFallStepped = fallStepped;
    fallStepped = false;
    if (switches::set(Switch::TraceEnemyY))
        logInfo("enemyy: {} t={:.4f} {} blow={} hit={} ht={:.3f} y={:.4f} h={:.4f} low={:.4f} feet {:.4f} {:.4f} "
                "at={:.3f},{:.3f}{}",
                name(), stageTime(), enemyStatusName(statusValue()), currentAttack, hitKind,
                status == EnemyStatus::IsHit ? clip(hitClips[std::clamp(hitKind, 0, 5)]).time : -1.0f, position.y,
                groundHeight, low, posePoint(lFootBone).y, posePoint(rFootBone).y, bodyPoint.x, bodyPoint.z,
                clipMode ? " clip" : "");

    if (C > groundHeight + (clipMode ? 0.0005f : 0.0f)) {
        if (!falling) {
            fallStartSpeed = 0;
            fallTime = 0;
            fallStartHeight = position.y;
            falling = true;
        }
        // Being above the ground is not enough to fall: hits and throws wait for the clip's
        // hitTime, rises and attacks for their gravity key if they have an active record, and a
        // held enemy does not fall at all.
        switch (status) {
        case EnemyStatus::IsHit: {
            const CharacterClip& c = clip(hitClips[std::clamp(hitKind, 0, 5)]);
            if (c.time >= c.hitTime) fallStep(C);
            break;
        }
        case EnemyStatus::Rising: {
            const int k = std::clamp(hitKind - 4, 0, 1);
            const AirborneDef& rec = features.riseAir[k];
            if (!rec.active || clipKeyReached(riseClips[k], rec.gravityKey)) fallStep(C);
            break;
        }
        case EnemyStatus::Taked: {
            const CharacterClip& c = clip(thrownClips[std::clamp(thrownType, 0, 6)]);
            if (c.time >= c.hitTime) fallStep(C);
            break;
        }
        case EnemyStatus::Fighting:
        case EnemyStatus::Jump:
            if (attackAllowsFall()) fallStep(C);
            break;
        case EnemyStatus::Held: falling = false; break;
        default: {
            // The fall is computed from its start and not step by step, so its curve does not
            // depend on the step length. With gravity -10, start height 2 and no start speed, 0.2
            // s gives 1.8.
            const float y = fallStartHeight + fallStartSpeed * fallTime + def.gravity * 0.5f * fallTime * fallTime;
            // C moves along with the position, or the landing test below would judge the old
            // height.
            C += y - position.y;
            position.y = y;
        }
        }
        if (groundHeight > C) {
            if (clipMode) {
                // If the clip holds the lowest bone more than 0.08 above its rest height, that
                // surplus is taken off the lift: low 0.30 with rest 0.05 gives 0.17, so a body
                // 0.20 under the ground rises by only 0.03.
                const float k = std::max(low - restLowestHeight - 0.08f, 0.0f);
                position.y += std::max(groundHeight - C - k, 0.0f);
            } else {
                position.y += groundHeight - C;
            }
        }
        fallTime += dt;
    } else {
        falling = false;
        if (clipMode) position.y += footHeight(C, groundHeight, tY, low, lowSpeed);
        else if (groundHeight > C) position.y += groundHeight - C;
    }
}

// Advances the fall by its curve and moves C with it. In clip mode the first step after a pause
// starts the curve at the present height, so time spent waiting for the gravity key causes no
// sudden drop; an airborne enemy keeps its start speed.
void Enemy::fallStep(float& C) {
    const CharacterDef& def = *definition();
    fallStepped = true;
    if (clipMode && !lastFallStepped) {
        fallStartHeight = position.y;
        fallTime = 0;
        if (!airborne) fallStartSpeed = 0;
    }
    const float y = fallStartHeight + fallStartSpeed * fallTime + def.gravity * 0.5f * fallTime * fallTime;
    C += y - position.y;
    position.y = y;
    if (clipMode) {
        // The position at which C equals groundHeight: with ground 0.5, rest height 0.2 and
        // translationY 0.1 it is 0.4. Reaching it sets floored, which heightFromClipNow reads.
        const float lowest = groundHeight - restLowestHeight + def.translationY;
        if (position.y < lowest) {
            C += lowest - position.y;
            position.y = lowest;
            floored = true;
        }
    }
}

// Finds the airborne record and clip of the current attack or jump. Without an active record
// gravity acts at once; otherwise it waits until the clip reaches gravityKey. A blow's own record
// goes before the shared one for behaviour 1.
bool Enemy::attackAllowsFall() {
    const AirborneDef* rec = nullptr;
    int32_t c = -1;
    if (status == EnemyStatus::Fighting && currentAttackEntry()) {
        const BlowExtras* x = attackExtras(currentAttack);
        if (x && x->airborne.active) rec = &x->airborne;
        else if (currentAttackEntry()->def->behaviour == 1 && features.comboAirborne.active)
            rec = &features.comboAirborne;
        c = attackClipIndex(currentAttack);
    } else if (status == EnemyStatus::Jump && jumpKind == 1) {
        rec = &features.platformAirborne;
        c = platformJumpClip;
    } else if (status == EnemyStatus::Jump && jumpKind == 2) {
        rec = &features.hopAirborne;
        c = hopClip;
    }
    if (!rec || !rec->active) return true;
    return clipKeyReached(c, rec->gravityKey);
}

// Measures the lowest bone anew, since the height may have changed, and reads clipMode as
// updateHeight left it. A gap of -1 stands for the other mode, as a real gap is never below 0.
void Enemy::keepUnderCeiling() {
    const float tY = definition()->translationY;
    const float lowest = lowestBoneHeight();
    const float gap = clipMode ? std::max(groundHeight - (position.y + restLowestHeight - tY), 0.0f) : -1.0f;
    // Gives status and attack one number, with the attack in the low six bits: status 3 with
    // attack 4 gives 197, and attack -1 gives 0 there.
    const int32_t key = int32_t(status) * 64 + ((currentAttack + 1) & 63);
    clearCeiling(&fallStartHeight, key, position.y + lowest - tY - groundHeight, gap);
}

// Stores squared ground distances, so comparisons must use squares too. On a tie the earlier hero
// stays nearest, and without heroes the old values remain.
void Enemy::measureHeroes() {
    if (!stage || stage->heroes.empty()) return;
    float best = 0;
    for (size_t i = 0; i < stage->heroes.size() && i < heroDistSq.size(); ++i) {
        const Vec3& h = stage->heroes[i]->bodyPoint;
        const float dx = bodyPoint.x - h.x, dz = bodyPoint.z - h.z;
        heroDistSq[i] = dx * dx + dz * dz;
        if (i == 0 || heroDistSq[i] < best) {
            best = heroDistSq[i];
            nearestHero = int32_t(i);
        }
    }
}

// Moves x and z separately, each by at most s, so a diagonal way is covered faster and the shorter
// axis arrives first. Height is only ever raised. The exact comparison at the end works because
// approach returns the target itself on arrival.
bool Enemy::stepToward(const Vec3& target, bool withHeight) {
    const float s = 2 * definition()->walkSpeed * stageStep();
    position.x = approach(position.x, target.x, s);
    position.z = approach(position.z, target.z, s);
    if (withHeight && target.y > position.y) position.y = std::min(target.y, position.y + s);
    return position.x == target.x && position.z == target.z && (!withHeight || position.y >= target.y);
}

} // namespace vorn::gameplay
