/*
 * Checks what buildAppConfig assembles for the demo and the full game, along with the search for
 * the asset folders and the reading of the entry switches. A pipeline entry carries an available
 * flag, so the tests look at the flagged entries as well as at the makers. Making a pipeline needs
 * no OpenGL, but choosePipeline also starts it, so the one test that goes that far opens a window
 * first.
 */
#include "app/build_config.h"

#include <gtest/gtest.h>

#include "app/core/settings.h"
#include "app/pipeline_choice.h"
#include "render/classic/classic_pipeline.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

EntrySwitches switchesOf(std::vector<const char*> args) {
    // The switches are read from a whole argument list as main gets it, so a program name goes
    // first; without it the first switch would sit in its place.
    args.insert(args.begin(), "vorn");
    return readEntrySwitches(int(args.size()), args.data());
}

const AssetRoots kFallback{"/fallback/TheVorn/assets", "/fallback/TheVornRemastered/assets"};

} // namespace

namespace {
std::vector<std::string> availablePipelines(const AppConfig& c) {
    std::vector<std::string> names;
    // Keeps the order of the entries, which the comparisons below rely on: the full game lists
    // modern before classic.
    for (const auto& e : c.pipelines.entries())
        if (e.available) names.push_back(e.name);
    return names;
}
} // namespace

TEST(EditionRoots, BothTreesOrBothFallbacks) {
    TempDir dir;
    // Only the remaster's tree: both fallbacks, never one of each.
    dir.write("data/TheVornRemastered/assets/x.txt", "x");
    AssetRoots r = findEditionRoots(dir.path(), kFallback);
    EXPECT_EQ(r.classic, kFallback.classic);
    EXPECT_EQ(r.remaster, kFallback.remaster);
    dir.write("data/TheVorn/assets/x.txt", "x");
    r = findEditionRoots(dir.path(), kFallback);
    EXPECT_EQ(r.classic, dir.path() / "data" / "TheVorn" / "assets");
    EXPECT_EQ(r.remaster, dir.path() / "data" / "TheVornRemastered" / "assets");
}

TEST(EntrySwitches, TheLaterOfDlssAndNoDlssDecides) {
    EXPECT_TRUE(switchesOf({}).dlssAllowed);
    // Other switches may stand between the two; the last one given wins, here --dlss.
    EXPECT_TRUE(switchesOf({"--no-dlss", "--state", "menu", "--dlss"}).dlssAllowed);
    EXPECT_FALSE(switchesOf({"--dlss", "--no-dlss"}).dlssAllowed);
    EXPECT_FALSE(switchesOf({}).upscalerOptions);
    EXPECT_TRUE(switchesOf({"--assets", "x", "--upscaler-options"}).upscalerOptions);
}

TEST(BuildConfig, TheDemoOffersTheModernPipelineAloneAndRefusesClassic) {
    AppConfig c = buildAppConfig(Edition::Demo, {}, kFallback);
    EXPECT_TRUE(c.edition.demo);
    EXPECT_EQ(c.productFolder, "TheVornRemasteredDemo");
    EXPECT_EQ(c.windowTitle, "The Vorn Remastered - Demo");
    EXPECT_EQ(availablePipelines(c), (std::vector<std::string>{"modern"}));
    Settings s;
    // A pipeline the demo doesn't offer has no maker, just like the unknown name "other" below.
    EXPECT_FALSE(c.pipelines.maker("classic"));
    ASSERT_TRUE(c.pipelines.maker("modern"));
    auto modern = (*c.pipelines.maker("modern"))(s); // made without a GL call; init is the caller's
    ASSERT_TRUE(modern);
    EXPECT_STREQ(modern->name(), "modern");
    EXPECT_TRUE(modern->isModern());
    EXPECT_FALSE(c.pipelines.maker("other"));
}

