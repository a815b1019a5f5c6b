#include "app/hooks.h"

#include <gtest/gtest.h>

#include "app/base/settings.h"
#include "app/game/game_context.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;

TEST(FirstRunDisplayMode, Cases) {
    struct Case {
        DisplayMode desktop;
        std::vector<DisplayMode> modes;
        DisplayMode result;
    } cases[] = {
        {{2560, 1440}, {{1920, 1080}, {2560, 1440}, {1600, 1200}}, {1920, 1080}},
        {{1920, 1080}, {{1920, 1080}, {1280, 720}}, {0, 0}},
        {{1280, 1024}, {{1280, 1024}, {1280, 960}}, {0, 0}},
        {{2560, 1600}, {{1680, 1050}, {2160, 1350}}, {2160, 1350}},
        {{1920, 1080}, {{1600, 1200}, {1024, 768}}, {1024, 768}}, // too tall, then no mode of the desktop's aspect
        {{1280, 720}, {{1920, 1080}}, {0, 0}},                     // nothing fits
        {{0, 1080}, {{1920, 1080}}, {0, 0}},
        {{1920, 1200}, {{1920, 1080}, {0, 0}, {1680, 1050}}, {1680, 1050}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pickFirstRunDisplayMode(c.modes, c.desktop), c.result) << c.desktop.width << "x" << c.desktop.height;
}

TEST(FirstRunDisplayMode, SetsTheCapAndLogsTheChoice) {
    Settings s;
    LogCapture cap;
    firstRunVideoMode(s, {{1920, 1080}}, {1920, 1080});
    EXPECT_EQ(s.frameRateCap, 60);
    EXPECT_TRUE(cap.contains("first run: FRAME RATE 60 FPS, VIDEO MODE the desktop's (the desktop 1920x1080)"));
    firstRunVideoMode(s, {{1920, 1080}}, {2560, 1440});
    EXPECT_EQ(s.fullscreenWidth, 1920);
    EXPECT_TRUE(cap.contains("VIDEO MODE 1920x1080 (the desktop 2560x1440)"));
}

TEST(FrameRateRow, ValuesCurrentAndApply) {
    Settings s;
    GameContext ctx;
    ctx.settings = &s;
    GraphicsOption row = frameRateRow();
    EXPECT_EQ(row.label, "FRAME RATE");
    EXPECT_EQ(row.values(ctx), (std::vector<std::string>{"UNLIMITED", "120 FPS", "90 FPS", "60 FPS"}));
    s.frameRateCap = 75;
    EXPECT_EQ(row.values(ctx).back(), "75 FPS");
    EXPECT_EQ(row.current(ctx), 4);
    row.apply(ctx, 2);
    EXPECT_EQ(s.frameRateCap, 90);
    EXPECT_EQ(row.values(ctx).size(), 4u);
    row.apply(ctx, 9);
    EXPECT_EQ(s.frameRateCap, 90);
    s.frameRateCap = -5;
    EXPECT_EQ(row.current(ctx), 0);
}

TEST(Hooks, ModernIsTheDefaultPipelineAndLightingNamesNeedTheColon) {
    Settings s;
    useModernPipeline(s);
    EXPECT_EQ(s.renderPipeline, "modern");
    GameContext ctx;
    LogCapture cap;
    EXPECT_FALSE(makeLightingEditorState("/r", ctx, "lighting"));
    EXPECT_FALSE(cap.contains("lighting:")); // not even asked
    makeLightingEditorState("/r", ctx, "lighting:");
    EXPECT_TRUE(cap.contains("lighting: ")); // asked, with an empty stage id
}
