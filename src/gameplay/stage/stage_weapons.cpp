/*
 * Runs a stage's weapons and the shots in flight: laying, carrying, throwing and dropping weapons,
 * and moving missiles, bullets and bombs until they strike or expire. load() calls attach(), which
 * empties both lists, so weapons are added only afterwards. Then update() advances each weapon
 * through its state and each shot through one step, and draw() submits what those left behind.
 * Blows reach fighters and props through the StageWorld that both lists share, and a weapon refers
 * to its holder by a plain pointer that releaseHeldBy() clears.
 */
#include "gameplay/stage/stage_weapons.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/model_file.h"
#include "gameplay/characters/sound_cache.h"
#include "gameplay/stage/stage_fighters.h"
#include "gameplay/stage/stage_nodes.h"
#include "gameplay/world/stage_world.h"
#include "gl/texture_cache.h"
#include "render/effects/particle_emitter.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 2 * kPi;

// A row's index is the weapon kind, so the order of kKinds is part of the data: row 6, "mitra01",
// starts with 150 rounds. thrownPower is the blow dealt in flight, and tipOffset goes out as the
// length in WeaponInfo.
struct KindRow {
    const char* node;
    int ammo;
    int thrownPower;
    float tipOffset;
};
constexpr KindRow kKinds[kWeaponKinds] = {
    {"mazza", 0, 6, 0.6f},      {"sbarra", 0, 6, 0.5f},    {"mazzagolf", 0, 8, 0.7f},
    {"coltello", 0, 8, 0.3f},   {"spada", 0, 10, 0.6f},    {"bazooka01", 4, 6, 0.6f},
    {"mitra01", 150, 6, 0.44f}, {"pistola01", 6, 6, 0.2f}, {"badile01", 0, 8, 0.9f},
};

// Indexed by shot type, like fireSounds and shotNodes. Speed is the distance covered per tick at a
// tickRatio of 1 for a unit direction. The radius is kept squared to be compared with a squared
// distance: 9.0 for the bomb reaches 3 units.
struct ShotRow {
    const char* node;
    int power;
    float speed;
    float blastRadiusSq;
};
constexpr ShotRow kShots[kShotTypes] = {
    {"missile01", 15, 0.15f, 5.0f},
    {"proiettile", 6, 0.18f, 5.0f},
    {"proiettile", 10, 0.18f, 5.0f},
    {"bomba01", 0, 0.07f, 9.0f},
};
// The blasts' powers: a missile's as it ends, a bomb's as its fuse runs out.
constexpr int kMissileBlastPower = 15;
constexpr int kBombBlastPower = 10;
constexpr int kShotBlowId = 1999;
constexpr int kBlastBlowId = 1998;
// The stage's hit sound that a bomb makes as it is thrown.
constexpr int kBombThrowSound = 4;

bool validKind(int kind) { return kind >= 0 && kind < kWeaponKinds; }
bool validType(int type) { return type >= 0 && type < kShotTypes; }
// The guns' meshes lie a quarter turn off the others'.
bool turnedMesh(int kind) { return kind == 6 || kind == 7; }

float manhattan(const Vec3& d) { return std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z); }

// Overwrites the translation and leaves the rotation as it is, so it suits matrices built from
// rotations and scales alone.
void setTranslation(Mat4& m, const Vec3& t) {
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
}

// The half turn about the unit half-vector between +x and the unit direction: it carries
// the model's x axis onto the direction. Along +x, and straight against it (no half-vector),
// the identity.
Mat4 orientationFor(const Vec3& direction) {
    const Vec3 h = Vec3{1, 0, 0} + direction;
    // Both cases must leave before normalize: the first needs no turn, and the second would divide
    // by a zero length.
    if (direction == Vec3{1, 0, 0} || dot(h, h) == 0) return {};
    const Vec3 a = normalize(h);
    const float v[3] = {a.x, a.y, a.z};
    Mat4 m;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) m[c * 4 + r] = 2 * v[r] * v[c] - (r == c ? 1.0f : 0.0f);
    return m;
}

// Ry(-heading) · Rx(spin), and Rz(pi/2) first for the guns when asked: the flying or
// falling weapon's matrix at the position.
Mat4 tumbleMatrix(float heading, float spin, bool turnGun, const Vec3& at) {
    Mat4 m = multiply(axisAngleMatrix({1, 0, 0}, spin), axisAngleMatrix({0, 1, 0}, -heading));
    if (turnGun) m = multiply(axisAngleMatrix({0, 0, 1}, kPi / 2), m);
    setTranslation(m, at);
    return m;
}

