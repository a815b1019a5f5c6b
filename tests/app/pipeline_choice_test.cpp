/*
 * Checks how a render pipeline is made by name, chosen with a fallback, swapped while running and
 * reached through callables. Fake pipelines write their make, init, release and destroy steps into
 * a shared journal, so a test can compare the exact order of calls, while captured log text tells
 * the failure and fallback paths apart. Tests that look at a switch alone clear the journal after
 * the first pipeline is made, since its steps are recorded too. One test uses the real classic
 * pipeline and therefore opens a GL window.
 */
#include "app/pipeline_choice.h"

#include <gtest/gtest.h>

#include <set>

#include "app/core/settings.h"
#include "app/fake_pipelines.h"
#include "app/game/app_config.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::FakePipeline;
using vorn::test::LogCapture;
using vorn::test::PipelineJournal;
using vorn::test::ScopedEnv;

namespace {

// A configuration whose maker knows the given names; names in `failing` fail their init.
AppConfig configWith(PipelineJournal& journal, std::vector<std::string> list, std::set<std::string> known,
                     std::set<std::string> failing = {}) {
    AppConfig c;
    // The list's order becomes the table's order, on which the fallback and the switching tests
    // depend. Each maker holds the journal by reference, so the journal must outlive the
    // configuration; the name sets are copied.
    for (const std::string& name : list)
        c.pipelines.add(name, [&journal, known, failing, name](const Settings&) -> PipelinePtr {
            // A listed but unknown name gives null and leaves no journal entry, unlike a failing
            // one, which is made and then refuses its init.
            if (!known.count(name)) return nullptr;
            return std::make_unique<FakePipeline>(name, journal, !failing.count(name), name == "modern");
        });
    return c;
}

} // namespace

TEST(PipelineChoice, TheHookMakesAndInitialises) {
    PipelineJournal j;
    AppConfig c = configWith(j, {"modern", "classic"}, {"modern", "classic"});
    Settings s;
    PipelinePtr p = makePipelineByName(c, "classic", s);
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->name(), "classic");
    // The whole journal is compared, so this also proves that "modern", first in the list, was not
    // touched.
    EXPECT_EQ(j.events, (std::vector<std::string>{"make classic", "init classic"}));
    EXPECT_FALSE(makePipelineByName(c, "Classic", s)); // names are exact
}

TEST(PipelineChoice, AFailedInitIsDroppedWithItsLine) {
    PipelineJournal j;
    AppConfig c = configWith(j, {"modern", "classic"}, {"modern", "classic"}, {"modern"});
    Settings s;
    LogCapture log;
    EXPECT_FALSE(makePipelineByName(c, "modern", s));
    EXPECT_TRUE(log.contains("[ERROR] render pipeline 'modern' failed to initialise"));
    // The call returned null, so the failed pipeline was destroyed inside it and not by the
    // caller.
    EXPECT_EQ(j.events, (std::vector<std::string>{"make modern", "init modern", "destroy modern"}));
}

TEST(PipelineChoice, WithoutAHookOnlyClassicIsKnown) {
    AppConfig c; // the classic game alone: an empty table
    Settings s;
    LogCapture log;
    EXPECT_FALSE(makePipelineByName(c, "modern", s));
    // An unknown name is refused without the init error. The capture keeps earlier lines, so this
    // must be checked before the failing init below.
    EXPECT_FALSE(log.contains("failed to initialise"));
    {
        // Made, then refused by its own init without a GL context.
        EXPECT_FALSE(makePipelineByName(c, "classic", s));
        EXPECT_TRUE(log.contains("render pipeline 'classic' failed to initialise"));
    }
    vorn::test::GlWindow gl;
    ASSERT_TRUE(gl.ok());
    PipelinePtr p = choosePipeline(c, "classic", s);
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->name(), "classic");
    EXPECT_TRUE(log.contains("[info ] render pipeline: classic"));
}

