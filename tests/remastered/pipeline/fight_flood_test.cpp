// A flood of fight effects in every frame: a thousand blows, blood spurts, special-move
// samples and glass breaks. The effects' lists stay within their caps, a frame's work stays
// short, and the draws' lists, once warm, are rebuilt without allocating.
#include <gtest/gtest.h>

#include <ctime>

#include "remastered/effects/blood_draw.h"
#include "remastered/effects/glass_shards.h"
#include "remastered/effects/special_trails.h"
#include "remastered/pipeline/blood_field.h"
#include "remastered/pipeline/hit_tracker.h"
#include "support/allocation_count.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

constexpr int kFlood = 1000;

struct Flood {
    int tags[kFlood] = {};
    render::RenderWorld world;
    GlassTable table;
    render::Camera camera;
    HitTracker hits;
    BloodField blood;
    BloodDraw bloodDraw;
    SpecialTrails trails;
    GlassShards glass;
    uint32_t serial = 1;

    Flood() {
        camera.view = lookAt({0, 2, -6}, {0, 1, 0}, {0, 1, 0});
        camera.projection = perspective(1.0f, 0.75f, 0.1f, 200);
        camera.eye = {0, 2, -6};
        BloodDraw::Setup s;
        s.lightAt = [](const Vec3&, Vec3& direction) {
            direction = {0, 1, 0};
            return Vec3{0.5f, 0.5f, 0.5f};
        };
        bloodDraw.setUp(std::move(s));
        for (int i = 0; i < kFlood; ++i) table["stage1:prop" + std::to_string(i)] = {GlassPane{0, 1, 0, 0, 0, 1}};
        glass.setUp(nullptr, &table, std::nullopt);
    }
    // The world of frame k: every fighter slot shows a blow and spurts a little blood, every
    // trail moves, every prop's glass has just broken.
    void fill(int k) {
        world.blows.clear();
        world.bloodParticles.clear();
        world.trailRibbons.clear();
        world.glassBreaks.clear();
        for (int i = 0; i < kFlood; ++i) {
            const Vec3 at{float(i % 40) * 0.5f, 1.2f, float(i / 40) * 0.5f};
            render::WorldHit w;
            w.fighter = render::FighterIdentity(&tags[i]);
            w.slot = k % 3;
            w.position = at;
            w.age = 0.01f;
            w.flag = 1;
            w.strongBurst = i % 5;
            world.blows.push_back(w);
            for (int j = 0; j < 7; ++j) {
                render::BloodParticle p;
                p.emitter = render::EmitterIdentity(&tags[i]);
                p.serial = serial++;
                p.position = at;
                p.velocity = {1, 2, 0.5f};
                world.bloodParticles.push_back(p);
            }
            world.trailRibbons.push_back({render::TrailsIdentity(&tags[i]), i, at + Vec3{0.05f * float(k), 0, 0}, {1, 0.5f, 0}});
            render::GlassBreak g;
            g.name = "prop" + std::to_string(i);
            g.box = {at.x, at.y, at.z, 0.5f, 0.5f, 0.5f};
            g.world = translation(at);
            world.glassBreaks.push_back(g);
        }
    }
    // The calling thread's CPU time: what a frame's work costs, whatever else the machine runs.
    static double threadMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
    }
    // One frame's simulation and the draws' lists; its CPU time in milliseconds.
    double frame(int k) {
        const float now = 10 + float(k) / 60;
        const double start = threadMs();
        hits.update(world, now, uint32_t(k + 1), HitLifetimeRules{HitLook::Sprite, {}, {}});
        BloodStep step;
        step.frame = uint32_t(k + 1);
        step.stage = "stage1";
        step.time = now;
        step.step = 1.0f / 60;
        blood.update(world, step);
        buildLists(now);
        trails.keep(world.trailRibbons, now);
        GlassShards::Frame g;
        g.stageId = "stage1";
        g.breaks = world.glassBreaks;
        g.camera = &camera;
        g.time = now;
        glass.update(g);
        return threadMs() - start;
    }
    void buildLists(float now) {
        BloodDraw::AirFrame a;
        a.bursts = blood.bursts;
        a.drops = blood.drops;
        a.camera = &camera;
        a.time = now;
        a.width = 320;
        a.height = 240;
        bloodDraw.buildAir(a);
        bloodDraw.buildSplats(blood.splats, now);
        trails.buildRibbons(camera.eye, now);
    }
};

} // namespace

TEST(FightFlood, AThousandBlowsAFrameKeepTheListsWithinTheirCaps) {
    test::LogCapture log; // the effects' summaries stay out of the test's output
    auto flood = std::make_unique<Flood>();
    double longest = 0;
    for (int k = 0; k < 40; ++k) {
        flood->fill(k);
        longest = std::max(longest, flood->frame(k));
        // A look outlives its blow: at most the three slots' blows of every fighter.
        EXPECT_LE(flood->hits.live.size(), size_t(3 * kFlood));
        EXPECT_LE(flood->blood.drops.size(), kMaxBloodDrops);
        EXPECT_LE(flood->blood.splats.size(), kMaxBloodSplats);
        EXPECT_LE(flood->trails.trails().size(), kMaxSpecialTrails);
        EXPECT_LE(flood->glass.active().size(), kMaxGlassBreaks);
        const size_t air = flood->bloodDraw.airVertices().size() / kSplashFloats;
        EXPECT_LE(air, (flood->blood.bursts.size() + flood->blood.drops.size()) * 6);
    }
    // The lists are full: the flood reached every cap it has.
    EXPECT_EQ(flood->blood.drops.size(), kMaxBloodDrops);
    EXPECT_EQ(flood->trails.trails().size(), kMaxSpecialTrails);
    EXPECT_EQ(flood->glass.active().size(), kMaxGlassBreaks);
    // About 25 ms here; a list that grew without bound takes seconds.
    EXPECT_LT(longest, 400.0) << "the longest frame's CPU time, ms";

    // Once warm, the same frame's lists are made again without a heap allocation.
    const float now = 10 + 40.0f / 60;
    flood->buildLists(now);
    test::AllocationCount count;
    flood->buildLists(now);
    EXPECT_EQ(count.count(), 0u) << count.where();
}
