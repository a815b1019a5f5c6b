#pragma once
// Enemies on a flat stage world of their own: the biped test model with every clip an enemy
// plays, a definition that names them, heroes that stand where a test puts them and record
// what reaches them, and stage services that record the shots fired.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gameplay/characters/test_model.h"
#include "gameplay/enemies/enemy.h"
#include "gameplay/enemies/enemy_maker.h"
#include "gameplay/stage/stage_fighters.h"
#include "gameplay/world/stage_world.h"

namespace vorn::test {

// A clip of the biped: the spine bends by `bend` and the right arm swings forward by `punch`
// at its middle; a fall drops the pelvis to lying height over its first half.
inline scene::Model::Animation enemyClip(const std::string& name, float length, float bend, float punch,
                                         float drop = 0) {
    TestTrack spine{kSpine, 1, {0, length / 2, length}, {}, {}};
    spine.rotations = {Quat{}, quatFromAxisAngle({1, 0, 0}, bend), Quat{}};
    TestTrack arm{kRUpperArm, 1, {0, length / 2, length}, {}, {}};
    arm.rotations = {Quat{}, quatFromAxisAngle({1, 0, 0}, punch), Quat{}};
    TestTrack pelvis{kPelvis, 0, {0, length / 2, length}, {}, {}};
    const Vec3 rest = bipLocal(kPelvis);
    pelvis.values = {rest, rest - Vec3{0, drop, 0}, rest - Vec3{0, drop, 0}};
    return testAnimation(name, {spine, arm, pelvis});
}

struct EnemyClipSpec {
    const char* name;
    float length, hitTime, endHit, bend, punch, drop;
};

inline const std::vector<EnemyClipSpec>& enemyClipSpecs() {
    static const std::vector<EnemyClipSpec> specs = {
        {"guard", 1.0f, 0, 0, 0, 0, 0},
        {"walk", 1.0f, 0, 0, 0.1f, 0, 0},
        {"turn", 0.5f, 0, 0, 0.1f, 0, 0},
        {"wait1", 1.0f, 0, 0, 0.2f, 0, 0},
        {"wait2", 1.0f, 0, 0, -0.2f, 0, 0},
        {"hitlow", 0.5f, 0, 0, 0.5f, 0, 0},
        {"hitdown", 0.5f, 0, 0, 0.7f, 0, 0},
        {"hitstrong", 0.6f, 0, 0, -0.5f, 0, 0},
        {"hitback", 0.5f, 0, 0, 0.4f, 0, 0},
        {"fallback", 1.0f, 0.6f, 0.8f, -1.0f, 0, 0.7f},
        {"fallforward", 1.0f, 0.6f, 0.8f, 1.0f, 0, 0.7f},
        {"riseback", 0.8f, 0, 0, -0.5f, 0, 0},
        {"riseforward", 0.8f, 0, 0, 0.5f, 0, 0},
        {"guardheld", 0.8f, 0, 0, 0.1f, 0, 0},
        {"guardheldback", 0.8f, 0, 0, -0.1f, 0, 0},
        {"hitheld1", 0.5f, 0, 0, 0.4f, 0, 0},
        {"hitheld2", 0.5f, 0, 0, 0.4f, 0, 0},
        {"punch", 0.6f, 0.25f, 0.4f, 0, 1.4f, 0},
        {"hold", 0.8f, 0.3f, 0.5f, 0, 1.0f, 0},
        {"weaponblow", 0.8f, 0.3f, 0.5f, 0, 1.5f, 0},
        {"defense", 0.5f, 0, 0, 0.2f, 0.5f, 0},
    };
    return specs;
}

inline nlohmann::json enemyAnims() {
    nlohmann::json anims = nlohmann::json::object();
    for (const EnemyClipSpec& c : enemyClipSpecs())
        anims[c.name] = {
            {"motion", c.name}, {"start", 0}, {"end", c.length}, {"hitTime", c.hitTime}, {"endHit", c.endHit}};
    return anims;
}

inline std::shared_ptr<scene::Model> enemyModel() {
    std::vector<scene::Model::Animation> clips;
    for (const EnemyClipSpec& c : enemyClipSpecs())
        clips.push_back(enemyClip(c.name, c.length, c.bend, c.punch, c.drop));
    return bipModel(std::move(clips));
}

// The least enemy definition: a punch from the right hand, its one attack, 700 points.
inline nlohmann::json enemyDefinition(const std::string& id = "grunt") {
    return {{"id", id},
            {"family", "enemy"},
            {"points", 700},
            {"bones", bipBones()},
            {"speeds", {{"walk", 1.6}, {"run", 3.5}, {"rotation", 6}, {"moveHit", 1}}},
            {"fall", {{"isHit", {3, 2}}, {"isHitH", {0.03, 0.03}}, {"taked", {3, 2}}, {"takedH", {3, 2, 1}}}},
            {"anims", enemyAnims()},
            {"blows",
             {{"punch",
               {{"anim", "punch"},
                {"sources", nlohmann::json::array({{{"bone", "rHand"}}})},
                {"toleranceSq", 0.3},
                {"power", 5}}}}},
            {"ai",
             {{"thinkFactor", 0.08}, {"fightDistSq", 1.5}, {"attacks", nlohmann::json::array({{{"blow", "punch"}}})}}},
            {"features", nlohmann::json::object()}};
}

// A hero that stands where it is put, facing where it is turned, and keeps the blows and
// takes that reach it.
struct StandingHero : gameplay::StageHero {
    StandingHero(gameplay::StageWorld& w, const Vec3& at) : StageHero(&w) {
        position = at;
        bodyPoint = at + Vec3{0, 1, 0};
    }
    void update() override {}
    int32_t receiveBlow(const gameplay::Blow& b) override {
        blows.push_back(b);
        life -= b.power;
        return 1;
    }
    int32_t receiveTake(const gameplay::TakeInfo& t) override {
        takes.push_back(t);
        return takeAnswer;
    }
    void draw(render::RenderWorld&) override {}
    void updateStartPhase() override {}
    void forgetEnemy(gameplay::StageEnemy*) override {}
    std::string statusName() const override { return "standing"; }
    Vec3 bonePosition(int32_t) const override { return bodyPoint; }
    void releaseHold() override { ++released; }
    std::vector<gameplay::Blow> blows;
    std::vector<gameplay::TakeInfo> takes;
    int32_t takeAnswer = 0;
    int released = 0;
};

// Stage services that keep the shots fired and have no props, power-ups or weapons.
struct RecordingServices : gameplay::StageServices {
    struct Shot {
        int type;
        Vec3 from, direction;
        float angle;
    };
    int propHit(const gameplay::Blow&) override { return -1; }
    int powerUpNear(const Vec3&) override { return -1; }
    int takePowerUp(int, gameplay::StageHero&) override { return 0; }
    int weaponNear(const Vec3&, gameplay::WeaponInfo&, int) override { return -1; }
    int pickUpWeapon(int, gameplay::Character*, const std::string&, gameplay::WeaponInfo&) override { return 0; }
    void releaseWeapon(int, int, float, int, gameplay::Character*) override {}
    int nearestFreeWeapon(const Vec3&, Vec3&) override { return -1; }
    void fireShot(int type, const Vec3& from, const Vec3& direction, float angle, int) override {
        shots.push_back({type, from, direction, angle});
    }
    void explode(int, const Vec3&) override {}
    std::vector<Shot> shots;
};

// A flat stage of enemies and heroes at a 12.5 ms step.
struct EnemyWorld : FighterWorld {
    explicit EnemyWorld(uint32_t seed = 7) {
        world.rngState = seed;
        world.services = &services;
        addFloor(-50, -50, 50, 50, 0);
    }
    ~EnemyWorld() {
        world.enemies.clear();
        world.heroes.clear();
    }
    std::shared_ptr<gameplay::CharacterAssets> kind(nlohmann::json definition = enemyDefinition()) {
        return assets(enemyModel(), std::move(definition));
    }
    gameplay::Enemy& spawn(const std::shared_ptr<gameplay::CharacterAssets>& a, const Vec3& at, float facing = 0,
                           int behaviour = 1, int life = 30) {
        gameplay::EnemySpawn s;
        s.position = at;
        s.facing = facing;
        s.life = life;
        s.behaviour = behaviour;
        s.stupidity = 0;
        enemies.push_back(gameplay::createEnemy(world, a, nullptr, s));
        world.enemies.push_back(enemies.back().get());
        return *enemies.back();
    }
    StandingHero& hero(const Vec3& at) {
        heroes.push_back(std::make_unique<StandingHero>(world, at));
        world.heroes.push_back(heroes.back().get());
        return *heroes.back();
    }
    // Steps every enemy once, in list order.
    void step() {
        world.time += world.step;
        for (gameplay::StageEnemy* e : world.enemies) e->update();
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) step();
    }

    RecordingServices services;
    std::vector<std::unique_ptr<StandingHero>> heroes;
    std::vector<std::unique_ptr<gameplay::Enemy>> enemies;
};

// A blow at a point from a facing.
inline gameplay::Blow blowAt(const Vec3& point, int power, float angle, int id = 1) {
    gameplay::Blow b;
    b.power = power;
    b.blowId = id;
    b.angle = angle;
    b.toleranceSq = 0.2f;
    b.points[0] = point;
    return b;
}

} // namespace vorn::test
