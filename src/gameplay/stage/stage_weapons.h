#pragma once
// The stage's hand weapons and the shots in flight. Weapons lie on the floor, are picked up
// and held, dropped, thrown (flying, hitting and falling) and vanish after their last drop
// or a long time on the floor; shots are missiles, two kinds of bullet and bouncing bombs
// that fly, hit fighters, props, walls and floors, and blast. Fighters reach them only
// through the stage's services; the stage lays weapons at its load, through its actions and
// when a prop drops one, and a boss fires missiles through fire().
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "app/core/math.h"
#include "app/game/classic_model.h"
#include "gameplay/world/blow.h"
#include "render/world/classic_material.h"

namespace vorn {
struct GameContext;
}
namespace vorn::render {
class RenderWorld;
class ParticleEmitter;
} // namespace vorn::render
namespace vorn::scene {
class Model;
}

namespace vorn::gameplay {

class Character;
class StageEnemy;
class StageHero;
struct StageWorld;
struct WeaponInfo;

inline constexpr int kWeaponKinds = 9;
inline constexpr int kShotTypes = 4;
inline constexpr size_t kMaxWeapons = 100;
inline constexpr size_t kMaxShots = 40;
// A lying weapon is near a point when |dx| + |dy| + |dz| is below this.
inline constexpr float kWeaponNearDistance = 1.7f;
// Weapons laid by the stage or a prop lie this long on the floor before their first drop,
// which is as long as the floor timer runs: they never time out.
inline constexpr float kWeaponFloorSeconds = 120.0f;

// The kinds: 0 club, 1 bar, 2 golf club, 3 knife, 4 sword, 5 bazooka, 6 machine gun,
// 7 pistol, 8 shovel.
enum class WeaponState : int32_t { Lying = 0, Vanishing = 1, Thrown = 2, Held = 3, Falling = 4 };
// How a weapon leaves the hand.
enum class WeaponRelease : int32_t { Dropped = 0, Thrown = 1, Falls = 2 };
// The shots: 0 missile, 1 the machine gun's bullet, 2 the pistol's bullet, 3 bomb.
enum class ShotType : int32_t { Missile = 0, Bullet = 1, HeavyBullet = 2, Bomb = 3 };

// Per kind: the ammunition a new weapon carries, the power of its thrown blow and the
// distance from the grip to its working end (the blow point or the muzzle).
int weaponAmmo(int kind);
int weaponThrownPower(int kind);
float weaponTipOffset(int kind);
// Per shot type: the power of its blow in flight (a bomb's is 0), its speed in units a
// 12.5 ms tick and its blast radius squared.
int shotPower(int type);
float shotSpeed(int type);
float shotBlastRadiusSq(int type);

struct Weapon {
    int32_t kind = 0;
    int32_t id = 0;
    int32_t dropsLeft = 3;
    int32_t ammo = 0;
    float vanishTime = 0;
    float heading = 0;
    float spin = 0; // the roll about the weapon's x axis while it flies or falls
    float fallSpeed = 0;
    float flightTime = 0;
    float groundTime = kWeaponFloorSeconds;
    float blinkTime = 0; // 0 to 0.6 s, the pick-up marker's pulse
    Vec3 position;
    Vec3 direction; // of a throw
    Mat4 world;
    WeaponState state = WeaponState::Lying;
    Character* holder = nullptr; // while held, and the thrower while thrown; not owned
    int32_t bone = -1;
    bool marker = true;
};

struct Shot {
    int32_t type = 0;
    int32_t shooter = -1; // the player number of the hero that fired it
    int32_t serial = 0;
    float angle = 0; // its blows' direction angle
    float age = 0;
    float flashTime = 0;
    Vec3 position;
    Vec3 direction;
    Vec3 origin;
    Mat4 orientation;
    bool flash = false;
};

class Weapons {
public:
    Weapons();
    ~Weapons();
    Weapons(const Weapons&) = delete;
    Weapons& operator=(const Weapons&) = delete;

