// The lens flares: which beams flare and how strongly (worked out by hand), and, drawn on a
// small fixture, how much of the flare a covering of the lens hides, how the distance fog dims
// it and where its ghosts fall.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "remastered/effects/lens_flares.h"
#include "remastered/pipeline/effect_lighting.h"
#include "shaders/modern.h"
#include "effect_targets_fixture.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

FlareBeam beamAt(const Vec3& apex, const Vec3& axis, float flash = 0) {
    FlareBeam b;
    b.apex = apex;
    b.axis = normalize(axis);
    b.colour = {1, 1, 1};
    b.spread = 0.3f;
    b.flash = flash;
    b.flashRadius = 0.4f;
    return b;
}

} // namespace

TEST(LensFlares, WeightOfABeamSeenFromTheEye) {
    struct Case {
        const char* name;
        FlareBeam beam;
        float weight;
    };
    const Vec3 eye{0, 0, 0};
    const float w = std::atan(0.3f);
    const Case cases[] = {
        {"no flash, 15 m straight down its axis", beamAt({0, 0, 15}, {0, 0, -1}), 0.5f},
        {"no flash, 60 degrees off its axis", beamAt({0, 0, 15}, {0, std::sqrt(3.0f), -1}), 0.125f * 0.5f},
        {"pointing away", beamAt({0, 0, 15}, {0, 0, 1}), 0},
        {"side on", beamAt({0, 0, 15}, {1, 0, 0}), 0},
        {"its lamp within 0.3 m", beamAt({0, 0, 0.2f}, {0, 0, -1}), 0},
        {"a flash seen down its axis", beamAt({0, 0, 40}, {0, 0, -1}, 2), 1},
        // Past 2.2 half-angles the cone's edge is over, even facing the eye.
        {"a flash seen far off its cone",
         beamAt({0, 0, 15}, {0, std::sin(2.3f * w), -std::cos(2.3f * w)}, 2), 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(flareWeight(c.beam, eye, coneFalloff), c.weight, 1e-4) << c.name;
}

TEST(LensFlares, TheEightStrongestLensesWithTheirColoursAndRadii) {
    std::vector<FlareBeam> beams;
    for (int i = 0; i < 10; ++i) beams.push_back(beamAt({0, 0, 5 + 5 * float(i)}, {0, 0, -1}));
    beams.push_back(beamAt({0, 0, 8}, {0, 0, 1})); // away: never among them
    beams[3].colour = {4, 2, 1};
    beams[3].flash = 1;
    beams[3].flashAt = 1;
    const Mat4 view = lookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    const FlareLenses l = flareLenses(beams, view, {0, 0, 0}, 2, 0.5f, coneFalloff);
    ASSERT_EQ(l.count, kMaxFlares);
    // The flash down its axis weighs 1 (first); the others fall with the distance.
    EXPECT_FLOAT_EQ(l.position[0][3], 1 * 2 * 0.5f);
    // Its lens 0.05 m past the flash offset towards the eye, in view space.
    EXPECT_NEAR(l.position[0][2], 20 - 1.05f, 1e-4);
    EXPECT_FLOAT_EQ(l.colour[0][0], 2);
    EXPECT_FLOAT_EQ(l.colour[0][1], 1);
    EXPECT_FLOAT_EQ(l.colour[0][2], 0.5f);
    EXPECT_FLOAT_EQ(l.colour[0][3], 0.2f); // half its flash radius
    EXPECT_FLOAT_EQ(l.colour[1][3], 0.12f);
    for (int i = 2; i < l.count; ++i) EXPECT_LE(l.position[size_t(i)][3], l.position[size_t(i - 1)][3]) << i;
    // The farthest two (45 and 50 m) are left out.
    for (int i = 0; i < l.count; ++i) EXPECT_LT(l.position[size_t(i)][2], 44) << i;
    EXPECT_EQ(flareLenses({}, view, {0, 0, 0}, 1, 1, coneFalloff).count, 0);
}

namespace {

constexpr int kSide = 64;

// A lens 5 m ahead on the centre of a texel near the middle of a 64 x 64 view; its
// visibility taps (4 pixels round it) fall on texel centres.
class FlareGl : public vorn::test::EffectTargetsGl {
protected:
    void SetUp() override {
        vorn::test::EffectTargetsGl::SetUp();
        makeTargets(kSide, kSide);
        ASSERT_TRUE(program_.build("modern.lensFlare", shaders::kLensFlareVS, shaders::kLensFlareFS));
        glGenVertexArrays(1, &vao_);
        flares_.setUp(&program_, vao_);
    }
    void TearDown() override {
        glDeleteVertexArrays(1, &vao_);
        vorn::test::EffectTargetsGl::TearDown();
    }
    Mat4 projection() const { return perspective(1.5707964f, 1, 0.1f, 100); }
    // The scene's depth: far, but for the columns left of `covered` where a wall stands 1 m
    // ahead (in front of the lens).
    void cover(int covered) { sceneDepth(1, 0, 0, covered, kSide, windowDepth(projection(), 1)); }
    // The flare's light added over black: its sum over the picture, and the picture.
    double draw(const Vec3& lensInView, const FlareLook& look = {}, bool fog = false,
                std::vector<float>* picture = nullptr) {
        FlareLenses lenses;
        lenses.count = 1;
        lenses.position[0] = {lensInView.x, lensInView.y, lensInView.z, 1};
        lenses.colour[0] = {1, 1, 1, 0.625f}; // 4 pixels at 5 m
        clearColour(0, 0, 0, 0);
        FlareFrame f;
        f.projection = projection();
        f.lenses = &lenses;
        f.look = look;
        f.fog = fog;
        f.fogStart = 0;
        f.fogEnd = 10;
        f.sceneDepth = scene_.depthTexture();
        f.width = f.height = kSide;
        EXPECT_TRUE(flares_.draw(f));
        std::vector<float> out = readColour();
        const double sum = greenSum(out);
        if (picture) *picture = std::move(out);
        return sum;
    }
    // The view-space point 5 m ahead on the centre of texel (32, 32).
    static Vec3 middle() { return {(32.5f / 32 - 1) * 5, (32.5f / 32 - 1) * 5, 5}; }

    gl::Program program_;
    GLuint vao_ = 0;
    LensFlares flares_;
};

} // namespace

// The 13 taps round the lens: a wall over the columns left of the lens hides 4 of them, one
// over its own column too 9, one over the whole view all 13.
TEST_F(FlareGl, AsMuchOfTheFlareAsTheLensIsSeen) {
    struct Case {
        int covered;   // columns of wall from the left
        double shown; // share of the flare left
    };
    cover(0);
    const double whole = draw(middle());
    ASSERT_GT(whole, 1);
    const Case cases[] = {{32, 9.0 / 13}, {33, 4.0 / 13}, {kSide, 0}};
    for (const Case& c : cases) {
        cover(c.covered);
        EXPECT_NEAR(draw(middle()) / whole, c.shown, 0.01) << c.covered << " columns covered";
    }
}

TEST_F(FlareGl, TheFogDimsItTowardsAThirdAndItsGhostsLieAcrossTheCentre) {
    cover(0);
    const double clear = draw(middle());
    // Halfway into a fog of 0..10 m: 0.35 + 0.65 x 0.5.
    EXPECT_NEAR(draw(middle(), {}, true) / clear, 0.675, 0.01);
    // A lamp up and right: the glare there, the far ghosts (places -0.95, -1.3, -1.7) down and
    // left across the centre; with no ghosts that side stays dark.
    const Vec3 lamp{2.5f, 2.5f, 5}; // (0.5, 0.5) on the screen
    std::vector<float> with, without;
    draw(lamp, {}, false, &with);
    draw(lamp, {1, 1, 0}, false, &without);
    auto sumIn = [](const std::vector<float>& p, int x0, int x1) {
        double s = 0;
        for (int y = x0; y < x1; ++y)
            for (int x = x0; x < x1; ++x) s += p[size_t((y * kSide + x) * 4 + 1)];
        return s;
    };
    EXPECT_GT(sumIn(with, 44, 52), 1) << "no glare at the lamp";
    EXPECT_GT(sumIn(with, 4, 22), 0.05) << "no ghost across the centre";
    EXPECT_LT(sumIn(without, 4, 22), 1e-3);
}
