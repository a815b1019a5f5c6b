// The pipeline's frame-effect entry points: what they do with the settings off, and effect
// data that is missing or of the wrong type (a warning, the defaults, and frames that go on).
#include <gtest/gtest.h>

#include "app/core/settings.h"
#include "app/core/switches.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// Calls the pipeline's effect updates directly on a made-up world with blood, a blow, a missile
// and rotor wash, then checks the state they leave instead of any pixels. Each test puts its
// files, switch overrides or settings in place before make builds the pipeline, and frame then
// sets the clock and runs the updates in one fixed order. Mostly the same world is passed frame
// after frame, so the checks also show that a blow or burst already seen is not counted again.
// Only the address of this tag matters: it is the emitter identity that the blood particles share.
int emitterTag = 0;

render::RenderWorld busyWorld() {
    render::RenderWorld w;
    // The eight particles share one emitter and differ only in serial, so together they make a
    // single burst, which is what the splash test expects.
    for (uint32_t i = 0; i < 8; ++i) {
        render::BloodParticle p;
        p.emitter = render::EmitterIdentity{&emitterTag};
        p.serial = i;
        p.position = {0, 1, 0};
        p.velocity = {0, 2, 1};
        w.bloodParticles.push_back(p);
    }
    render::WorldHit h;
    h.warpKind = render::WarpKind::Explosion;
    w.blows.push_back(h);
    render::WorldMissile m;
    m.id = 3;
    w.missiles.push_back(m);
    w.rotorWash.push_back({{0, 10, 0}, 0, 1});
    return w;
}

class FrameEffects : public vorn::test::GlTest {
protected:
    std::unique_ptr<ModernPipeline> make(const ModernSettings& settings = {}) {
        auto p = std::make_unique<ModernPipeline>(settings, root_.path() / "assets");
        EXPECT_TRUE(p->init());
        return p;
    }
    // The clock comes from the frame number: frame 20 is at 20 / 60 = 0.33 s, still within the 0.4
    // s that a procedural burst lives.
    void frame(ModernPipeline& p, const render::RenderWorld& world, uint32_t n) {
        p.shadingFrame().frame = n;
        p.shadingFrame().time = float(n) / 60;
        p.shadingFrame().step = p.shadingFrame().simulatedStep = 1.0f / 60;
        p.updateHitLook(world);
        p.updateMissiles(world);
        p.updateRotorWash(world);
        p.updateBlood(world, "stage1");
        p.focusDepthOfField(world, Look{}, false);
    }
    vorn::test::TempDir root_;
};

} // namespace

TEST_F(FrameEffects, ABrokenSplashFileWarnsOnceAndTheBloodUsesTheProceduralBurst) {
    // The JSON itself parses; only the type of frames is wrong.
    root_.write("assets/fx/blood_splash.json", R"({"frames": "many", "fps": 30})");
    vorn::test::LogCapture log;
    auto p = make();
    const render::RenderWorld world = busyWorld();
    for (uint32_t n = 1; n <= 20; ++n) EXPECT_NO_THROW(frame(*p, world, n));
    EXPECT_EQ(log.count("modern: blood_splash.json: "), 1) << log.all();
    EXPECT_FALSE(p->effects().splash.on);
    EXPECT_EQ(p->effects().splash.frames, 18); // the defaults kept
    // The burst lives the procedural 0.4 s, not the file's 18 / 30.
    ASSERT_EQ(p->blood().bursts.size(), 1u);
    EXPECT_FALSE(p->blood().drops.empty());
    EXPECT_EQ(p->hitTracker().live.size(), 1u);
    EXPECT_EQ(p->hitTracker().blasts.size(), 1u);
    EXPECT_EQ(p->missileExhausts().list.size(), 1u);
    EXPECT_FALSE(p->rotorWash().rings.empty());
}

TEST_F(FrameEffects, BadLookSwitchesWarnOnceAndKeepTheDefaults) {
    // Two ways to hold no numbers: words in their place, and a comma with nothing on either side.
    SwitchOverride wash(Switch::RotorWash, "wide,open");
    SwitchOverride flame(Switch::FlameLook, ",");
    vorn::test::LogCapture log;
    auto p = make();
    const render::RenderWorld world = busyWorld();
    for (uint32_t n = 1; n <= 5; ++n) EXPECT_NO_THROW(frame(*p, world, n));
    EXPECT_EQ(log.count("VORN_ROTOR_WASH \"wide,open\" holds no numbers: the default look"), 1) << log.all();
    EXPECT_EQ(log.count("VORN_FLAME_LOOK \",\" holds no numbers: the default look"), 1) << log.all();
    EXPECT_EQ(p->rotorWash().look[3], 0.3f);
    EXPECT_EQ(p->missileExhausts().flameLook[0], 0.6f);
}

TEST_F(FrameEffects, TheSettingsThatTurnThemOff) {
    ModernSettings s;
    s.explosions = false;
    s.hits = false;
    s.blood = false;
    auto p = make(s);
    const render::RenderWorld world = busyWorld();
    for (uint32_t n = 1; n <= 3; ++n) frame(*p, world, n);
    EXPECT_TRUE(p->hitTracker().live.empty());
    EXPECT_TRUE(p->missileExhausts().list.empty());
    EXPECT_TRUE(p->rotorWash().rings.empty());
    EXPECT_TRUE(p->blood().drops.empty());
    // A debug view drops the rings and exhausts the frame before kept.
    auto q = make();
    frame(*q, world, 1);
    ASSERT_FALSE(q->rotorWash().rings.empty());
    ASSERT_EQ(q->hitTracker().created(), 1);
    const size_t drops = q->blood().drops.size();
    q->setDebugView(4);
    render::RenderWorld more = busyWorld();
    more.blows[0].slot = 2; // a new blow
    frame(*q, more, 2);
    EXPECT_TRUE(q->rotorWash().rings.empty());
    EXPECT_TRUE(q->missileExhausts().list.empty());
    // Had the tracker run, the blow in slot 2 would have raised the count to 2.
    EXPECT_EQ(q->hitTracker().created(), 1);
    // Unlike the rings and exhausts, the drops already there stay under a debug view.
    EXPECT_EQ(q->blood().drops.size(), drops);
}