bool traceBullets() {
    // The switch is read on the first call and kept, so changing it later has no effect on the
    // trace.
    static const bool on = switches::set(Switch::TraceBullets);
    return on;
}

} // namespace

// These six lookups answer zero for a kind or type outside its table, so callers may pass -1
// without checking first.
int weaponAmmo(int kind) { return validKind(kind) ? kKinds[kind].ammo : 0; }
int weaponThrownPower(int kind) { return validKind(kind) ? kKinds[kind].thrownPower : 0; }
float weaponTipOffset(int kind) { return validKind(kind) ? kKinds[kind].tipOffset : 0.0f; }
int shotPower(int type) { return validType(type) ? kShots[type].power : 0; }
float shotSpeed(int type) { return validType(type) ? kShots[type].speed : 0.0f; }
float shotBlastRadiusSq(int type) { return validType(type) ? kShots[type].blastRadiusSq : 0.0f; }

Weapons::Weapons() {
    kindNodes.fill(-1);
    shotNodes.fill(-1);
    fireSounds.fill(-1);
    wallSounds.fill(-1);
}

Weapons::~Weapons() = default;

// Binds the stage and starts both lists afresh, including the serial count. It also creates the
// spark emitter, so load() must call it before giving the emitter its textures.
void Weapons::attach(StageWorld& world) {
    world_ = &world;
    weapons.clear();
    shots.clear();
    // A blow dealt during the update can lay a weapon (a prop breaks) while a reference to a
    // weapon or shot is held: the lists never move, and the update allocates nothing.
    weapons.reserve(kMaxWeapons);
    // fire() and add() refuse to grow past these capacities; that refusal is what keeps the
    // storage from being reallocated under a held reference.
    shots.reserve(kMaxShots);
    shotCounter = 0;
    sparks = render::ParticleEmitter::create();
    sparks->configure(render::ParticleEmitter::kSpark, 0.008f, {0, 0, 0}, {0, 3, 3}, 0.1256f, 100);
    sparks->setLifetime(1.0f);
    sparks->setFadeTime(0.5f);
    sparks->setStartColour(0xFF807030u);
}

// Sounds and spark textures are set before the first chance of failure, so after a false return
// the shots still have them and draw() merely leaves out the models. A missing marker model is no
// failure: lying weapons are then drawn without the ring.
bool Weapons::load(GameContext& context, StageWorld& world) {
    attach(world);
    model.reset();
    markerModel.reset();
    markerClassic = ClassicModel();
    markerClassicNode = -1;
    kindNodes.fill(-1);
    shotNodes.fill(-1);
    flashNode = -1;
    restMatrices.fill(Mat4{});

    // One entry per shot type, in the order of kShots. The last is copied from the stage's hit
    // sounds, so those must be filled in before this call.
    fireSounds = {soundIdForFile(context, "hbullet1.wav"), soundIdForFile(context, "hbullet2.wav"),
                  soundIdForFile(context, "hbullet2.wav"), world.hitSounds[kBombThrowSound]};
    // The first two are picked at random when a shot ends against something solid; the third is
    // the sound of a bomb bouncing.
    wallSounds = {soundIdForFile(context, "hbulletwall1.wav"), soundIdForFile(context, "hbulletwall2.wav"),
                  soundIdForFile(context, "hbulletwall3.wav")};

    gl::Texture* particle = context.textures ? context.textures->get("particle.bmp") : nullptr;
    gl::Texture* const textures[2] = {particle, particle};
    sparks->setTextures(textures, 2);

    if (!context.assets) return false;
    model = loadModelFile(context.assets->modelPath("x", "weapons.x"), context.textures);
    if (!model) return false;
    const Mat4 gunTurn = axisAngleMatrix({0, 0, 1}, -kPi / 2);
    for (int k = 0; k < kWeaponKinds; ++k) {
        kindNodes[size_t(k)] = model->findNode(kKinds[k].node);
        restMatrices[size_t(k)] = nodeRestMatrix(*model, kindNodes[size_t(k)]);
        // The guns' quarter turn is folded into the matrix they lie with, so add() treats all
        // kinds alike.
        if (turnedMesh(k)) restMatrices[size_t(k)] = multiply(restMatrices[size_t(k)], gunTurn);
    }
    for (int t = 0; t < kShotTypes; ++t) shotNodes[size_t(t)] = model->findNode(kShots[t].node);
    flashNode = model->findNode("sparogfx01");
    flashMaterial = nodeMaterial(*model, flashNode, 1.0f);
    flashMaterial.lighting = false;
    flashMaterial.blend = gl::BlendMode::Add;
    flashMaterial.colorOp = ColorOp::Modulate;
    flashMaterial.alphaSource = AlphaSource::Texture;

    markerModel = loadModelFile(context.assets->modelPath("x", "poligonalgfx1.x"), context.textures);
    if (markerModel) {
        const int ring = markerModel->findNode("mesh0");
        if (const MeshMaterial* m = nodePartMaterial(*markerModel, ring)) markerMaterial = *m;
        markerClassic.load(context, *markerModel, "poligonalgfx1.x");
        // The ring's index belongs to markerModel, and nodeMap translates it to the classic
        // model's own numbering. The bounds test also covers a ring that was not found.
        if (markerClassic.model && ring >= 0 && size_t(ring) < markerClassic.nodeMap.size()) {
            markerClassicNode = markerClassic.nodeMap[size_t(ring)];
            if (const MeshMaterial* m = nodePartMaterial(*markerClassic.model, markerClassicNode))
                markerClassicMaterial = *m;
        }
    }
    return true;
}