TEST(PipelineChoice, FallsBackToTheFirstOfTheList) {
    PipelineJournal j;
    AppConfig c = configWith(j, {"modern", "classic"}, {"modern", "classic"});
    Settings s;
    LogCapture log;
    // The wrong capital matches no entry. The fallback goes by position, so it gives "modern" and
    // not the similar "classic".
    PipelinePtr p = choosePipeline(c, "Classic", s);
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->name(), "modern");
    EXPECT_TRUE(log.contains("[WARN ] render pipeline 'Classic' unavailable, using 'modern'"));
    EXPECT_TRUE(log.contains("[info ] render pipeline: modern"));
}

TEST(PipelineChoice, NoneWhenTheFallbackIsTheNameOrFailsOrThereIsNoList) {
    PipelineJournal j;
    Settings s;
    LogCapture log;
    // The first entry itself fails: no second try, no warning.
    AppConfig firstFails = configWith(j, {"modern", "classic"}, {"classic"});
    // "modern" is listed here, but its maker returns null because only "classic" is known.
    EXPECT_FALSE(choosePipeline(firstFails, "modern", s));
    EXPECT_FALSE(log.contains("unavailable"));
    // The fallback fails too.
    EXPECT_FALSE(choosePipeline(firstFails, "other", s));
    // The warning names the fallback even though the fallback then gives nothing.
    EXPECT_TRUE(log.contains("render pipeline 'other' unavailable, using 'modern'"));
    // No list at all.
    AppConfig empty = configWith(j, {}, {"classic"});
    EXPECT_FALSE(choosePipeline(empty, "modern", s));
    // Covers all three calls: the line with the colon reports a pipeline in use, and the warning
    // has a quoted name in its place.
    EXPECT_FALSE(log.contains("render pipeline:"));
}

TEST(PipelineSwitch, WrapsFromTheLastNameToTheFirst) {
    PipelineJournal j;
    AppConfig c = configWith(j, {"modern", "classic"}, {"modern", "classic"});
    Settings s;
    s.renderPipeline = "classic";
    PipelinePtr holder = makePipelineByName(c, "classic", s);
    render::RenderWorld world;
    int stops = 0;
    PipelineSwitcher sw(c, s, holder, world, [&] { ++stops; });
    // "classic" is the last of two entries, so the next index wraps: (1 + 1) % 2 = 0, which is
    // "modern".
    EXPECT_EQ(sw.nextName(), "modern");
    ASSERT_TRUE(sw.switchToNext());
    EXPECT_STREQ(holder->name(), "modern");
    EXPECT_EQ(s.renderPipeline, "modern");
    EXPECT_EQ(sw.nextName(), "classic");
    ASSERT_TRUE(sw.switchToNext());
    EXPECT_EQ(s.renderPipeline, "classic");
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(sw.switches(), 2);
    // A name not in the list goes to the first.
    s.renderPipeline = "gone";
    EXPECT_EQ(sw.nextName(), "modern");
}

TEST(PipelineSwitch, TheNextIsMadeBeforeTheOldGoesAndTheWorldTakesItsValues) {
    PipelineJournal j;
    AppConfig c = configWith(j, {"modern", "classic"}, {"modern", "classic"});
    Settings s;
    s.renderPipeline = "classic";
    PipelinePtr holder = makePipelineByName(c, "classic", s);
    render::RenderWorld world;
    std::vector<std::string>* events = &j.events;
    PipelineSwitcher sw(c, s, holder, world, [events] { events->push_back("stop loading"); });
    j.events.clear();
    ASSERT_TRUE(sw.switchToNext());
    // The old pipeline releases first but is destroyed last, so it is still there to keep if the
    // next one fails its init.
    EXPECT_EQ(j.events, (std::vector<std::string>{"stop loading", "release classic", "make modern", "init modern",
                                                  "destroy classic"}));
    EXPECT_TRUE(world.modern);
    EXPECT_EQ(world.easingCurves, holder->easingCurves());
    // Without this check, two null pointers would pass the comparison above.
    EXPECT_NE(world.easingCurves, nullptr);
    EXPECT_EQ(world.poseFilter, holder->poseFilter());
    EXPECT_NE(world.poseFilter, nullptr);

    // Back to classic: no easing, no pose filter, not modern.
    ASSERT_TRUE(sw.switchToNext());
    EXPECT_FALSE(world.modern);
    // The world must not keep the modern pipeline's values once that pipeline is gone.
    EXPECT_EQ(world.easingCurves, nullptr);
    EXPECT_EQ(world.poseFilter, nullptr);
}

