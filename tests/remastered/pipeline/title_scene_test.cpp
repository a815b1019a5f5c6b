// The 3D title's camera and its composite's blur and fade over the title's progress.
#include <gtest/gtest.h>

#include <cmath>

#include "remastered/pipeline/modern_pipeline.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

Mat4 perspectiveOf() {
    Mat4 p;
    for (float& v : p.m) v = 0;
    p.m[0] = 1.5f;
    p.m[5] = 2.0f;
    p.m[10] = 1.01f;
    p.m[11] = 1;
    p.m[14] = -1.5f;
    return p;
}

} // namespace

TEST(TitleProjection, PerspectiveWhileFlyingOrthographicOnceLanded) {
    const Mat4 p = perspectiveOf();
    // landedAt 0.2: the blend starts at progress 0.1 and is whole at 0.22.
    EXPECT_EQ(titleProjection(p, 10, 0.05f, 0.2f), p);
    const Mat4 o = titleProjection(p, 10, 0.5f, 0.2f);
    EXPECT_FLOAT_EQ(o.m[0], 0.15f);
    EXPECT_FLOAT_EQ(o.m[5], 0.2f);
    EXPECT_FLOAT_EQ(o.m[10], 0.014440433f);
    EXPECT_FLOAT_EQ(o.m[14], -1.0216607f);
    EXPECT_FLOAT_EQ(o.m[11], 0);
    EXPECT_FLOAT_EQ(o.m[15], 1);
    // Halfway through the blend (a = 0.5, smoothstep 0.5).
    const Mat4 half = titleProjection(p, 10, 0.16f, 0.2f);
    EXPECT_NEAR(half.m[11], 0.5f, 1e-5);
    EXPECT_NEAR(half.m[0], 0.5f * 1.5f + 0.5f * 0.15f, 1e-5);
    // Below 0: landed; landedAt not above 0 counts as 0.5; a near distance counts as 0.5 m.
    EXPECT_EQ(titleProjection(p, 10, -1, 0.2f), o);
    EXPECT_NEAR(titleProjection(p, 10, 0.25f, 0).m[11], 1, 1e-6) << "landed at 0.5: a = 0";
    EXPECT_FLOAT_EQ(titleProjection(p, 0.1f, 1, 0.2f).m[0], 3.0f);
}

TEST(TitleFade, FadesInSharpensAndBlursOut) {
    struct Case {
        float progress, landedAt, leavingAt;
        float blur, fade;
    } cases[] = {
        {-1, 0.2f, 0.8f, 0, 1},     // no title running: sharp and whole
        {0, 0.2f, -1, 0, 0.25f},    // the first frame: three quarters faded
        {0.2f, 0.2f, -1, 0, 1},     // landed
        {0.5f, 0.2f, 0.8f, 0, 1},   // steady
        {1, 0.2f, 0.8f, 22, 0},     // gone: the whole blur at 1080 lines
        {0.175f, 0, -1, 0, 0.625f}, // landedAt 0 counts as 0.35: halfway in
    };
    for (const Case& c : cases) {
        const TitleFade f = titleFade(c.progress, c.landedAt, c.leavingAt, 1080);
        EXPECT_NEAR(f.blur, c.blur, 1e-4) << c.progress;
        EXPECT_NEAR(f.fade, c.fade, 1e-4) << c.progress;
    }
    const TitleFade leaving = titleFade(0.9f, 0.2f, 0.8f, 2160);
    const float v = (std::exp(1.25f) - 1) / (std::exp(2.5f) - 1);
    EXPECT_NEAR(leaving.fade, 1 - v, 1e-5);
    EXPECT_NEAR(leaving.blur, std::sqrt(v) * 44, 1e-3) << "the radius follows the height";
}
