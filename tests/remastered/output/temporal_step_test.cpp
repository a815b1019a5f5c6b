/*
 * Checks the arithmetic behind temporal accumulation, without a GL context. A frame number becomes
 * a jitter index, the index a Halton offset, and the offset a shift of the projection; the first
 * tests take these steps one at a time. The others cover when the history is dropped, which
 * objects count as moved since the previous frame, and how a text selects a view.
 */
#include "remastered/output/temporal_step.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vorn::remastered {
namespace {

TEST(TemporalJitter, PhasesFollowTheSquareOfTheSizeRatioWithinTheirBounds) {
    struct Case {
        int output, render, phases;
    };
    // 8 times the squared ratio, rounded up and held within 8 to 128: 1200 over 400 gives 8 * 9 =
    // 72, 1280 over 986 gives 13.48 and so 14. A render size of 0 gives the upper bound.
    const Case cases[] = {{1280, 1280, 8}, {1280, 640, 32}, {1200, 400, 72}, {1280, 320, 128},
                          {1280, 100, 128}, {1280, 2560, 8}, {1280, 0, 128}, {1280, 986, 14}};
    for (const Case& c : cases)
        EXPECT_EQ(jitterPhases(c.output, c.render), c.phases) << c.output << " over " << c.render;
}

TEST(TemporalJitter, HaltonOffsetsAreTheMirroredDigitsLessOneHalf) {
    struct Case {
        uint32_t index;
        float x, y;
    };
    // x mirrors the index in base 2, y in base 3. Index 4 is 100 in binary, mirrored 0.125, less
    // one half -0.375; in base 3 it is 11, mirrored 4/9, less one half -1/18.
    const Case cases[] = {{1, 0.0f, -1.0f / 6}, {2, -0.25f, 1.0f / 6}, {3, 0.25f, -7.0f / 18}, {4, -0.375f, -1.0f / 18}};
    for (const Case& c : cases) {
        const auto j = haltonJitter(c.index);
        EXPECT_NEAR(j[0], c.x, 1e-6) << c.index;
        EXPECT_NEAR(j[1], c.y, 1e-6) << c.index;
    }
    EXPECT_FLOAT_EQ(radicalInverse(0, 2), 0.0f);
    EXPECT_NEAR(radicalInverse(5, 3), 7.0f / 9, 1e-6); // 12 in base 3 mirrored: 0.21
}

TEST(TemporalJitter, TheIndexCountsFromOneAndWrapsAtThePhases) {
    // (frame - start) % phases + 1: 17 - 10 = 7 gives 8, and a difference of 8 wraps to 1.
    EXPECT_EQ(jitterIndex(10, 10, 8), 1u);
    EXPECT_EQ(jitterIndex(17, 10, 8), 8u);
    EXPECT_EQ(jitterIndex(18, 10, 8), 1u);
    // A start ahead of the frame counts unsigned, as the frame number wraps.
    EXPECT_EQ(jitterIndex(2, 0xFFFFFFFEu, 8), 5u);
}

TEST(TemporalJitter, TheProjectionShiftsByTheJitterInRenderPixels) {
    const Mat4 p = perspective(1.0f, 16.0f / 9, 0.5f, 100.0f);
    const Mat4 j = jitteredProjection(p, 0.25f, -0.5f, 640, 360);
    for (int i = 0; i < 16; ++i)
        if (i != 8 && i != 9) {
            EXPECT_EQ(j.m[i], p.m[i]) << i;
        }
    // Normalised coordinates span 2 over the width, so a jitter of 0.25 pixel is 2 * 0.25 / 640.
    // It sits in the column multiplied by z, and the division by w, which follows z, makes the
    // shift the same at every depth.
    EXPECT_FLOAT_EQ(j.m[8] - p.m[8], 0.5f / 640);
    EXPECT_FLOAT_EQ(j.m[9] - p.m[9], -1.0f / 360);
    // A point straight ahead (in front, whichever way the projection looks) moves by the
    // jitter: a quarter render pixel to the right.
    const float z = p.m[11] > 0 ? 10.0f : -10.0f;
    const float ndcX = (j.m[8] * z) / (p.m[11] * z);
    EXPECT_NEAR(ndcX * 0.5f * 640, 0.25f, 1e-4);
}

TEST(TemporalHistory, ResetReasonsComeInTheirOrder) {
    const TemporalCamera last{"stage1", {0, 1, 0}, {0, 0, 1}};
    auto turned = [](float degrees) {
        const float r = degrees * 3.14159265f / 180.0f;
        return Vec3{std::sin(r), 0, std::cos(r)};
    };
    struct Case {
        bool asked;
        TemporalCamera now;
        const char* reason;
    };
    // The first rows break later rules along with the one they name, which pins the order. Exactly
    // 2 m is still within the limit, so that row falls through to the turn.
    const Case cases[] = {
        {true, {"stage2", {9, 9, 9}, {1, 0, 0}}, "asked"},
        {false, {"stage2", {9, 9, 9}, {1, 0, 0}}, "a new stage"},
        {false, {"stage1", {2.01f, 1, 0}, {1, 0, 0}}, "the camera moved more than 2 m"},
        {false, {"stage1", {2.0f, 1, 0}, turned(26)}, "the camera turned more than 25 degrees"},
        {false, {"stage1", {2.0f, 1, 0}, turned(24.9f)}, nullptr},
        {false, {"stage1", {0, 1, 0}, {0, 0, 1}}, nullptr},
        // A view without a direction after one with it: a turn.
        {false, {"stage1", {0, 1, 0}, {0, 0, 0}}, "the camera turned more than 25 degrees"},
    };
    for (const Case& c : cases) {
        const char* got = historyResetReason(c.asked, last, c.now);
        EXPECT_STREQ(got ? got : "none", c.reason ? c.reason : "none");
    }
}

TEST(TemporalHistory, ViewForwardIsTheViewsThirdRowNormalised) {
    Mat4 v;
    v.m[2] = 0;
    v.m[6] = 3;
    v.m[10] = 4;
    const Vec3 f = viewForward(v);
    EXPECT_FLOAT_EQ(f.y, 0.6f);
    EXPECT_FLOAT_EQ(f.z, 0.8f);
    // A zero row has no length to divide by and must give the zero vector, not NaN.
    v.m[6] = v.m[10] = 0;
    EXPECT_EQ(length(viewForward(v)), 0.0f);
}

Mat4 at(float x) { return translation({x, 0, 0}); }

TEST(ObjectMotion, OnlyAMoveOfAtMostOneAndAHalfMetresCountsAsTheObjectsOwn) {
    int part = 0;
    ObjectMotionHistory h;
    h.begin();
    h.add(&part, at(0));
    h.add(&part, at(10));
    h.add(&part, at(20));
    h.end();
    h.begin();
    // Instances are paired with the previous frame by their order within the part: 0 with 0, 10
    // with 11.5, 20 with 21.6. Only the 1.5 m step gives a matrix, the earlier one; the still
    // instance and the 1.6 m jump give null.
    const int a = h.add(&part, at(0));    // still
    const int b = h.add(&part, at(11.5f)); // 1.5 m
    const int c = h.add(&part, at(21.6f)); // a cut
    EXPECT_EQ(h.moved(&part, a, at(0)), nullptr);
    const Mat4* before = h.moved(&part, b, at(11.5f));
    ASSERT_NE(before, nullptr);
    EXPECT_FLOAT_EQ(before->m[12], 10.0f);
    EXPECT_EQ(h.moved(&part, c, at(21.6f)), nullptr);
}

TEST(ObjectMotion, AChangedInstanceCountOfAPartGivesNoneOfItsInstancesMotion) {
    int part = 0, other = 0;
    ObjectMotionHistory h;
    h.begin();
    h.add(&part, at(0));
    h.add(&other, at(0));
    h.end();
    h.begin();
    h.add(&part, at(1));
    h.add(&part, at(5));
    const int o = h.add(&other, at(1));
    // A step of 1 m would pass as a move, but the part had one instance before and has two now, so
    // pairing by order no longer holds.
    EXPECT_EQ(h.moved(&part, 0, at(1)), nullptr);
    EXPECT_NE(h.moved(&other, o, at(1)), nullptr);
    // A part the previous frame did not have.
    int fresh = 0;
    const int f = h.add(&fresh, at(0));
    EXPECT_EQ(h.moved(&fresh, f, at(0)), nullptr);
}

TEST(TemporalViews, NamesAndNumbers) {
    struct Case {
        const char* text;
        int view;
    };
    // Names are matched with their case, a digit works too, and unset or unknown text gives view
    // 0.
    const Case cases[] = {{nullptr, 0}, {"velocity", 1}, {"reactive", 2}, {"weight", 3},
                          {"error", 4}, {"3", 3},        {"Error", 0},    {"x", 0}};
    for (const Case& c : cases) EXPECT_EQ(taaViewOf(c.text), c.view) << (c.text ? c.text : "unset");
}

} // namespace
} // namespace vorn::remastered
