/*
 * Pins the conventions of the matrix and quaternion code by sending points through it and
 * comparing with results worked out by hand. Matrices are stored column by column, with the
 * translation in elements 12 to 14, and a default Mat4 is the identity. Products apply their left
 * argument first, views are left-handed with +Z ahead, and projected depth runs from -1 to 1.
 * Degenerate input has a defined answer too: a singular matrix inverts to the identity, and an eye
 * on its target gives zero rows.
 */
#include "app/core/math.h"

#include <cmath>
#include <limits>
#include <gtest/gtest.h>

using namespace vorn;

namespace {

// Callers whose matrices have been through an inverse can pass a wider eps for the rounding that
// adds.
void expectMat(const Mat4& a, const Mat4& b, float eps = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

// An affine matrix with no symmetry, so swapped rows and columns or a wrong order show up. The
// determinant of its 3x3 part is 9.25, far enough from zero to invert well.
Mat4 sample() {
    Mat4 m;
    float v[16] = {2, 0.5f, 0, 0, -1, 3, 0.25f, 0, 0, 1, 1.5f, 0, 4, -2, 7, 1};
    for (int i = 0; i < 16; ++i) m.m[i] = v[i];
    return m;
}

} // namespace

TEST(Math, MultiplyAppliesTheFirstArgumentFirst) {
    Mat4 t = translation({1, 2, 3});
    Mat4 s = scaling({2, 2, 2});
    // Scale then translate: (1, 1, 1) -> (2, 2, 2) -> (3, 4, 5).
    Vec3 p = transformPoint(multiply(s, t), {1, 1, 1});
    EXPECT_EQ(p, (Vec3{3, 4, 5}));
    // Translate then scale: (1, 1, 1) -> (2, 3, 4) -> (4, 6, 8).
    EXPECT_EQ(transformPoint(multiply(t, s), {1, 1, 1}), (Vec3{4, 6, 8}));
    expectMat(multiply(sample(), Mat4{}), sample());
    expectMat(multiply(Mat4{}, sample()), sample());
}

TEST(Math, ViewProjectionIsProjectionTimesView) {
    Mat4 view = lookAt({1, 2, -5}, {0, 0, 0}, {0, 1, 0});
    Mat4 proj = perspective(1.0f, 0.75f, 0.1f, 100.0f);
    Mat4 vp = multiply(view, proj);
    Vec3 p{0.3f, -0.2f, 1.0f};
    // The view leaves w at 1, so the only division by w is the projection's; that is why two steps
    // and one product agree.
    Vec3 viaSteps = transformPoint(proj, transformPoint(view, p));
    Vec3 viaProduct = transformPoint(vp, p);
    EXPECT_NEAR(viaSteps.x, viaProduct.x, 1e-4f);
    EXPECT_NEAR(viaSteps.y, viaProduct.y, 1e-4f);
    EXPECT_NEAR(viaSteps.z, viaProduct.z, 1e-4f);
}

TEST(Math, InverseUndoesAndSingularGivesIdentity) {
    Mat4 t = translation({1, 2, 3});
    expectMat(inverse(t), translation({-1, -2, -3}));
    expectMat(multiply(sample(), inverse(sample())), Mat4{}, 1e-4f);
    Mat4 zeroRow = sample();
    // These four elements make up the y row. With them at zero every point lands on y = 0, which
    // cannot be undone.
    zeroRow.m[1] = zeroRow.m[5] = zeroRow.m[9] = zeroRow.m[13] = 0;
    expectMat(inverse(zeroRow), Mat4{});
}

// A node scaled to nothing, or to nearly nothing, has a world matrix that is singular or
// whose inverse no float holds: those answer the identity, as an exactly singular one does,
// never a matrix of infinities and NaNs. One that is merely small is still inverted.
TEST(Math, AMatrixWhoseInverseNoFloatHoldsAnswersAsASingularOne) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // The limits are those of a 32-bit float. 1e-20 times 1e-19 gives a determinant of 1e-39,
    // under the smallest normal float of about 1.2e-38. Undoing a scale of 1e-36 with an offset of
    // 1e3 needs 1e39, over the largest, about 3.4e38. The last case needs 1e30 with no y offset,
    // which fits.
    struct Case {
        const char* what;
        Mat4 m;
        bool singular;
    } cases[] = {
        {"flattened", multiply(scaling({1, 0, 1}), translation({5, 6, 7})), true},
        {"a determinant below the floats' range", scaling({1e-20f, 1e-19f, 1}), true},
        {"an inverse beyond the floats' range", multiply(scaling({1, 1e-36f, 1}), translation({5, 1e3f, 7})), true},
        {"an infinity", translation({inf, 0, 0}), true},
        {"not a number", scaling({1, nan, 1}), true},
        {"small but invertible", multiply(scaling({1, 1e-30f, 1}), translation({5, 0, 7})), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Mat4 r = inverse(c.m);
        for (float e : r.m) EXPECT_TRUE(std::isfinite(e));
        if (c.singular) {
            expectMat(r, Mat4{});
        } else {
            // A round trip, since the elements differ too much in size for one tolerance: y goes
            // from 2 to 2e-30 and must come back as 2.
            const Vec3 p = transformPoint(c.m, {0.5f, 2, -3});
            const Vec3 back = transformPoint(r, p);
            EXPECT_NEAR(back.x, 0.5f, 1e-4f);
            EXPECT_NEAR(back.y, 2, 1e-4f * 2);
            EXPECT_NEAR(back.z, -3, 1e-4f);
        }
    }
}

TEST(Math, TransposeSwapsRowsAndColumns) {
    Mat4 t = transpose(sample());
    // For example, the x translation of 4 moves from element 12 to element 3.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_EQ(t.m[4 * c + r], sample().m[4 * r + c]);
}

TEST(Math, LookAtIsLeftHandedLookingDownPlusZ) {
    expectMat(lookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0}), Mat4{});
    // A camera at (0, 0, -10) looking at the origin sees the origin 10 units ahead.
    Mat4 v = lookAt({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    Vec3 o = transformPoint(v, {0, 0, 0});
    EXPECT_NEAR(o.z, 10, 1e-5f);
    // +X of the world is to the right in view space.
    EXPECT_GT(transformPoint(v, {1, 0, 0}).x, 0);
}

TEST(Math, LookAtWithUpAlongTheViewFallsBackToPlusZ) {
    // Looking straight down, the up vector is parallel to the view and their cross product is
    // zero, so it cannot give a sideways axis.
    Mat4 v = lookAt({0, 10, 0}, {0, 0, 0}, {0, 1, 0});
    // The right, up and forward axes are the rows of the view, hence the steps of 4 between
    // elements.
    Vec3 s{v.m[0], v.m[4], v.m[8]}, u{v.m[1], v.m[5], v.m[9]}, f{v.m[2], v.m[6], v.m[10]};
    EXPECT_NEAR(length(s), 1, 1e-5f);
    EXPECT_NEAR(length(u), 1, 1e-5f);
    EXPECT_NEAR(length(f), 1, 1e-5f);
    EXPECT_NEAR(dot(s, u), 0, 1e-5f);
    EXPECT_NEAR(dot(u, f), 0, 1e-5f);
    EXPECT_NEAR(u.z, 1, 1e-5f); // world +Z orthogonal to the downward view
}

TEST(Math, LookAtWithEyeOnTargetGivesZeroRows) {
    // With no direction to look in, the right and forward rows are zero rather than the NaNs of
    // dividing by a zero length. The up vector is still normalized, from 2 to 1.
    Mat4 v = lookAt({1, 1, 1}, {1, 1, 1}, {0, 2, 0});
    EXPECT_EQ(v.m[0], 0);
    EXPECT_EQ(v.m[4], 0);
    EXPECT_EQ(v.m[8], 0);
    EXPECT_EQ(v.m[2], 0);
    EXPECT_EQ(v.m[6], 0);
    EXPECT_EQ(v.m[10], 0);
    EXPECT_FLOAT_EQ(v.m[5], 1);
}

TEST(Math, PerspectiveMapsNearAndFarToMinusOneAndOne) {
    struct Case {
        float nearZ, farZ;
    } cases[] = {{0.1f, 100}, {1, 10}, {0.5f, 3000}};
    for (auto c : cases) {
        Mat4 p = perspective(0.8f, 0.75f, c.nearZ, c.farZ);
        // Element 11 puts the view-space z into w, so these depths are the values after the
        // division.
        EXPECT_NEAR(transformPoint(p, {0, 0, c.nearZ}).z, -1, 1e-4f);
        EXPECT_NEAR(transformPoint(p, {0, 0, c.farZ}).z, 1, 1e-3f);
        EXPECT_FLOAT_EQ(p.m[11], 1);
        EXPECT_FLOAT_EQ(p.m[0], p.m[5] * 0.75f); // height-to-width ratio on x
    }
}

TEST(Math, TransformPointDividesOnlyWhenWIsNeitherZeroNorOne) {
    Mat4 m;
    // Dividing here would give infinities; the point comes back undivided.
    m.m[15] = 0; // w = 0 for any point with no x, y, z in the w row
    EXPECT_EQ(transformPoint(m, {1, 2, 3}), (Vec3{1, 2, 3}));
    m.m[15] = 2;
    // w is 2, so (2, 4, 6) is halved to (1, 2, 3).
    EXPECT_EQ(transformPoint(m, {2, 4, 6}), (Vec3{1, 2, 3}));
    Mat4 t = translation({5, 5, 5});
    // A direction ignores the translation.
    EXPECT_EQ(rotateVector(t, {1, 2, 3}), (Vec3{1, 2, 3}));
}

TEST(Math, SlerpTakesTheShorterArcAndBlendsLinearlyWhenClose) {
    Quat q = quatNormalize({0.8f, 0.6f, 0, 0});
    // q and -q are the same rotation. Without flipping one sign, the halfway blend would cancel to
    // zero.
    Quat r = slerp(q, {-q.w, -q.x, -q.y, -q.z}, 0.5f);
    EXPECT_NEAR(r.w, q.w, 1e-5f);
    EXPECT_NEAR(r.x, q.x, 1e-5f);
    Quat a{1, 0, 0, 0};
    // Half of a 90 degree turn is 45 degrees: w is about 0.924 and y about 0.383.
    Quat b = quatFromAxisAngle({0, 1, 0}, float(M_PI) / 2);
    Quat h = slerp(a, b, 0.5f);
    Quat expect = quatFromAxisAngle({0, 1, 0}, float(M_PI) / 4);
    EXPECT_NEAR(h.w, expect.w, 1e-5f);
    EXPECT_NEAR(h.y, expect.y, 1e-5f);
    // The angle is so small that dividing by its sine would lose precision; the expected values
    // are plain weighted sums, x being 0.25 * 0.001.
    Quat c{1, 0, 0, 0}, d{0.999999f, 0.001f, 0, 0};
    Quat l = slerp(c, d, 0.25f);
    EXPECT_FLOAT_EQ(l.w, 0.75f * 1 + 0.25f * 0.999999f);
    EXPECT_FLOAT_EQ(l.x, 0.25f * 0.001f);
}
