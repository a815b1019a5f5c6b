// The enemy's blows: every step, the move it makes (a turn attack, an attack or combo, the
// entrance, a counter, a weapon swing) fills its blow and hands it to every hero, to the
// other enemies when the move hits them too, and to the props. A blow is sent on every step
// of its window; the receivers' guards against the same blow id make it land once.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/enemy.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/gfx_track.h"

namespace vorn::gameplay {

namespace {

// "combo." and the step's number, without touching the heap for small numbers.
std::string comboMove(int step) { return "combo." + std::to_string(step); }

} // namespace

// There is one flash per enemy: a new hit restarts the timer and moves it, replacing one still
// showing.
void Enemy::startHitFlash(const Vec3& at, int32_t kind) {
    flashTimer = 0;
    flashKind = kind;
    flashPoint = at;
    effectTrack->setVisible(true);
    effectTrack->place(0, at);
}

// A receiver that answers 0 was not hit. The flash appears at the first point whichever point
// touched, so callers must fill at least one and put the best place for the flash first. A
// negative kind shows as 1.
void Enemy::sendBlow(const Blow& b, bool hitsEnemies, int32_t kind) {
    if (!stage) return;
    const int32_t shown = kind < 0 ? 1 : kind;
    for (StageHero* h : stage->heroes) {
        if (h->receiveBlow(b) == 0) continue;
        startHitFlash(b.points[0], shown);
        // All the life bar slots are cleared before this enemy takes its own, so only the enemy
        // that landed the latest hit shows a bar; the other order would wipe its own slot too.
        for (StageEnemy* e : stage->enemies) e->lifeBarSlot = -1;
        // Each player's bar is set 160 apart: player 0 gets 0, player 1 gets 160.
        lifeBarSlot = 160 * h->playerIndex;
        lifeBarTime = 2.5f;
    }
    if (hitsEnemies)
        for (StageEnemy* e : enemiesNow()) {
            if (e == this || e->receiveBlow(b) == 0) continue;
            startHitFlash(b.points[0], shown);
            e->lifeBarSlot = -1;
        }
    // For props the flash is limited to kinds 0 and 1; any other kind is shown as 1.
    if (stage->services && stage->services->propHit(b) >= 0)
        startHitFlash(b.points[0], kind == 0 || kind == 1 ? kind : 1);
}

// A blow carries a single tolerance, so the spheres are sent in groups that share one. Tolerances
// of 0.04, 0.09 and 0.04 make two blows, the first with spheres 0 and 2, the second with sphere 1.
// Both keep the caller's blow id. Spheres past the fifth are ignored.
void Enemy::sendBlowFromSources(const Blow& b, const ModelHit& record, bool hitsEnemies) {
    const size_t n = std::min<size_t>(record.spheres.size(), 5);
    bool used[5] = {false, false, false, false, false};
    for (size_t i = 0; i < n; ++i) {
        if (used[i]) continue;
        const float group = record.spheres[i].tolSq;
        // Working on a copy leaves the caller's blow unchanged for the next group.
        Blow g = b;
        g.pointCount = 0;
        g.toleranceSq = group;
        for (size_t j = i; j < n; ++j) {
            if (used[j] || record.spheres[j].tolSq != group) continue;
            used[j] = true;
            g.points[size_t(g.pointCount++)] = attachPoint(record.spheres[j]);
        }
        sendBlow(g, hitsEnemies, record.warp);
    }
}

// Sends a move's additional hits, each with its own window and power. They go out beside the main
// hit, so they need ids of their own to land separately from it.
void Enemy::sendExtraHits(const std::string& move, float t, int32_t idBase, bool hitsEnemies) {
    auto it = modelExtraHits.find(move);
    if (it == modelExtraHits.end()) return;
    for (size_t i = 0; i < it->second.size(); ++i) {
        const ModelHit& r = it->second[i];
        if (r.off || !(r.from < t && t < r.to)) continue;
        Blow b = blow;
        b.power = r.power;
        // Each idBase gets a block of 16 ids: combo step 2, hit 1 gives 1033. Callers add 64 for
        // attacks and 96 for the counter to keep the blocks apart, and a move with more than 16
        // extra hits would run into the next block.
        b.blowId = idBase * 16 + int32_t(i) + 1000;
        b.blood = false;
        sendBlowFromSources(b, r, hitsEnemies);
    }
}

void Enemy::updateBlows() {
    const CharacterDef& def = *definition();
    // blow is a member reused from step to step. The angle is set here for all the moves, and the
    // copies made below inherit it; the other fields keep old values until a branch sets them.
    blow.angle = heading;
    auto fromPoints = [&](const std::vector<BlowPoint>& sources) {
        blow.pointCount = 0;
        for (const BlowPoint& p : sources) {
            // A blow holds five points at most, so further sources are dropped.
            if (blow.pointCount == 5) break;
            HitSphere s;
            s.node = p.bone;
            s.offset = p.offset;
            s.hasOffset = p.hasOffset;
            blow.points[size_t(blow.pointCount++)] = attachPoint(s);
        }
    };

    switch (status) {
    case EnemyStatus::Turning: {
        const BlowDef* turn = features.turnAttack;
        const CharacterClip& c = clip(turnClip);
        if (!turn || !(c.hitTime < c.time && c.time < c.endHit)) return;
        fromPoints(features.turnAttackSources);
        blow.toleranceSq = turn->toleranceSq;
        blow.power = turn->power;
        blow.blood = turn->blood;
        // A negative id in the definition means none was given, and the turn attack then uses 2.
        blow.blowId = turn->blowId < 0 ? 2 : turn->blowId;
        if (blow.pointCount > 0) sendBlow(blow, turn->hitsEnemies, -1);
        return;
    }
    case EnemyStatus::Fighting: {
        const EnemyAttack* a = currentAttackEntry();
        const int32_t ci = attackClipIndex(currentAttack);
        if (!a || ci < 0) return;
        const CharacterClip& c = clip(ci);
        const float t = c.time;
        if (a->kind == EnemyAttackKind::Combo && def.combo && !def.combo->blows.empty()) {
            const std::vector<ComboBlowDef>& blows = def.combo->blows;
            const int step = std::clamp(comboStep, 0, int(blows.size()) - 1);
            const bool hitsEnemies = features.comboHitHitsEnemies;
            // Hits recorded for the model take precedence over the shared tables. The tables are
            // used only when the current move has no main record.
            if (!modelHits.empty()) {
                for (int i = 0; i < step; ++i) {
                    const ModelHit* r = findModelHit(comboMove(i));
                    // An earlier blow may have a window that outlasts its step. If blow 0 ends at
                    // 0.5 and its window closes at 0.6, then at 0.55 the combo is on step 1 but
                    // blow 0 is still sent, under id 0.
                    if (!r || r->off || !(r->to > blows[size_t(i)].end) || !(r->from < t && t < r->to)) continue;
                    Blow b = blow;
                    b.power = r->power;
                    b.blowId = i;
                    sendBlowFromSources(b, *r, hitsEnemies);
                }
                const std::string move = comboMove(step);
                sendExtraHits(move, t, step, hitsEnemies);
                if (const ModelHit* r = findModelHit(move)) {
                    if (!r->off && r->from < t && t < r->to) {
                        Blow b = blow;
                        b.power = r->power;
                        b.blowId = step;
                        b.blood = false;
                        sendBlowFromSources(b, *r, hitsEnemies);
                    }
                    // Leaves even when the record is off or its window is closed; otherwise the
                    // table's hit below would be sent for the same step.
                    return;
                }
            }
            const ComboBlowDef& first = blows.front();
            // Without a record, one window covers the whole combo, from the first blow to
            // endHitTime. The current step decides only the limb, the power and the id.
            const float from = features.comboHitFromHitTime ? first.hit : first.start;
            if (!(t > from && t < def.combo->endHitTime)) return;
            const ComboBlowDef& cb = blows[size_t(step)];
            int32_t bone;
            switch (cb.limb) {
            case 1: bone = lHandBone; break;
            case 2: bone = rFootBone; break;
            case 3: bone = lFootBone; break;
            case 6: bone = headBone; break;
            default: bone = rHandBone;
            }
            blow.pointCount = 1;
            blow.points[0] = bonePosition(bone);
            // A kick gets a second point halfway between foot and calf, so the lower leg can hit
            // as well as the foot.
            if (heightFromClip && (cb.limb == 2 || cb.limb == 3)) {
                const Vec3 calf = bonePosition(cb.limb == 2 ? rCalfBone : lCalfBone);
                blow.points[1] = (blow.points[0] + calf) * 0.5f;
                blow.pointCount = 2;
            }
            blow.power = cb.power;
            // Using the step as the id lets each blow of the combo land once on the same receiver.
            blow.blowId = step;
            blow.blood = false;
            blow.toleranceSq = features.comboHitToleranceSq;
            if (switches::set(Switch::TraceEhit))
                logInfo("ehit: {} t={:.4f} clip={:.3f} blow={} src {:.3f},{:.3f},{:.3f}", name(), stageTime(), t, step,
                        blow.points[0].x, blow.points[0].y, blow.points[0].z);
            sendBlow(blow, hitsEnemies, -1);
            return;
        }
        if (!a->blow) return;
        const BlowDef& bd = *a->blow;
        const BlowExtras* x = attackExtras(currentAttack);
        const float extend = x ? x->extendHitWindow : 0.0f;
        // An explicit end replaces the clip's, and the extension is added either way: with endHit
        // at 0.6 and an extension of 0.1 the window closes at 0.7, or at 0.6 if hitEnd is 0.5.
        const float windowEnd = x && x->hitEnd >= 0 ? x->hitEnd + extend : c.endHit + extend;
        // With no id of its own, an attack uses its index in the attack table.
        const int32_t id = bd.blowId < 0 ? currentAttack : bd.blowId;
        if (!modelHits.empty()) {
            sendExtraHits(a->def->blow, t, currentAttack + 64, bd.hitsEnemies);
            if (const ModelHit* r = findModelHit(a->def->blow)) {
                if (!r->off && r->from < t && t < r->to) {
                    Blow b = blow;
                    b.power = r->power;
                    b.blood = bd.blood;
                    b.blowId = id;
                    sendBlowFromSources(b, *r, bd.hitsEnemies);
                }
                return;
            }
        }
        if (!(c.hitTime < t && t < windowEnd)) return;
        fromPoints(a->sources);
        blow.toleranceSq = bd.toleranceSq;
        blow.power = bd.power;
        blow.blood = bd.blood;
        if (blow.pointCount > 0) {
            blow.blowId = id;
            sendBlow(blow, bd.hitsEnemies, -1);
        }
        return;
    }
    case EnemyStatus::Entering:
        if (entranceClip >= 0) entranceActions(entrancePrevTime);
        return;
    case EnemyStatus::Reacting: {
        if (reactionClip < 0) return;
        const CharacterClip& c = clip(reactionClip);
        const float t = c.time;
        if (!modelHits.empty()) {
            sendExtraHits(features.counterReactAnim, t, features.counterBlowId + 96, false);
            if (const ModelHit* r = findModelHit(features.counterReactAnim)) {
                // Cleared while the clip is at or before the window, so each playing of the
                // counter can throw its warp again, but only once.
                if (t <= r->from) warpThrown = false;
                if (r->off || !(r->from < t && t < r->to)) return;
                Blow b = blow;
                b.power = r->power;
                b.blowId = features.counterBlowId;
                // On the first step of the window the warp is started at the average of the hit
                // points: points at x 1 and 3 put it at 2. Without spheres the sum would be
                // divided by zero, so the model's origin is used.
                if (r->warp == 3 && !warpThrown) {
                    warpThrown = true;
                    Vec3 sum;
                    for (const HitSphere& s : r->spheres) sum = sum + attachPoint(s);
                    warpCentre = r->spheres.empty() ? modelOrigin : sum / float(r->spheres.size());
                    warpTimer = 0;
                    logDebug("enemy {} throws its counter's explosion warp", name());
                    // The first hit is sent from a copy with kind 0, because the record's own warp
                    // value would otherwise be passed on as the flash kind.
                    ModelHit plain = *r;
                    plain.warp = 0;
                    sendBlowFromSources(b, plain, false);
                    return;
                }
                sendBlowFromSources(b, *r, false);
                return;
            }
        }
        if (!(c.hitTime < t && t < c.endHit)) return;
        blow.pointCount = 0;
        for (int32_t bone : features.counterSources) {
            if (blow.pointCount == 5) break;
            blow.points[size_t(blow.pointCount++)] = bonePosition(bone);
        }
        // A counter with no listed sources strikes with both hands.
        if (blow.pointCount == 0) {
            blow.points[0] = bonePosition(rHandBone);
            blow.points[1] = bonePosition(lHandBone);
            blow.pointCount = 2;
        }
        blow.toleranceSq = features.counterToleranceSq;
        blow.power = features.counterPower;
        blow.blowId = features.counterBlowId;
        blow.blood = false;
        sendBlow(blow, false, -1);
        return;
    }
    case EnemyStatus::WeaponBlow: {
        // An enemy with a gun deals its weapon damage through gunFireStep, so the swing below does
        // not apply to it.
        if (features.gun.present) {
            gunFireStep();
            return;
        }
        const CharacterClip& c = clip(weaponBlowClip);
        if (!(c.hitTime < c.time && c.time < c.endHit)) return;
        // The weapon is treated as a line along the hand's own z axis. Its tip is the first point,
        // so the hit flash appears there, and the hand is the second.
        const Mat4 hand = boneWorld(rHandBone);
        blow.points[0] = transformPoint(hand, {0, 0, weaponLength});
        blow.points[1] = bonePosition(rHandBone);
        blow.pointCount = 2;
        blow.power = features.weaponPower;
        blow.blood = features.weaponBlood;
        blow.blowId = 10;
        blow.toleranceSq = features.weaponToleranceSq;
        sendBlow(blow, false, -1);
        return;
    }
    // In any other status the enemy sends no blow from here.
    default: return;
    }
}

} // namespace vorn::gameplay
