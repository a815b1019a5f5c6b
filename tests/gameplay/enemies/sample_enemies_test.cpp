// The generated plain enemies: 22 kinds on one model, each made into a fighting enemy with
// the clips its definition and features name.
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

TEST(SampleEnemies, EveryPlainKindLoadsOnTheGruntModelAndFights) {
    const std::filesystem::path data = std::filesystem::path(VORN_BINARY_DIR) / "bin/data/TheVorn/assets";
    if (!std::filesystem::exists(data / "models/characters/grunt.glb")) GTEST_SKIP() << "no sample assets in " << data;
    LogCapture log;
    auto model = gameplay::loadModelFile(data / "models/characters/grunt.glb", nullptr);
    ASSERT_NE(model, nullptr);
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

} // namespace
} // namespace vorn::test
