#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gameplay/stage/stage.h"
#include "stage_fixture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
using nlohmann::json;

namespace {

class StageExplosionsTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        ASSERT_TRUE(makeStage(basicStage(json::array({checkpointAt(0), checkpointAt(10)}))));
        // A pool of six shells without a model: the ring and the fields still run.
        stage->explosions.shells.shells.assign(6, PolygonalGfx::Shell{});
    }
    int activeFires() const {
        int n = 0;
        for (uint8_t a : stage->effects.explosionTrackActive) n += a;
        return n;
    }
};

TEST_F(StageExplosionsTest, AQuietBlastMakesOnlyAShell) {
    LogCapture log;
    stage->explode(1, {0, 1, 2});
    EXPECT_EQ(activeFires(), 0);
    EXPECT_FALSE(log.contains("explosion at"));
    EXPECT_TRUE(stage->explosions.shells.shells[0].active);
    EXPECT_FALSE(stage->explosions.shells.shells[0].explosion);
    EXPECT_EQ(stage->explosions.sparkRing, 0);
}

TEST_F(StageExplosionsTest, AFullExplosionRecordsTheGroundUnderIt) {
    LogCapture log;
    struct Case {
        Vec3 at;
        float ground;
        const char* line;
    } cases[] = {
        {{0, 1, 2}, 0, "explosion at (0.00,1.00,2.00): ground 0.00 (the highest floor there)"},
        {{40, 1, 2}, 0, "explosion at (40.00,1.00,2.00): no floor there, the ground at 0.00"},
        {{40, -3, 2}, -1e30f, "explosion at (40.00,-3.00,2.00): no floor there"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        stage->explode(0, cases[i].at);
        EXPECT_EQ(stage->explosions.shells.shells[i].ground, cases[i].ground);
        EXPECT_TRUE(stage->explosions.shells.shells[i].explosion);
        EXPECT_TRUE(log.contains(cases[i].line)) << cases[i].line;
    }
    EXPECT_EQ(stage->explosions.sparkRing, 3);
}

TEST_F(StageExplosionsTest, ElevenFireBurstsUseTracksZeroToEightOnly) {
    for (int i = 0; i < 11; ++i) stage->explosions.fireBurst(*stage, {0, 1, float(i)});
    EXPECT_EQ(stage->effects.explosionTrackActive[9], 0);
    for (int t = 0; t < 9; ++t) EXPECT_EQ(stage->effects.explosionTrackActive[size_t(t)], 1) << t;
    EXPECT_EQ(stage->explosions.fireRing, 3);
    // The second track of a burst runs 0.1 s ahead; all are over after 0.8 s.
    EXPECT_FLOAT_EQ(stage->explosions.fire[3].time, 0.1f);
    stage->world.step = 0.0125f;
    for (int i = 0; i < 70; ++i) stage->explosions.update(*stage);
    EXPECT_EQ(activeFires(), 0);
}

TEST_F(StageExplosionsTest, ShellsGrowForSixTenthsOfASecondThenEnd) {
    stage->world.step = 0.0125f;
    stage->world.tickRatio = 1;
    stage->explosions.blastAt(*stage, {0, 1, 0}, false);
    stage->explosions.update(*stage);
    EXPECT_NEAR(stage->explosions.shells.shells[0].scale, 1.11f, 1e-5f);
    for (int i = 0; i < 47; ++i) stage->explosions.update(*stage);
    EXPECT_TRUE(stage->explosions.shells.shells[0].active);
    stage->explosions.update(*stage);
    stage->explosions.update(*stage);
    EXPECT_FALSE(stage->explosions.shells.shells[0].active);
}

} // namespace
