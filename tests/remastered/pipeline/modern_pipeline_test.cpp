/*
 * Checks the modern pipeline from the outside in: first the switch values it reads when made, then
 * its easing curves, then construction, settings, level-of-detail dither and first-run detail on a
 * pipeline that is never initialised, and last a rendered frame read back pixel by pixel. Each
 * test builds its own objects, so none relies on what another left behind. Only the frame test
 * opens a GL window and calls init, which has to come before render; the others stay on the CPU.
 */
#include "remastered/pipeline/modern_pipeline.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/core/settings.h"
#include "app/core/switches.h"
#include "render/world/title_easing.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"
#include "two_d_world.h"

using namespace vorn;
using namespace vorn::remastered;
using nlohmann::json;
using vorn::test::LogCapture;

// With no override set, the first block pins the defaults; the table then changes one switch at a
// time and checks the one field that follows from it.
TEST(ModernEnvironment, TheValuesTakenWhenThePipelineIsMade) {
    {
        ModernEnvironment env;
        env.readFirstGroup();
        env.readSecondGroup("remaster");
        EXPECT_FALSE(env.oldBloodLook);
        EXPECT_EQ(env.hitLook, HitLook::Remaster);
        EXPECT_EQ(env.hitWarp, -1);
        EXPECT_FLOAT_EQ(env.waveSmoke, 5.0f);
        EXPECT_TRUE(env.missileFx);
        EXPECT_TRUE(env.arrowDrape);
        EXPECT_TRUE(env.markers);
        EXPECT_FLOAT_EQ(env.markerStrength, 0.1f);
        EXPECT_FLOAT_EQ(env.pickupLight, 0.75f);
        EXPECT_FLOAT_EQ(env.pickupRim, 0.3f);
        // The story map folder is built from the root handed to the second group, here "remaster"
        // plus "ui/storymap".
        EXPECT_EQ(env.storyMap, std::filesystem::path("remaster/ui/storymap"));
    }
    // The rows fix how odd text reads. The on/off switches go by a whole number: "0.5" and "lots"
    // both count as 0 and turn the feature off, "2" turns it on, and an empty arrow drape keeps
    // its default. An empty story map is different, since it clears the path instead of restoring
    // the default. Words must match in case, so "Old" and "Sprite" leave the remastered looks.
    struct Case {
        Switch s;
        const char* value;
        std::function<bool(const ModernEnvironment&)> holds;
        const char* what;
    } cases[] = {
        {Switch::Storymap, "", [](const ModernEnvironment& e) { return e.storyMap.empty(); },
         "an empty story map folder"},
        {Switch::ArrowDrape, "00", [](const ModernEnvironment& e) { return !e.arrowDrape; }, "drape 00"},
        {Switch::ArrowDrape, "0.5", [](const ModernEnvironment& e) { return !e.arrowDrape; }, "drape 0.5"},
        {Switch::ArrowDrape, "1", [](const ModernEnvironment& e) { return e.arrowDrape; }, "drape 1"},
        {Switch::ArrowDrape, "", [](const ModernEnvironment& e) { return e.arrowDrape; }, "drape empty"},
        {Switch::Markers, "0", [](const ModernEnvironment& e) { return !e.markers; }, "markers 0"},
        {Switch::MissileFx, "lots", [](const ModernEnvironment& e) { return !e.missileFx; }, "missiles no number"},
        {Switch::MissileFx, "2", [](const ModernEnvironment& e) { return e.missileFx; }, "missiles 2"},
        {Switch::HitWarp, "", [](const ModernEnvironment& e) { return e.hitWarp == -1; }, "warp empty"},
        {Switch::HitWarp, "0", [](const ModernEnvironment& e) { return e.hitWarp == 0; }, "warp 0"},
        {Switch::HitWarp, "x", [](const ModernEnvironment& e) { return e.hitWarp == 0; }, "warp no number"},
        {Switch::WaveSmoke, "2.5", [](const ModernEnvironment& e) { return e.waveSmoke == 2.5f; }, "smoke 2.5"},
        {Switch::BloodLook, "old", [](const ModernEnvironment& e) { return e.oldBloodLook; }, "blood old"},
        {Switch::BloodLook, "Old", [](const ModernEnvironment& e) { return !e.oldBloodLook; }, "blood Old"},
        {Switch::HitLook, "sprite", [](const ModernEnvironment& e) { return e.hitLook == HitLook::Sprite; }, "sprite"},
        {Switch::HitLook, "Sprite", [](const ModernEnvironment& e) { return e.hitLook == HitLook::Remaster; },
         "Sprite"},
        {Switch::PickupRim, "0.6", [](const ModernEnvironment& e) { return e.pickupRim == 0.6f; }, "rim 0.6"},
    };
    for (const Case& c : cases) {
        // The override must stand before the environment reads its groups, and it ends with the
        // loop body, so no row sees the value of the row before.
        SwitchOverride set(c.s, c.value);
        ModernEnvironment env;
        env.readFirstGroup();
        env.readSecondGroup("remaster");
        EXPECT_TRUE(c.holds(env)) << c.what;
    }
}