TEST(BuildConfig, TheFullGameStartsEitherPipeline) {
    AppConfig c = buildAppConfig(Edition::Full, {}, kFallback);
    EXPECT_FALSE(c.edition.demo);
    EXPECT_EQ(availablePipelines(c), (std::vector<std::string>{"modern", "classic"}));
    Settings s = defaultSettings();
    ASSERT_TRUE(c.adjustDefaults);
    c.adjustDefaults(s);
    EXPECT_EQ(s.renderPipeline, "modern");
    s.emulate16BitTextureAlpha = false;
    ASSERT_TRUE(c.pipelines.maker("classic"));
    auto classic = (*c.pipelines.maker("classic"))(s);
    ASSERT_TRUE(classic);
    EXPECT_STREQ(classic->name(), "classic");
    // The flag was set after adjustDefaults and before the maker ran, so this shows that the maker
    // takes it from the settings it is handed.
    EXPECT_FALSE(static_cast<render::ClassicPipeline&>(*classic).emulate16BitTextureAlpha);

    // Both start: the default choice ("modern", the list's first) and "--pipeline classic".
    vorn::test::GlWindow gl;
    // Starting a pipeline needs a current OpenGL context, so the test ends here without one.
    ASSERT_TRUE(gl.ok());
    LogCapture log;
    auto modern = choosePipeline(c, "modern", s);
    ASSERT_TRUE(modern);
    EXPECT_TRUE(log.contains("render pipeline: modern"));
    EXPECT_FALSE(log.contains("unavailable"));
    // Frees the first pipeline while the context still exists and before the second one starts.
    modern.reset();
    auto started = choosePipeline(c, "classic", s);
    ASSERT_TRUE(started);
    EXPECT_TRUE(log.contains("render pipeline: classic"));
}

TEST(BuildConfig, HooksRowsFontsAndCredits) {
    AppConfig c = buildAppConfig(Edition::Demo, {}, kFallback);
    EXPECT_TRUE(c.firstRunDisplay);
    EXPECT_TRUE(c.firstRunGpu);
    EXPECT_TRUE(c.extraStates.knows("lighting:stage1"));
    ASSERT_EQ(c.fontFiles.size(), 3u);
    EXPECT_EQ(c.fontFiles[0], kFallback.remaster / "ui" / "fonts" / "omisc.json");
    EXPECT_EQ(c.fontFiles[2], kFallback.remaster / "ui" / "fonts" / "panels1.json");
    EXPECT_EQ(c.remasterRoot, kFallback.remaster);
    EXPECT_EQ(c.windowedStates, (std::vector<std::string>{"lighting:"}));
    bool frameRate = false, hdr = false;
    // Rows are searched by label, so their order and further rows don't matter; the detail row is
    // a field of its own outside this list.
    for (const auto& row : c.optionRows) {
        frameRate |= row.label == "FRAME RATE";
        hdr |= row.label == "HDR";
    }
    EXPECT_TRUE(frameRate);
    EXPECT_TRUE(hdr);
    EXPECT_EQ(c.detailRow.label, "GRAPHIC DETAIL");

    // The count and the last key are both fixed, so a change to the credits has to be matched
    // here.
    ASSERT_EQ(c.credits.size(), 16u);
    // The same key twice, each line with its own advance and style.
    EXPECT_EQ(c.credits[1].key, "credits.quillon");
    EXPECT_EQ(c.credits[1].advance, 100);
    EXPECT_EQ(c.credits[1].style, 2);
    EXPECT_EQ(c.credits[4].key, "credits.quillon");
    EXPECT_EQ(c.credits[4].advance, 55);
    EXPECT_EQ(c.credits[4].style, 2);
    EXPECT_EQ(c.credits.back().key, "credits.a_game_by");
}

TEST(BuildConfig, The2001RulesTurnNoChangeOn) {
    // A default-made GameplayChanges has each switch off and gives an empty text, while the full
    // game's config has them all on.
    GameplayChanges rules2001;
    for (const auto& s : gameplaySwitches(rules2001)) EXPECT_FALSE(s.on) << s.key;
    EXPECT_EQ(gameplayChangesText(rules2001), "");
    AppConfig c = buildAppConfig(Edition::Full, {}, kFallback);
    auto on = gameplaySwitches(c.gameplay);
    // The loop below would pass on an empty list, so the count is checked too; a new switch has to
    // raise it.
    EXPECT_EQ(on.size(), 33u);
    for (const auto& s : on) EXPECT_TRUE(s.on) << s.key;
}
