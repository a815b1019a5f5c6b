// The atmosphere's rules that need no GL: which smoke meshes become sources, steam or wreck,
// the grates the steam is laid along, the wrecks' plumes across frames, the night sky's
// uniforms and the fog banks' resolution, clocks and rotor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "remastered/effects/fog_banks.h"
#include "remastered/effects/night_sky.h"
#include "remastered/effects/wreck_smoke.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

render::DynamicMesh smokeAt(const Vec3& p, render::EffectKind kind = render::EffectKind::SmokeColumn) {
    render::DynamicMesh m;
    m.kind = kind;
    m.position = p;
    return m;
}

// Runs the plumes for a number of frames of the given step with the same sources.
void runFrames(WreckPlumes& plumes, float& clock, std::span<const Vec3> sources, int frames, float step,
               bool billboards = false) {
    for (int i = 0; i < frames; ++i) {
        clock += step;
        plumes.update(sources, clock, billboards);
    }
}

} // namespace

TEST(Atmosphere, SmokeSourcesOncePerPlaceInTheWorldsOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<render::DynamicMesh> meshes = {
        smokeAt({0, 1, 0}),
        smokeAt({0.1f, 1, 0}),                              // within 0.2 m of the first: the same source
        smokeAt({5, 0, 5}, render::EffectKind::GfxSprite),  // not smoke
        smokeAt({nan, 0, 0}),                               // nowhere
        smokeAt({0.25f, 1, 0}),                             // 0.25 m away: a source of its own
        smokeAt({3, 0.1f, 2}),
    };
    const std::vector<Vec3> s = gatherSmokeSources(meshes);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], (Vec3{0, 1, 0}));
    EXPECT_EQ(s[1], (Vec3{0.25f, 1, 0}));
    EXPECT_EQ(s[2], (Vec3{3, 0.1f, 2}));
}

TEST(Atmosphere, SteamMovesOntoTheFirstGrateWithinThirtyCentimetres) {
    const std::vector<SteamSource> grates = {
        {{0, 0, 0}, {1, 0, 1}, {0, 1}, {0.5f, 0.3f}},
        {{0.1f, 0, 0}, {9, 0, 9}, {1, 0}, {0.8f, 0.1f}}, // also near the first's "from": the first wins
    };
    struct Case {
        float offset;
        bool steam;
        Vec3 at;
        std::array<float, 4> grate;
    } cases[] = {
        {0.29f, true, {1, 0, 1}, {0, 1, 0.5f, 0.3f}},
        {0.0f, true, {1, 0, 1}, {0, 1, 0.5f, 0.3f}},
        {-0.31f, true, {-0.31f, 0, 0}, {1, 0, 0, 0}},  // past both grates: free-standing
        {0.29f, false, {0.29f, 0, 0}, {0, 0, 0, 0}},   // puffs know no grates
    };
    for (const Case& c : cases) {
        const Vec3 source{c.offset, 0, 0};
        int asked = 0;
        const SmokeBatch b = smokeBatch(std::span(&source, 1), grates, c.steam, [&](const Vec3& p) {
            ++asked;
            return Vec3{p.y, 0, 0}; // the light's red is the height it was asked at
        });
        ASSERT_EQ(b.count, 1) << c.offset;
        EXPECT_FLOAT_EQ(b.sources[0][0], c.at.x) << c.offset << c.steam;
        EXPECT_FLOAT_EQ(b.sources[0][2], c.at.z) << c.offset << c.steam;
        EXPECT_FLOAT_EQ(b.sources[0][3], smokeSeed(c.at));
        EXPECT_EQ(b.grates[0], c.grate) << c.offset << c.steam;
        EXPECT_EQ(b.overGrates, c.grate[2] > 0 ? 1 : 0);
        EXPECT_EQ(asked, 3);
        EXPECT_FLOAT_EQ(b.light[0].x, c.at.y);
        EXPECT_FLOAT_EQ(b.light[1].x, c.at.y + 1.5f);
        EXPECT_FLOAT_EQ(b.light[2].x, c.at.y + 3.5f);
    }
}

TEST(Atmosphere, SmokeSeedAndTheSixteenSourceCap) {
    EXPECT_NEAR(smokeSeed({1, 0, 1}), std::fmod(12.9898f + 78.233f, 97.0f), 1e-4);
    EXPECT_NEAR(smokeSeed({-10, 5, 0}), std::fmod(129.898f, 97.0f), 1e-3);
    std::vector<Vec3> many(1000, Vec3{0, 0, 0});
    for (size_t i = 0; i < many.size(); ++i) many[i].x = float(i);
    const SmokeBatch b = smokeBatch(many, {}, true, nullptr);
    EXPECT_EQ(b.count, kMaxSmokeSources);
    EXPECT_FLOAT_EQ(b.sources[15][0], 15.0f);
}