// Lays a weapon of the given kind, or does nothing for an unknown kind or a full list. The id is
// stored as given, without a check for duplicates.
void Weapons::add(int kind, int id, const Vec3& position) {
    if (!validKind(kind) || weapons.size() >= kMaxWeapons) return;
    Weapon& w = weapons.emplace_back();
    w.kind = kind;
    w.id = id;
    w.ammo = weaponAmmo(kind);
    w.position = position;
    w.world = restMatrices[size_t(kind)];
    // Added rather than assigned, because the rest matrix may carry an offset of its own from the
    // model file.
    w.world[12] += position.x;
    w.world[13] += position.y;
    w.world[14] += position.z;
    logInfo("weapon {} (type {}) at ({:.1f},{:.1f},{:.1f})", id, kind, position.x, position.y, position.z);
}

// Queues a shot; an unknown type or a full list drops it silently. The shooter is a player index
// that only decides whose life bar is shown, and it does not spare that player from the shot.
void Weapons::fire(int type, const Vec3& from, const Vec3& direction, float angle, int shooter) {
    if (!validType(type) || shots.size() >= kMaxShots) return;
    Shot s;
    s.type = type;
    s.shooter = shooter;
    s.serial = ++shotCounter;
    s.angle = angle;
    // A zero direction stays zero: the shot then waits where it was fired.
    s.direction = normalize(direction);
    s.position = s.origin = from;
    // Taken from the aimed direction, before the scatter below, so a bullet's mesh and flash point
    // where the shooter aimed even though its path strays a little.
    s.orientation = orientationFor(s.direction);
    if (type == int(ShotType::Bullet) && world_) {
        // Drawn into named values so that the three random numbers are taken in a fixed order.
        const int r1 = stageRandom(*world_), r2 = stageRandom(*world_), r3 = stageRandom(*world_);
        // The axes scatter over about the same span in finer and finer steps: x from -0.1 to 0.09
        // by 0.01, y to 0.095 by 0.005, z to 0.0975 by 0.0025. The direction is not normalised
        // again, so a bullet's speed varies slightly as well.
        s.direction.x += float(r1 % 20) / 100 - 0.1f;
        s.direction.y += float(r2 % 40) / 200 - 0.1f;
        s.direction.z += float(r3 % 80) / 400 - 0.1f;
    }
    s.flash = type == int(ShotType::Bullet) || type == int(ShotType::HeavyBullet);
    if (traceBullets())
        logInfo("bullet: type {} from ({:.3f},{:.3f},{:.3f}) dir ({:.3f},{:.3f},{:.3f})", type, from.x, from.y, from.z,
                s.direction.x, s.direction.y, s.direction.z);
    shots.push_back(s);
    if (!world_) return;
    playSoundAt(*world_, fireSounds[size_t(type)], from);
    if (type == int(ShotType::Missile)) stageDebugEvent(*world_, "missile fired");
}

// Returns the id of the first lying weapon in list order within reach, not the nearest one. A kind
// of -1 accepts all kinds. When nothing fits the answer is -1 and out is left untouched.
int Weapons::near(const Vec3& point, WeaponInfo& out, int kind) const {
    for (const Weapon& w : weapons) {
        if (w.state != WeaponState::Lying || (kind != -1 && w.kind != kind)) continue;
        if (!(manhattan(w.position - point) < kWeaponNearDistance)) continue;
        out.id = w.id;
        out.kind = w.kind;
        out.ammo = w.ammo;
        out.position = w.position;
        out.length = weaponTipOffset(w.kind);
        return w.id;
    }
    return -1;
}

