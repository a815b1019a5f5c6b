// The volumetric smoke's arrays: the missile trails cut into pieces by the smoke's age, the
// caps on what reaches the march, and the steps a ray can take through what it is given.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "remastered/effects/volume_smoke.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

constexpr float kLife = 3.2f;

SmokeTrail flying(float age) { return {{0, 1, 0}, {0, 1, 20}, age, 0, false}; }

} // namespace

TEST(SmokeSources, AFlyingTrailIsCutAtTheSmokeAgesWithItsFlameInTheNozzlePiece) {
    const std::vector<SmokeTrail> trails{flying(2.0f)};
    TrailPieces p;
    ASSERT_EQ(smokeSources(trails, kLife, p), 4);
    // Ages young to old: 0 | 0.12 | 0.45 | 1.3 | 2.0; the ends lie on the line from the
    // nozzle (z 20) back to the launcher (z 0) by age / 2 s.
    const float cuts[] = {0, 0.12f, 0.45f, 1.3f, 2.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(p.b[size_t(i)][3], cuts[i]) << i;
        EXPECT_FLOAT_EQ(p.a[size_t(i)][3], cuts[i + 1]) << i;
        EXPECT_NEAR(p.b[size_t(i)][2], 20 - 20 * cuts[i] / 2, 1e-4) << i;
        EXPECT_NEAR(p.a[size_t(i)][2], 20 - 20 * cuts[i + 1] / 2, 1e-4) << i;
        EXPECT_NEAR(p.c[size_t(i)][3], 20 - 20 * cuts[i + 1] / 2, 1e-4) << i; // from the launcher
    }
    // Only the nozzle piece ends at the nozzle and glows; only the last reaches the launcher.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.c[size_t(i)][1], i == 0 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(p.c[size_t(i)][2], i == 0 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(p.c[size_t(i)][0], i == 3 ? 1.0f : 0.0f) << i;
    }
}

TEST(SmokeSources, EndedTrailsLoseTheirFlameAndThenTheirSmoke) {
    struct Case {
        float age, young;
        int pieces;
        bool reachesLauncher; // the trail is younger than the smoke's life
    } cases[] = {
        {1.0f, 0.5f, 1, true},   // 0.5 | 1.0: no cut age lies between
        {5.0f, 1.0f, 2, false},  // 1.0 | 1.3 | 3.2: the oldest smoke has faded at the life
        {6.0f, 3.2f, 0, false},  // the freshest smoke is as old as the life: nothing left
        {9.0f, 50.0f, 0, false},
    };
    for (const Case& c : cases) {
        const std::vector<SmokeTrail> trails{{{0, 1, 0}, {0, 1, 10}, c.age, c.young, true}};
        TrailPieces p;
        ASSERT_EQ(smokeSources(trails, kLife, p), c.pieces) << c.age << "/" << c.young;
        for (int i = 0; i < p.count; ++i) EXPECT_EQ(p.c[size_t(i)][2], 0.0f) << "an ended missile has no flame";
        if (p.count) {
            EXPECT_EQ(p.c[size_t(p.count - 1)][0], c.reachesLauncher ? 1.0f : 0.0f) << c.age;
        }
    }
}

TEST(SmokeSources, AtMostSixteenPiecesAndTheLaterTrailsLoseThemFirst) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<SmokeTrail> trails;
    trails.push_back({{nan, 0, 0}, {0, 1, 4}, 2, 0, false}); // not a place: left out
    trails.push_back({{0, 1, 0}, {0, 1, 4}, nan, 0, false});
    for (int i = 0; i < 5; ++i) trails.push_back(flying(2.0f)); // four pieces each
    trails.push_back({{3, 1, 3}, {3, 1, 3}, 0, 0, false});     // launched this instant, not moved
    TrailPieces p;
    EXPECT_EQ(smokeSources(trails, kLife, p), kMaxTrailPieces);
    for (int i = 0; i < kMaxTrailPieces; ++i) {
        EXPECT_TRUE(std::isfinite(p.a[size_t(i)][0]) && std::isfinite(p.b[size_t(i)][3])) << i;
        EXPECT_EQ(p.c[size_t(i)][1], i % 4 == 0 ? 1.0f : 0.0f) << "whole trails first, in order: " << i;
    }
    const std::vector<SmokeTrail> still{{{3, 1, 3}, {3, 1, 3}, 0, 0, false}};
    EXPECT_EQ(smokeSources(still, kLife, p), 0);
}

