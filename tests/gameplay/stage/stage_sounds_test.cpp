/*
 * Checks how a stage places sounds in stereo and how its scripted actions take effect. The first
 * tests call playSoundAt() on a bare StageWorld, which leaves the computed pan, volume and screen
 * x in its last... fields, so no sound device is needed. The others load a stage through the
 * fixture, drive it with runAction(), update() or updateAmbientSounds(), and read the outcome from
 * the stage's lists or from the log. Switches and the override root are set before the load or
 * update that reads them.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/switches.h"
#include "gameplay/stage/stage.h"
#include "gameplay/world/stage_world.h"
#include "stage_fixture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
using nlohmann::json;

namespace {

// Pan and volume are in hundredths of a decibel. Pan is 1000 times x, held within 1500 either way;
// volume drops by 600 for each unit of x beyond the screen's edge at 1, down to -900 at most. At x
// 1.5 that gives 1500 and -300; at x 3 the plain sums would be 3000 and -1200, and both limits
// apply.
TEST(StageSounds, APointsPanAndVolumeFollowWhereItFallsOnTheScreen) {
    StageWorld world;
    world.positionalSoundOn = true;
    world.viewProjectionValid = true; // the identity: screen x is world x
    struct Case {
        float x;
        int pan, volume;
    } cases[] = {
        {0, 0, 0},       {0.5f, 500, 0},       {1, 1000, 0},      {1.5f, 1500, -300},
        {3, 1500, -900}, {-1.5f, -1500, -300}, {-3, -1500, -900},
    };
    for (const Case& c : cases) {
        playSoundAt(world, 1, {c.x, 0, 0});
        EXPECT_EQ(world.lastPan, c.pan) << c.x;
        EXPECT_EQ(world.lastVolume, c.volume) << c.x;
        EXPECT_FLOAT_EQ(world.lastScreenX, c.x);
    }
}

// The 77 is a mark that no calculation here would give. With a valid view, x 3 would have set the
// pan to 1500, so finding 77 again shows that the calculation was skipped.
TEST(StageSounds, WithoutAViewSoundsPlayCentred) {
    StageWorld world;
    world.positionalSoundOn = true;
    world.lastPan = 77;
    playSoundAt(world, 1, {3, 0, 0});
    EXPECT_EQ(world.lastPan, 77) << "not computed before the first frame";
}

using StageActionsTest = StageTest;

// Each case writes the file anew and loads a new stage, so values from one case cannot carry over
// to the next. A file that cannot be read in full is logged and leaves the rule off, but the stage
// still loads.
TEST_F(StageActionsTest, ThePositionalSoundFileSetsTheRuleAndABadValueLeavesItOff) {
    TempDir remaster;
    locator.overrideRoot = remaster.path();
    struct Case {
        const char* file;
        bool on;
        float edge, maxX, offDb, offMax;
        // A piece of text that the log must hold: the whole summary line for a good file, just the
        // file's name for a bad one.
        const char* logged;
    } cases[] = {
        {R"({"edgePanDb": 8, "maxScreenX": 2, "offScreenDb": 5, "offScreenMaxDb": 7})", true, 8, 2, 5, 7,
         "stage t1: positional sound on (edge 8.0 dB, up to x 2.00; off screen 5.0 dB a half screen, at most 7.0)"},
        {R"({"on": false})", false, 10, 1.5f, 6, 9, "stage t1: positional sound off"},
        // The numbers read before the bad key keep their values.
        {R"({"edgePanDb": 4, "maxScreenX": "far"})", false, 4, 1.5f, 6, 9, "positional_sound.json"},
        {"{ not json", false, 10, 1.5f, 6, 9, "positional_sound.json"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        remaster.write("positional_sound.json", c.file);
        ASSERT_TRUE(makeStage(basicStage(json::array({checkpointAt(0)}))));
        const StageWorld& w = stage->world;
        EXPECT_EQ(w.positionalSoundOn, c.on) << c.file;
        EXPECT_FLOAT_EQ(w.edgePanDb, c.edge) << c.file;
        EXPECT_FLOAT_EQ(w.maxScreenX, c.maxX) << c.file;
        EXPECT_FLOAT_EQ(w.offScreenDb, c.offDb) << c.file;
        EXPECT_FLOAT_EQ(w.offScreenMaxDb, c.offMax) << c.file;
        EXPECT_TRUE(log.contains(c.logged)) << log.all();
    }
    // The switch keeps the rule off whatever the file says.
    remaster.write("positional_sound.json", "{}");
    SwitchOverride off(Switch::PositionalSoundOff, "1");
    ASSERT_TRUE(makeStage(basicStage(json::array({checkpointAt(0)}))));
    EXPECT_FALSE(stage->world.positionalSoundOn);
}

// An ambient sound of the current checkpoint fades 2 dB and pans 10 dB to one side per unit
// of the camera target's distance in z from its "distanceZ", each truncated toward zero; one
// of another checkpoint, or one without "distanceZ", is left alone.
TEST_F(StageActionsTest, TheAmbientSoundsFadeWithTheViewsDistanceInZ) {
    // Three sounds, of which only the first qualifies: the second belongs to checkpoint 1 while
    // the stage is at 0, and the third has no "distanceZ".
    json s = basicStage(json::array({checkpointAt(0), checkpointAt(10)}));
    s["sounds"] = {{"ambient", json::array({{{"file", "near.wav"}, {"distanceZ", 10}},
                                            {{"file", "later.wav"}, {"distanceZ", 10}, {"checkpoint", 1}},
                                            {{"file", "still.wav"}}})}};
    ASSERT_TRUE(makeStage(s));
    ASSERT_EQ(stage->sounds.ambientEntries.size(), 3u);
    // No sound device: the voices are given here as the load would have started them.
    for (size_t i = 0; i < 3; ++i) {
        stage->sounds.ambientEntries[i].voice = int(i) + 1;
        // An entry's voice number alone is not enough; the voice also has to be among the looping
        // ones for the update to follow it.
        stage->sounds.keepLoopingVoice(int(i) + 1);
    }
    // The trace switch makes the update log its volume and pan, which is the only way the results
    // are seen here.
    SwitchOverride trace(Switch::TracePropAnim, "1");
    struct Case {
        float viewZ;
        const char* line;
    };
    // At 12.5 the distance is 2.5, giving -500 and -2500. At 7.25 it is 2.75 on the other side,
    // and the pan is still negative because the distance has no sign. At 10.0012 the sums are
    // about -0.24 and -1.2, which are cut to 0 and -1.
    const Case cases[] = {
        {10, "ambient near.wav volume 0 pan 0 (view z 10.00)"},
        {12.5f, "ambient near.wav volume -500 pan -2500 (view z 12.50)"},
        {7.25f, "ambient near.wav volume -550 pan -2750 (view z 7.25)"},
        {10.0012f, "ambient near.wav volume 0 pan -1 (view z 10.00)"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        stage->camera.target.z = c.viewZ;
        stage->updateAmbientSounds();
        EXPECT_TRUE(log.contains(c.line)) << c.viewZ << "\n" << log.all();
        EXPECT_FALSE(log.contains("later.wav")) << "another checkpoint's sound followed the view";
        EXPECT_FALSE(log.contains("still.wav")) << "a sound without distanceZ followed the view";
    }
    // The entries keep their voice numbers; only the list of looping voices is emptied, and that
    // is enough to end the update's work.
    stage->sounds.ambientVoices.clear();
    LogCapture quiet;
    stage->updateAmbientSounds();
    EXPECT_FALSE(quiet.contains("ambient ")) << "no voices, nothing to fade";
}

// A delay remembers the checkpoint it was made in. With steps of 0.0125 s, its 0.1 s takes eight
// steps.
TEST_F(StageActionsTest, ADelayIsDroppedWhenTheCheckpointChangesFirst) {
    play(basicStage(json::array({checkpointAt(0), checkpointAt(10)})));
    const json delayed =
        json::array({{{"op", "delay"},
                      {"s", 0.1},
                      {"then", {{{"op", "addPowerup"}, {"type", 1}, {"id", 5}, {"pos", {0, 0, 1}}}}}}});
    ASSERT_EQ(stage->route.currentCheckpoint, 0);
    stage->runAction(delayed);
    stage->route.currentCheckpoint = 1; // the checkpoint changes before the delay is out
    // Twenty steps are 0.25 s, well past the delay, so the empty list means that the action was
    // dropped and not that it is still waiting.
    for (int i = 0; i < 20; ++i) stage->update(0.0125f, 1);
    EXPECT_TRUE(stage->powerUps.items.empty());
    // Made in the current checkpoint, it runs once its time is out.
    stage->runAction(delayed);
    // Four steps are only 0.05 s, so nothing may appear yet. The eight after them bring the total
    // to 0.15 s, which leaves room for rounding in the sum of the steps.
    for (int i = 0; i < 4; ++i) stage->update(0.0125f, 1);
    EXPECT_TRUE(stage->powerUps.items.empty());
    for (int i = 0; i < 8; ++i) stage->update(0.0125f, 1);
    ASSERT_EQ(stage->powerUps.items.size(), 1u);
    EXPECT_EQ(stage->powerUps.items[0].type, 1);
}

TEST_F(StageActionsTest, HintActionsAndConditionsReachTheHints) {
    LogCapture log;
    play(basicStage(json::array({checkpointAt(0), checkpointAt(10)})));
    // Starting play already uses up signs, so the count is taken here and the checks below are
    // relative to it.
    const int first = stage->hints.nextSign; // after the hero's indication
    stage->runAction(json::array({{{"op", "arrow"}, {"kind", 1}, {"pos", {1, 0, 2}}, {"time", 3}},
                                  {{"op", "text"}, {"pos", {0, 2, 2}}, {"if", {{"playersAtLeast", 2}}}},
                                  {{"op", "text"}, {"kind", 3}, {"pos", {0, 2, 2}}, {"if", {{"playersAtLeast", 1}}}},
                                  {{"op", "addPowerup"}, {"type", 12}, {"id", 1}, {"pos", {0, 0, 0}}}}));
    EXPECT_TRUE(stage->hints.arrows[0].active);
    EXPECT_EQ(stage->hints.arrows[0].kind, 1);
    EXPECT_EQ(stage->hints.nextSign, first + 1) << "one sign: the first one's condition does not hold";
    // The sign whose condition failed uses no slot, so the one of kind 3 lands at the first free
    // index.
    EXPECT_EQ(stage->hints.signs[size_t(first)].kind, 3);
    EXPECT_TRUE(stage->powerUps.items.empty());
    EXPECT_TRUE(log.contains("names power-up type 12, which does not exist; it is skipped"));
}

// The switch has to be set before play begins. Ten power-ups, types 0 to 9, are then laid in a
// row, each with an id counted up from 9400.
TEST_F(StageActionsTest, LayingItemsPutsEveryPowerUpBesideTheFirstHero) {
    LogCapture log;
    SwitchOverride lay(Switch::LayItems, "1");
    play(basicStage(json::array({checkpointAt(0), checkpointAt(10)})));
    ASSERT_FALSE(heroes.empty());
    // The hero is moved to a known place first, because the row is measured from where he stands.
    heroes[0]->standAt({1, 0, 2});
    runUntil([&] { return stage->itemsLaid; }, 200);
    ASSERT_EQ(stage->powerUps.items.size(), 10u);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(stage->powerUps.items[size_t(k)].type, k);
        EXPECT_EQ(stage->powerUps.items[size_t(k)].id, 9400 + k);
        // The row starts 1.5 to one side of the hero and has a spacing of 0.3: with the hero at x
        // 1, type 0 lies at -0.5 and type 9 at 2.2. In z the row is one unit further on, at 3.
        EXPECT_NEAR(stage->powerUps.items[size_t(k)].position.x, 1 - 1.5f + 0.3f * float(k), 1e-5f);
        EXPECT_EQ(stage->powerUps.items[size_t(k)].position.z, 3);
    }
    EXPECT_TRUE(log.contains("VORN_LAY_ITEMS - power-ups 0-9 and weapons 0-8 laid beside the first hero"));
}

} // namespace
