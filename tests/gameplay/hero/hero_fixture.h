#pragma once
// A hero of the sample tree (the generated "max" and its friends) on a flat floor of its own:
// a stage world without devices, the player's input scripted per step, and a target that
// records the blows and takes that reach it.
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/characters/model_file.h"
#include "gameplay/hero/hero.h"
#include "gameplay/stage/stage_fighters.h"
#include "gameplay/world/stage_world.h"
#include "support/sample_tree.h"

namespace vorn::test {

// An enemy standing still that answers every blow whose points come within reach of its body
// point, and every take, and keeps what reached it.
struct RecordingTarget : gameplay::StageEnemy {
    explicit RecordingTarget(gameplay::StageWorld& w, const Vec3& at) : StageEnemy(&w) {
        position = at;
        bodyPoint = at + Vec3{0, 1.0f, 0};
        life = fullLife = 1000;
        characterName = "target";
    }
    void update() override {}
    int32_t receiveBlow(const gameplay::Blow& b) override {
        ++asked;
        if (askedIds.empty() || askedIds.back() != b.blowId) askedIds.push_back(b.blowId);
        for (int32_t i = 0; i < std::min(b.pointCount, 5); ++i) {
            const Vec3 d = b.points[size_t(i)] - bodyPoint;

            if (d.x * d.x + d.y * d.y + d.z * d.z < reachSq + b.toleranceSq) {
                if (!blows.empty() && blows.back().blowId == b.blowId) return 0; // the same blow lands once
                blows.push_back(b);
                life -= b.power;
                return 1;
            }
        }
        return 0;
    }
    // A grab within its reach holds it from the front; a hold blow lands (4); a release or a
    // throw lets it go (3).
    int32_t receiveTake(const gameplay::TakeInfo& t) override {
        takes.push_back(t);
        if (!answerTakes) return 0;
        if (t.power < 0 || t.type > 0) return held = false, 3;
        if (t.power > 0) {
            // A hold blow is asked every step of its window: it lands once.
            if (!held || t.takeId == lastHoldBlow) return 0;
            lastHoldBlow = t.takeId;
            ++holdBlowsLanded;
            return 4;
        }
        lastHoldBlow = -1;
        if (!held && !(t.distanceSq < t.grabReachSq)) return 0;
        held = true;
        return 1;
    }
    bool held = false;
    int asked = 0;                 // blows that came, landing or not
    std::vector<int32_t> askedIds; // their ids, a run of one id kept once
    int32_t lastHoldBlow = -1;
    int holdBlowsLanded = 0;
    void draw(render::RenderWorld&) override {}
    void forgetHero(gameplay::StageHero*) override {}
    std::string statusName() const override { return "target"; }
    std::vector<gameplay::Blow> blows;
    std::vector<gameplay::TakeInfo> takes;
    bool answerTakes = true;
    float reachSq = 0.6f; // the body: a sphere of about 0.77 around its middle
};

class HeroTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sample.open()) GTEST_SKIP() << "no sample tree at " << sampleData();
        ctx.settings = &settings;
        ctx.assets = &sample.locator;
        world.context = &ctx;
        world.step = 0.0125f;
        world.tickRatio = 1;
        world.cameraHeading = 1.571f; // a camera looking along -z, as the stage writes it
        world.playerInput[0] = &input;
        flatFloor();
    }

    // A floor of 40 by 40 around the origin at height 0.
    void flatFloor(float halfX = 20, float z0 = -20, float z1 = 20) {
        gameplay::FloorRect f;
        f.set(-1, -halfX, z0, halfX, z0, halfX, z1, -halfX, z1, 0);
        world.planes.addFloor(f);
    }

    // The sample definition of a hero, changed by the test, with the sample model.
    std::shared_ptr<gameplay::CharacterAssets> assetsOf(const std::string& name,
                                                        const std::function<void(nlohmann::json&)>& change = {}) {
        gameplay::CharacterLibrary library(ctx);
        auto loaded = library.load(name);
        if (!loaded) return nullptr;
        if (!change) return loaded;
        std::ifstream in(sample.locator.gamedataPath("characters/" + name + ".json"));
        nlohmann::json doc = nlohmann::json::parse(in);
        change(doc);
        auto assets = std::make_shared<gameplay::CharacterAssets>(*loaded);
        assets->def = gameplay::readCharacterDef(doc);
        return assets;
    }

    // A hero of the sample tree at the place, facing -z (heading 0) unless told.
    gameplay::Hero& makeHero(const std::string& name = "max", const Vec3& at = {0, 0, 0}, float facing = 0,
                             const std::function<void(nlohmann::json&)>& change = {}) {
        auto assets = assetsOf(name, change);
        EXPECT_TRUE(assets);
        hero = std::make_unique<gameplay::Hero>(world, assets, nullptr, 0, at, facing);
        world.heroes = {hero.get()};
        return *hero;
    }

    RecordingTarget& addTarget(const Vec3& at) {
        targets.push_back(std::make_unique<RecordingTarget>(world, at));
        world.enemies.push_back(targets.back().get());
        return *targets.back();
    }

    // Steps the hero with the input the script gives for each step.
    void run(int steps, const std::function<void(int, PlayerInput&)>& script = {}) {
        for (int i = 0; i < steps; ++i) {
            input = {};
            if (script) script(i, input);
            world.time += world.step;
            hero->update();
        }
    }

    float horizontalDistance(const Vec3& a, const Vec3& b) const { return std::hypot(a.x - b.x, a.z - b.z); }

    SampleAssets sample;
    Settings settings;
    GameContext ctx;
    gameplay::StageWorld world;
    PlayerInput input;
    std::unique_ptr<gameplay::Hero> hero;
    std::vector<std::unique_ptr<RecordingTarget>> targets;
};

} // namespace vorn::test