// Compares lying weapons by |dx| + |dz|, ignoring height and without a distance limit; on a tie
// the earlier one stays. Unlike near(), it returns the weapon's kind, not its id.
int Weapons::nearestFree(const Vec3& point, Vec3& out) const {
    const Weapon* best = nullptr;
    float bestDistance = 0;
    for (const Weapon& w : weapons) {
        if (w.state != WeaponState::Lying) continue;
        const float d = std::fabs(w.position.x - point.x) + std::fabs(w.position.z - point.z);
        if (!best || d < bestDistance) {
            best = &w;
            bestDistance = d;
        }
    }
    if (!best) return -1;
    out = best->position;
    return best->kind;
}

// Takes a weapon in any state but Held, so one that is flying, falling or fading can still be
// caught. Returns 1 on success and 0 when no such weapon is free.
int Weapons::pickUp(int id, Character* character, int bone, WeaponInfo& out) {
    for (Weapon& w : weapons) {
        if (w.id != id || w.state == WeaponState::Held) continue;
        w.state = WeaponState::Held;
        w.holder = character;
        w.bone = bone;
        w.marker = false;
        out.id = w.id;
        out.kind = w.kind;
        out.ammo = w.ammo;
        out.position = w.position;
        out.length = weaponTipOffset(w.kind);
        return 1;
    }
    return 0;
}

// Ends a hold in one of several ways. The weapon's position is not kept up to date while it is
// carried, so the hand's matrix is read here first to place it. The ammo left comes back from the
// caller, which counted it during the hold.
void Weapons::release(int id, int how, float angle, int ammo, Character* holder) {
    for (Weapon& w : weapons) {
        // Only what this hand holds: a weapon lying or flying under the same id stays put.
        if (w.id != id || w.state != WeaponState::Held || w.holder != holder) continue;
        if (holder) {
            w.world = holder->boneMatrix(w.bone);
            w.position = translationOf(w.world);
        }
        w.ammo = ammo;
        const char* what = "dropped";
        if (how == int(WeaponRelease::Dropped)) {
            w.state = WeaponState::Lying;
            w.groundTime = 0;
            w.holder = nullptr;
            // Each landing uses up one drop, here or in landed(). With dropsLeft at 2 the weapon
            // stays and gets its marker; at 1 it reaches 0 and starts to fade at once.
            if (--w.dropsLeft > 0) w.marker = true;
            else vanish(w);
        } else if (how == int(WeaponRelease::Thrown)) {
            w.state = WeaponState::Thrown;
            w.heading = angle;
            w.spin = kPi / 2;
            // Heading 0 flies toward -z and a heading of pi/2 toward -x; blast() uses the same
            // convention for its blow angle.
            w.direction = {-std::sin(angle), 0, -std::cos(angle)};
            w.flightTime = 0;
            // The thrower is kept during the flight so that updateThrown() can spare it and credit
            // a player with the hit; landed() clears it.
            w.holder = holder;
            what = "thrown";
        } else if (how == int(WeaponRelease::Falls)) {
            w.state = WeaponState::Falling;
            w.spin = kPi;
            w.heading = angle;
            w.direction = {-std::sin(angle), 0, -std::cos(angle)};
            w.fallSpeed = 0;
            w.holder = nullptr;
            what = "falls";
        } else {
            w.holder = nullptr;
        }
        w.bone = -1;
        logInfo("weapon {} (type {}) {}", w.id, w.kind, what);
    }
}

// Cuts all ties to a character, so no weapon is left pointing at it. What is in the hand falls
// from there, while a weapon already thrown flies on with nobody spared and no player credited.
void Weapons::releaseHeldBy(const Character* character) {
    if (!character) return;
    for (Weapon& w : weapons) {
        if (w.holder != character) continue;
        if (w.state == WeaponState::Held) {
            w.world = character->boneMatrix(w.bone);
            w.position = translationOf(w.world);
            w.state = WeaponState::Falling;
            w.spin = kPi;
            w.fallSpeed = 0;
            w.bone = -1;
        }
        w.holder = nullptr;
    }
}

