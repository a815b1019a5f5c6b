// The menu's stage backdrop: which scenery it keeps in its frame, the staging transform, the
// files it asks for ahead of use, and the intro's work ahead until the backdrop is made.
#include "frontend/stage_backdrop.h"

#include <gtest/gtest.h>

#include "app/core/asset_locator.h"
#include "app/game/game_context.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::ScopedEnv;
using vorn::test::TempDir;

TEST(StageBackdrop, KeepsNearPartsAndThoseInItsConeAndDropsFarOnes) {
    const Vec3 eye{0, 0, 0}, forward{0, 0, 1};
    struct Case {
        Vec3 centre;
        float radius;
        bool kept;
    };
    const Case cases[] = {
        {{0, 0, -5}, 2, true},                                 // behind, but within its radius and 6
        {{0, 0, 100}, 10, false},                              // ahead, but 90 beyond its radius
        {{0, 0, 50}, 0.5f, true},                              // straight ahead
        {{0, 0, -50}, 0.5f, false}, {{50, 0, 0}, 0.5f, false}, // beside: outside the cone
        {{30, 0, 40}, 0.5f, true},                             // 0.64 rad off the view: inside the 0.74 rad cone
        {{40, 0, 30}, 0.5f, false},                            // 0.93 rad off
        {{40, 0, 30}, 20, true},                               // a large part widens its cone
        {{0, 0, 85.9f}, 6, true},                              // d - r just below 80
        {{0, 0, 86.1f}, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centre.x << "," << c.centre.z << " r " << c.radius);
        EXPECT_EQ(backdropKeeps(c.centre, c.radius, eye, forward), c.kept);
    }
}

TEST(StageBackdrop, TheStagingTurnsAndPlacesTheSelectionsSpace) {
    const Mat4 s = stagingTransform({1, 2, 3}, 90);
    const Vec3 x = transformPoint(s, {1, 0, 0});
    EXPECT_NEAR(x.x, 1, 1e-5f);
    EXPECT_NEAR(x.y, 2, 1e-5f);
    EXPECT_NEAR(x.z, 2, 1e-5f); // +x became -z
    const Vec3 z = transformPoint(s, {0, 0, 1});
    EXPECT_NEAR(z.x, 2, 1e-5f); // +z became +x
    EXPECT_NEAR(z.z, 3, 1e-5f);
}

TEST(StageBackdrop, ItsFileListComesFromTheStageDefinitionOnceAndAlwaysHasTheSharedModels) {
    TempDir dir;
    dir.write("textures/index.json", R"({"textures": {}})");
    dir.write("gamedata/stages/yard.json", R"({"meshes": {"stage": "yard.x", "x": "yardx.x"}, "intro": {}})");
    AssetLocator assets;
    ASSERT_TRUE(assets.init(dir.path()));
    GameContext ctx;
    ctx.assets = &assets;
    const auto& files = backdropFiles(ctx, "yard");
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.parent_path().filename().string() + "/" + f.filename().string());
    const std::vector<std::string> expected = {"x/yard.glb",          "x/yardx.glb",    "x/yardtext.glb",
                                               "x/poligonalgfx2.glb", "x/powerups.glb", "x/weapons.glb",
                                               "x/poligonalgfx1.glb", "x/arrows.glb"};
    EXPECT_EQ(names, expected);
    // Read once: a later change of the file is not seen.
    dir.write("gamedata/stages/yard.json", R"({"meshes": "none"})");
    EXPECT_EQ(&backdropFiles(ctx, "yard"), &files);
    EXPECT_EQ(backdropFiles(ctx, "yard").size(), expected.size());

    // A missing definition: the shared models alone; a mesh set that is no ".x" lies in "stages".
    EXPECT_EQ(backdropFiles(ctx, "nowhere").size(), 5u);
    dir.write("gamedata/stages/plain.json", R"({"meshes": {"stage": "plain.mme"}})");
    const auto& plain = backdropFiles(ctx, "plain");
    ASSERT_EQ(plain.size(), 7u);
    EXPECT_EQ(plain[0].parent_path().filename(), "stages");
    EXPECT_EQ(plain[1].filename(), "plain.glb");

    // Names the stage's load refuses (climbing out, too long for the file system) are not
    // asked for ahead: only the shared models and the title remain.
    dir.write("gamedata/stages/odd.json", R"({"meshes": {"stage": "../../up.x", "x": ")" + std::string(300, 'x') +
                                              R"(.x"}, "intro": {"titleFile": "/etc/title.x"}})");
    EXPECT_EQ(backdropFiles(ctx, "odd").size(), 5u);
}

TEST(StageBackdrop, TheWorkAheadEndsAtOnceWhenThereIsNothingToPrepare) {
    TempDir dir;
    dir.write("classic/textures/index.json", R"({"textures": {}})");
    AssetLocator assets;
    ASSERT_TRUE(assets.init(dir / "classic"));
    GameContext ctx;
    ctx.assets = &assets;
    struct Case {
        const char* what;
        const char* staging; // null: no file
        const char* off;     // a switch that turns the work off, or null
    };
    const Case cases[] = {
        {"no override tree", nullptr, nullptr},
        {"switched off", R"({"stage": "stage1", "place": [0, 0, 0]})", "VORN_MENU_AHEAD_OFF"},
        {"the 2001 selection", R"({"stage": "stage1", "place": [0, 0, 0]})", "VORN_SELECTION_2001"},
        {"no place", R"({"stage": "stage1"})", nullptr},
        {"a place of two numbers", R"({"stage": "stage1", "place": [0, 0]})", nullptr},
        {"not JSON", R"({"stage": )", nullptr},
        {"a stage name that climbs out", R"({"stage": "../../x", "place": [0, 0, 0]})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        assets.overrideRoot = c.staging ? dir / "remaster" : std::filesystem::path();
        if (c.staging) dir.write("remaster/ui/selection.json", c.staging);
        std::optional<ScopedEnv> off;
        if (c.off) off.emplace(c.off, "1");
        ctx.menuAhead = {};
        EXPECT_TRUE(prepareMenuAhead(ctx));
        EXPECT_EQ(ctx.menuAhead.step, 3);
        EXPECT_FALSE(ctx.menuAhead.backdrop);
    }
}

TEST(StageBackdrop, AStagingFileElsewhereIsReadThroughItsSwitch) {
    TempDir dir;
    dir.write("classic/textures/index.json", R"({"textures": {}})");
    const auto staging = dir.write("mine.json", R"({"stage": "missing", "place": [1, 0, 2], "yaw": 90})");
    AssetLocator assets;
    ASSERT_TRUE(assets.init(dir / "classic"));
    assets.overrideRoot = dir / "remaster";
    GameContext ctx;
    ctx.assets = &assets;
    ScopedEnv file("VORN_SELECTION_JSON", staging.string());
    LogCapture log;
    // Without a texture cache nothing waits for the loader, so the stage is made at once; it
    // does not load, and the work ends without a backdrop.
    EXPECT_TRUE(prepareMenuAhead(ctx));
    EXPECT_EQ(ctx.menuAhead.stageId, "missing");
    EXPECT_EQ(ctx.menuAhead.step, 3);
    EXPECT_TRUE(log.contains("stage backdrop: missing did not load"));
    const Vec3 p = transformPoint(ctx.menuAhead.placement, {0, 0, 0});
    EXPECT_NEAR(p.x, 1, 1e-5f);
    EXPECT_NEAR(p.z, 2, 1e-5f);
}