TEST(SmokeBlastArrays, HoldEightAndRefuseMore) {
    SmokeBlasts b;
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(b.add({float(i), 0, 0}, 0.1f, 1.5f, 3, 0, 5, {1, 1, 1}));
    EXPECT_FALSE(b.add({99, 0, 0}, 0.1f, 1.5f, 3, 0, 5, {1, 1, 1}));
    EXPECT_EQ(b.count, 8);
    EXPECT_EQ(b.blasts[7][0], 7.0f);
}

TEST(SmokeMarch, StepsAtEachSetting) {
    EXPECT_EQ(smokeSteps(SmokeKind::Ring), 28);
    EXPECT_EQ(smokeSteps(SmokeKind::Column), 28);
    EXPECT_EQ(smokeSteps(SmokeKind::Plume), 20);
    EXPECT_EQ(smokeSteps(SmokeKind::Trail), 16);

    auto blasts = [](int explosions, int blows) {
        SmokeBlasts b;
        for (int i = 0; i < explosions; ++i) b.add({}, 0.2f, 1.5f, 1, 0, 5, {});
        for (int i = 0; i < blows; ++i) b.add({}, 0.2f, 1.5f, 1, 0, -5, {});
        return b;
    };
    struct Case {
        const char* what;
        int explosions, blows;
        std::vector<float> plumes;
        float plumeDensity, columnDensity;
        int trails;
        SmokeVolumes expected;
        int steps;
    } cases[] = {
        {"nothing", 0, 0, {}, 0.5f, 1.5f, 0, {0, 0, 0, 0}, 0},
        {"an explosion: ring and column", 1, 0, {}, 0.5f, 1.5f, 0, {1, 1, 0, 0}, 56},
        {"a blow: a ring only", 0, 1, {}, 0.5f, 1.5f, 0, {1, 0, 0, 0}, 28},
        {"column density 0: rings only", 2, 1, {}, 0.5f, 0.0f, 0, {3, 0, 0, 0}, 84},
        {"plumes of strength 0 are skipped", 0, 0, {0.5f, 0.0f, 1.0f}, 0.5f, 1.5f, 0, {0, 0, 2, 0}, 40},
        {"plume density 0: no plume", 0, 0, {0.5f, 1.0f}, 0.0f, 1.5f, 0, {0, 0, 0, 0}, 0},
        {"trail pieces", 0, 0, {}, 0.5f, 1.5f, 5, {0, 0, 0, 5}, 80},
        {"everything at its cap", 6, 4, std::vector<float>(12, 1.0f), 0.5f, 1.5f, 40, {8, 6, 8, 16},
         (8 + 6) * 28 + 8 * 20 + 16 * 16},
    };
    for (const Case& c : cases) {
        const SmokeVolumes v = smokeVolumes(blasts(c.explosions, c.blows), c.plumes, c.plumeDensity, c.columnDensity,
                                            c.trails);
        EXPECT_EQ(v.rings, c.expected.rings) << c.what;
        EXPECT_EQ(v.columns, c.expected.columns) << c.what;
        EXPECT_EQ(v.plumes, c.expected.plumes) << c.what;
        EXPECT_EQ(v.trails, c.expected.trails) << c.what;
        EXPECT_EQ(v.steps(), c.steps) << c.what;
    }
}

TEST(SmokeTargets, HalfTheRenderSizeAndNeverNothing) {
    EXPECT_EQ(smokeSide(1280), 640);
    EXPECT_EQ(smokeSide(241), 120);
    EXPECT_EQ(smokeSide(1), 1);
    EXPECT_EQ(smokeSide(0), 1);
}
