// The depth of field's shape of a frame (radius, start, taps), when it runs, and what counts as
// a cut of the camera.
#include <cmath>

#include <gtest/gtest.h>

#include "remastered/output/depth_of_field.h"

using namespace vorn;
using namespace vorn::remastered;

TEST(DofShape, TheRadiusFollowsTheHeightAndTheStartThePlayZone) {
    struct Case {
        int w, h;
        float playZone, dofStart, dofMinStart, dofBlur;
        float radius, start;
        TargetSize half;
        int taps;
        bool runs;
    };
    const Case cases[] = {
        // dofBlur 2 at 540 rows: one pixel, it runs; below 270 rows it skips.
        {960, 540, 5, 8, 10, 2, 1.0f, 13, {480, 270}, 16, true},
        {480, 269, 5, 8, 10, 2, 269 * 2 / 1080.0f, 13, {240, 135}, 16, false},
        // The start never comes nearer than dofMinStart.
        {1920, 1080, 0, 8, 10, 6, 6.0f, 10, {960, 540}, 29, true},
        // An odd size rounds the half size up; 20 pixels ask for 320 taps and get 128.
        {1281, 721, 2, 8, 1, 20 * 1080 / 721.0f, 20.0f, 10, {641, 361}, 128, true},
        // Smaller than 4 x 4 never runs.
        {3, 1080, 5, 8, 10, 6, 6.0f, 13, {2, 540}, 29, false},
    };
    for (const Case& c : cases) {
        const DofShape s = dofShape(c.w, c.h, c.playZone, c.dofStart, c.dofMinStart, c.dofBlur);
        EXPECT_NEAR(s.radius, c.radius, 1e-4f) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(s.start, c.start) << c.w << "x" << c.h;
        EXPECT_EQ(s.half, c.half) << c.w << "x" << c.h;
        EXPECT_EQ(s.taps, c.taps) << c.w << "x" << c.h;
        EXPECT_EQ(dofRuns(1, c.playZone, s, c.w, c.h), c.runs) << c.w << "x" << c.h;
    }
}

TEST(DofShape, NoAmountOrNoPlayZoneSkipsTheFrame) {
    const DofShape s = dofShape(1280, 720, 5, 8, 10, 6);
    EXPECT_TRUE(dofRuns(0.01f, 0, s, 1280, 720));
    EXPECT_FALSE(dofRuns(0, 5, s, 1280, 720));
    EXPECT_FALSE(dofRuns(1, -1, s, 1280, 720));
}

TEST(DofShape, TheGatherTakesTapsByTheSquareOfTheRadius) {
    const std::pair<float, int> cases[] = {{0.5f, 16}, {4.4f, 16},   {4.5f, 16}, {5, 20},
                                           {8, 51},    {12.6f, 127}, {40, 128}};
    for (const auto& [radius, taps] : cases) EXPECT_EQ(dofTapCount(radius), taps) << radius;
}

TEST(DofCamera, AJumpOver2MetresOrATurnOver25DegreesIsACut) {
    const Mat4 projection = perspective(1.0f, 0.75f, 0.1f, 100.0f);
    const DofCameraState at = dofCameraState(lookAt({0, 1, 0}, {0, 1, 10}, {0, 1, 0}), projection, {0, 1, 0});
    EXPECT_NEAR(at.forward.z, 1.0f, 1e-5f);
    auto turned = [&](float degrees, Vec3 eye) {
        const float a = degrees * 3.14159265f / 180;
        const Vec3 target = eye + Vec3{std::sin(a), 0, std::cos(a)} * 10;
        return dofCameraState(lookAt(eye, target, {0, 1, 0}), projection, eye);
    };
    struct Case {
        float degrees;
        Vec3 eye;
        bool cut;
    };
    const Case cases[] = {{0, {0, 1, 0}, false},    {0, {1.9f, 1, 0}, false}, {0, {2.1f, 1, 0}, true},
                          {0, {0, 1, -2.5f}, true}, {20, {0, 1, 0}, false},   {24.5f, {0, 1, 0}, false},
                          {26, {0, 1, 0}, true},    {-40, {0, 1, 0}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(dofCameraCut(at, turned(c.degrees, c.eye)), c.cut) << c.degrees << " " << c.eye.x;
}