TEST(PipelineSwitch, AFailedSwitchKeepsTheOldPipeline) {
    PipelineJournal j;
    AppConfig c = configWith(j, {"modern", "classic"}, {"modern", "classic"}, {"modern"});
    Settings s;
    s.renderPipeline = "classic";
    PipelinePtr holder = makePipelineByName(c, "classic", s);
    render::RenderWorld world;
    // Kept raw to compare identity: the same object must stay in the holder, not a new one of the
    // same name.
    render::IRenderPipeline* before = holder.get();
    PipelineSwitcher sw(c, s, holder, world);
    j.events.clear();
    LogCapture log;
    EXPECT_FALSE(sw.switchToNext());
    EXPECT_EQ(holder.get(), before);
    EXPECT_EQ(s.renderPipeline, "classic");
    EXPECT_EQ(sw.switches(), 0);
    EXPECT_TRUE(log.contains("render pipeline 'modern' failed to initialise"));
    // It has given back what the next one would have needed, and it stays.
    EXPECT_EQ(j.events, (std::vector<std::string>{"release classic", "make modern", "init modern", "destroy modern"}));
}

TEST(PipelineSwitch, ASinglePipelineBuildDoesNothing) {
    PipelineJournal j;
    AppConfig c = configWith(j, {"modern"}, {"modern"});
    Settings s;
    s.renderPipeline = "modern";
    PipelinePtr holder = makePipelineByName(c, "modern", s);
    render::RenderWorld world;
    int stops = 0;
    PipelineSwitcher sw(c, s, holder, world, [&] { ++stops; });
    j.events.clear();
    EXPECT_FALSE(sw.switchToNext());
    // The switch gives up before the callback, so loading is not interrupted for nothing.
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(j.events.empty());
}

TEST(PipelineCallables, ReachTheCurrentPipelineOrAnswerForNone) {
    PipelineJournal j;
    AppConfig c = configWith(j, {"modern", "classic"}, {"modern", "classic"});
    Settings s;
    PipelinePtr holder;
    // Both callables are built while the holder is empty and must look into it at each call, not
    // keep the pipeline they found at first.
    auto apply = applyPipelineSettingsCallable(holder, s);
    auto preload = preloadStepCallable(holder, 6.0f);
    render::Preload request;
    float progress = 0;
    apply(); // nothing to reach: no crash, nothing done
    // With no pipeline the preload counts as finished, true with progress 1, so a caller waiting
    // for it can go on.
    EXPECT_TRUE(preload(request, progress));
    EXPECT_EQ(progress, 1.0f);

    holder = makePipelineByName(c, "modern", s);
    j.events.clear();
    apply();
    EXPECT_FALSE(preload(request, progress));
    EXPECT_EQ(progress, 0.5f);
    // The callables follow the holder to the pipeline that replaced the first one.
    s.renderPipeline = "modern";
    render::RenderWorld world;
    // The switcher is a temporary; the new pipeline stays because it lives in the holder.
    ASSERT_TRUE(PipelineSwitcher(c, s, holder, world).switchToNext());
    apply();
    // The journal was cleared after the first make, so it opens with the modern pipeline's apply
    // and preload, the 6 being the budget given to the callable. The switch's own steps lie
    // between these and the last apply.
    EXPECT_EQ(j.events.front(), "apply modern");
    EXPECT_EQ(j.events[1], "preload modern 6");
    EXPECT_EQ(j.events.back(), "apply classic");
}

TEST(PipelineCallables, MenuWarmBudget) {
    {
        // The inner scope ends before the variable is set below, so the two overrides do not
        // overlap.
        ScopedEnv unset("VORN_MENU_WARM_MS", std::nullopt);
        EXPECT_EQ(menuWarmBudget(false), 6.0f);
        // A billion milliseconds is over eleven days, in practice no limit.
        EXPECT_EQ(menuWarmBudget(true), 1e9f);
    }
    ScopedEnv set("VORN_MENU_WARM_MS", "2.5");
    // The variable wins even over the unlimited budget.
    EXPECT_EQ(menuWarmBudget(true), 2.5f);
}
