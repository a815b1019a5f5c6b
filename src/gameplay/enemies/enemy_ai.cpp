// The enemy's AI: every few tenths of a second it picks a target hero and a heading toward
// its place in a ring around that hero, and chooses to wait, walk, run, go for a weapon,
// jump or attack; the attacks it fights with, and its idle passes.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/enemy.h"
#include "gameplay/world/stage_world.h"

namespace vorn::gameplay {

namespace {

// Angles in this code are radians measured from +z toward +x, because every bearing comes from
// atan2 of the x difference over the z difference.
constexpr float kPi = 3.1416f, kTwoPi = 6.2832f;

float sq(float v) { return v * v; }

bool within(float difference, float tolerance) {
    const float d = std::fabs(difference);
    return d < tolerance || d > kTwoPi - tolerance;
}

} // namespace

// Hands out a copy of the stage's list, so a loop over it is not upset when the stage's own list
// changes. The copy is one member refilled on each call, so the reference shows the latest call
// only. The stage must not be null here.
const std::vector<StageEnemy*>& Enemy::enemiesNow() {
    enemiesCopy.assign(stage->enemies.begin(), stage->enemies.end());
    return enemiesCopy;
}

// Both the pointer and the index are checked because decide() can leave targetIndex on a hero
// while targetHero is null, when that hero already has its full number of enemies.
bool Enemy::validTarget() const {
    return stage && targetHero && targetIndex >= 0 && size_t(targetIndex) < stage->heroes.size();
}

// Squared distance on the ground plane; height is ignored. A missing hero gives 1e30, which falls
// outside any ordinary range test, so callers can compare without a null check.
float Enemy::distSqTo(const StageHero* hero) const {
    return hero ? sq(position.x - hero->position.x) + sq(position.z - hero->position.z) : 1e30f;
}

bool Enemy::facingTarget(float tolerance) const { return within(heading - targetAngle, tolerance); }

// With faceTarget the test uses the straight bearing to the hero; otherwise it uses targetAngle,
// which decide() may have bent away from the hero to steer round obstacles.
bool Enemy::facingWithin(float tolerance) const {
    return within(heading - (features.faceTarget ? angleToTarget : targetAngle), tolerance);
}

// Values below -1 mean silence, -1 picks voice 0 or 1 at random, and the rest are played as given.
// Without a stage there is no random source, so -1 becomes 0.
void Enemy::say(int32_t voice) {
    if (voice < -1) return;
    if (voice == -1) voice = stage ? stageRandom(*stage) & 1 : 0;
    playVoice(voice);
}

// Returns to guard from a given clip. A blendProgress of 0 starts a blend out of that clip, while
// 1 marks the blend as already finished, so the guard pose shows at once.
void Enemy::toWaitingFrom(int32_t from, bool blend) {
    commitRoot();
    blendProgress = blend ? 0.0f : 1.0f;
    blendFromClip = lastClip = from;
    blendFromCaptured = false;
    hitEndBlending = false;
    status = EnemyStatus::Waiting;
    thinkTimer = 0;
    clip(guardClip).time = clip(guardClip).start;
    repose(guardClip);
}

// clipForStatus runs while status still names the outgoing move; below the assignment it would see
// Walking instead.
void Enemy::startWalking() {
    clipForStatus();
    blendProgress = 0;
    status = EnemyStatus::Walking;
    thinkTimer = 0;
}

// ---- The ring around a hero: eight places, taken one per enemy.

void Enemy::takeRingSlot(StageHero* hero) {
    if (!hero) return;
    // The bearing runs from the hero to the enemy, not the other way: an enemy due +z of the hero
    // gets 0, one due +x gets about 1.57.
    const float bearing = std::atan2(position.x - hero->position.x, position.z - hero->position.z);
    targetAngle = bearing;
    int slot = int((bearing + kPi) / kTwoPi * 5);
    while (slot < 0) slot += 8;
    while (slot > 7) slot -= 8;
    // The search swings to alternate sides with a growing step, so it tries the nearest places
    // first. From slot 0 it visits 1, 7, 2, 6, 3, 5, 4, which covers all eight in seven moves; the
    // 64 tries are only a bound that stops a full ring from looping for ever.
    int step = 1, sign = 1;
    for (int tries = 0; tries < 64 && hero->ringTaken(slot); ++tries) {
        slot = ((slot + sign * step) % 8 + 8) % 8;
        sign = -sign;
        ++step;
    }
    // A full ring has no place left: the enemy takes none and counts for none.
    if (hero->ringTaken(slot)) {
        ringSlot = -1;
        return;
    }
    // The taken flag, the hero's engaged count and ringSlot change together. This overwrites
    // ringSlot without freeing an earlier place, so releaseRingSlot must have run first or the old
    // place stays taken.
    ringSlot = slot;
    hero->setRingTaken(slot, true);
    ++hero->engagedCount();
}

// Undoes takeRingSlot, and must be given the same hero the place was taken on. A ringSlot of -1
// makes it do nothing, so calling it twice does not lower the count twice.
void Enemy::releaseRingSlot(StageHero* hero) {
    if (!hero || ringSlot < 0) return;
    if (hero->engagedCount() > 0) --hero->engagedCount();
    hero->setRingTaken(ringSlot, false);
    ringSlot = -1;
}

// ---- Choosing and starting attacks.

int32_t Enemy::attackIndexByName(const std::string& blow) const {
    // The first attack with a matching name wins. An unknown name gives -1, which startAttack
    // ignores.
    for (size_t i = 0; i < attacks.size(); ++i)
        if (attacks[i].def->blow == blow) return int32_t(i);
    return -1;
}

// Picks at random among the attacks that suit the moment; d is a squared distance. A negative
// limit means no limit. The minimum is inclusive and the maximum exclusive, so with ranges 0 to 4
// and 4 to 9, a d of 4 fits only the second. At most 16 candidates are kept.
int32_t Enemy::chooseAttack(float d) {
    int32_t candidates[16];
    int count = 0;
    for (size_t i = 0; i < attacks.size() && count < 16; ++i) {
        const AiAttackDef& a = *attacks[i].def;
        // The charge and air attacks are normally started directly by decide(). Here, a behaviour
        // of -1 lets an ordinary attack through in any behaviour but shuts these two out; they
        // need an exact match.
        const bool special = int32_t(i) == features.chargeAttack || int32_t(i) == features.airAttack;
        if (special ? (a.behaviour == -1 || a.behaviour != behaviour) : (a.behaviour != -1 && a.behaviour != behaviour))
            continue;
        if (a.requiresWeapon && heldWeapon == -1) continue;
        if (a.minDistSq >= 0 && d < a.minDistSq) continue;
        if (a.maxDistSq >= 0 && d >= a.maxDistSq) continue;
        // An attack can be held back until the enemy is hurt: with a full life of 200 and a
        // fraction of 0.5, it is left out while life is above 100.
        if (const BlowExtras* x = attackExtras(int32_t(i));
            x && x->maxLifeFrac >= 0 && float(life) > float(fullLife) * x->maxLifeFrac)
            continue;
        candidates[count++] = int32_t(i);
        // With selectFirst the order of the attack table becomes a priority, since the first
        // attack that passes is the only candidate.
        if (features.selectFirst) break;
    }
    if (count == 0) return -1;
    if (count == 1 || !stage) return candidates[0];
    return candidates[stageRandom(*stage) % count];
}

// An index outside the table returns before anything changes, so the -1 from chooseAttack or
// attackIndexByName can be passed straight in and leaves the enemy doing what it did.
void Enemy::startAttack(int32_t index, bool blend) {
    if (index < 0 || size_t(index) >= attacks.size()) return;
    const EnemyAttack& a = attacks[size_t(index)];
    commitRoot();
    if (blend) {
        clipForStatus();
        blendProgress = 0;
    } else {
        blendProgress = 1;
    }
    thinkTimer = 0;
    // In Startup mode the pause is counted afresh from each attack.
    if (features.pauseMode == PauseMode::Startup) pauseTimer = 0;
    landed = false;
    currentAttack = index;
    logDebug("enemy {} attack {}{}", name(), a.def->blow, a.leadInClip >= 0 ? " (lead-in)" : "");
    say(a.def->voice);
    int32_t c;
    // A lead-in plays as a jump first. currentAttack is already set above, so the attack that
    // should follow the jump is not lost.
    if (a.leadInClip >= 0) {
        status = EnemyStatus::Jump;
        jumpKind = 0;
        c = a.leadInClip;
    } else if (a.kind == EnemyAttackKind::Weapon) {
        status = EnemyStatus::WeaponBlow;
        c = weaponBlowClip >= 0 ? weaponBlowClip : a.clip;
    } else {
        status = EnemyStatus::Fighting;
        comboStep = 0;
        airborne = false;
        c = a.clip;
    }
    // The clip is rewound before the pose is rebuilt from it. An attack with no clip only settles
    // the pose it has.
    if (c >= 0) {
        clip(c).time = clip(c).start;
        repose(c);
    } else {
        settlePose();
    }
}

// Returns -1 when leaping does not apply and decide() should go on, 0 when an attack was tried,
// and 1 to keep walking. With a fight distance of 4 and factors 1.5 and 4, an enemy facing its
// target leaps for d above 6 up to 16, picks an ordinary attack up to 4, and walks in between.
int32_t Enemy::leapDecide(float d) {
    if (!features.leap || features.leapBehaviour != behaviour) return -1;
    const float F = definition()->fightDistSq;
    if (facingTarget(definition()->facingTolerance)) {
        if (F * features.leapMinFactor < d && d <= F * features.leapMaxFactor) {
            startAttack(attackIndexByName(features.leapBlow), status == EnemyStatus::Walking);
            return 0;
        }
        if (d <= F) {
            startAttack(chooseAttack(d), status == EnemyStatus::Walking);
            return 0;
        }
    }
    if (blendProgress >= 1 && status != EnemyStatus::Walking) startWalking();
    return 1;
}

// Starts the pick-up only for an unarmed enemy with a weapon near it of a kind it can use.
// weaponNear returns the weapon's id and reports the kind through info, so both are checked before
// weaponWanted is set.
bool Enemy::goForWeapon() {
    if (features.weaponTypes.empty() || heldWeapon != -1 || !stage || !stage->services) return false;
    WeaponInfo info;
    const int id = stage->services->weaponNear(position, info, -1);
    if (id < 0 ||
        std::find(features.weaponTypes.begin(), features.weaponTypes.end(), info.kind) == features.weaponTypes.end())
        return false;
    weaponWanted = id;
    // True only for a settled guard: waiting, with the last blend finished and the guard clip not
    // yet at its end.
    const bool still =
        status == EnemyStatus::Waiting && blendProgress >= 1 && clip(guardClip).time < clip(guardClip).end;
    startClip(weaponTakeClip, EnemyStatus::TakingWeapon, still ? Blend::AsIs : Blend::Kept);
    say(features.voiceWeaponTake);
    return true;
}

// ---- The decision.

bool Enemy::decide() {
    // The timers below advance on every call, but a decision is taken only when thinkTimer reaches
    // stupidity times thinkFactor; 3 times 0.1 gives one each 0.3. Between decisions the call just
    // reports whether the enemy was walking.
    const CharacterDef& def = *definition();
    const float dt = stageStep();
    const bool walking = status == EnemyStatus::Walking;
    replanTimer += dt;
    if ((features.pauseMode == PauseMode::Startup || features.pauseMode == PauseMode::Periodic) &&
        pauseTimer < features.pauseSeconds)
        pauseTimer += dt;
    thinkTimer += dt;
    if (thinkTimer < float(stupidity) * def.thinkFactor) return walking;
    thinkTimer = 0;
    goingForWeapon = false;
    if (!stage) return walking;
    const std::vector<StageHero*>& heroes = stage->heroes;
    const bool nearValid = nearestHero >= 0 && size_t(nearestHero) < heroes.size();
    // The limit is on the squared distance, so danger means a hero closer than about 1.73 units.
    // heroDistSq is indexed like the stage's hero list and must be current before this runs.
    const bool danger = !heroes.empty() && nearValid && heroDistSq[size_t(nearestHero)] < 3;

    // An unarmed enemy may leave the fight for a weapon on the floor, but not with a hero in the
    // danger range. The reach test adds the x and z distances, so a weapon 3 away on both axes
    // counts as 6.
    if (!features.weaponTypes.empty() && heldWeapon == -1 && stage->services && !danger) {
        Vec3 where;
        const int kind = stage->services->nearestFreeWeapon(position, where);
        if (kind >= 0 &&
            std::find(features.weaponTypes.begin(), features.weaponTypes.end(), kind) != features.weaponTypes.end() &&
            std::fabs(where.x - position.x) + std::fabs(where.z - position.z) < features.weaponSeekDistance) {
            goingForWeapon = true;
            weaponAim = where;
        }
    }

    // Kept because targetHero may change below, while the ring place still belongs to the old hero
    // and has to be released on him.
    StageHero* previous = targetHero;
    if (heroes.empty()) {
        targetHero = nullptr;
        targetIndex = -1;
    } else if (!goingForWeapon) {
        int32_t chosen = 0;
        if (danger) {
            chosen = nearestHero;
        } else {
            // Without danger the hero with the most life is chosen. The comparison accepts equals,
            // so ties go to the later hero: lives of 80, 100 and 100 give index 2.
            int32_t best = -2147483647;
            for (size_t i = 0; i < heroes.size(); ++i)
                if (heroes[i]->life >= best) {
                    best = heroes[i]->life;
                    chosen = int32_t(i);
                }
        }
        StageHero* hero = heroes[size_t(chosen)];
        targetIndex = chosen;
        // A hero who already has the maximum number of enemies refuses a new one but keeps those
        // already on him. targetIndex still names him after a refusal, which is what lets the
        // guard branch at the end strike him if he comes close.
        targetHero = hero != previous && hero->engagedCount() >= stage->maxEnemiesPerHero ? nullptr : hero;
    }
    // The place is given up at each decision and taken again below, so it follows the enemy as it
    // moves round the hero. It must come before takeRingSlot, and an enemy going for a weapon ends
    // up holding none.
    releaseRingSlot(previous);

    const bool indexValid = targetIndex >= 0 && size_t(targetIndex) < heroes.size();
    if ((targetHero || goingForWeapon) && indexValid) {
        float steer;
        if (goingForWeapon) {
            steer = slideMove(stage->planes, position, weaponAim, steeringMode);
            targetAngle = steer;
        } else {
            const StageHero* h = targetHero;
            const float bearing = std::atan2(position.x - h->position.x, position.z - h->position.z);
            targetAngle = bearing;
            // This also writes targetAngle, which the steering result replaces further down;
            // angleToTarget keeps the plain bearing for the facing tests.
            takeRingSlot(targetHero);
            angleToTarget = bearing;
            Vec3 goal = h->position;
            if (ringSlot >= 0) {
                const float a = float(ringSlot) * 1.25664f + 0.62832f;
                // A point 2 units from the hero. The minus signs undo the half turn added to the
                // bearing when the slot was worked out: slot 2 gives an angle of 3.1416, so the
                // point lies at +z, the same side as bearing 0, which maps to slot 2.
                const Vec3 R{h->position.x - 2 * std::sin(a), 0, h->position.z - 2 * std::cos(a)};
                const float ex = position.x - h->position.x, ez = position.z - h->position.z;
                const float rx = position.x - R.x, rz = position.z - R.z;
                const float den = (ex * ex + ez * ez) * (rx * rx + rz * rz);
                // Standing on the hero or on the ring point gives no direction to weigh.
                const float w = den > 0 ? (ex * rx + ez * rz) / den : 0.0f;
                if (0.1f < w && w < 0.3f && status != EnemyStatus::Fighting) goal = R;
            }
            // Steering starts over when enough time has passed and the enemy has drifted away from
            // the hero since the last mark. The distances are squared: marked at 3 units with
            // changeDirDistSq at 7, it takes more than 4 units, since 9 plus 7 is 16.
            if (replanTimer > def.changeDirTime &&
                sq(position.x - h->position.x) + sq(position.z - h->position.z) >
                    sq(lastReplan.x - h->position.x) + sq(lastReplan.z - h->position.z) + def.changeDirDistSq) {
                lastReplan = position;
                replanTimer = 0;
                steeringMode = 0;
            }
            steer = slideMove(stage->planes, position, goal, steeringMode);
            targetAngle = steer;
            // While the steering mode is 0 the mark and the timer are renewed at each decision, so
            // the drift test above measures only from where the mode last was 0.
            if (steeringMode == 0) {
                lastReplan = position;
                replanTimer = 0;
            }
        }

        const float d = heroDistSq[size_t(targetIndex)];
        const float F = def.fightDistSq;
        // The facing, margin and walking settings come in pairs: entry 0 for behaviour 0, entry 1
        // for every other behaviour.
        const int bi = behaviour == 0 ? 0 : 1;
        const bool facingOk = !features.attackFacing[bi] ||
                              within(heading - (features.faceTarget ? angleToTarget : steer), def.facingTolerance);
        // These two strategies take over here, after the target, ring place and heading are
        // settled; the rules below serve the others.
        if (features.strategy == AiStrategy::Gunner) return gunnerDecide(d);
        if (features.strategy == AiStrategy::Band) return bandDecide(d);
        if (const int32_t leap = leapDecide(d); leap >= 0) return leap == 1;

        bool tail = false;
        // An enemy going for a weapon can have no targetHero, so the hero at the valid index
        // stands in.
        const StageHero* t = targetHero ? targetHero : heroes[size_t(targetIndex)];
        if ((behaviour != 0 || features.airBothBehaviours) && features.airAttack >= 0 &&
            t->position.y - position.y > features.airTargetAbove) {
            if (d < features.airMaxDistSq) {
                startAttack(features.airAttack, true);
                // Status is read after startAttack. An attack that started has changed it, so this
                // gives false; an ignored index leaves a walking enemy walking.
                return status == EnemyStatus::Walking;
            }
            if (!features.airOutOfRangeJump) return status == EnemyStatus::Walking;
            if (platformJump(true)) return false;
            // Out of reach of a higher hero and with no platform to jump to, the enemy skips the
            // ranged and close choices and goes straight to the walk.
            tail = true;
        }
        if (!tail) {
            // During a streak an enemy inside the fight distance may still count as far, to make
            // it press closer. With a fight distance of 4, an approach distance of 2 and a maximum
            // of 3, a d of 3 is far while the count is below 3 and near once it reaches 3.
            const bool far =
                d > F || (features.streak && d > features.streakApproachDistSq && streakCount < features.streakMax);
            if (far) {
                if (features.chargeAttack >= 0) {
                    // With a fight distance of 4 and a near factor of 2, the charge is considered
                    // from 8 up, and only when facing the target; between 4 and 8 the enemy closes
                    // in on foot.
                    if (d >= F * features.nearFactor) {
                        if (facingTarget(features.chargeFacing))
                            startAttack(features.chargeAttack, status == EnemyStatus::Walking);
                        return status == EnemyStatus::Walking;
                    }
                    if (blendProgress >= 1) {
                        if (status == EnemyStatus::Walking) return true;
                        const float diff = std::fabs(heading - targetAngle);
                        // Walking starts only if the target angle is within about 120 degrees of
                        // the heading on either side; the second bound is the same limit measured
                        // the other way round the turn.
                        if (diff < 2.094f || diff > 4.1891994f) {
                            startWalking();
                            return true;
                        }
                    }
                    return status == EnemyStatus::Walking;
                }
                if (behaviour == 0) {
                    // Behaviour 0 closes in only when told to always, when its life has dropped
                    // below the set fraction, or when the hero is beyond twice the squared fight
                    // distance. Otherwise it tends to hold its guard.
                    const bool approach = features.approach == ApproachMode::Always ||
                                          float(life) < float(fullLife) * features.approachLife || d > 2 * F;
                    const bool pauseRuns =
                        (features.pauseMode == PauseMode::Startup || features.pauseMode == PauseMode::Periodic) &&
                        pauseTimer < features.pauseSeconds;
                    if (approach) {
                        if (platformJump(true)) return false;
                        // A waiting enemy stays put until its pause has run out; one already
                        // moving is not stopped by it.
                        if (pauseRuns && status == EnemyStatus::Waiting) return false;
                        if (blendProgress >= 1 && status != EnemyStatus::Walking && status != EnemyStatus::Joking) {
                            startWalking();
                            return true;
                        }
                        if (goForWeapon()) return false;
                        return status == EnemyStatus::Walking;
                    }
                    // Holds guard while the pause runs, or for good if there is no pause mode.
                    // Once a pause has run out, control falls through to the walk at the bottom.
                    if (features.pauseMode == PauseMode::None || pauseTimer < features.pauseSeconds) {
                        // The status test keeps the guard clip from being restarted at each
                        // decision.
                        if (status != EnemyStatus::Waiting) startClip(guardClip, EnemyStatus::Waiting, Blend::Kept);
                        return status == EnemyStatus::Walking;
                    }
                } else {
                    if (goForWeapon() || platformJump(true)) return false;
                    // Running needs a positive run distance and a run clip. An enemy without them,
                    // or nearer than that distance, falls through to the walk.
                    if (features.runDistanceSq > 0 && runClip >= 0 && d > features.runDistanceSq) {
                        if (status != EnemyStatus::Running) startRun();
                        return false;
                    }
                }
            } else {
                // The margin keeps blows from starting at the very edge of reach: with a squared
                // fight distance of 4 and a margin of 0.5, d must be below 3.5.
                if (d < F - features.attackMargin[bi] && facingOk) {
                    const int32_t a = chooseAttack(d);
                    if (a < 0) return status == EnemyStatus::Walking;
                    if (features.streak) {
                        // Only the named blow raises the count; any other choice sets it to 0, and
                        // the enemy then presses in again.
                        if (attacks[size_t(a)].def->blow == features.streakBlow) ++streakCount;
                        else streakCount = 0;
                    }
                    startAttack(a, status == EnemyStatus::Walking);
                    return status == EnemyStatus::Walking;
                }
                // Facing the target within the fight distance but short of the attack margin, a
                // waiting enemy steps in (the walk below): waiting there instead would leave it in
                // guard for good beside a hero who stands still.
                if (!facingOk) {
                    if (!features.walkWhenNotFacing[bi]) return status == EnemyStatus::Walking;
                    if (platformJump(false)) return false;
                }
            }
        }
        // Walk on toward the goal.
        if (blendProgress <= 1) return true;
        if (status != EnemyStatus::Walking && status != EnemyStatus::Joking) startWalking();
        return true;
    }

    // No target to fight: guard, and strike only a hero who comes within reach.
    if (status != EnemyStatus::Waiting && status != EnemyStatus::Fighting) toWaiting(1);
    // Reached with no hero to engage, though the index may still name one. The fight distance is
    // cut by a fixed 0.3 here, not by the behaviour's margin.
    if (indexValid) {
        const float d = heroDistSq[size_t(targetIndex)];
        if (d < def.fightDistSq - 0.3f) {
            int32_t a;
            if (!features.noTargetBlows.empty())
                a = attackIndexByName(
                    features.noTargetBlows[size_t(stageRandom(*stage)) % features.noTargetBlows.size()]);
            else a = chooseAttack(d);
            // A name missing from the attack table gives -1, so nothing starts and the enemy stays
            // on guard.
            startAttack(a, true);
        }
        const StageHero* h = heroes[size_t(targetIndex)];
        targetAngle = std::atan2(position.x - h->position.x, position.z - h->position.z);
    }
    return status == EnemyStatus::Walking;
}

// ---- Fighting.

void Enemy::fightingStep() {
    const CharacterDef& def = *definition();
    const float dt = stageStep();
    const EnemyAttack* a = currentAttackEntry();
    const int32_t c = attackClipIndex(currentAttack);
    // An attack without an entry or a clip has no time to run out, so the enemy would never leave
    // the Fighting status by itself; it goes back to guard at once.
    if (!a || c < 0) {
        toWaiting(1);
        return;
    }
    CharacterClip& k = clip(c);
    // Only the opening stretch of the clip follows the hero. After that the aim is fixed and he
    // can step out of the way.
    if (features.fightReaim > 0 && validTarget() && k.time < features.fightReaim)
        targetAngle = std::atan2(position.x - targetHero->position.x, position.z - targetHero->position.z);
    const BlowExtras* extra = attackExtras(currentAttack);

    if (a->kind == EnemyAttackKind::Combo && def.combo && !def.combo->blows.empty()) {
        const std::vector<ComboBlowDef>& blows = def.combo->blows;
        const int n = int(blows.size());
        // The clamp keeps the table lookup in range whatever comboStep holds.
        const int step = std::clamp(comboStep, 0, n - 1);
        // The attack's own airborne record comes first, then the one shared by combos; with
        // neither, the clip simply plays through.
        const AirborneDef* rec = extra && extra->airborne.active ? &extra->airborne
                                 : features.comboAirborne.active ? &features.comboAirborne
                                                                 : nullptr;
        bool runs = true;
        if (rec) {
            // Height is judged by the lowest of six bones, so a landing on the hands or head
            // counts as well as one on the feet.
            float lowest = 1e30f;
            for (int32_t bone : {lFootBone, rFootBone, pelvisBone, rHandBone, lHandBone, headBone})
                lowest = std::min(lowest, boneOnStage(bone).y);
            const bool grounded = floorHeight + rec->groundEps > lowest;
            if (grounded) {
                airborne = false;
                // landed makes the dust appear once per attack, and only past the freeze key, so
                // being on the ground before take-off does not set it off.
                if (!landed && k.time > clipKeyTime(c, rec->freezeKey)) {
                    landed = true;
                    startDustAtBones(rec->landingDust);
                }
            } else {
                // In the air the clip plays up to the freeze key and then holds there until a bone
                // is near the floor. The fall key should not come well after the freeze key, or
                // the clip would stop before the fall begins.
                runs = k.time < clipKeyTime(c, rec->freezeKey);
                if (k.time >= clipKeyTime(c, rec->fallKey) && !airborne) {
                    airborne = true;
                    // The start of the fall is recorded once, guarded by airborne; recording it on
                    // every step would keep resetting the fall's time.
                    fallStartSpeed = rec->vy0;
                    fallTime = 0;
                    fallStartHeight = position.y;
                }
            }
        }
        // All the blows share one clip whose time is not rewound between them, so each end is a
        // time in the whole clip and must rise from blow to blow. A model record with a positive
        // end replaces the table's value.
        float end = blows[size_t(step)].end;
        if (const ModelHit* h = findModelHit("combo." + std::to_string(step)); h && h->end > 0) end = h->end;
        if (runs) k.time += dt;
        if (k.time > end) {
            ++comboStep;
            if (comboStep < n) {
                say(features.voiceCombo);
            } else {
                // After the last blow the step is reset, so a later combo begins at its first
                // blow.
                startClip(guardClip, EnemyStatus::Waiting, Blend::Kept);
                comboStep = 0;
                airborne = false;
            }
        }
        return;
    }

    if (extra && extra->airborne.active) {
        // The time before the step is needed to see the quake key being crossed. From 0.48 to 0.52
        // with a key at 0.5 it fires on that step and no other.
        const float before = k.time;
        if (airborneStep(c, extra->airborne)) {
            startClip(guardClip, EnemyStatus::Waiting, extra->airborne.blendOut ? Blend::Kept : Blend::Off);
            airborne = landed = false;
            // The wall and prop switches are cleared at the end of the attack, here and in the
            // plain case below, so they do not carry over into the guard.
            wallsOff = propsOff = false;
        } else if (extra->quake) {
            const float key = clipKeyTime(c, extra->quakeKey);
            if (before < key && key <= k.time) quake(*extra);
        }
        return;
    }

    const float before = k.time;
    k.time += dt;
    if (extra && extra->quake) {
        const float key = clipKeyTime(c, extra->quakeKey);
        if (before < key && key <= k.time) quake(*extra);
    }
    if (k.time > k.end) {
        wallsOff = propsOff = false;
        toWaitingFrom(c, features.fightEndBlend);
    }
}

// ---- Idle: dancing, joking, sleeping.

void Enemy::startIdle() {
    // Joke and Dormant share the Joking status, so idlePassStep has to tell them apart by
    // idleMode, not by status.
    switch (features.idleMode) {
    case IdleMode::Joke:
    case IdleMode::Dormant: status = EnemyStatus::Joking; break;
    case IdleMode::Sleep: status = EnemyStatus::Sleeping; break;
    default: status = EnemyStatus::Dancing;
    }
}

void Enemy::idlePassStep() {
    const float dt = stageStep();
    // A sleeper's guard clip keeps looping alongside its idle clip.
    if (features.idleMode == IdleMode::Sleep) {
        CharacterClip& g = clip(guardClip);
        g.time += dt;
        if (g.time > g.end) g.time = g.start;
    }
    const int32_t c = status == EnemyStatus::Joking ? idleClips[0] : idleClips[danceIndex & 1];
    CharacterClip& k = clip(c);
    // With a pass key set, the earlier passes stop at the key, and once the count reaches
    // idleLoops the clip plays on to its real end.
    const float passEnd =
        features.idlePassKeySet && idlePassCount < features.idleLoops ? clipKeyTime(c, features.idlePassKey) : k.end;
    k.time += dt;
    if (c >= 0 && k.time <= passEnd) return;
    // A dormant enemy repeats its clip without counting passes, so this method never brings it out
    // of the idle.
    if (features.idleMode == IdleMode::Dormant) {
        k.time = k.start;
        return;
    }
    if (features.idlePassKeySet)
        logDebug("enemy {} idle pass {} ends at {:.3f} (end {:.3f})", name(), idlePassCount, passEnd, k.end);
    // The two ways of counting differ by one pass. With idleLoops at 2, counting first compares 1,
    // 2, 3 and ends after the third pass; counting afterwards compares 0, 1, 2, 3 and ends after
    // the fourth.
    int32_t compared;
    if (features.idleMode == IdleMode::Joke || features.idlePreIncrement) {
        compared = ++idlePassCount;
    } else {
        compared = idlePassCount++;
    }
    if (compared > features.idleLoops) {
        toWaitingFrom(c, features.idleBlendOut);
        return;
    }
    // These modes replay the same clip with no blend. The remaining ones draw one of two clips at
    // random, so the same one can come up twice running.
    if (features.idleMode == IdleMode::Loop || features.idleMode == IdleMode::Joke) {
        k.time = k.start;
        repose(c);
        return;
    }
    const int bit = stage ? stageRandom(*stage) & 1 : 0;
    blendFromClip = lastClip = c;
    blendFromCaptured = false;
    blendProgress = 0;
    danceIndex = bit;
    const int32_t next = idleClips[bit];
    clip(next).time = clip(next).start;
    repose(next);
}

} // namespace vorn::gameplay
