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
    int32_t checkpoint;
    float fraction;
};

TEST(EditorRoutePlace, DistancesFallInTheirCheckpoints) {
    const std::vector<std::vector<int32_t>> routes = {{0, 1, 2}, {0, 3}};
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
    EXPECT_NEAR(c.eye.z, 6, 1e-4);
    EXPECT_NEAR(c.eye.y, 4, 1e-4);
    c.resetOffsets();
    c.pitch = 5; // would tip over: held at 1.5 rad above the horizontal
    c.place();
    EXPECT_NEAR(std::asin((c.eye.y - c.target.y) / 5), 1.5f, 1e-4);
    EXPECT_EQ(c.pitch, 5) << "the offset itself is not limited";
    c.resetOffsets();
    c.zoom = 2;
    c.pan = {0, 0, 3};
    c.place();
    EXPECT_EQ(c.target, (Vec3{1, 1, 5}));
    EXPECT_NEAR(length(c.eye - c.target), 10, 1e-4);
}

TEST(EditorCameraPlacement, TheWheelZoomsByNotchesWithinItsLimits) {
    EditorCamera c;
    c.wheel(1);
    EXPECT_FLOAT_EQ(c.zoom, 0.88f);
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
    EXPECT_NEAR(c.pan.x, -1.5f, 1e-5);
    EXPECT_NEAR(c.pan.y, 0, 1e-5);
    c.pan = {};
    c.panBy(0, 100); // the mouse moves down: the target moves up
    EXPECT_NEAR(c.pan.y, 1.5f, 1e-5);
}

} // namespace
} // namespace vorn::remastered
