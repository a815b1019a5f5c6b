#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/switches.h"
#include "gameplay/stage/stage.h"
#include "render/world/render_world.h"
#include "stage_fixture.h"
#include "stage_gl_fixture.h"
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

// The sample tree's blast shell as the game shows it: the stage loads it, an explosion starts
// it, the stage's own tick (0.0125 s) grows it and its draw reports how far it reaches. It is
// grown some 150 times over its 0.6 s, so a shell the size of a man became a wall across the
// whole street; it has to start at a few centimetres to be the blast's fireball (a metre or
// two across) while it shows, half faded at 0.3 s.
class SampleBlastGl : public SampleStageGl {};

TEST_F(SampleBlastGl, TheBlastShellGrowsIntoAFireballNotAWall) {
    SwitchOverride noEnemies(Switch::NoEnemies, "1");
    stage = std::make_unique<Stage>(ctx, "stage1");
    ASSERT_TRUE(stage->load());
    ASSERT_TRUE(stage->explosions.shells.model) << "the sample tree's poligonalgfx2";
    stage->phase = StagePhase::Game;
    const Vec3 at{0, 0.7f, 4};
    stage->explode(0, at);
    struct Reach {
        float age, reach;
    };
    std::vector<Reach> seen;
    for (int tick = 0; tick < 60; ++tick) {
        render::RenderWorld out;
        stage->render(out);
        for (const render::WorldExplosion& e : out.explosions)
            if (e.position.x == at.x && e.position.y == at.y && e.position.z == at.z) seen.push_back({e.age, e.strength});
        stage->update(0.0125f, 1);
    }
    ASSERT_GE(seen.size(), 40u) << "the shell is reported for its 0.6 s";
    EXPECT_EQ(seen.front().age, 0);
    EXPECT_LE(seen.front().reach, 0.3f) << "a shell starts small";
    int halfway = 0;
    for (const Reach& r : seen)
        if (r.age >= 0.29f && r.age <= 0.31f) {
            ++halfway;
            EXPECT_GE(r.reach, 0.5f) << "half faded, the shell still shows";
            EXPECT_LE(r.reach, 2.0f) << "half faded, the shell is no bigger than the blast's fireball";
        }
    EXPECT_GE(halfway, 1);
}

// The explosion's fire in the sample tree: the stage's fire tracks step through their key
// frames over 0.8 s, and the remaster's fireball flip-book plays those keys with the frames it
// has between them, growing and cooling. With fewer keys than the flip-book was made for, the
// fireball never got past its first, small frames.
TEST_F(SampleBlastGl, TheFireTracksPlayEveryKeyOfTheFireballFlipBook) {
    std::ifstream file(test::sampleData() / "TheVornRemastered" / "assets" / "fx" / "explosion_frames.json");
    const nlohmann::json book = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(book.is_object() && book.contains("keys"));
    const float keys = book["keys"].get<float>();
    SwitchOverride noEnemies(Switch::NoEnemies, "1");
    stage = std::make_unique<Stage>(ctx, "stage1");
    ASSERT_TRUE(stage->load());
    stage->phase = StagePhase::Game;
    stage->explode(0, {0, 0.7f, 4});
    float last = -1;
    int fires = 0;
    for (int tick = 0; tick < 70; ++tick) {
        stage->update(0.0125f, 1);
        render::RenderWorld out;
        stage->render(out);
        for (const render::DynamicMesh& d : out.dynamicMeshes)
            if (d.kind == render::EffectKind::ExplosionFire) {
                ++fires;
                last = std::max(last, d.extra);
            }
    }
    EXPECT_GT(fires, 0);
    EXPECT_GE(last, keys - 1) << "the fire's frames reach the flip-book's last key";
}

} // namespace