TEST(Atmosphere, WreckSourcesFromThirtyCentimetresUp) {
    struct Case {
        float height;
        size_t plumes;
    } cases[] = {{0.29f, 0}, {0.3f, 1}, {2.0f, 1}};
    for (const Case& c : cases) {
        WreckPlumes plumes;
        const Vec3 s{0, c.height, 0};
        plumes.update(std::span(&s, 1), 0, false);
        EXPECT_EQ(plumes.list().size(), c.plumes) << c.height;
    }
}

TEST(Atmosphere, PlumesFadeInOverPointEightSecondsAndOutOverOnePointFive) {
    WreckPlumes plumes;
    float clock = 1;
    const Vec3 s{2, 1, 2};
    EXPECT_TRUE(plumes.update(std::span(&s, 1), clock, false)); // born at strength 0, the count told
    ASSERT_EQ(plumes.list().size(), 1u);
    EXPECT_FLOAT_EQ(plumes.list()[0].strength, 0);
    runFrames(plumes, clock, std::span(&s, 1), 4, 0.1f);
    EXPECT_NEAR(plumes.list()[0].strength, 0.5f, 1e-4);
    runFrames(plumes, clock, std::span(&s, 1), 10, 0.1f);
    EXPECT_FLOAT_EQ(plumes.list()[0].strength, 1);
    // Unseen: 1.5 s to go. A long pause counts as a quarter second.
    clock += 10;
    EXPECT_FALSE(plumes.update({}, clock, false));
    EXPECT_NEAR(plumes.list()[0].strength, 1 - 0.25f / 1.5f, 1e-4);
    runFrames(plumes, clock, {}, 10, 0.1f);
    ASSERT_EQ(plumes.list().size(), 1u);
    EXPECT_NEAR(plumes.list()[0].strength, 1 - 1.25f / 1.5f, 1e-4);
    // Gone by 1.6 s unseen, and the count's change is told.
    bool told = plumes.update({}, clock += 0.25f, false);
    told = plumes.update({}, clock += 0.1f, false) || told;
    EXPECT_TRUE(told);
    EXPECT_TRUE(plumes.list().empty());
}

TEST(Atmosphere, PlumesFollowSmallMovesAndANewOneTakesAJump) {
    WreckPlumes plumes;
    float clock = 0;
    Vec3 s{0, 1, 0};
    runFrames(plumes, clock, std::span(&s, 1), 3, 0.1f);
    s.x = 0.25f; // less than 0.3 m a frame: followed
    runFrames(plumes, clock, std::span(&s, 1), 1, 0.1f);
    ASSERT_EQ(plumes.list().size(), 1u);
    EXPECT_EQ(plumes.list()[0].position, s);
    s.x = 0.6f; // 0.35 m: a new plume, the old fades
    runFrames(plumes, clock, std::span(&s, 1), 1, 0.1f);
    ASSERT_EQ(plumes.list().size(), 2u);
    EXPECT_FALSE(plumes.list()[0].seen);
    EXPECT_TRUE(plumes.list()[1].seen);
    EXPECT_LT(plumes.list()[0].strength, 0.5f);
}

TEST(Atmosphere, AtMostEightPlumesAndNoneWithBillboardWrecks) {
    WreckPlumes plumes;
    float clock = 0;
    std::vector<Vec3> nine;
    for (int i = 0; i < 9; ++i) nine.push_back({float(i), 1, 0});
    runFrames(plumes, clock, nine, 10, 0.1f);
    ASSERT_EQ(plumes.list().size(), size_t(kMaxWreckPlumes));
    EXPECT_EQ(plumes.list().back().position.x, 7.0f); // the ninth got none
    EXPECT_FLOAT_EQ(plumes.list().back().strength, 1);
    // Billboard wrecks: the plumes are no longer matched and fade out over 1.5 s.
    runFrames(plumes, clock, nine, 14, 0.1f, true);
    EXPECT_FALSE(plumes.list().empty());
    runFrames(plumes, clock, nine, 2, 0.1f, true);
    EXPECT_TRUE(plumes.list().empty());
}

TEST(Atmosphere, TheFirstFrameTellsACountOfNothing) {
    WreckPlumes plumes;
    EXPECT_TRUE(plumes.update({}, 0, false));
    EXPECT_FALSE(plumes.update({}, 0.1f, false));
}

TEST(Atmosphere, NightSkyCloudStarsAndPixelSize) {
    struct Case {
        bool rain, probe;
        float p5;
        int height;
        float cloud, stars, pixel;
    } cases[] = {
        {false, false, 2.0f, 100, 0.3f, 1, 0.01f},
        {true, false, -2.0f, 100, 0.55f, 1, 0.01f},
        {false, true, 0.0f, 100, 0.3f, 0, 0.02f}, // no vertical scale: 1
        {false, false, 1.0f, 0, 0.3f, 1, 2.0f},   // no height: 1 pixel
    };
    for (const Case& c : cases) {
        NightSkyFrame f;
        f.rain = c.rain;
        f.probe = c.probe;
        f.projection.m[5] = c.p5;
        f.height = c.height;
        const NightSkyUniforms u = nightSkyUniforms(f);
        EXPECT_FLOAT_EQ(u.cloud, c.cloud) << c.rain << c.probe << c.p5 << c.height;
        EXPECT_FLOAT_EQ(u.stars, c.stars) << c.rain << c.probe << c.p5 << c.height;
        EXPECT_FLOAT_EQ(u.pixel, c.pixel) << c.rain << c.probe << c.p5 << c.height;
    }
}

