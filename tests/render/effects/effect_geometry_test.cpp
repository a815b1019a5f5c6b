#include "render/effects/effect_geometry.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::render;

namespace {

// q and -q are the same rotation.
void expectSameRotation(const Quat& a, const Quat& b) {
    const float sign = (a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(a.w, sign * b.w, 1e-5f);
    EXPECT_NEAR(a.x, sign * b.x, 1e-5f);
    EXPECT_NEAR(a.y, sign * b.y, 1e-5f);
    EXPECT_NEAR(a.z, sign * b.z, 1e-5f);
}

} // namespace

TEST(QuatFromMatrix, IdentityAndHalfTurnAboutY) {
    EXPECT_EQ(quatFromMatrix(Mat4{}), (Quat{1, 0, 0, 0}));
    const Quat q = quatFromMatrix(rotation(quatFromAxisAngle({0, 1, 0}, 3.14159265f)));
    expectSameRotation(q, {0, 0, 1, 0});
}

TEST(QuatFromMatrix, RoundTripsThroughEveryDiagonalCase) {
    // Small angles take the trace case; half turns and near half turns about each axis take
    // the X, Y and Z cases in the orders the diagonal chooses.
    const struct {
        Vec3 axis;
        float angle;
    } cases[] = {
        {{0, 0, 1}, 0.3f}, {{1, 0, 0}, 3.14159265f}, {{0, 0, 1}, 3.14159265f},
        {{0, 1, 0}, 3.0f}, {{1, 1, 0}, 3.0f},        {{0, 1, 1}, 2.9f},
        {{1, 0, 1}, 3.1f}, {{1, 2, 3}, 2.5f},        {{-3, 1, 0.5f}, 3.14159265f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.axis.x << "," << c.axis.y << "," << c.axis.z << " " << c.angle);
        const Quat q = quatFromAxisAngle(normalize(c.axis), c.angle);
        expectSameRotation(quatFromMatrix(rotation(q)), q);
    }
}

TEST(QuatFromMatrix, IgnoresTranslation) {
    const Quat q = quatFromAxisAngle({0, 1, 0}, 0.7f);
    expectSameRotation(quatFromMatrix(composeTRS({4, 5, 6}, q, {1, 1, 1})), q);
}

TEST(RelativeRotation, OfTheViewIsTheCameraOrientation) {
    // A camera at (5, 2, 0) looking down -X: in this left-handed world its right is +Z.
    const Mat4 view = lookAt({5, 2, 0}, {0, 2, 0}, {0, 1, 0});
    const Mat4 r = relativeRotation(Mat4{}, view);
    // Turning the camera's own axes by r gives them in the world: right, up and forward are
    // what the view matrix maps to +X, +Y and +Z.
    const Vec3 right{r[0], r[1], r[2]}, up{r[4], r[5], r[6]}, forward{r[8], r[9], r[10]};
    const Vec3 eyeRight = rotateVector(view, right), eyeUp = rotateVector(view, up),
               eyeFwd = rotateVector(view, forward);
    EXPECT_NEAR(eyeRight.x, 1, 1e-5f);
    EXPECT_NEAR(eyeUp.y, 1, 1e-5f);
    EXPECT_NEAR(eyeFwd.z, 1, 1e-5f);
    EXPECT_NEAR(forward.x, -1, 1e-5f);
    EXPECT_NEAR(right.z, 1, 1e-5f);
    EXPECT_NEAR(up.y, 1, 1e-5f);
    EXPECT_EQ(r[12], 0.0f);
    EXPECT_EQ(r[15], 1.0f);
}

TEST(RelativeRotation, OfTwoTurnsIsTheInverseOfTheirProduct) {
    const Quat a = quatFromAxisAngle({0, 1, 0}, 0.5f), b = quatFromAxisAngle({1, 0, 0}, 0.25f);
    const Mat4 r = relativeRotation(rotation(a), rotation(b));
    const Mat4 back = multiply(r, multiply(rotation(b), rotation(a))); // a·b then r
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back[i], Mat4{}[i], 1e-5f) << i;
}

TEST(IndexBuilders, FanAndStripTriangles) {
    const uint16_t ids[] = {10, 11, 12, 13, 14};
    std::vector<uint16_t> fan, strip;
    appendFan(fan, ids, 5);
    EXPECT_EQ(fan, (std::vector<uint16_t>{10, 11, 12, 10, 12, 13, 10, 13, 14}));
    appendStrip(strip, ids, 5);
    EXPECT_EQ(strip, (std::vector<uint16_t>{10, 11, 12, 11, 13, 12, 12, 13, 14}));

    std::vector<uint16_t> none{7};
    appendFan(none, ids, 2);
    appendStrip(none, ids, 2);
    appendStrip(none, ids, 0);
    EXPECT_EQ(none, (std::vector<uint16_t>{7})); // appends, and nothing below three ids
}
