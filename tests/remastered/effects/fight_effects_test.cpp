// The fight effects' rules that need no GL: the hit looks' elements and lifetimes, the sheet
// frames of the sprite look, the trail spline, the fireball's flip-book frame and its move
// into view, the kinds the dynamic-mesh pass leaves out, the explosions' blasts, the glass
// breaks' bookkeeping and the markers' pulse.
#include <gtest/gtest.h>

#include <cmath>

#include "app/core/switches.h"
#include "remastered/effects/dynamic_sprites.h"
#include "remastered/effects/explosion_shells.h"
#include "remastered/effects/glass_shards.h"
#include "remastered/effects/guide_arrows.h"
#include "remastered/effects/hit_looks.h"
#include "remastered/effects/hit_sparks.h"
#include "remastered/effects/missile_flames.h"
#include "remastered/effects/pickup_marks.h"
#include "remastered/effects/special_trails.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using vorn::test::LogCapture;

namespace {

// A camera at the eye looking down +z (view space looks down +z), 60 degrees high, 4:3.
render::Camera cameraAt(const Vec3& eye, const Vec3& target) {
    render::Camera c;
    c.eye = eye;
    c.view = lookAt(eye, target, {0, 1, 0});
    c.projection = perspective(60 * 3.14159265f / 180, 4.0f / 3.0f, 0.1f, 500);
    return c;
}

int countKind(const std::vector<HitLookVertex>& v, HitLookKind kind) {
    int n = 0;
    for (const HitLookVertex& x : v) n += int(x.pos[3] + 0.5f) == int(kind);
    return n / 6;
}

} // namespace

TEST(FightEffects, HitLifetimesInBothLooks) {
    struct Case {
        int strong, warp;
        bool blocked;
        float remaster;
    } cases[] = {{0, 0, false, 0.5f}, {1, 0, false, 0.65f}, {0, 2, false, 0.65f}, {0, 1, false, 0.5f},
                 {0, 0, true, 0.4f},  {3, 0, true, 0.52f}};
    for (const Case& c : cases) {
        HitState h;
        h.strong = c.strong;
        h.warp = c.warp;
        h.blocked = c.blocked;
        EXPECT_NEAR(hitLifetime(h, HitLook::Remaster, {}, {}), c.remaster, 1e-6) << c.strong << c.warp << c.blocked;
    }
    // The sprite look: 12 frames, step 2 (six key frames), 0.28 s: 0.28 x 6.5 / 6 + 0.01.
    HitState h;
    h.lifetime = 0.28f;
    EXPECT_NEAR(hitLifetime(h, HitLook::Sprite, {12, 2}, {16, 4}), 0.28f * 6.5f / 6 + 0.01f, 1e-6);
    h.strong = 2;
    EXPECT_NEAR(hitLifetime(h, HitLook::Sprite, {12, 2}, {16, 4}), 0.28f * 4.5f / 4 + 0.01f, 1e-6);
    std::vector<HitState> list(2);
    list[0].birth = 0;
    list[1].birth = 0.2f;
    dropExpiredHits(list, 0.55f, HitLook::Remaster, {}, {});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FLOAT_EQ(list[0].birth, 0.2f);
}

