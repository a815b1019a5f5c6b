// The blood's vertex and instance lists as the draws upload them: a burst's quad and its
// axes (towards the camera, sideways, the splash's rectangle, mirrored), its light capped,
// the mist's fading puffs, and the splats' fade in and out.
#include <gtest/gtest.h>

#include "remastered/effects/blood_draw.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// One vertex of the air's list: position, aUv, aColor, aExtra, aSide, aAlong, aLight.
struct AirVertex {
    const float* v;
    Vec3 position() const { return {v[0], v[1], v[2]}; }
    float uv(int k) const { return v[4 + k]; }
    float colour(int k) const { return v[8 + k]; }
    float extra(int k) const { return v[12 + k]; }
    Vec3 side() const { return {v[16], v[17], v[18]}; }
    Vec3 along() const { return {v[20], v[21], v[22]}; }
    float lightCap() const { return v[27]; }
};

class BloodDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera_.view = lookAt({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
        camera_.projection = perspective(1.0f, 0.5625f, 0.1f, 100);
        camera_.eye = {0, 0, -5};
    }
    void setUp(bool splash, Vec3 light = {0.2f, 0.2f, 0.2f}, bool oldLook = false) {
        BloodDraw::Setup s;
        s.splash.on = splash;
        s.oldLook = oldLook;
        s.splashTexture = splash ? &texture_ : nullptr;
        s.lightAt = [light](const Vec3&, Vec3& direction) {
            direction = {0, 1, 0};
            return light;
        };
        draw_.setUp(std::move(s));
    }
    AirVertex vertex(size_t i) const { return {draw_.airVertices().data() + i * kSplashFloats}; }
    size_t vertexCount() const { return draw_.airVertices().size() / kSplashFloats; }
    void build(std::span<const BloodBurst> bursts, std::span<const BloodDrop> drops, float time,
               Vec3 ambient = {0.1f, 0.1f, 0.1f}) {
        BloodDraw::AirFrame f;
        f.bursts = bursts;
        f.drops = drops;
        f.camera = &camera_;
        f.time = time;
        f.width = 320;
        f.height = 180;
        f.ambient = ambient;
        draw_.buildAir(f);
    }

    render::Camera camera_;
    gl::Texture texture_;
    BloodDraw draw_;
};

BloodBurst burstAlong(const Vec3& direction, float size = 0.55f) {
    BloodBurst b;
    b.origin = {0, 0, 0};
    b.direction = direction;
    b.size = size;
    b.startTime = 1;
    b.random = 0.25f;
    return b;
}

void expectNear(const Vec3& a, const Vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(BloodDrawTest, BurstFacesTheCameraAlongItsSprayOrTheCamerasUp) {
    setUp(false);
    struct Case {
        Vec3 spray, along;
        float radial;
    };
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 0}, 0},     // across the view: the side view
        {{0, 0, -1}, {0, 1, 0}, 1},    // straight at the camera: the camera's up, the front view
        {{0, 0.6f, -0.8f}, {0, 1, 0}, 0.4f},
    };
    for (const Case& c : cases) {
        const BloodBurst b[] = {burstAlong(c.spray)};
        build(b, {}, 1.2f);
        ASSERT_EQ(vertexCount(), 6u);
        const AirVertex v = vertex(0);
        expectNear(v.along(), c.along);
        EXPECT_NEAR(v.extra(1), c.radial, 1e-4f);
        EXPECT_NEAR(dot(v.side(), v.along()), 0, 1e-5f);
        expectNear(cross(v.side(), v.along()), normalize(camera_.eye - b[0].origin));
        // The procedural burst: its corner, seed and kind, its age over 0.4 s.
        EXPECT_FLOAT_EQ(v.uv(2), 0.25f);
        EXPECT_FLOAT_EQ(v.uv(3), 2);
        EXPECT_NEAR(v.extra(0), 0.5f, 1e-5f);
        EXPECT_FLOAT_EQ(v.colour(3), 0.95f);
        // Moved 5 cm towards the eye, the size along both axes.
        const Vec3 centre{0, 0, -0.05f};
        expectNear(v.position(), centre - v.side() * 0.55f - v.along() * 0.55f);
    }
}

