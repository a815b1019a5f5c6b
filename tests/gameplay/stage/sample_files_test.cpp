// The asset generator's stage and character files, read back with the game's own readers.
#include "assetgen/stage_defs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gameplay/characters/body_parts.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/test_model.h"
#include "gameplay/stage/stage_def.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;

namespace {

struct SampleTree {
    vorn::test::TempDir dir;
    std::filesystem::path classic = dir / "TheVorn/assets";
    std::filesystem::path remaster = dir / "TheVornRemastered/assets";
    SampleTree() { writeStageDefinitions(classic, remaster); }
};

bool quiet(const vorn::test::LogCapture& log) { return log.count("[WARN ]") == 0 && log.count("[ERROR]") == 0; }

} // namespace

TEST(SampleFiles, TheFirstStageLoadsWithItsOverlay) {
    SampleTree tree;
    vorn::test::LogCapture log;
    auto def = loadStageDef("stage1", tree.classic / "gamedata/stages/stage1.json",
                            tree.remaster / "gamedata/stages/stage1.planes.json");
    ASSERT_TRUE(def) << log.all();
    EXPECT_TRUE(quiet(log)) << log.all();
    EXPECT_TRUE(log.contains("stage stage1: planes overlay ")) << log.all();
    EXPECT_EQ(def->id, "stage1");
    EXPECT_EQ(def->enemyNames, (std::vector<std::string>{"billy", "jason", "rock"}));
    ASSERT_EQ(def->checkpoints.size(), 2u);
    const CheckpointDef& c0 = def->checkpoints[0];
    EXPECT_EQ(c0.viewMaxX, 5.5f); // from the overlay
    EXPECT_EQ(c0.viewMinZ, -4);
    EXPECT_EQ(c0.camDistMax, 10);
    ASSERT_EQ(c0.floors.size(), 2u);
    EXPECT_EQ(c0.floors[0].z2, 26);
    EXPECT_EQ(c0.floors[1].y, 0.2f); // the step
    ASSERT_EQ(c0.walls.size(), 3u);
    EXPECT_EQ(c0.walls[1].ax, 6);
    EXPECT_EQ(c0.walls[1].yMax, 3);
    // Across the floor a metre behind the start: the heroes cannot walk back to the camera,
    // which keeps some eight metres behind them.
    const WallDef& back = c0.walls.back();
    EXPECT_EQ(back.az, -1);
    EXPECT_EQ(back.bz, -1);
    EXPECT_EQ(back.ax, -6);
    EXPECT_EQ(back.bx, 6);
    EXPECT_EQ(c0.props, (std::vector<int32_t>{0, 1}));
    // Enemies only when heroes play: two brawlers and the holder.
    EXPECT_TRUE(c0.explicitPlayers);
    ASSERT_EQ(c0.enemies.size(), 3u);
    EXPECT_EQ(c0.enemies[2].type, 2);
    EXPECT_EQ(c0.enemies[0].players, 1);
    EXPECT_EQ(def->checkpoints[1].enemies.size(), 2u);
    EXPECT_EQ(def->checkpoints[1].enemies[0].type, 1); // the gunner
    EXPECT_EQ(def->checkpoints[1].exit->at("end"), true);
    EXPECT_EQ(def->checkpoints[1].viewMaxX, 5);
    // The second checkpoint's path, camera key and view box reach back to the first one's
    // back wall and beyond: the timed fork may bring it in with a hero still at the start.
    EXPECT_EQ(def->checkpoints[1].start.z, back.az);
    EXPECT_EQ(def->cameraKeyStart[1].z, -8);
    EXPECT_EQ(def->checkpoints[1].viewMinZ, c0.viewMinZ);
    ASSERT_EQ(def->props.size(), 4u);
    EXPECT_EQ(def->props[0].mesh, "crate01");
    EXPECT_EQ(def->props[1].mesh, "beam01");
    EXPECT_EQ(def->props[2].mesh, "car01"); // a car that burns to the wreck after it
    EXPECT_EQ(def->props[3].mesh, "wreck01");
    EXPECT_EQ(def->checkpoints[1].props, (std::vector<int32_t>{2}));
    EXPECT_EQ(def->props[1].pos.y, 1.65f); // a low ceiling
    EXPECT_EQ(def->props[0].halfX, 0.4f);
    EXPECT_TRUE(def->props[0].breakable);
    EXPECT_EQ(def->props[0].anims.size(), 2u);
    ASSERT_EQ(def->lights.size(), 3u);
    EXPECT_EQ(def->lights[0].type, render::LightType::Directional);
    EXPECT_TRUE(def->lights[0].onAfterInit);
    EXPECT_EQ(def->lights[1].type, render::LightType::Point);
    EXPECT_TRUE(def->lights[1].onAfterInit);
    EXPECT_FALSE(def->lights[2].onAfterInit) << "the gate's light waits for the second checkpoint";
    EXPECT_EQ(def->stageLights, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(def->cameraKeyEnd[1], (Vec3{0, 3.5f, 17}));
    EXPECT_EQ(stageSetting(*def, "timing.startStage", 160), 100);
    EXPECT_EQ(stageSetting(*def, "timing.gameOver", 150), 150);
    EXPECT_EQ(stageSetting(*def, "players.spawn.y", 0), 0.1f);
    // What the drawing code reads without defaults is there.
    const Json& doc = def->json.get();
    EXPECT_EQ(jsonVec3Or(doc["render"]["clearColor"], {}), (Vec3{0.08f, 0.08f, 0.12f}));
    EXPECT_TRUE(doc["meshes"].is_object());
    EXPECT_EQ(doc["fog"]["color"].size(), 3u);
}

TEST(SampleFiles, TheFourHeroesLoadAndFitTheSampleSkeleton) {
    SampleTree tree;
    size_t clips = 0;
    for (const SampleHeroMotion& m : sampleHeroMotions()) clips += m.clip ? 1 : 0;
    for (const char* name : {"max", "alfred", "bruce", "lisa"}) {
        vorn::test::LogCapture log;
        auto def = loadCharacterDef(name, tree.classic / "gamedata/characters" / (std::string(name) + ".json"));
        ASSERT_TRUE(def) << name << "\n" << log.all();
        EXPECT_TRUE(quiet(log)) << log.all();
        EXPECT_EQ(def->id, name); // else the library would read it again at every request
        EXPECT_EQ(def->family, "hero");
        EXPECT_EQ(def->model, std::string(name) + ".skn");
        EXPECT_EQ(def->skinFiles, (std::vector<std::string>{std::string(name) + ".bmp"}));
        EXPECT_EQ(def->voiceFiles.size(), 1u);
        EXPECT_EQ(def->walkSpeed, 2.2f);
        EXPECT_EQ(def->unhitTime, 0.3f);
        EXPECT_EQ(def->fallIsHit, (std::array<float, 2>{3, 2}));
        EXPECT_EQ(def->anims.size(), clips);
        EXPECT_EQ(def->anims.at("guard").end, 0.833f);
        EXPECT_EQ(def->anims.at("turnpunch").hitTime, 0.25f);
        ASSERT_EQ(def->combos.size(), 5u);
        EXPECT_EQ(def->combos[2].button, 2);
        EXPECT_EQ(def->combos[0].blows[1].power, 4);
        EXPECT_TRUE(def->hero->contains("jump") && def->hero->contains("jumpKicks"));
        EXPECT_EQ(def->bones.size(), 14u);

        vorn::test::FighterWorld w;
        auto assets = std::make_shared<CharacterAssets>();
        assets->def = def;
        assets->model = vorn::test::bipModel();
        const vorn::test::TestFighter fighter(w.world, assets);
        EXPECT_NE(fighter.limbs.leftArm[0], -1) << name;
        EXPECT_NE(fighter.limbs.rightArm[0], -1) << name;
        EXPECT_NE(fighter.limbs.leftLeg[0], -1) << name;
        EXPECT_NE(fighter.limbs.rightLeg[0], -1) << name;
        EXPECT_EQ(fighter.spineChain.size(), 3u) << name;
    }
}