TEST(FightEffects, HitElementsAndSparkCounts) {
    SwitchOverride bright(Switch::HitBright, "1");
    HitLooks looks;
    EXPECT_FLOAT_EQ(looks.brightness(), 1.0f);
    const render::Camera cam = cameraAt({0, 1.5f, -4}, {0, 1.2f, 0});
    const HitLooks::View view = HitLooks::View::of(cam.view, cam.projection, cam.eye, 480);
    struct Case {
        bool blocked, strong;
        float age;
        int flash, glint, sparksAtMost, rings;
    } cases[] = {
        {false, false, 0.005f, 1, 1, 28, 0}, // ordinary: flash, glint, sparks, no ring
        {true, false, 0.05f, 1, 0, 16, 2},   // blocked: no glint, 16 sparks, two arcs
        {false, true, 0.08f, 1, 1, 44, 3},   // strong: three rings
        {true, true, 0.05f, 1, 0, 44, 2},    // strong and blocked: 44 sparks, two arcs
        {false, false, 0.2f, 0, 0, 28, 0},   // past the flash and the glint
        {false, false, 0.5f, 0, 0, 0, 0},    // every spark's life is over
    };
    for (const Case& c : cases) {
        HitLooks::Hit h;
        h.position = {0, 1.2f, 0};
        h.direction = {1, 0, 0};
        h.age = c.age;
        h.seed = 12.5f;
        h.blocked = c.blocked;
        h.strong = c.strong;
        looks.clearVertices();
        looks.buildElements(h, view);
        const auto& v = looks.vertices();
        EXPECT_EQ(countKind(v, HitLookKind::Flash), c.flash) << c.blocked << c.strong << c.age;
        EXPECT_EQ(countKind(v, HitLookKind::Glint), c.glint) << c.blocked << c.strong << c.age;
        EXPECT_LE(countKind(v, HitLookKind::Spark), c.sparksAtMost) << c.blocked << c.strong << c.age;
        if (c.sparksAtMost > 0 && c.age >= 0.025f && c.age < 0.1f) {
            EXPECT_GT(countKind(v, HitLookKind::Spark), c.sparksAtMost / 2);
        }
        EXPECT_EQ(countKind(v, HitLookKind::Ring), c.rings) << c.blocked << c.strong << c.age;
    }
    // All the sparks of an ordinary hit at its start (none has a delay of more than 25 ms):
    // the 28 of the burst, in index order after the flash and the glint.
    HitLooks::Hit h;
    h.position = {0, 1.2f, 0};
    h.age = 0.03f;
    h.seed = 3;
    looks.clearVertices();
    looks.buildElements(h, view);
    EXPECT_EQ(countKind(looks.vertices(), HitLookKind::Spark), 28);
    EXPECT_EQ(int(looks.vertices().front().pos[3]), int(HitLookKind::Flash));
    // The brightness multiplies the colour, not the flash's white core (a parameter).
    SwitchOverride dark(Switch::HitBright, "-2");
    HitLooks off;
    EXPECT_FLOAT_EQ(off.brightness(), 0.0f);
    off.buildElements(h, view);
    ASSERT_FALSE(off.vertices().empty());
    EXPECT_EQ(off.vertices()[0].colour[0], 0.0f);
    EXPECT_GT(off.vertices()[0].par[2], 0.0f);
}

TEST(FightEffects, AHitAlongTheLineOfSightKeepsItsSeedsAngle) {
    HitLooks looks;
    const render::Camera cam = cameraAt({0, 1.2f, -4}, {0, 1.2f, 0});
    const HitLooks::View view = HitLooks::View::of(cam.view, cam.projection, cam.eye, 480);
    HitLooks::Hit h;
    h.position = {0, 1.2f, 0};
    h.direction = {0, 0, 1}; // straight away from the camera: no screen direction
    h.age = 0.05f;
    h.seed = 40;
    h.blocked = true;
    looks.buildElements(h, view);
    std::vector<float> first;
    for (const auto& v : looks.vertices())
        if (int(v.pos[3] + 0.5f) == int(HitLookKind::Ring)) first.push_back(v.par[3]);
    looks.clearVertices();
    looks.buildElements(h, view);
    std::vector<float> second;
    for (const auto& v : looks.vertices())
        if (int(v.pos[3] + 0.5f) == int(HitLookKind::Ring)) second.push_back(v.par[3]);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    const float r = std::sin(40 * 12.9898f + 339.471f) * 43758.5453f;
    EXPECT_NEAR(first[0], (r - std::floor(r)) * 6.2832f + 3.1416f, 1e-3);
}

TEST(FightEffects, SheetFramesOfTheSpriteLook) {
    FxSheet s;
    s.frames = 12;
    s.steps = 2;
    struct Case {
        float age;
        int frame;
        bool shown;
    } cases[] = {{0, 0, true}, {0.05f, 2, true}, {0.233f, 10, true}, {0.28f, 10, true}, {0.30f, 10, true},
                 {0.304f, 10, false}};
    for (const Case& c : cases) {
        SheetFrame f;
        EXPECT_EQ(sheetFrameAt(s, c.age, 0.28f, f), c.shown) << c.age;
        if (c.shown) {
            EXPECT_EQ(f.frame, c.frame) << c.age;
        }
    }
    // Frame 11 never shows.
    for (float a = 0; a < 0.31f; a += 0.001f) {
        SheetFrame f;
        if (sheetFrameAt(s, a, 0.28f, f)) {
            EXPECT_LE(f.frame, 10) << a;
        }
    }
}