// Height of the floor below the point, or 0 where there is none. It reads world_ unchecked, so
// callers must come through update(), which tests it.
float Weapons::floorAt(const Vec3& p) const {
    const StagePlanes& planes = world_->planes;
    const int f = planes.floorUnder(0, p);
    return f >= 0 ? planes.floors[size_t(f)].y : 0.0f;
}

// Starts the fade. The weapon stays in the list until update() removes it after half a second, the
// moment its opacity of 1 - 2 * vanishTime reaches zero.
void Weapons::vanish(Weapon& w) {
    w.state = WeaponState::Vanishing;
    w.vanishTime = 0;
    w.marker = false;
}

void Weapons::landed(Weapon& w) {
    w.state = WeaponState::Lying;
    w.groundTime = 0;
    w.fallSpeed = 0;
    w.holder = nullptr;
    if (--w.dropsLeft > 0) w.marker = true;
    else vanish(w);
}

// Deals one blow to both sides and reports whether it took effect on someone. A receiveBlow of 0
// counts as a miss. The copies are members shared with blast(), so neither function may run inside
// the other's loop, where it would overwrite the list being walked.
bool Weapons::strikeFighters(const Blow& blow, const Character* spared, int shooter) {
    bool hit = false;
    // Copies: a blow may take a fighter out of the lists.
    enemyCopy_.assign(world_->enemies.begin(), world_->enemies.end());
    for (StageEnemy* e : enemyCopy_) {
        if (e == spared || e->receiveBlow(blow) == 0) continue;
        hit = true;
        shotLifeBar(shooter, e);
    }
    heroCopy_.assign(world_->heroes.begin(), world_->heroes.end());
    for (StageHero* h : heroCopy_)
        if (h != spared && h->receiveBlow(blow) != 0) hit = true;
    return hit;
}

void Weapons::updateThrown(Weapon& w) {
    const float dt = world_->step, k = world_->tickRatio;
    w.world = tumbleMatrix(w.heading, w.spin, turnedMesh(w.kind), w.position);
    w.spin += 0.3f * k;
    // One subtraction is enough while a step stays under a full turn; the result lies in the 0 to
    // 2 pi range that updateFalling() expects.
    if (w.spin >= kTwoPi) w.spin -= kTwoPi;
    Vec3 next = w.position + w.direction * (0.1f * k);
    const bool wallHit = world_->planes.segmentCrossesWall(0, w.position, next, -1);
    w.position = next;

    Blow blow;
    blow.power = weaponThrownPower(w.kind);
    blow.blowId = 0;
    blow.pointCount = 1;
    blow.points[0] = w.position;
    blow.toleranceSq = 0;
    blow.angle = w.heading;
    // Kinds 3 and 4 are the "coltello" and "spada" rows of kKinds.
    blow.blood = w.kind == 3 || w.kind == 4;
    const StageHero* thrower = w.holder && w.holder->isHero() ? static_cast<const StageHero*>(w.holder) : nullptr;
    // An enemy's throw passes -1, which makes shotLifeBar() return without touching a life bar.
    const bool fighterHit = strikeFighters(blow, w.holder, thrower ? thrower->playerIndex : -1);
    const bool propHit = world_->services && world_->services->propHit(blow) != -1;
    // The fighters and the prop were both struck above, so one step can hit both. Any hit ends the
    // flight but keeps the spin, from which updateFalling() rolls the weapon flat.
    if (fighterHit || wallHit || propHit) {
        w.state = WeaponState::Falling;
        w.fallSpeed = 0;
        return;
    }
    w.flightTime += dt;
    if (w.flightTime >= 3.0f) vanish(w);
}

void Weapons::updateFalling(Weapon& w) {
    const float k = world_->tickRatio;
    // Weapons come to rest 0.15 above the floor; the lying state in updateWeapon() uses the same
    // height and must agree with it.
    const float ground = floorAt(w.position) + 0.15f;
    w.world = tumbleMatrix(w.heading, w.spin, false, w.position);
    // The roll turns toward lying flat (0 or a half turn), whichever is nearer.
    const float turn = 0.15f * k;
    // Exact comparison works because the branches below store 0 or kPi itself once the roll
    // arrives. For instance 2.0 rises to pi, 4.0 sinks to pi, 1.0 sinks to 0, and 5.0 rises to a
    // full turn and becomes 0.
    if (w.spin != 0 && w.spin != kPi) {
        if (w.spin > 1.5f * kPi) {
            w.spin += turn;
            if (w.spin >= kTwoPi) w.spin = 0;
        } else if (w.spin > kPi) {
            w.spin = std::max(kPi, w.spin - turn);
        } else if (w.spin > kPi / 2) {
            w.spin = std::min(kPi, w.spin + turn);
        } else {
            w.spin = std::max(0.0f, w.spin - turn);
        }
    }
    if (w.position.y > ground) {
        // The speed is applied before it grows, so a fall starting at zero speed moves 0, then
        // 0.002, then 0.004 in the first three ticks at a tickRatio of 1.
        w.position.y -= w.fallSpeed * k;
        w.fallSpeed += 0.002f * k;
    }
    if (w.position.y <= ground) {
        w.position.y = ground;
        landed(w);
    }
}

