// Real enemies on a running stage: the checkpoint's list comes in one enemy a step through
// the enemy maker, a second wave follows once they are beaten, and a kind whose kills would
// read as plain hits is reported when the stage loads.
#include <gtest/gtest.h>

#include "gameplay/enemies/enemy_fixture.h"
#include "gameplay/stage/stage_fixture.h"
#include "support/test_support.h"

namespace vorn::test {
namespace {

class EnemyStage : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        makers.enemies = {};
        makers.enemies.add("", gameplay::makeStageEnemy);
    }

    // A stage of one checkpoint with three grunts and a second wave of two.
    bool makeGruntStage() {
        nlohmann::json cp = checkpointAt(0, {{"end", true}, {"requireEndPassed", false}});
        cp["enemies"] = nlohmann::json::array();
        for (int i = 0; i < 3; ++i)
            cp["enemies"].push_back(
                {{"type", 0}, {"pos", {-2 + 2 * i, 0, 5}}, {"dir", 3.1416}, {"life", 20}, {"behaviour", 1}});
        cp["wave"] = {{"afterClear", 1}, {"after", 100}, {"count", 2}};
        nlohmann::json doc = basicStage(nlohmann::json::array({cp}));
        doc["enemies"] = {"grunt"};
        if (!makeStage(doc)) return false;
        // The enemy kind with a model and the definition it fights with.
        auto kind = world.kind();
        stage->roster.characters.at(0) = kind;
        return true;
    }

    std::vector<gameplay::Enemy*> enemiesNow() {
        std::vector<gameplay::Enemy*> list;
        for (gameplay::StageEnemy* e : stage->world.enemies) list.push_back(dynamic_cast<gameplay::Enemy*>(e));
        return list;
    }

    EnemyWorld world; // only its kind maker and model are used
};

TEST_F(EnemyStage, TheCheckpointsEnemiesComeInOneAStepThenTheSecondWave) {
    LogCapture log;
    ASSERT_TRUE(makeGruntStage());
    runUntil([&] { return !stage->world.enemies.empty(); }, 2000);
    ASSERT_EQ(stage->world.enemies.size(), 1u);
    stage->update(0.0125f, 1);
    EXPECT_EQ(stage->world.enemies.size(), 2u);
    stage->update(0.0125f, 1);
    ASSERT_EQ(stage->world.enemies.size(), 3u);
    for (gameplay::Enemy* e : enemiesNow()) {
        ASSERT_NE(e, nullptr) << "the maker made no enemy fighter";
        EXPECT_EQ(e->characterName, "grunt");
    }
    EXPECT_TRUE(log.contains("spawn grunt (type 0) at (-2.0,0.0,5.0)"));

    // Beaten: every one takes a heavy blow to the head, dies and leaves.
    int id = 50;
    for (gameplay::Enemy* e : enemiesNow())
        EXPECT_EQ(e->receiveBlow(blowAt(e->boneOnStage(e->headBone), 30, e->heading + 3.1416f, id++)), 700);
    runUntil([&] { return stage->world.enemies.empty(); }, 2000);
    ASSERT_TRUE(stage->world.enemies.empty()) << "the dead stayed on the stage";

    // The second wave: the first two places again.
    runUntil([&] { return stage->world.enemies.size() == 2; }, 2000);
    EXPECT_EQ(stage->world.enemies.size(), 2u);
    EXPECT_TRUE(log.contains("checkpoint 0 second wave (2 enemies)")) << log.all();
}

TEST_F(EnemyStage, AKindWhoseKillsWouldReadAsHitsIsReportedAtLoad) {
    LogCapture log;
    ASSERT_TRUE(makeGruntStage()); // the library's entry for "grunt" has no points
    EXPECT_TRUE(log.contains("enemy 'grunt' (")) << log.all();
    EXPECT_TRUE(log.contains("characters/grunt.json): \"points\" 0 is 100 or less")) << log.all();
}

TEST_F(EnemyStage, AKindThatCannotBeMadeIsLeftOutAndTheStageGoesOn) {
    LogCapture log;
    ASSERT_TRUE(makeGruntStage());
    nlohmann::json def = enemyDefinition("grunt");
    def["features"] = {{"idle", {{"anims", 5}}}};
    stage->roster.characters.at(0) = world.kind(def);
    runUntil([&] { return log.contains("character 'grunt': "); }, 2000);
    EXPECT_TRUE(log.contains("character 'grunt': ")) << log.all();
    EXPECT_TRUE(stage->world.enemies.empty());
    // With nobody to beat, the checkpoint's exit ends the stage.
    runUntil([&] { return stage->phase == gameplay::StagePhase::End; }, 4000);
    EXPECT_EQ(stage->phase, gameplay::StagePhase::End);
}

} // namespace
} // namespace vorn::test