TEST(Atmosphere, FogResolutionKeepsItsLimits) {
    struct Case {
        int full;
        float scale;
        int side;
    } cases[] = {{1280, 0.25f, 320}, {1280, 0.1f, 320}, {1280, 2.0f, 1280}, {1280, 0.5f, 640},
                 {2, 0.25f, 1},      {0, 0.25f, 1},     {321, 0.25f, 80}};
    for (const Case& c : cases) EXPECT_EQ(fogSide(c.full, c.scale), c.side) << c.full << " x " << c.scale;
}

TEST(Atmosphere, FogDriftFollowsTheSpeedWithoutJumping) {
    FogClock clock;
    FogSettings bank;
    FogLook look;
    bool cleared = false;
    for (int i = 0; i < 10; ++i) clock.advance(bank, look, {}, {}, 0.1f, cleared);
    EXPECT_NEAR(clock.drift().x, 0.6f, 1e-4);
    EXPECT_NEAR(clock.drift().z, 0.25f, 1e-4);
    EXPECT_EQ(clock.drift().y, 0.0f);
    const Vec3 before = clock.drift();
    look.speed = 3; // three times as fast from here, from where the banks are
    const FogUniforms u = clock.advance(bank, look, {}, {}, 0.1f, cleared);
    EXPECT_NEAR(u.drift.x - before.x, 0.18f, 1e-4);
    EXPECT_NEAR(u.churn, 1.3f, 1e-4);
    // The look scales the file's values.
    look = {0.5f, 4, 2, 3, 1};
    bank.coverage = 0.5f;
    const FogUniforms v = clock.advance(bank, look, {}, {}, 0, cleared);
    EXPECT_FLOAT_EQ(v.fog[0], 0.15f);
    EXPECT_FLOAT_EQ(v.fog[1], 6.0f);
    EXPECT_FLOAT_EQ(v.fog2[2], 1.0f); // coverage 2 clamped to 1
    EXPECT_FLOAT_EQ(v.colour.y, 0.165f);
}

TEST(Atmosphere, FogClearsRoundTheRotorOverThreeSecondsAndTellsItOnce) {
    FogClock clock;
    FogSettings bank;
    FogLook look;
    FogRotor rotor;
    const render::WorldRotor weak{{9, 5, 9}, 0.2f, 0.4f}, strong{{1, 8, 2}, 0.5f, 1.0f};
    const render::WorldRotor both[] = {weak, strong};
    bool cleared = false;
    int told = 0;
    FogUniforms u;
    for (int i = 0; i < 15; ++i) {
        u = clock.advance(bank, look, rotor, both, 0.1f, cleared);
        told += cleared;
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(clock.hub(), (Vec3{1, 0.5f, 2})); // the strongest entry's hub, on its floor
    EXPECT_NEAR(clock.amount(), 0.5f, 1e-4);     // a third a second
    EXPECT_NEAR(u.rotor[3], 0.5f, 1e-4);         // smoothstep(0.5)
    for (int i = 0; i < 20; ++i) u = clock.advance(bank, look, rotor, both, 0.1f, cleared);
    EXPECT_FLOAT_EQ(u.rotor[3], 1.0f);
    EXPECT_FLOAT_EQ(u.rotor3[0], 4.0f);  // round(8 x 2 pi x 0.08)
    EXPECT_FLOAT_EQ(u.rotor3[1], 11.0f); // round(2.7 x 4)
    // Gone: the amount eases back over the same time, the hub stays.
    for (int i = 0; i < 15; ++i) u = clock.advance(bank, look, rotor, {}, 0.1f, cleared);
    EXPECT_NEAR(clock.amount(), 0.5f, 1e-4);
    EXPECT_EQ(clock.hub(), (Vec3{1, 0.5f, 2}));
    for (int i = 0; i < 20; ++i) u = clock.advance(bank, look, rotor, {}, 0.1f, cleared);
    EXPECT_FLOAT_EQ(u.rotor[3], 0.0f);
    // A cleared radius of 0 turns the rotor off whatever the downwash.
    FogClock off;
    rotor.values[0] = 0;
    for (int i = 0; i < 40; ++i) u = off.advance(bank, look, rotor, both, 0.1f, cleared);
    EXPECT_FLOAT_EQ(u.rotor[3], 0.0f);
    EXPECT_FALSE(cleared);
}
