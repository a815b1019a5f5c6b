#pragma once
// What the three bosses share beside the enemy base: their tuning readers, the target they
// pick and the way they steer toward their place at it, and a few small steps of their own
// status machines.
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/core/math.h"

namespace vorn::gameplay {

class Enemy;
class StageHero;
struct CharacterClip;

namespace boss {

inline constexpr float kHalfTurn = 3.1416f, kFullTurn = 6.2832f;

// The number under object[section][key] when the section is an object holding a number
// there, else def (no error).
float readBossNumber(const nlohmann::json& object, const char* section, const char* key, float def);

// The definition's blow of that name gives its power and tolerance; an unknown name keeps
// the values passed in.
void lookUpBlowTuning(const Enemy& e, const std::string& name, int32_t& power, float& toleranceSq);

// The angle difference is within the tolerance either side (the raw difference, not wrapped).
bool facingOk(float facing, float angle);

// A half turn added to an angle and brought back under a half turn.
float turnedHalf(float angle);
// An angle brought into (-half turn, half turn] by whole turns.
float wrapped(float angle);

// The target of this think: the nearest hero when nearer than squared distance 3, else the
// hero with the most life (the last of equal ones); a new target that already has the
// stage's limit of enemies is dropped (the index kept). The ring slot at the previous
// target is released.
void chooseTarget(Enemy& e);
// With a target: takes a ring slot at it, replans and steers toward the ring point or the
// target itself; the target angle becomes the heading around the walls. Returns the bearing
// of the target from the body.
float steerToTarget(Enemy& e);
// The bearing atan2(body - hero) in x and z.
float bearingTo(const Enemy& e, const Vec3& hero);
// The squared distance to the target hero by its index (1e30 without one).
float targetDistSq(const Enemy& e);
bool indexValid(const Enemy& e);

// The lowest world height of the feet, pelvis, hands and head.
float lowestWorldHeight(const Enemy& e);
// The world point of a bone's matrix applied to a point in the bone's frame.
Vec3 boneFramePoint(const Enemy& e, int32_t bone, const Vec3& local);
// Axis k (0..2) of a matrix.
Vec3 axisOf(const Mat4& m, int k);
// Dust at the right calf and the left foot, as a landing from a jump.
void landingDustCalfAndFoot(Enemy& e);
// The airborne stretch of a leap's clip: the clip runs to its endHit, then the body leaves the
// ground with the start speed and the clip holds until the body is down; the first landing
// past endHit raises the dust and answers true.
bool leapStep(Enemy& e, CharacterClip& c, bool grounded, float vy0, float dt);

} // namespace boss
} // namespace vorn::gameplay
