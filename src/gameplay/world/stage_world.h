#pragma once
// What fighters hold of the stage they are on: the record of the step (time, random
// generator, players, the other fighters, the collision table, sound ids) and the nine
// services through which they act on it.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/math.h"
#include "gameplay/world/blow.h"
#include "gameplay/world/stage_planes.h"

namespace vorn {
struct GameContext;
struct PlayerInput;
} // namespace vorn

namespace vorn::render {
struct GfxSet;
}

namespace vorn::gameplay {

class Character;
class StageHero;
class StageEnemy;

// One player's slot in a stage (the game's own slots, which the stage reads at its start and
// writes back at its end, are vorn::PlayerSlot).
struct StagePlayerSlot {
    std::string hero; // empty: no hero
    std::string skin;
    int32_t life = 100;
    int32_t points = 0;
    int32_t lives = 3;
    int32_t credits = 2;
    bool active = false;
    float posX = 0, posY = 0, posZ = 0; // where a player dropping in enters
};

// A weapon as the weapon services describe it to a fighter.
struct WeaponInfo {
    int32_t id = -1;
    int32_t kind = -1;
    int32_t ammo = 0;
    Vec3 position;
    float length = 0; // from the hand to the tip, along the hand's third axis
};

// The operations through which fighters act on the stage; the stage implements them.
class StageServices {
public:
    virtual ~StageServices() = default;
    // -1 no prop of the current checkpoint reached, -2 an unbreakable prop, 0 damaged,
    // else the points the hitter earns.
    virtual int propHit(const Blow& blow) = 0;
    // The first free power-up within 1.8 (|dx| + |dy| + |dz|), -1 when none.
    virtual int powerUpNear(const Vec3& point) = 0;
    virtual int takePowerUp(int id, StageHero& taker) = 0;
    // A free weapon of the kind (-1 any) within 1.7, -1 when none.
    virtual int weaponNear(const Vec3& point, WeaponInfo& out, int kind) = 0;
    // 1 when the weapon went into the taker's hand at the bone, 0 when no free weapon has the id.
    virtual int pickUpWeapon(int id, Character* taker, const std::string& bone, WeaponInfo& out) = 0;
    // how: 0 dropped, 1 thrown at the angle, 2 falls.
    virtual void releaseWeapon(int id, int how, float angle, int ammo, Character* holder) = 0;
    // The kind of the free weapon nearest by |dx| + |dz|, its position into out; -1 when none.
    virtual int nearestFreeWeapon(const Vec3& point, Vec3& out) = 0;
    // type 0 missile, 1 and 2 bullets, 3 bomb.
    virtual void fireShot(int type, const Vec3& from, const Vec3& direction, float angle, int shooter) = 0;
    // kind 1: a quiet blast shell only. It hurts nobody.
    virtual void explode(int kind, const Vec3& point) = 0;
};

inline constexpr int kHitSounds = 12;
// The kind of the metal hit sound ("hmetal1.wav") in the hit-sound table.
inline constexpr int kMetalHitSound = 10;

struct StageWorld {
    GameContext* context = nullptr;
    StagePlanes planes;
    uint32_t rngState = 1;
    float step = 0;      // seconds, after the speed factor and the clamp
    float tickRatio = 0; // step / 0.0125
    float speedFactor = 1.0f;
    float time = 0; // seconds since the stage started
    float shakeTime = 0;
    int32_t maxEnemiesPerHero = 3;
    float cameraHeading = 0; // a quarter turn on from the way the eye looks (its sideways direction)
    // The facing that walks away from the eye, as a player's "up" does.
    float cameraYaw() const { return cameraHeading - 1.571f; }
    int32_t numPlayers = 1;
    const PlayerInput* playerInput[4] = {nullptr, nullptr, nullptr, nullptr}; // null: the live input
    std::vector<StageHero*> heroes;
    std::vector<StageEnemy*> enemies;
    StagePlayerSlot slots[4];
    StageServices* services = nullptr;
    const render::GfxSet* gfxFrames = nullptr; // the stage's sprite frames per effect type
    int hitSounds[kHitSounds] = {};
    int pointsSound = 0, lifeUpSound = 0, oneLifeSound = 0;
    std::map<std::string, int32_t> enemyBookkeeping;
    float freezeDelay = -1;
    float shotEventTime = -1;
    bool positionalSoundOn = false;
    bool viewProjectionValid = false;
    Mat4 soundViewProjection;
    float edgePanDb = 10.0f, maxScreenX = 1.5f, offScreenDb = 6.0f, offScreenMaxDb = 9.0f;
    float lastScreenX = 0;
    int32_t lastVolume = 0, lastPan = 0;
};

// The stage random generator: state := state * 214013 + 2531011, value (state >> 16) & 0x7FFF.
int stageRandom(StageWorld& world);

// Plays a sound at a world point: with positional sound on, panned and attenuated by where
// the point falls on the screen (the values kept in lastScreenX, lastVolume, lastPan); else
// at full volume in the centre. The voice, -1 when none (no audio, or the sound is -1).
int playSoundAt(StageWorld& world, int sound, const Vec3& at);

// A named event of the stage or a fighter ("explosion", "voice max"): the first event that
// VORN_SHOT_ON names marks the time for a screenshot, the first that VORN_FREEZE_ON names
// starts the freeze delay.
void stageDebugEvent(StageWorld& world, std::string_view event);

// The facing a player's input asks for, around the camera's yaw (up walks away from the eye,
// left a quarter turn to the left, a pushed stick where it points); false when none is held.
bool inputDirection(const PlayerInput& in, bool analog, float cameraYaw, float& angle);

} // namespace vorn::gameplay