    // Binds the stage's world (its fighters, collision table, random generator, step and
    // services), empties both lists and sets up the impact sparks; a test plays weapons on a
    // world without models.
    void attach(StageWorld& world);
    // attach, then the weapons model ("weapons.x"), its shot and flash nodes, the sounds,
    // the pick-up marker and the sparks' texture; false when the weapons model cannot be had
    // (weapons are then still kept and fly, but nothing of them is drawn).
    bool load(GameContext& context, StageWorld& world);

    // Lays a weapon; refused for a kind outside 0..8 or beyond 100 weapons.
    void add(int kind, int id, const Vec3& position);
    // Fires a shot; refused for a type outside 0..3 or beyond 40 shots. shooter is the
    // player number of the hero that fires, -1 for anyone else.
    void fire(int type, const Vec3& from, const Vec3& direction, float angle, int shooter);
    // The id of the first lying weapon of the kind (-1 any) near the point, its record into
    // out; -1 when none.
    int near(const Vec3& point, WeaponInfo& out, int kind) const;
    // The kind of the lying weapon nearest by |dx| + |dz| (the first on ties), its position
    // into out; -1 when none.
    int nearestFree(const Vec3& point, Vec3& out) const;
    // 1 when the first weapon of the id that is not held went into the character's hand at
    // the bone (out filled), 0 when there is none.
    int pickUp(int id, Character* character, int bone, WeaponInfo& out);
    // The weapons of the id in the holder's hand leave it: how 0 dropped, 1 thrown at the
    // angle, 2 falls; ammo is what they keep.
    void release(int id, int how, float angle, int ammo, Character* holder);
    // A fighter leaves the stage: what it holds falls, and no weapon remembers it.
    void releaseHeldBy(const Character* character);
    // Once a tick.
    void update();
    void draw(render::RenderWorld& out);
    // A missile's or bomb's blast with the caller's power: the fighters within the type's
    // radius are struck, then the stage explodes there.
    void blast(const Shot& shot, Blow& blow);
    // A hero's shot or throw struck the enemy: with the gameplay change on, the enemy's life
    // bar moves under that player's panel.
    void shotLifeBar(int player, StageEnemy* enemy);

    std::vector<Weapon> weapons;
    std::vector<Shot> shots;
    int32_t shotCounter = 0;

    std::shared_ptr<scene::Model> model;
    std::array<int32_t, kWeaponKinds> kindNodes{};
    std::array<Mat4, kWeaponKinds> restMatrices{};
    std::array<int32_t, kShotTypes> shotNodes{};
    int32_t flashNode = -1;
    MeshMaterial flashMaterial;
    std::array<int, kShotTypes> fireSounds{};
    std::array<int, 3> wallSounds{};
    std::shared_ptr<scene::Model> markerModel;
    MeshMaterial markerMaterial;
    ClassicModel markerClassic;
    int32_t markerClassicNode = -1;
    MeshMaterial markerClassicMaterial;
    std::unique_ptr<render::ParticleEmitter> sparks;
    std::deque<MeshMaterial> frameMaterials;

private:
    void updateWeapon(size_t index);
    void updateThrown(Weapon& w);
    void updateFalling(Weapon& w);
    // Moves a shot on; true when it has ended (blasted or struck) and is to go.
    bool updateShot(Shot& s);
    // The floor height under a point, 0 where there is none.
    float floorAt(const Vec3& p) const;
    // Strikes every enemy, then every hero but the one spared; true when any was hit.
    bool strikeFighters(const Blow& blow, const Character* spared, int shooter);
    void drawModels(render::RenderWorld& out);
    void vanish(Weapon& w);
    // A weapon reached the floor after a drop: it lies, or vanishes with its last drop.
    void landed(Weapon& w);

    StageWorld* world_ = nullptr;
    std::vector<StageEnemy*> enemyCopy_;
    std::vector<StageHero*> heroCopy_;
};

} // namespace vorn::gameplay
