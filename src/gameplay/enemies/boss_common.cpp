/*
 * Works directly on the fields of an Enemy and keeps no state of its own. In a think, chooseTarget
 * comes first and sets targetHero and targetIndex; with a hero set, steerToTarget then writes
 * targetAngle, which facingOk can compare with the heading. The distance and index helpers go by
 * targetIndex and so also work when the hero was dropped. leapStep only starts a fall by filling
 * in its start values; the height step of the boss carries it out.
 */
#include "gameplay/enemies/boss_common.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/enemy.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/gfx_track.h"

namespace vorn::gameplay::boss {

float readBossNumber(const nlohmann::json& object, const char* section, const char* key, float def) {
    if (!object.is_object()) return def;
    const auto it = object.find(section);
    if (it == object.end() || !it->is_object()) return def;
    const auto value = it->find(key);
    return value != it->end() && value->is_number() ? value->get<float>() : def;
}

void lookUpBlowTuning(const Enemy& e, const std::string& name, int32_t& power, float& toleranceSq) {
    const auto& blows = e.definition()->blows;
    const auto it = blows.find(name);
    if (it == blows.end()) return;
    power = it->second.power;
    toleranceSq = it->second.toleranceSq;
}

// The upper limit is a full turn less the lower one, so angles on both sides of the half turn
// still match: 3.1 and -3.1 differ by 6.2 and pass.
bool facingOk(float facing, float angle) {
    const float d = std::fabs(facing - angle);
    return d < 0.594f || d > 5.689f;
}

// 2 becomes 5.1416 and then -1.1416. One subtraction is enough only for an input of at most a half
// turn.
float turnedHalf(float angle) {
    const float a = angle + kHalfTurn;
    return a > kHalfTurn ? a - kFullTurn : a;
}

float wrapped(float angle) {
    while (angle > kHalfTurn) angle -= kFullTurn;
    while (angle <= -kHalfTurn) angle += kFullTurn;
    return angle;
}

bool indexValid(const Enemy& e) {
    return e.stage && e.targetIndex >= 0 && size_t(e.targetIndex) < e.stage->heroes.size();
}

float targetDistSq(const Enemy& e) {
    return indexValid(e) && e.targetIndex < int32_t(e.heroDistSq.size()) ? e.heroDistSq[size_t(e.targetIndex)] : 1e30f;
}

// Heading 0 looks along negative z: from the origin, a hero at z -5 gives atan2(0, 5), which is 0.
float bearingTo(const Enemy& e, const Vec3& hero) { return std::atan2(e.bodyPoint.x - hero.x, e.bodyPoint.z - hero.z); }

// Needs a stage. If no hero has a life of 0 or more, the first one stays chosen.
void chooseTarget(Enemy& e) {
    StageHero* previous = e.targetHero;
    const std::vector<StageHero*>& heroes = e.stage->heroes;
    if (heroes.empty()) {
        e.targetHero = nullptr;
        e.targetIndex = -1;
    } else {
        int32_t chosen = 0;
        const bool nearValid = e.nearestHero >= 0 && size_t(e.nearestHero) < heroes.size() && e.nearestHero < 4;
        if (nearValid && e.heroDistSq[size_t(e.nearestHero)] < 3) {
            chosen = e.nearestHero;
        } else {
            int32_t best = 0;
            for (size_t i = 0; i < heroes.size(); ++i)
                if (heroes[i]->life >= best) {
                    best = heroes[i]->life;
                    chosen = int32_t(i);
                }
        }
        StageHero* hero = heroes[size_t(chosen)];
        e.targetIndex = chosen;
        // The limit applies only to a change of target; the hero he already had is kept even when
        // full.
        e.targetHero = hero != previous && hero->engagedCount() >= e.stage->maxEnemiesPerHero ? nullptr : hero;
    }
    e.releaseRingSlot(previous);
}

float steerToTarget(Enemy& e) {
    const CharacterDef& def = *e.definition();
    StageHero* h = e.targetHero;
    e.takeRingSlot(h);
    const Vec3 E = e.bodyPoint, T = h->position;
    const float bearing = bearingTo(e, T);
    Vec3 goal = T;
    if (e.ringSlot >= 0) {
        // Five places, 72 degrees apart, on a circle of radius 2 around the hero.
        const float a = float(e.ringSlot) * 1.25664f + 0.62832f;
        const Vec3 R{T.x - 2 * std::sin(a), 0, T.z - 2 * std::cos(a)};
        const float ex = E.x - T.x, ez = E.z - T.z, rx = E.x - R.x, rz = E.z - R.z;
        const float den = (ex * ex + ez * ez) * (rx * rx + rz * rz);
        // Standing on the hero or on the ring point gives no direction to weigh.
        const float w = den > 0 ? (ex * rx + ez * rz) / den : 0.0f;
        // The weight shrinks with distance, so the ring point serves only at middle range. In line
        // with it, 4 from the hero and 2 from the point give 8 / 64 = 0.125 and he heads for the
        // ring; at 5 it is 15 / 225 = 0.067 and he heads for the hero.
        if (0.1f < w && w < 0.3f && e.status != EnemyStatus::Fighting) goal = R;
    }
    auto sq = [](float v) { return v * v; };
    // Steering starts afresh when enough time has passed and he is clearly farther from the hero
    // than at the last replan point.
    if (e.replanTimer > def.changeDirTime &&
        sq(E.x - T.x) + sq(E.z - T.z) > sq(e.lastReplan.x - T.x) + sq(e.lastReplan.z - T.z) + def.changeDirDistSq) {
        e.lastReplan = E;
        e.replanTimer = 0;
        e.steeringMode = 0;
    }
    e.targetAngle = slideMove(e.stage->planes, E, goal, e.steeringMode);
    // In mode 0 the replan point moves along with him, so that test measures from where he last
    // steered in this mode.
    if (e.steeringMode == 0) {
        e.lastReplan = E;
        e.replanTimer = 0;
    }
    return bearing;
}

float lowestWorldHeight(const Enemy& e) {
    float lowest = 1e30f;
    for (int32_t bone : {e.lFootBone, e.rFootBone, e.pelvisBone, e.rHandBone, e.lHandBone, e.headBone})
        lowest = std::min(lowest, e.boneOnStage(bone).y);
    return lowest;
}

Vec3 axisOf(const Mat4& m, int k) { return {m.m[4 * k], m.m[4 * k + 1], m.m[4 * k + 2]}; }

Vec3 boneFramePoint(const Enemy& e, int32_t bone, const Vec3& o) {
    // The matrix is stored by columns: entries 0, 4 and 8 give x, and 12 to 14 are the
    // translation.
    const Mat4 m = e.boneMatrix(bone);
    const float* a = m.m;
    Vec3 p{a[0] * o.x + a[4] * o.y + a[8] * o.z + a[12], a[1] * o.x + a[5] * o.y + a[9] * o.z + a[13],
           a[2] * o.x + a[6] * o.y + a[10] * o.z + a[14]};
    const float w = a[3] * o.x + a[7] * o.y + a[11] * o.z + a[15];
    if (w != 1.0f && w != 0.0f) p = p / w;
    return p;
}

void landingDustCalfAndFoot(Enemy& e) { e.startDustAtBones({e.rCalfBone, e.lFootBone}); }

// With endHit at 0.5, a clip that reaches 0.51 off the ground starts the fall and stays at 0.51.
// Once grounded it runs on, and the first such step sets landed and returns true. The caller must
// clear landed before the next leap.
bool leapStep(Enemy& e, CharacterClip& c, bool grounded, float vy0, float dt) {
    if (c.time < c.endHit || grounded) c.time += dt;
    if (grounded) {
        e.airborne = false;
        if (c.time > c.endHit && !e.landed) {
            e.landed = true;
            landingDustCalfAndFoot(e);
            return true;
        }
    } else if (c.time >= c.endHit && !e.airborne) {
        e.airborne = true;
        e.falling = true;
        e.fallStartSpeed = vy0;
        e.fallTime = 0;
        e.fallStartHeight = e.position.y;
    }
    return false;
}

} // namespace vorn::gameplay::boss