TEST(FightEffects, TheTrailSplineOfThreePointsIsNinePointsAndSixteenTriangles) {
    const std::vector<TrailPoint> three = {{{0, 1, 0}, 0}, {{1, 1, 0}, 0.1f}, {{2, 1.5f, 0}, 0.2f}};
    std::vector<TrailPoint> smooth;
    smoothTrail(three, smooth);
    ASSERT_EQ(smooth.size(), 9u);
    EXPECT_EQ(smooth[0].position, three[0].position); // t = 0 of each segment is its start
    EXPECT_EQ(smooth[4].position, three[1].position);
    EXPECT_EQ(smooth[8].position, three[2].position);
    // The first segment's middle: its start counts twice (no point before it), which pulls the
    // curve back: 0.5 (0.5 + 0.5 - 0.125).
    EXPECT_NEAR(smooth[2].position.x, 0.4375f, 1e-5);
    EXPECT_NEAR(smooth[2].time, 0.05f, 1e-6);
    // Through the keeping: three samples 1 cm or more apart, one per frame.
    SpecialTrails trails;
    int tag = 0;
    const render::TrailsIdentity key(&tag);
    for (int k = 0; k < 3; ++k) {
        const render::TrailLight sample{key, 1, three[size_t(k)].position, {0, 0, 1}};
        trails.keep(std::span(&sample, 1), 0.1f * float(k));
    }
    ASSERT_EQ(trails.trails().size(), 1u);
    ASSERT_EQ(trails.trails()[0].points.size(), 3u);
    trails.buildRibbons({0, 1, -5}, 0.2f);
    EXPECT_EQ(trails.vertices().size() / 8, 16u * 3);
    // Every cross-section faces the camera: its side axis is square to the view line.
    for (size_t i = 0; i + 8 <= trails.vertices().size(); i += 48) {
        const float* v = &trails.vertices()[i];
        const Vec3 a{v[0], v[1], v[2]}, b{v[8], v[9], v[10]};
        const Vec3 mid = (a + b) * 0.5f;
        EXPECT_NEAR(dot(normalize(b - a), normalize(mid - Vec3{0, 1, -5})), 0.0f, 0.05f);
    }
}

TEST(FightEffects, TrailsKeepTheirPointsAndCap) {
    SpecialTrails trails;
    int tags[26];
    LogCapture log;
    // A source that stops moving adds no points and its ribbon ages out over a second.
    const render::TrailLight still{render::TrailsIdentity(&tags[0]), 0, {1, 1, 1}, {}};
    for (int k = 0; k < 5; ++k) trails.keep(std::span(&still, 1), 0.016f * float(k));
    EXPECT_EQ(trails.trails()[0].points.size(), 1u);
    // Reported again after frames without it for more than 0.06 s: a new ribbon.
    trails.keep({}, 0.15f);
    const render::TrailLight moved{render::TrailsIdentity(&tags[0]), 0, {2, 1, 1}, {}};
    trails.keep(std::span(&moved, 1), 0.2f);
    EXPECT_EQ(trails.trails().size(), 2u);
    // 25 trails at once: the oldest goes.
    std::vector<render::TrailLight> many;
    for (int i = 1; i < 26; ++i) many.push_back({render::TrailsIdentity(&tags[i]), i, {float(i), 1, 0}, {}});
    trails.keep(many, 0.25f);
    EXPECT_EQ(trails.trails().size(), kMaxSpecialTrails);
    EXPECT_EQ(trails.trails().back().number, 25);
    // Nothing reported: everything fades within a second of the last points, said once.
    const render::TrailLight next{render::TrailsIdentity(&tags[25]), 25, {25, 1, 0.5f}, {}};
    trails.keep(std::span(&next, 1), 0.26f);
    EXPECT_EQ(trails.trails().back().points.size(), 2u);
    trails.keep({}, 0.5f);
    trails.keep({}, 1.4f);
    EXPECT_TRUE(trails.trails().empty());
    EXPECT_EQ(log.count("modern: special move trails faded"), 1) << log.all();
}

