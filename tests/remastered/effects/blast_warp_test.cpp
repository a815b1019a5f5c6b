// The blast warp's waves: which blasts and hits warp the picture at which age, and which are
// too near, behind or too small on screen to be drawn; the blast list's ageing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "remastered/effects/blast_warp.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

HitBlast blastAt(const Vec3& p, float birth) {
    HitBlast b;
    b.position = p;
    b.birth = birth;
    return b;
}

HitState hit(const Vec3& p, float birth, int warp) {
    HitState h;
    h.position = p;
    h.birth = birth;
    h.warp = warp;
    return h;
}

// The eye at the origin looking down +z, 90 degrees, 200 x 200.
ShockInputs inputs(std::span<const HitBlast> blasts, std::span<const HitState> hits, float clock) {
    ShockInputs in;
    in.blasts = blasts;
    in.hits = hits;
    in.clock = clock;
    in.view = lookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    in.projection = perspective(1.5707964f, 1, 0.1f, 200);
    in.width = in.height = 200;
    return in;
}

} // namespace

TEST(BlastList, BlastsLeaveItAfterFourAndAHalfSecondsInOrder) {
    std::vector<HitBlast> list{blastAt({1, 0, 0}, 0), blastAt({2, 0, 0}, 5.6f), blastAt({3, 0, 0}, 1.1f)};
    ageBlasts(list, 5.55f);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].position.x, 2);
    EXPECT_EQ(list[1].position.x, 3);
}

TEST(BlastWarp, WhichWavesAreDrawn) {
    struct Case {
        const char* what;
        std::vector<HitBlast> blasts;
        std::vector<HitState> hits;
        bool hitsOn;
        float warp;
        size_t waves;
    } cases[] = {
        {"a blast 1.4 s old still warps", {blastAt({0, 0, 10}, 0)}, {}, true, 0.49f, 1},
        {"one older does not", {blastAt({0, 0, 10}, -0.05f)}, {}, true, 0.49f, 0},
        {"behind the eye", {blastAt({0, 0, -10}, 1.0f)}, {}, true, 0.49f, 0},
        {"nearer than 0.3 m ahead", {blastAt({0.5f, 0, 0.2f}, 1.0f)}, {}, true, 0.49f, 0},
        {"smaller than 4 pixels", {blastAt({0, 0, 190}, 1.38f)}, {}, true, 0.49f, 0},
        {"blast warp 0: no blast wave", {blastAt({0, 0, 10}, 1.0f)}, {hit({0, 0, 3}, 1.35f, 2)}, true, 0, 1},
        {"hits off: no hit wave", {}, {hit({0, 0, 3}, 1.35f, 2), hit({0, 0, 3}, 1.35f, 1)}, false, 0.49f, 0},
        {"a strong hit 0.45 s old, a light one 0.3 s old",
         {},
         {hit({0, 0, 3}, 0.96f, 2), hit({0, 0, 3}, 1.11f, 1)},
         true,
         0.49f,
         2},
        {"older hits, and an explosion's level", {}, {hit({0, 0, 3}, 0.9f, 2), hit({0, 0, 3}, 1.05f, 1),
                                                       hit({0, 0, 3}, 1.35f, 3)}, true, 0.49f, 0},
    };
    for (const Case& c : cases) {
        ShockInputs in = inputs(c.blasts, c.hits, 1.4f);
        in.hitsOn = c.hitsOn;
        in.warpStrength = c.warp;
        ShockPlan plan;
        planShockWaves(in, plan);
        EXPECT_EQ(plan.waves.size(), c.waves) << c.what;
        EXPECT_EQ(plan.empty(), c.waves == 0) << c.what;
    }
}

TEST(BlastWarp, AWaveCoversItsSquareOnScreenWithinTheFrame) {
    // 0.5 s old: radius 1.5 (0.6 + 6 (1 - e^-1.1)) = 6.90 m at 10 m, on a 200-pixel frame
    // with a vertical scale of 1: 6.90 * 1.3 / 10 * 100 = 89.8 pixels each side of the centre.
    const std::vector<HitBlast> blasts{blastAt({0, 0, 10}, 0.9f)};
    ShockPlan plan;
    planShockWaves(inputs(blasts, {}, 1.4f), plan);
    ASSERT_EQ(plan.waves.size(), 1u);
    EXPECT_NEAR(plan.waves[0].radius, 1.5f * (0.6f + 6 * (1 - std::exp(-1.1f))), 1e-4);
    EXPECT_NEAR(plan.waves[0].pixels, plan.waves[0].radius * 10, 0.05);
    EXPECT_NEAR(plan.waves[0].strength, std::exp(-1.0f) * 0.49f, 1e-5);
    EXPECT_EQ(plan.x0, 8);
    EXPECT_EQ(plan.x1, 192);
    EXPECT_EQ(plan.y0, 8);
    EXPECT_EQ(plan.y1, 192);
    // Half a metre to the side at 1 m: the square runs off the frame and is clamped to it.
    const std::vector<HitBlast> near{blastAt({0.5f, 0, 1}, 0.9f)};
    planShockWaves(inputs(near, {}, 1.4f), plan);
    ASSERT_EQ(plan.waves.size(), 1u);
    EXPECT_EQ(plan.x0, 0);
    EXPECT_EQ(plan.x1, 200);
    // A small far one: its square and two pixels round it.
    const std::vector<HitBlast> far{blastAt({10, 0, 60}, 1.3f)};
    const ShockInputs in = inputs(far, {}, 1.4f);
    planShockWaves(in, plan);
    ASSERT_EQ(plan.waves.size(), 1u);
    const float size = plan.waves[0].radius * 1.3f / 60 * 100;
    const float cx = (transformPoint(multiply(in.projection, in.view), far[0].position).x * 0.5f + 0.5f) * 200;
    EXPECT_NEAR(std::fabs(cx - 100), 10.0f / 60 * 100, 1e-3);
    EXPECT_EQ(plan.x0, int(std::floor(cx - size - 2)));
    EXPECT_EQ(plan.x1, int(std::ceil(cx + size + 2)));
}

TEST(BlastWarp, HitsWarpWhileYoungAndOnlyWithTheSetting) {
    const std::vector<HitState> light{hit({}, 1.0f, 1)}, strong{hit({}, 1.0f, 2)}, blast{hit({}, 1.0f, 3)};
    EXPECT_TRUE(hitsWarping(light, 1.29f, true));
    EXPECT_FALSE(hitsWarping(light, 1.31f, true));
    EXPECT_TRUE(hitsWarping(strong, 1.44f, true));
    EXPECT_FALSE(hitsWarping(strong, 1.44f, false));
    EXPECT_FALSE(hitsWarping(blast, 1.05f, true));
}