void Weapons::updateWeapon(size_t index) {
    Weapon& w = weapons[index];
    const float dt = world_->step, k = world_->tickRatio;
    switch (w.state) {
    case WeaponState::Lying: {
        const float ground = floorAt(w.position) + 0.15f;
        // A weapon dropped from a hand is already lying but still at hand height, so it sinks
        // here. Shifting world by the same amount keeps the drawn weapon at its position without
        // changing how it is turned.
        if (w.position.y > ground) {
            const float before = w.position.y;
            w.position.y = std::max(ground, w.position.y - w.fallSpeed * k);
            if (w.position.y == ground) w.fallSpeed = 0;
            else w.fallSpeed += 0.002f * k;
            w.world[13] += w.position.y - before;
        }
        // The clock runs only while it is below the limit, so a weapon whose groundTime already
        // stands at or above it never fades for lying too long.
        if (w.groundTime < kWeaponFloorSeconds) {
            w.groundTime += dt;
            if (w.groundTime >= kWeaponFloorSeconds) {
                vanish(w);
                break;
            }
        }
        w.blinkTime += dt;
        // The 0.6 second cycle drives the marker ring in drawModels(), which divides by the same
        // number.
        if (w.blinkTime >= 0.6f) w.blinkTime = 0;
        break;
    }
    case WeaponState::Vanishing: w.vanishTime += dt; break;
    case WeaponState::Thrown: updateThrown(w); break;
    case WeaponState::Held:
        if (w.holder) w.world = w.holder->boneMatrix(w.bone);
        break;
    case WeaponState::Falling: updateFalling(w); break;
    }
}

