// The generated plain enemies: 22 kinds on one model, each made into a fighting enemy with
// the clips its definition and features name.
#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "gameplay/characters/character_def.h"
#include "gameplay/characters/model_file.h"
#include "gameplay/enemies/enemy_fixture.h"
#include "support/test_support.h"

namespace vorn::test {
namespace {

const char* const kKinds[] = {"billy", "bob",   "brush", "brushj", "brushs", "droc",   "franco", "jason",
                              "jim",   "john",  "ken",   "neff",   "nox",    "raster", "rock",   "ronny",
                              "roxy",  "scott", "sdroc", "tarrow", "truz",   "willy"};

// The sample tree's grunt model, which every plain kind shares.
class SampleEnemies : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(data / "models/characters/grunt.glb"))
            GTEST_SKIP() << "no sample assets in " << data;
        model = gameplay::loadModelFile(data / "models/characters/grunt.glb", nullptr);
        ASSERT_NE(model, nullptr) << log.all();
    }
    const std::filesystem::path data = std::filesystem::path(VORN_BINARY_DIR) / "bin/data/TheVorn/assets";
    LogCapture log;
    std::shared_ptr<scene::Model> model;
};

TEST_F(SampleEnemies, EveryPlainKindLoadsOnTheGruntModelAndFights) {
    std::set<std::string> ids;
    for (const char* kind : kKinds) {
        auto def = gameplay::loadCharacterDef(kind, data / "gamedata/characters" / (std::string(kind) + ".json"));
        ASSERT_NE(def, nullptr) << kind << "\n" << log.all();
        EXPECT_EQ(def->id, kind);
        EXPECT_GT(def->points, 100) << kind << ": a kill would read as a hit";
        ids.insert(def->id);
        for (const auto& [name, anim] : def->anims) {
            bool found = false;
            for (const auto& a : model->animations) found = found || a.name == anim.motion;
            EXPECT_TRUE(found) << kind << ": no motion " << anim.motion << " in grunt.glb";
        }
        EnemyWorld w;
        auto assets = std::make_shared<gameplay::CharacterAssets>();
        assets->def = def;
        assets->model = model;
        gameplay::Enemy& e = w.spawn(assets, {0, 0, -3}, 3.1416f);
        EXPECT_GE(e.guardClip, 0) << kind;
        EXPECT_GE(e.hitClips[gameplay::FallBack], 0) << kind;
        EXPECT_GE(e.riseClips[0], 0) << kind;
        ASSERT_FALSE(e.attacks.empty()) << kind;
        for (const auto& a : e.attacks) EXPECT_GE(a.clip, 0) << kind << " " << a.def->blow;
        EXPECT_EQ(e.features.gun.present, std::string(kind) == "jason") << kind;
        EXPECT_EQ(e.features.counterThrow, std::string(kind) == "rock") << kind;
        if (e.features.gun.present) {
            EXPECT_GE(e.weaponBlowClip, 0) << kind;
        }
        if (e.features.counterThrow) {
            EXPECT_GE(e.counterThrowClip, 0) << kind;
        }
        // It comes for a hero and strikes, or shoots.
        StandingHero& h = w.hero({0, 0, 0});
        for (int i = 0; i < 2000 && h.blows.empty() && w.services.shots.empty(); ++i) w.step();
        EXPECT_TRUE(!h.blows.empty() || !w.services.shots.empty()) << kind << " never attacked; " << e.statusName();
    }
    EXPECT_EQ(ids.size(), std::size(kKinds));
}

// A felling blow throws the body away from the one who struck it: from the front it falls on
// its back, from behind on its face, and either way its head comes to lie beyond its pelvis
// along the blow. (Bodies that fell towards their attacker heaped up at the hero's feet.)
TEST_F(SampleEnemies, AFelledBodyLiesAwayFromTheBlow) {
    auto def = gameplay::loadCharacterDef("billy", data / "gamedata/characters/billy.json");
    ASSERT_NE(def, nullptr) << log.all();
    struct Case {
        const char* what;
        float angle; // the blow's heading: pi travels along +z, 0 along -z
        int power;
        int kind;
    };
    // The enemy faces -z.
    const Case cases[] = {{"from the front", 3.1416f, 9, gameplay::FallBack},
                          {"from behind", 0.0f, 6, gameplay::FallForward}};
    for (const Case& c : cases) {
        EnemyWorld w;
        auto assets = std::make_shared<gameplay::CharacterAssets>();
        assets->def = def;
        assets->model = model;
        gameplay::Enemy& e = w.spawn(assets, {0, 0, 0}, 0, 1, 50);
        ASSERT_GE(e.pelvisBone, 0);
        ASSERT_EQ(e.receiveBlow(blowAt(e.boneOnStage(e.headBone), c.power, c.angle)), 1) << c.what;
        ASSERT_EQ(e.hitKind, c.kind) << c.what;
        const Vec3 along{-std::sin(c.angle), 0, -std::cos(c.angle)};
        float beyond = 0, lowest = 1e9f;
        for (int i = 0; i < 400 && e.status == gameplay::EnemyStatus::IsHit; ++i) {
            w.step();
            const Vec3 head = e.boneOnStage(e.headBone), pelvis = e.boneOnStage(e.pelvisBone);
            if (head.y < lowest) {
                lowest = head.y;
                beyond = dot(head - pelvis, along);
            }
        }
        EXPECT_LT(lowest, 0.6f) << c.what << ": the body never lay";
        EXPECT_GT(beyond, 0.3f) << c.what << ": the head lay " << beyond << " m beyond the pelvis along the blow";
    }
}

} // namespace
} // namespace vorn::test
