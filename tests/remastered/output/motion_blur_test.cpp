#include "remastered/output/motion_blur.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::remastered;

namespace {

Mat4 translated(float x, float y, float z) {
    Mat4 m;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

} // namespace

TEST(MotionBlurSizes, TilesScaleAndLimits) {
    struct Tiles {
        int w, h;
        MotionTiles want;
    } tiles[] = {{1, 1, {1, 1}}, {16, 16, {1, 1}}, {17, 16, {2, 1}}, {320, 240, {20, 15}}, {1280, 720, {80, 45}},
                 {1921, 1081, {121, 68}}};
    for (const Tiles& t : tiles) EXPECT_EQ(motionTilesOf(t.w, t.h), t.want) << t.w << " x " << t.h;

    // The step is held to 1/240..0.1 s before the shutter is divided by it.
    struct Scale {
        float step, want;
    } scales[] = {{1.0f / 60, 0.05f * 60}, {0.001f, 0.05f * 240}, {1.0f, 0.05f / 0.1f}, {0, 0.05f * 240}};
    for (const Scale& s : scales) EXPECT_FLOAT_EQ(motionBlurBaseScale(0.05f, s.step), s.want) << s.step;

    EXPECT_EQ(motionBlurSampleLimit(4), 8);
    EXPECT_EQ(motionBlurSampleLimit(48), 48);
    EXPECT_EQ(motionBlurSampleLimit(100), 64);
    // Half the longest smear in tiles, rounded up, and one more.
    EXPECT_EQ(motionBlurReach(0), 1);
    EXPECT_EQ(motionBlurReach(86.4f), 4); // 720 x 0.12
    EXPECT_EQ(motionBlurReach(32), 2);
    EXPECT_EQ(motionBlurReach(33), 3);
}

TEST(MotionBlurPalettes, APaletteIsFoundAgainOnlyAtItsAddressWithItsCount) {
    PreviousPalettes kept;
    Mat4 fighter[3] = {translated(0, 0, 0), translated(1, 0, 0), translated(0, 1, 0)};
    Mat4 other[2] = {translated(5, 0, 0), translated(6, 0, 0)};
    EXPECT_EQ(kept.find(fighter, 3), nullptr) << "a first frame has nothing";
    EXPECT_EQ(kept.largestBoneMove(fighter, 3), -1);

    kept.begin();
    kept.keep(fighter, 3);
    kept.keep(fighter, 2); // the same address again: the first wins
    kept.keep(other, 2);
    kept.keep(nullptr, 4);
    kept.keep(other + 1, 0);
    kept.finish();
    EXPECT_EQ(kept.size(), 2u);
    const Mat4* before = kept.find(fighter, 3);
    ASSERT_NE(before, nullptr);
    EXPECT_NE(before, fighter) << "a copy, not the live bones";
    EXPECT_EQ(kept.find(fighter, 2), nullptr) << "another bone count";

    // The live bones move on: the copy keeps the old pose, and the move is measured.
    fighter[1] = translated(1, 0, 0.003f);
    fighter[2] = translated(0, 1.004f, 0);
    EXPECT_FLOAT_EQ(before[1].m[14], 0);
    EXPECT_NEAR(kept.largestBoneMove(fighter, 3), 0.004f, 1e-6f);

    // The next frame keeps only what it drew: the other palette is gone.
    kept.begin();
    kept.keep(fighter, 3);
    kept.finish();
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.find(other, 2), nullptr);
    EXPECT_FLOAT_EQ(kept.find(fighter, 3)[2].m[13], 1.004f);
}