TEST(ModernPipeline, TheEasingRecord) {
    const render::TitleEasing& e = modernEasingCurves();
    EXPECT_FLOAT_EQ(e.landingShare, 0.2f);
    EXPECT_FLOAT_EQ(e.leavingShare, 0.17f);
    // Both curves must meet 0 and 1 at their ends, or a title would jump where its movement starts
    // or stops.
    for (auto curve : {e.landingCurve, e.leavingCurve}) {
        EXPECT_NEAR(curve(0), 0.0f, 1e-6f);
        EXPECT_NEAR(curve(1), 1.0f, 1e-6f);
    }
    EXPECT_GT(e.landingCurve(0.2f), 0.2f); // ease-out runs ahead
    EXPECT_LT(e.leavingCurve(0.2f), 0.2f); // ease-in lags
    // Progress past the end overshoots, so a caller that wants to stop at 1 has to limit its
    // input.
    EXPECT_GT(e.landingCurve(1.5f), 1.0f); // not clamped
}

// The constructor only reads index files and sets values: no GL context is needed to make and
// drop a pipeline.
TEST(ModernPipeline, IsMadeWithoutAGlContext) {
    vorn::test::TempDir root;
    LogCapture log;
    auto p = std::make_unique<ModernPipeline>(ModernSettings{}, root.path());
    EXPECT_STREQ(p->name(), "modern");
    EXPECT_TRUE(p->isModern());
    EXPECT_TRUE(p->drawsLoadingScreen());
    EXPECT_NE(p->poseFilter(), nullptr) << "the settle filter, on until settle.json says otherwise";
    EXPECT_EQ(p->easingCurves(), &modernEasingCurves());
    EXPECT_EQ(p->upscalerChoice().kind, upscale::UpscalerKind::Fsr1);
    // The rotor's downwash on by default, sparing the tree by stage 1b's landing pad.
    const RotorSway& sway = p->rotorSway();
    EXPECT_TRUE(sway.on());
    // Comparing as vectors checks the number of parameters as well as their values.
    EXPECT_EQ(std::vector<float>(std::begin(sway.params), std::end(sway.params)),
              (std::vector<float>{14, 18, 0.8f, 1.2f, 1, 5}));
    EXPECT_EQ(sway.skip, (std::vector<std::string>{"stages/stage1b:oggetti02/tree_01"}));
    EXPECT_FALSE(p->beginLoadingFrame()); // no loading pair was made
    p->releaseForSwitch();                // no shrunken original: nothing logged
    EXPECT_FALSE(log.contains("original textures at full size"));
    p.reset();
}

TEST(ModernPipeline, TheFactoryNeverThrowsOnAMistypedKey) {
    Settings s;
    // Only "shadows" has the wrong type. It falls back to 2, while the valid keys beside it still
    // count: "ssaa" with "x2" gives a render scale of 2.
    s.extra.get() = json{{"modern", {{"shadows", "two"}, {"upscaler", "ssaa"}, {"upscaleQuality", "x2"}}}};
    std::unique_ptr<render::IRenderPipeline> p;
    EXPECT_NO_THROW(p = makeModernPipeline(s, "/nowhere"));
    ASSERT_TRUE(p);
    auto& modern = static_cast<ModernPipeline&>(*p);
    EXPECT_EQ(modern.settings().shadows, 2);
    EXPECT_EQ(modern.upscalerChoice().kind, upscale::UpscalerKind::Ssaa);
    EXPECT_FLOAT_EQ(modern.upscalerChoice().renderScale, 2.0f);
}