TEST(FightEffects, FireballFramesFromTheFlipBook) {
    ExplosionAtlas a; // 33 frames, 9 keys, 4 steps
    struct Case {
        float f;
        int frame, next;
        float mix;
    } cases[] = {{2.6f, 10, 11, 0.4f}, {8.0f, 32, 32, 0}, {9.5f, 32, 32, 0}, {0, 0, 1, 0}, {-1, 0, 1, 0}, {0.1f, 0, 1, 0.4f}};
    for (const Case& c : cases) {
        const FireballFrame f = fireballFrame(a, c.f);
        EXPECT_EQ(f.frame, c.frame) << c.f;
        EXPECT_EQ(f.next, c.next) << c.f;
        EXPECT_NEAR(f.mix, c.mix, 1e-5) << c.f;
    }
}

TEST(FightEffects, AFireballIsMovedIntoViewAndPulledForward) {
    const render::Camera cam = cameraAt({0, 0, 0}, {0, 0, 1});
    auto quadAt = [](const Vec3& c) {
        std::vector<render::DynamicVertex> v(4);
        const Vec3 corners[4] = {{-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
        for (int k = 0; k < 4; ++k) v[size_t(k)].position = c + corners[k];
        return v;
    };
    // 5 m ahead, far to the side: inside 85 % of the view's half width at that depth (and
    // then pulled towards the eye along its view line).
    {
        auto v = quadAt({10, 0, 5});
        const FireballMove m = moveFireballIntoView(v, {10, 0, 5}, cam);
        const float halfWidth = 5 / std::fabs(cam.projection[0]);
        EXPECT_NEAR(m.centre.x, 0.85f * halfWidth, 1e-3);
        EXPECT_NEAR(m.centre.z, 5, 1e-4);
        EXPECT_GT(m.moved, 0.5f);
        const Vec3 drawn = (v[0].position + v[2].position) * 0.5f;
        EXPECT_NEAR(drawn.x / drawn.z, 0.85f / std::fabs(cam.projection[0]), 1e-3);
    }
    // 20 m away: not moved into view, but pulled 2.5 m nearer at the same size on the screen.
    {
        auto v = quadAt({0, 0, 20});
        const FireballMove m = moveFireballIntoView(v, {0, 0, 20}, cam);
        EXPECT_FLOAT_EQ(m.scale, 1.0f);
        EXPECT_EQ(m.moved, 0.0f);
        EXPECT_NEAR(v[0].position.z, 17.5f, 1e-4);
        EXPECT_NEAR(v[0].position.x / v[0].position.z, -1.0f / 20, 1e-5);
    }
    // 10 m ahead: drawn 2.5 m nearer; 3 m ahead: not pulled.
    {
        auto v = quadAt({0, 0, 10});
        moveFireballIntoView(v, {0, 0, 10}, cam);
        EXPECT_NEAR(v[1].position.z, 7.5f, 1e-4);
        auto w = quadAt({0, 0, 3});
        moveFireballIntoView(w, {0, 0, 3}, cam);
        EXPECT_NEAR(w[1].position.z, 3.0f, 1e-4);
    }
}

TEST(FightEffects, TheKindsTheModernEffectsReplace) {
    using K = render::EffectKind;
    DynamicRules on; // every modern effect on
    struct Case {
        K kind;
        bool withEffectsOn;
    } cases[] = {{K::BlobShadow, true}, {K::SkyDome, true},  {K::Rain, false},         {K::GfxSprite, true},
                 {K::SmokeColumn, false}, {K::BlowTrail, false}, {K::ExplosionFire, true}, {K::Blood, false},
                 {K::HitSpark, false},  {K::LightSprite, true}, {K::Sparks, true}};
    for (const Case& c : cases) EXPECT_EQ(dynamicKindDrawn(c.kind, on), c.withEffectsOn) << int(c.kind);
    DynamicRules off;
    off.shadowLamps = off.nightSky = true;
    off.rain = off.smoke = off.trails = off.blood = off.hits = false;
    off.rainPresence = 0.5f;
    for (K k : {K::Rain, K::SmokeColumn, K::BlowTrail, K::Blood, K::HitSpark}) EXPECT_TRUE(dynamicKindDrawn(k, off));
    EXPECT_FALSE(dynamicKindDrawn(K::BlobShadow, off));
    EXPECT_FALSE(dynamicKindDrawn(K::SkyDome, off));
    off.rainPresence = 0.4f;
    EXPECT_FALSE(dynamicKindDrawn(K::Rain, off));
    // The sprite hit look with its sheets missing shows the 2001 hit sprites.
    DynamicRules sprite;
    sprite.hitSheets = false;
    EXPECT_TRUE(dynamicKindDrawn(K::HitSpark, sprite));
    for (int v : {1, 25, 28, 29, 30}) EXPECT_TRUE(dynamicsHiddenInView(v));
    EXPECT_FALSE(dynamicsHiddenInView(0));
}

TEST(FightEffects, ExplosionsBecomeBlastsOnce) {
    const render::Camera cam = cameraAt({0, 2, -5}, {0, 1, 0});
    std::vector<HitBlast> blasts;
    LogCapture log;
    // The same explosion reported on 30 frames: one blast, one line.
    for (int k = 0; k < 30; ++k) {
        const render::WorldExplosion e{{1, 1, 2}, float(k) / 60, 2.0f, 0.0f};
        registerExplosions(std::span(&e, 1), blasts, float(k) / 60, cam);
    }
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(log.count("modern: explosion at (1.00,1.00,2.00)"), 1) << log.all();
    EXPECT_TRUE(log.contains("smoke from 0.00 (the game's ground)")) << log.all();
    // 0.4 m apart at once: one blast with the larger strength; 0.6 m apart: two.
    blasts.clear();
    const render::WorldExplosion close[2] = {{{0, 1, 0}, 0, 1, -1e31f}, {{0.4f, 1, 0}, 0, 3, -1e31f}};
    registerExplosions(close, blasts, 5, cam);
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_FLOAT_EQ(blasts[0].strength, 3);
    EXPECT_FLOAT_EQ(blasts[0].groundHeight, 0); // no ground: 1 m under it
    const render::WorldExplosion apart{{0.6f, 1, 0}, 0, 1, 0};
    registerExplosions(std::span(&apart, 1), blasts, 5, cam);
    EXPECT_EQ(blasts.size(), 2u);
    // A ninth explosion while eight are listed drops the oldest.
    blasts.clear();
    for (int k = 0; k < 9; ++k) {
        const render::WorldExplosion e{{float(k) * 3, 1, 0}, 0, 1, 0};
        registerExplosions(std::span(&e, 1), blasts, 10, cam);
    }
    ASSERT_EQ(blasts.size(), kMaxBlasts);
    EXPECT_FLOAT_EQ(blasts.front().position.x, 3);
    EXPECT_NEAR(explosionSeed({0, 0, 1}), std::fmod(78.233f, 97.0f), 1e-4);
}

TEST(FightEffects, GlassBreaksAreKnownOnceAndAgeOut) {
    GlassTable table;
    table["stage1:car01"] = std::vector<GlassPane>(72, GlassPane{0, 1, 0, 0, 0, 1});
    table["stage1:crate01"] = std::vector<GlassPane>(3, GlassPane{0, 0.6f, 0, 1, 0, 0});
    GlassShards shards;
    shards.setUp(nullptr, &table, std::nullopt);
    const render::Camera cam = cameraAt({0, 2, -5}, {0, 1, 0});
    auto breakOf = [](const std::string& name, const Vec3& at, float age, bool blown) {
        render::GlassBreak g;
        g.name = name;
        g.box = {at.x, at.y + 0.7f, at.z, 0.9f, 0.7f, 1.8f};
        g.time = age;
        g.flag = blown;
        g.world = translation(at);
        return g;
    };
    GlassShards::Frame f;
    f.stageId = "stage1";
    f.camera = &cam;
    LogCapture log;
    // The same prop reported for 4 s (the stage lists it while its break is young): one shower.
    for (int k = 0; k < 40; ++k) {
        const render::GlassBreak g = breakOf("car01", {3.5f, 0, 17}, float(k) * 0.1f, true);
        f.breaks = std::span(&g, 1);
        f.time = 100 + float(k) * 0.1f;
        shards.update(f);
    }
    ASSERT_EQ(shards.active().size(), 1u);
    EXPECT_EQ(log.count("modern: glass of stage1:car01 blown up (144 shards) at (3.50,0.00,17.00), ground 0.00"), 1)
        << log.all();
    EXPECT_EQ(shards.pointCount(), 72u);
    EXPECT_FLOAT_EQ(shards.active()[0].start, 100);
    // Another break of the same prop 0.6 m away is another shower; one first seen older than
    // 4 s, or of a prop the table does not list, makes none.
    const render::GlassBreak more[3] = {breakOf("car01", {4.1f, 0, 17}, 0, false), breakOf("crate01", {2, 0, 4}, 4.5f, false),
                                        breakOf("door01", {0, 0, 0}, 0, false)};
    f.breaks = more;
    shards.update(f);
    EXPECT_EQ(shards.active().size(), 2u);
    EXPECT_EQ(shards.pointCount(), 144u);
    // A thirteenth break pushes out the oldest at once.
    for (int k = 0; k < 11; ++k) {
        const render::GlassBreak g = breakOf("crate01", {float(k) * 2, 0, -10}, 0, false);
        f.breaks = std::span(&g, 1);
        shards.update(f);
    }
    ASSERT_EQ(shards.active().size(), kMaxGlassBreaks);
    EXPECT_FLOAT_EQ(shards.active()[0].centre.x, 4.1f);
    // 45 s after their start the showers are gone; a new stage clears them at once.
    f.breaks = {};
    f.time += 46;
    shards.update(f);
    EXPECT_TRUE(shards.active().empty());
    const render::GlassBreak g = breakOf("car01", {3.5f, 0, 17}, 0, true);
    f.breaks = std::span(&g, 1);
    shards.update(f);
    EXPECT_EQ(shards.active().size(), 1u);
    f.stageId = "stage2";
    f.breaks = {};
    shards.update(f);
    EXPECT_TRUE(shards.active().empty());
}

TEST(FightEffects, TheTestBreak) {
    EXPECT_FALSE(parseTestBreak(nullptr));
    EXPECT_FALSE(parseTestBreak("1,2"));
    const auto at = parseTestBreak("1,0.5,3,1");
    ASSERT_TRUE(at);
    EXPECT_FALSE(at->focus);
    EXPECT_TRUE(at->explosion);
    EXPECT_FLOAT_EQ(at->at.z, 3);
    const auto focus = parseTestBreak("focus1");
    ASSERT_TRUE(focus);
    EXPECT_TRUE(focus->focus && focus->explosion);
    EXPECT_FALSE(parseTestBreak("focus")->explosion);
}

TEST(FightEffects, MarkerPulseAndArrowCapture) {
    render::EffectRecord world;
    world.position = {1, 0, 2};
    world.age = 0.3f;
    EXPECT_FLOAT_EQ(markerPhase(world, 7), 0.3f);
    render::EffectRecord own = world;
    own.age = -1;
    const float p0 = markerPhase(own, 0), p1 = markerPhase(own, 0.6f);
    EXPECT_NEAR(p0, p1, 1e-4); // a new pulse every 0.6 s
    render::EffectRecord other = own;
    other.position = {3, 0, -1};
    EXPECT_GT(std::fabs(markerPhase(other, 0) - p0), 0.01f); // two places pulse out of step
    // The capture maps its box to the clip square and its height band to the depth range.
    const float box[4] = {2, 5, 1.5f, 0.5f};
    const Mat4 m = groundCaptureMatrix(box, 1.25f);
    const Vec3 corner = transformPoint(m, {3.5f, 1.25f, 5.5f});
    EXPECT_NEAR(corner.x, 1, 1e-5);
    EXPECT_NEAR(corner.y, 1, 1e-5);
    EXPECT_NEAR(corner.z, -1, 1e-5);
    EXPECT_NEAR(transformPoint(m, {2, 0.5f, 5}).z, 1, 1e-5);
}

TEST(FightEffects, MissileFlamesGrowInAndEndWithTheMissile) {
    MissileFlames flames;
    const render::Camera cam = cameraAt({0, 1, -5}, {0, 1, 0});
    std::vector<MissileExhaust> list(2);
    list[0].position = {0, 1, 0};
    list[0].direction = {1, 0, 0};
    list[0].age = 0.025f;
    list[1] = list[0];
    list[1].gone = 1;
    flames.build(list, FlameLook{}, cam.view, cam.eye);
    ASSERT_EQ(flames.vertices().size(), 12u * 12); // one missile: flame and glow, six corners each
    EXPECT_NEAR(flames.vertices()[8], 0.5f, 1e-6); // half brightness 25 ms after launch
    // Flying straight at the camera, the flame still has a width (the camera's right axis).
    list[0].direction = {0, 0, -1};
    flames.build(std::span(list.data(), 1), FlameLook{}, cam.view, cam.eye);
    const float* v = flames.vertices().data();
    EXPECT_GT(std::fabs(v[12 * 5] - v[0]), 0.1f);
}