// Moves a shot one step and returns true when it is finished and must be removed. Missiles and
// bullets end on a hit or after 3 seconds; a bomb bounces off what it meets and ends only when its
// 3 second fuse runs out.
bool Weapons::updateShot(Shot& s) {
    StageWorld& world = *world_;
    const float dt = world.step, k = world.tickRatio;
    const bool bomb = s.type == int(ShotType::Bomb);
    const float speed = k * shotSpeed(s.type);
    Vec3 step = s.direction * speed;
    bool wallHit = false, floorHit = false, hit = false;
    bool moves = true;
    const Vec3 next = s.position + step;
    if (bomb) {
        const StagePlanes& planes = world.planes;
        // A bomb is tested against three groups of walls, the other shots against group 0 alone.
        // After a bounce it stays in place for this step, so it is not carried through the wall.
        if (planes.segmentHitsWall(0, s.position, next, -1) || planes.segmentHitsWall(2, s.position, next, -1) ||
            planes.segmentHitsWall(3, s.position, next, -1)) {
            s.direction.x *= -0.6f;
            s.direction.z *= -0.6f;
            playSoundAt(world, wallSounds[2], s.position);
            moves = false;
        }
    } else if (world.planes.segmentHitsWall(0, s.position, next, -1)) {
        wallHit = hit = true;
    }
    const float floor = floorAt(s.position) + 0.03f;
    if (floor > next.y) {
        if (bomb) {
            s.direction.x *= 0.7f;
            s.direction.z *= 0.7f;
            s.direction.y *= -0.6f;
            s.position.y = floor + 0.03f;
            // Computed again because the bounce changed the direction; the old step would still
            // carry the bomb down through the floor.
            step = s.direction * speed;
            // Only a lively rebound is heard: falling at -0.5 gives 0.3 and a sound, falling at
            // -0.1 gives 0.06 and silence, so a bomb settling on the floor does not rattle.
            if (std::fabs(s.direction.y) > 0.1f) playSoundAt(world, wallSounds[2], s.position);
        } else {
            floorHit = hit = true;
            // The lift comes before the blow, the sparks and the blast, so all of them are placed
            // above the floor instead of at or below it.
            s.position.y += 0.7f;
        }
    }
    if (moves) s.position += step;

    Blow blow;
    blow.power = shotPower(s.type);
    blow.pointCount = 1;
    blow.points[0] = s.position;
    blow.toleranceSq = 0;
    blow.angle = s.angle;
    if (s.type == int(ShotType::Missile) || bomb) {
        blow.blowId = kShotBlowId;
    } else {
        blow.blowId = stageRandom(world) % 1000;
        blow.blood = true;
        s.flashTime += dt;
        if (s.flashTime > 0.08f) s.flash = false;
    }
    if (s.type == int(ShotType::Missile)) {
        s.flashTime += dt;
        if (s.flashTime >= 0.2f) s.flashTime = 0;
    }
    // A bomb in flight passes through fighters and hurts them only by its blast, though it still
    // strikes and bounces off props below.
    if (!bomb && strikeFighters(blow, nullptr, s.shooter)) hit = true;
    bool propHit = false;
    if (world.services && world.services->propHit(blow) != -1) {
        propHit = hit = true;
        if (bomb) {
            s.direction.x *= -0.8f;
            s.direction.z *= -0.8f;
            playSoundAt(world, wallSounds[2], s.position);
        }
    }

    s.age += dt;
    if (bomb) {
        // Gravity acts on the direction, which is scaled by the speed on the next step; wall and
        // floor bounces therefore work on the same values.
        s.direction.y -= 1.2f * dt;
        if (s.age < 3.0f) return false;
        Blow b;
        b.power = kBombBlastPower;
        blast(s, b);
        return true;
    }
    const bool expired = s.age >= 3.0f;
    if (!hit && !expired) return false;
    // Hitting and expiring both set off the blast. A fighter hit directly was already dealt the
    // missile's own blow and, if within the radius, is dealt the blast's as well.
    if (s.type == int(ShotType::Missile)) {
        Blow b;
        b.power = kMissileBlastPower;
        blast(s, b);
        return true;
    }
    if (sparks) sparks->setPosition(s.position);
    // A bullet stopped by a fighter alone ends without sparks or a ricochet sound; running out of
    // time counts like hitting something solid.
    if (expired || wallHit || floorHit || propHit) {
        if (sparks) {
            sparks->setVelocity({-s.direction.x, s.direction.y, -s.direction.z});
            sparks->burst(3);
        }
        playSoundAt(world, wallSounds[(stageRandom(world) & 1) ? 1 : 0], s.position);
    }
    return true;
}

void Weapons::update() {
    if (!world_) return;
    for (size_t i = 0; i < weapons.size();) {
        updateWeapon(i);
        if (weapons[i].state == WeaponState::Vanishing && weapons[i].vanishTime > 0.5f) {
            // The last entry fills the gap, so the order of the list is not kept. The index stays
            // put because the entry moved here has not been updated yet in this pass.
            weapons[i] = weapons.back();
            weapons.pop_back();
            continue;
        }
        ++i;
    }
    for (size_t i = 0; i < shots.size();) {
        if (updateShot(shots[i])) {
            shots[i] = shots.back();
            shots.pop_back();
            continue;
        }
        ++i;
    }
    if (sparks) sparks->update(world_->step);
}

// Strikes all fighters within the type's radius, the shooter included, then reports the explosion
// to the stage. The caller sets only the blow's power; the rest is filled in here.
void Weapons::blast(const Shot& shot, Blow& blow) {
    blow.blowId = kBlastBlowId;
    blow.toleranceSq = 0.3f;
    blow.blood = false;
    blow.pointCount = 1;
    if (!world_) return;
    const float radiusSq = shotBlastRadiusSq(shot.type);
    auto strike = [&](Character& victim) {
        const Vec3 d = victim.position - shot.position;
        if (!(dot(d, d) < radiusSq)) return 0;
        // The blow is placed on the victim itself, so the radius test alone decides who is
        // reached.
        blow.points[0] = victim.position;
        // Makes the blow point away from the blast in the heading convention of release(). A
        // victim toward +x gives pi/2 + pi, and -sin of that is 1, which is +x again.
        blow.angle = std::atan2(d.x, d.z) + kPi;
        return victim.receiveBlow(blow);
    };
    enemyCopy_.assign(world_->enemies.begin(), world_->enemies.end());
    for (StageEnemy* e : enemyCopy_)
        if (strike(*e) != 0) shotLifeBar(shot.shooter, e);
    heroCopy_.assign(world_->heroes.begin(), world_->heroes.end());
    for (StageHero* h : heroCopy_) strike(*h);
    if (world_->services) world_->services->explode(0, shot.position);
}