// An instance is recognised by its address in the placed list, not by its contents or index:
// other[1] has the same index as the instance with share -0.4, yet gives 0. Null gives 0 too.
TEST(ModernPipeline, LodDitherOnlyForPlacedInstances) {
    ModernPipeline p(ModernSettings{}, "/nowhere");
    render::MeshInstance elsewhere;
    EXPECT_EQ(p.lodDitherOf(&elsewhere), 0.0f); // the list is empty
    PlacedInstances& placed = p.placedInstances();
    const float shares[] = {0.1f, -0.4f, 0.7f};
    // All instances are placed before any address is taken, as growing the list may move them. The
    // negative share shows that the sign survives.
    for (float share : shares) placeInstance(placed, {}, render::MeshInstance{}, share, 1, 0, {});
    EXPECT_FLOAT_EQ(p.lodDitherOf(&placed.instances[1]), -0.4f);
    EXPECT_FLOAT_EQ(p.lodDitherOf(&placed.instances[2]), 0.7f);
    std::vector<render::MeshInstance> other(3);
    EXPECT_EQ(p.lodDitherOf(&other[1]), 0.0f);
    EXPECT_EQ(p.lodDitherOf(nullptr), 0.0f);
}

TEST(ModernPipeline, FirstRunDetailCarriesTheProbesOutcome) {
    ModernPipeline p(ModernSettings{}, "/nowhere");
    Settings s;
    s.extra.get() = json{{"modern", {{"detailAuto", true}, {"upscaleLevel", "quality"}}}};
    // The automatic detail setting alone changes nothing; an outcome has to be set first.
    EXPECT_FALSE(p.firstRunDetail(s));

    LogCapture log;
    p.setFirstRunOutcome(3);
    p.setFirstRunOutcome(1); // one pending at a time: this one waits for the next frame
    EXPECT_TRUE(p.firstRunDetail(s));
    // Taking the outcome removes the automatic flag from both the stored settings and the
    // pipeline's own, so the two stay in step.
    EXPECT_FALSE(s.extra.get()["modern"].contains("detailAuto"));
    EXPECT_FALSE(p.settings().detailAuto);
    EXPECT_TRUE(log.contains("first run: the menu's GPU "));
    // One call uses up the outcome. The 1 set straight after the 3 does not show here, and it is
    // set again below before a call returns true.
    EXPECT_FALSE(p.firstRunDetail(s));

    p.setFirstRunOutcome(1);
    EXPECT_TRUE(p.firstRunDetail(s));
    EXPECT_TRUE(s.extra.get()["modern"].contains("detail"));
    EXPECT_TRUE(log.contains(": measured again"));
    // Outcome 1 leaves the probe running, so a new measurement is under way by the time the call
    // returns.
    EXPECT_TRUE(p.detailProbe().isRunning());
}

// On llvmpipe: the frame shows the world's 2D layer over its clear colour, the clear colour
// through the tone map (pure blue comes out as (78, 78, 225)), the overlay as it is.
TEST(ModernPipelineGl, AFrameShowsTheTwoDLayer) {
    // Declared before the pipeline so that it is destroyed after it: the pipeline's GL objects
    // need the context while they are released.
    vorn::test::GlWindow gl(160, 120);
    ASSERT_TRUE(gl.ok());
    vorn::test::TempDir root;
    ModernPipeline p(ModernSettings{}, root.path());
    ASSERT_TRUE(p.init());
    render::RenderWorld world;
    vorn::test::fillTwoDWorld(world);
    p.render(world, 160, 120);
    glFinish();
    unsigned char top[4] = {}, bottom[4] = {};
    // GL counts rows from the bottom, so y = 110 of 120 lies near the top edge, in the overlay,
    // and y = 10 falls on the clear colour.
    glReadPixels(80, 110, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
    glReadPixels(80, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 50);
    // The tolerance allows 74 to 82 around the tone-mapped 78; an untouched pure blue would have
    // red 0 and fail.
    EXPECT_NEAR(bottom[0], 78, 4);
    EXPECT_GT(bottom[2], 215);
}
