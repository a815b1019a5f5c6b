/*
 * Drives the editor camera's parts with plain values, so no window is needed. Mouse events go
 * through MouseGather, which sums them until applyTo turns the sums into camera offsets.
 * EditorCamera::place() then combines yaw, pitch, zoom and pan with the path eye and target into
 * the final eye and target, so a test that sets an offset calls place() before it reads either.
 * Finding a place on a route and deciding when the camera text is due for writing share no state
 * with the camera.
 */
#include "remastered/lighting/editor_camera.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vorn::remastered {
namespace {

struct Place {
    int32_t route;
    float distance;
    int32_t expectRoute;
    float expectDistance;
    // The checkpoint's id as listed in the route, not its position there: 12 along route {0, 3} is
    // 2 past checkpoint 0's length of 10, so id 3 at 2 / 8 = 0.25.
    int32_t checkpoint;
    float fraction;
};

TEST(EditorRoutePlace, DistancesFallInTheirCheckpoints) {
    const std::vector<std::vector<int32_t>> routes = {{0, 1, 2}, {0, 3}};
    // Indexed by checkpoint id, which makes route 0 10 + 20 + 5 = 35 long and route 1 10 + 8 = 18.
    const std::vector<float> lengths = {10, 20, 5, 8};
    const Place cases[] = {
        {0, 0, 0, 0, 0, 0},        {0, 5, 0, 5, 0, 0.5f},   {0, 10, 0, 10, 1, 0},    // a boundary: the later one
        {0, 35, 0, 35, 2, 1},      {0, 99, 0, 35, 2, 1},    {0, -4, 0, 0, 0, 0},     // clamped at both ends
        {-5, 12, 0, 12, 1, 0.1f},  {99, 12, 1, 12, 3, 0.25f}, {1, 18, 1, 18, 3, 1},
    };
    for (const Place& c : cases) {
        const RoutePlace p = placeOnRoute(routes, c.route, c.distance, lengths);
        EXPECT_EQ(p.route, c.expectRoute) << c.route << " " << c.distance;
        EXPECT_FLOAT_EQ(p.distance, c.expectDistance) << c.route << " " << c.distance;
        EXPECT_EQ(p.checkpoint, c.checkpoint) << c.route << " " << c.distance;
        EXPECT_NEAR(p.fraction, c.fraction, 1e-6) << c.route << " " << c.distance;
    }
}

EditorCamera pathCamera() {
    EditorCamera c;
    c.pathTarget = {1, 1, 2};
    c.pathEye = {1, 4, -2}; // 5 away, above and behind
    return c;
}

TEST(EditorCameraPlacement, NeutralOffsetsGiveThePathCameraExactly) {
    EditorCamera c = pathCamera();
    c.place();
    // Compared exactly: rounding from turning the offset into angles and back would fail here.
    EXPECT_EQ(c.eye, c.pathEye);
    EXPECT_EQ(c.target, c.pathTarget);
    EXPECT_FALSE(c.free());
    c.orbit(40, -10);
    c.place();
    EXPECT_TRUE(c.free());
    EXPECT_NEAR(length(c.eye - c.target), 5, 1e-4) << "an orbit keeps the distance";
    c.resetOffsets();
    c.place();
    EXPECT_EQ(c.eye, c.pathEye) << "Home";
}

TEST(EditorCameraPlacement, YawPitchZoomAndPanFollowTheirRules) {
    EditorCamera c = pathCamera();
    c.yaw = 3.14159265f; // half a turn: the eye in front of the target
    c.place();
    // The path eye is (0, 3, -4) from the target. Half a turn makes that (0, 3, 4), so z is 2 + 4
    // = 6 and the height stays 1 + 3 = 4.
    EXPECT_NEAR(c.eye.z, 6, 1e-4);
    EXPECT_NEAR(c.eye.y, 4, 1e-4);
    c.resetOffsets();
    c.pitch = 5; // would tip over: held at 1.5 rad above the horizontal
    c.place();
    // The path camera already stands asin(3 / 5), about 0.64 rad, above the horizontal, and the
    // limit holds for that angle plus the offset. Zoom is neutral, so the distance to divide by is
    // still 5.
    EXPECT_NEAR(std::asin((c.eye.y - c.target.y) / 5), 1.5f, 1e-4);
    EXPECT_EQ(c.pitch, 5) << "the offset itself is not limited";
    c.resetOffsets();
    c.zoom = 2;
    c.pan = {0, 0, 3};
    c.place();
    EXPECT_EQ(c.target, (Vec3{1, 1, 5}));
    // Zoom scales the distance, 2 * 5 = 10, and the pan carries the eye along with the target;
    // otherwise the 3 would change this length.
    EXPECT_NEAR(length(c.eye - c.target), 10, 1e-4);
}

TEST(EditorCameraPlacement, TheWheelZoomsByNotchesWithinItsLimits) {
    EditorCamera c;
    c.wheel(1);
    EXPECT_FLOAT_EQ(c.zoom, 0.88f);
    // Each notch in multiplies by 0.88, so 200 of them would come to almost zero without the lower
    // limit.
    c.wheel(200);
    EXPECT_FLOAT_EQ(c.zoom, 0.05f);
    c.wheel(-400);
    EXPECT_FLOAT_EQ(c.zoom, 20);
}

TEST(EditorCameraPlacement, APanMovesTheSceneWithTheMouse) {
    EditorCamera c;
    c.pathTarget = {0, 0, 0};
    c.pathEye = {0, 0, -10}; // looking along +z
    c.place();
    c.panBy(100, 0); // the mouse moves right: the target moves left (-x seen from behind)
    // With the eye 10 away, a drag of 100 shifts the target by 1.5.
    EXPECT_NEAR(c.pan.x, -1.5f, 1e-5);
    EXPECT_NEAR(c.pan.y, 0, 1e-5);
    c.pan = {};
    c.panBy(0, 100); // the mouse moves down: the target moves up
    EXPECT_NEAR(c.pan.y, 1.5f, 1e-5);
}

// The expected sums are for one event; the loop takes each event twice and compares with double.
struct Gathered {
    const char* what;
    MouseEvent event;
    float orbitX, orbitY, panX, panY, wheel;
};

TEST(EditorMouseGather, EachButtonDragsItsOwnOffset) {
    using K = MouseEvent::Kind;
    // Button bits are 1 for left, 2 for middle and 4 for right.
    const Gathered cases[] = {
        {"left", {K::Motion, 1, 3, -2, false}, 3, -2, 0, 0, 0},
        {"left and right: the orbit", {K::Motion, 1 | 4, 3, -2, false}, 3, -2, 0, 0, 0},
        {"middle", {K::Motion, 2, 5, 1, false}, 0, 0, 5, 1, 0},
        {"right", {K::Motion, 4, -5, 7, false}, 0, 0, -5, 7, 0},
        {"no button", {K::Motion, 0, 9, 9, false}, 0, 0, 0, 0, 0},
        {"wheel", {K::Wheel, 0, 0, 2, false}, 0, 0, 0, 0, 2},
        {"flipped wheel", {K::Wheel, 0, 0, 2, true}, 0, 0, 0, 0, -2},
    };
    for (const Gathered& c : cases) {
        MouseGather g;
        g.take(c.event);
        g.take(c.event); // two events add up
        EXPECT_EQ(g.orbitX, 2 * c.orbitX) << c.what;
        EXPECT_EQ(g.orbitY, 2 * c.orbitY) << c.what;
        EXPECT_EQ(g.panX, 2 * c.panX) << c.what;
        EXPECT_EQ(g.panY, 2 * c.panY) << c.what;
        EXPECT_EQ(g.wheel, 2 * c.wheel) << c.what;
    }
}

TEST(EditorMouseGather, WhatWasGatheredMovesTheCameraOnce) {
    EditorCamera c = pathCamera();
    c.place();
    MouseGather g;
    EXPECT_FALSE(g.applyTo(c)) << "nothing gathered";
    g.take({MouseEvent::Kind::Motion, 1, 10, -5, false});
    g.take({MouseEvent::Kind::Wheel, 0, 0, 1, false});
    EXPECT_TRUE(g.applyTo(c));
    // A drag turns the camera by 0.006 rad per unit: 10 gives 0.06, and -5 gives a pitch of -0.03.
    EXPECT_FLOAT_EQ(c.yaw, 0.06f);
    EXPECT_FLOAT_EQ(c.pitch, -0.03f);
    EXPECT_FLOAT_EQ(c.zoom, 0.88f);
    EXPECT_FALSE(g.applyTo(c)) << "gathered input is used up";
    EXPECT_FLOAT_EQ(c.yaw, 0.06f);
}

TEST(EditorCameraFile, AStillCameraIsWrittenOnceAfterHalfASecond) {
    SettledText file(0.5f);
    struct Step {
        const char* text;
        float dt;
        bool written;
    };
    // The steps share one SettledText, so their order matters. If a change did not restart the
    // wait, b's 0.3 s and c's 0.4 s would pass the half second together and write a camera still
    // moving.
    const Step steps[] = {
        {"a", 0.1f, false},  // first seen: the wait starts
        {"a", 0.3f, false},  // 0.3 s still
        {"a", 0.3f, true},   // 0.6 s still: written
        {"a", 5.0f, false},  // as written: never again
        {"b", 0.1f, false},  // moved: the wait starts afresh
        {"b", 0.3f, false},
        {"c", 0.4f, false},  // moved again before it settled
        {"a", 0.1f, false},  // back to the written pose: nothing to write
        {"a", 9.0f, false},
        {"c", 0.1f, false},
        {"c", 0.5f, true},
    };
    for (const Step& s : steps) EXPECT_EQ(file.settle(s.text, s.dt), s.written) << s.text << " after " << s.dt;
}

} // namespace
} // namespace vorn::remastered