// Shows a struck enemy's life bar to the player who fired, if the gameplay setting allows it. A
// negative player, meaning no player fired, changes nothing.
void Weapons::shotLifeBar(int player, StageEnemy* enemy) {
    if (player < 0 || !enemy || !world_ || !world_->context || !world_->context->gameplay.shotLifeBar) return;
    for (StageHero* h : world_->heroes) {
        if (h->playerIndex != player) continue;
        // Read before setOpponent() so that repeated hits on the same enemy do not fill the log.
        const bool already = enemy->lifeBarSlot == 160 * player;
        h->setOpponent(enemy);
        if (!already) logInfo("{}'s life bar under player {} (shot)", enemy->characterName, player + 1);
        return;
    }
}

void Weapons::draw(render::RenderWorld& out) {
    // Faded materials are submitted by address, so they are kept here until the next draw and not
    // discarded at the end of this one.
    frameMaterials.clear();
    if (model) drawModels(out);
    if (sparks) sparks->draw(out);
}

void Weapons::drawModels(render::RenderWorld& out) {
    for (const Weapon& w : weapons) {
        const int node = kindNodes[size_t(w.kind)];
        if (node < 0) continue;
        if (w.state == WeaponState::Vanishing) {
            const MeshMaterial& faded = frameMaterials.emplace_back(nodeMaterial(*model, node, 1 - 2 * w.vanishTime));
            submitNode(out, *model, node, w.world, &faded, true);
            continue;
        }
        if (w.state == WeaponState::Held && w.holder && w.holder->nodeHasHoldOffset(w.bone)) {
            // In the drawn hand: this frame's pose, lifted as the body is.
            Mat4 m = w.holder->boneMatrix(w.bone);
            m[13] += w.holder->bodyLift;
            submitNode(out, *model, node, m, nullptr, false);
            continue;
        }
        // submitNode() appends to out.instances and returns how many it added, so the new ones are
        // the tail of the list; the loops below tag just that tail.
        const size_t added = submitNode(out, *model, node, w.world, nullptr, false);
        if (w.state != WeaponState::Lying || !w.marker) continue;
        for (size_t i = out.instances.size() - added; i < out.instances.size(); ++i)
            out.instances[i].kind = render::InstanceKind::PickupItem;
        const bool classic = markerClassic.active() && markerClassicNode >= 0;
        const scene::Model* ring = classic ? markerClassic.model.get() : markerModel.get();
        const int ringNode = classic ? markerClassicNode : markerModel ? markerModel->findNode("mesh0") : -1;
        if (ring && ringNode >= 0) {
            // The ring grows from nothing to 3 units' scale as blinkTime runs from 0 to 0.6, then
            // starts over. The quarter turn about x lays it flat, slightly above the weapon's
            // position.
            const float scale = 5 * w.blinkTime;
            Mat4 m = multiply(scaling({scale, scale, scale}), axisAngleMatrix({1, 0, 0}, kPi / 2));
            setTranslation(m, {w.position.x, w.position.y + 0.03f, w.position.z});
            const MeshMaterial& material = classic ? markerClassicMaterial : markerMaterial;
            const size_t ringParts = submitNode(out, *ring, ringNode, m, &material, true);
            for (size_t i = out.instances.size() - ringParts; i < out.instances.size(); ++i)
                out.instances[i].kind = render::InstanceKind::PickupRing;
        }
        render::EffectRecord& marker = out.pickups.emplace_back();
        marker.position = w.position;
        marker.age = w.blinkTime / 0.6f;
        marker.kind = 0;
    }
    for (const Shot& s : shots) {
        Mat4 m = s.orientation;
        m[12] += s.position.x;
        m[13] += s.position.y;
        m[14] += s.position.z;
        const int node = shotNodes[size_t(s.type)];
        if (node >= 0) submitNode(out, *model, node, m, nullptr, false);
        if (s.flash && flashNode >= 0) submitNode(out, *model, flashNode, m, &flashMaterial, true);
        if (s.type == int(ShotType::Missile)) {
            render::WorldMissile& missile = out.missiles.emplace_back();
            missile.position = s.position;
            missile.launch = s.origin;
            // Normalised for the renderer, while the shot's own direction keeps its length. The
            // serial lets a missile be told apart from others even though its place in the list
            // changes.
            missile.direction = normalize(s.direction);
            missile.age = s.age;
            missile.id = s.serial;
        }
    }
}

} // namespace vorn::gameplay