TEST_F(BloodDrawTest, SplashSpansBothRectanglesScaledAndMirrored) {
    setUp(true);
    BloodBurst b = burstAlong({1, 0, 0}, 1.1f); // scale clamps to 1.3
    b.mirrored = true;
    b.variant = 1;
    const BloodBurst list[] = {b};
    build(list, {}, 1.1f);
    ASSERT_EQ(vertexCount(), 6u);
    const AirVertex lowLow = vertex(0), highHigh = vertex(2);
    // The default rectangles: side u -0.33..0.33, v -0.08..0.58; front v -0.33..0.33.
    EXPECT_NEAR(lowLow.uv(0), 0.33f, 1e-5f);   // mirrored x
    EXPECT_NEAR(lowLow.uv(1), -0.33f, 1e-5f);
    EXPECT_NEAR(highHigh.uv(1), 0.58f, 1e-5f);
    EXPECT_NEAR(lowLow.uv(2), -1.3f, 1e-5f);  // the scale, negative when mirrored
    EXPECT_FLOAT_EQ(lowLow.uv(3), 3);
    EXPECT_FLOAT_EQ(lowLow.colour(3), 1);
    EXPECT_NEAR(lowLow.extra(0), 0.1f, 1e-5f); // its age in seconds
    EXPECT_FLOAT_EQ(lowLow.extra(2), 1);         // its variant
    const Vec3 centre{0, 0, -0.05f};
    expectNear(lowLow.position(), centre + lowLow.side() * (-0.33f * 1.3f) + lowLow.along() * (-0.33f * 1.3f));
    // The old look keeps the procedural burst even with the atlas loaded.
    setUp(true, {0.2f, 0.2f, 0.2f}, true);
    build(list, {}, 1.1f);
    ASSERT_EQ(vertexCount(), 6u);
    EXPECT_FLOAT_EQ(vertex(0).uv(3), 2);
}

TEST_F(BloodDrawTest, BurstWithoutASideAxisIsLeftOutAndLightIsCapped) {
    // The camera's up along the view line gives no side for a spray at the camera.
    camera_.view = lookAt({0, 5, 0}, {0, 0, 0}, {0, 0, 1});
    camera_.eye = {0, 5, 0};
    camera_.view.m[1] = 0, camera_.view.m[5] = 1, camera_.view.m[9] = 0;
    setUp(false);
    const BloodBurst b[] = {burstAlong({0, 1, 0})};
    build(b, {}, 1);
    EXPECT_EQ(vertexCount(), 0u);

    SetUp();
    setUp(false, {2, 1, 0});
    const BloodBurst c[] = {burstAlong({1, 0, 0})};
    build(c, {}, 1, {0.5f, 0, 0});
    ASSERT_EQ(vertexCount(), 6u);
    // The largest channel of ambient and light is 2.5: everything is scaled by 0.4.
    EXPECT_NEAR(vertex(0).lightCap(), 0.4f, 1e-5f);
    EXPECT_NEAR(vertex(0).colour(0), 0.8f, 1e-5f);
    EXPECT_NEAR(vertex(0).colour(1), 0.4f, 1e-5f);
}

TEST_F(BloodDrawTest, MistFadesAndGrowsWhileDropsStayOpaque) {
    setUp(false);
    struct Case {
        uint8_t mist;
        float age, alpha, kind;
    };
    const Case cases[] = {{1, 0, 0.3f, 1}, {1, 0.25f, 0.075f, 1}, {1, 0.5f, 0, 1}, {0, 0.25f, 1, 0}};
    for (const Case& c : cases) {
        BloodDrop d;
        d.position = {0, 0, 0};
        d.velocity = {0, -2, 0};
        d.size = 0.1f;
        d.life = 0.5f;
        d.age = c.age;
        d.mist = c.mist;
        const BloodDrop list[] = {d};
        build({}, list, 1);
        ASSERT_EQ(vertexCount(), 6u);
        EXPECT_NEAR(vertex(0).colour(3), c.alpha, 1e-5f) << int(c.mist) << " " << c.age;
        // The shader's face normal, side x along, points at the eye.
        EXPECT_GT(dot(cross(vertex(0).side(), vertex(0).along()), camera_.eye - d.position), 0);
        EXPECT_FLOAT_EQ(vertex(0).uv(3), c.kind);
        if (c.mist) {
            EXPECT_NEAR(vertex(0).extra(0), 0.1f * (1 + 1.5f * c.age / 0.5f), 1e-5f);
        }
    }
}

TEST(BloodSplats, FadeInOverATenthAndAHalfAndOutBetweenFourteenAndTwentySeconds) {
    struct Case {
        float age, alpha;
    };
    const Case cases[] = {{0, 0}, {0.075f, 0.5f}, {0.15f, 1}, {14, 1}, {17, 0.5f}, {20, 0}, {25, 0}, {-1, 0}};
    for (const Case& c : cases) EXPECT_NEAR(splatAlpha(c.age), c.alpha, 1e-5f) << c.age;

    BloodDraw draw;
    BloodSplat s;
    s.position = {1, 2, 3};
    s.direction[0] = 0.6f;
    s.direction[1] = 0.8f;
    s.size = 0.3f;
    s.stretch = 1.5f;
    s.birth = 10;
    s.variant = 42;
    BloodSplat gone = s;
    gone.birth = -20;
    const BloodSplat splats[] = {s, gone};
    draw.buildSplats(splats, 27);
    const std::vector<float>& i = draw.splatInstances();
    ASSERT_EQ(i.size(), size_t(kSplatFloats)); // the one 37 s old is left out
    const float want[kSplatFloats] = {1, 2, 3, 0.3f, 0.6f, 0.8f, 1.5f, 42, 0, 0, 0, 0.5f, 17, 0.45f, 0.1f, 0};
    for (int k = 0; k < kSplatFloats; ++k) EXPECT_NEAR(i[size_t(k)], want[k], 1e-5f) << k;
}

} // namespace
