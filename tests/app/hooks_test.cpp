/*
 * Checks what a first run picks for display mode, frame rate, pipeline and upscaler level, along
 * with the options row and hooks built around those settings. Most tests call a function on a
 * fresh Settings, then read back the changed fields and the log text, so the wording of the
 * messages is under test too. A LogCapture has to exist before the call whose lines it should
 * hold. VORN_VRAM_MB is fixed where the upscaler's result counts, so that it doesn't depend on the
 * machine; one test needs a live GL context, because the installed hook asks for the renderer
 * itself.
 */
#include "app/hooks.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/build_config.h"
#include "app/core/settings.h"
#include "app/game/app_config.h"
#include "app/game/game_context.h"
#include "render/world/pipeline.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;

// A result of {0, 0} means that no mode is picked and the desktop's own stays. The desktop's
// aspect counts before size: a 1920x1200 desktop takes 1680x1050 (both 8:5) rather than the larger
// 1920x1080. A desktop with a zero side gives no mode, and a {0, 0} entry in the list is passed
// over.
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
        {{1280, 720}, {{1920, 1080}}, {0, 0}},                    // nothing fits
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
    // Settings and log carry over from the first call, so the text looked for next names the
    // 2560x1440 desktop, which only this call can have written.
    firstRunVideoMode(s, {{1920, 1080}}, {2560, 1440});
    EXPECT_EQ(s.fullscreenWidth, 1920);
    EXPECT_TRUE(cap.contains("VIDEO MODE 1920x1080 (the desktop 2560x1440)"));
}

TEST(FrameRateRow, ValuesCurrentAndApply) {
    Settings s;
    GameContext ctx;
    // The row reads and writes the settings through this pointer, so changes made directly to s
    // below show up in its values.
    ctx.settings = &s;
    GraphicsOption row = frameRateRow();
    EXPECT_EQ(row.label, "FRAME RATE");
    EXPECT_EQ(row.values(ctx), (std::vector<std::string>{"UNLIMITED", "120 FPS", "90 FPS", "60 FPS"}));
    // A cap that is none of the fixed choices is added as a fifth entry at the end, so index 4 is
    // the current one.
    s.frameRateCap = 75;
    EXPECT_EQ(row.values(ctx).back(), "75 FPS");
    EXPECT_EQ(row.current(ctx), 4);
    // Index 2 is "90 FPS". With a fixed choice set again, the extra entry is gone and the row is
    // back to four.
    row.apply(ctx, 2);
    EXPECT_EQ(s.frameRateCap, 90);
    EXPECT_EQ(row.values(ctx).size(), 4u);
    // An index past the end leaves the cap as it was.
    row.apply(ctx, 9);
    EXPECT_EQ(s.frameRateCap, 90);
    // A negative cap counts as UNLIMITED, index 0, and gets no entry of its own.
    s.frameRateCap = -5;
    EXPECT_EQ(row.current(ctx), 0);
}

TEST(Hooks, ModernIsTheDefaultPipelineAndLightingNamesNeedTheColon) {
    Settings s;
    useModernPipeline(s);
    EXPECT_EQ(s.renderPipeline, "modern");
    const AppConfig config = buildAppConfig(Edition::Full, {}, {"/c", "/r"});
    GameContext ctx;
    LogCapture cap;
    EXPECT_FALSE(config.extraStates.make(ctx, "lighting"));
    EXPECT_FALSE(cap.contains("lighting:")); // not even asked
    // Asked, with an empty stage id: the editor is made (its entering then finds no stage).
    const std::unique_ptr<GameState> editor = config.extraStates.make(ctx, "lighting:");
    ASSERT_TRUE(editor);
    EXPECT_STREQ(editor->name(), "lighting");
}

// The limits belong to the upper level: 4608 MB is already quality, 2560 MB already balanced.
// Unknown memory arrives as 0 and so falls to performance.
TEST(FirstRunUpscaler, LevelFromTheVideoMemory) {
    struct Case {
        int mb;
        const char* level;
    } cases[] = {{4608, "quality"}, {4607, "balanced"}, {2560, "balanced"}, {2559, "performance"}, {0, "performance"}};
    for (const auto& c : cases) EXPECT_STREQ(firstUpscaleLevel(c.mb), c.level) << c.mb;
}

TEST(FirstRunUpscaler, SetsTheModernBlockAndSaysWhy) {
    vorn::test::ScopedEnv vram("VORN_VRAM_MB", "4608");
    Settings s;
    // Values that are already there, inside the modern block and beside it, must survive: the
    // function adds its keys to the object instead of replacing it. Even a detail of "max" stays
    // while detailAuto is switched on.
    s.extra.get()["modern"]["detail"] = "max";
    s.extra.get()["other"] = 1;
    LogCapture cap;
    firstRunUpscaler(s);
    const auto& modern = s.extra.get()["modern"];
    EXPECT_EQ(modern["upscaleLevel"], "quality");
    EXPECT_EQ(modern["detailAuto"], true);
    EXPECT_EQ(modern["detail"], "max");
    EXPECT_EQ(s.extra.get()["other"], 1);
    EXPECT_TRUE(cap.contains("first run: video memory 4608 MB (VORN_VRAM_MB): UPSCALER quality (fsr1); GRAPHIC "
                             "DETAIL from the menu's first frames"))
        << cap.all();
}

TEST(FirstRunUpscaler, UnknownMemoryIsTheLowestLevel) {
    vorn::test::ScopedEnv vram("VORN_VRAM_MB", "0");
    Settings s;
    // A string where an object belongs has to be replaced first, since nlohmann's operator[] with
    // a key throws on a string value.
    s.extra.get()["modern"] = "not an object";
    LogCapture cap;
    firstRunUpscaler(s);
    EXPECT_EQ(s.extra.get()["modern"]["upscaleLevel"], "performance");
    EXPECT_TRUE(cap.contains("first run: video memory 0 MB (unknown): UPSCALER performance ("));
}

// The first run's GPU choice: where the renderer draws on the CPU and the build offers the
// classic pipeline, the classic one with one line that says why (the modern one keeps its upscale
// level, and no automatic detail); a GPU, or the demo's modern pipeline alone, the upscaler from
// the video memory and the detail from the menu's first frames.
TEST(FirstRunGpuChoice, TheClassicPipelineOnARendererThatDrawsOnTheCpu) {
    vorn::test::ScopedEnv vram("VORN_VRAM_MB", "0");
    // The line is looked for as a part of the log, so some rows give only its beginning. An empty
    // renderer name counts as a GPU.
    struct Case {
        const char* renderer;
        bool classicOffered;
        const char* pipeline;
        bool detailAuto;
        const char* line;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true, "classic", false,
         "first run: the classic pipeline, since llvmpipe (LLVM 15.0.6, 256 bits) draws on the CPU (a modern frame "
         "costs about a hundred times a classic one there; F9 or \"--pipeline modern\" switch to it); video memory 0 MB "
         "(unknown): the modern pipeline's UPSCALER performance"},
        {"softpipe", true, "classic", false, "first run: the classic pipeline, since softpipe draws on the CPU"},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false, "modern", true,
         "first run: video memory 0 MB (unknown): UPSCALER performance ("},
        {"NVIDIA GeForce RTX 3080/PCIe/SSE2", true, "modern", true, "first run: video memory 0 MB (unknown)"},
        {"", true, "modern", true, "first run: video memory 0 MB (unknown)"},
    };
    for (const Case& c : cases) {
        Settings s;
        // Starting from modern, a "classic" afterwards can only come from the choice itself.
        useModernPipeline(s);
        LogCapture cap;
        firstRunGpuChoice(s, c.classicOffered, c.renderer);
        EXPECT_EQ(s.renderPipeline, c.pipeline) << c.renderer << " " << c.classicOffered;
        const auto& modern = s.extra.get()["modern"];
        EXPECT_EQ(modern["upscaleLevel"], "performance") << c.renderer;
        // Asked with contains, since the classic rows leave the key out altogether and operator[]
        // on a const json must not be given a missing key.
        EXPECT_EQ(modern.contains("detailAuto"), c.detailAuto) << c.renderer;
        EXPECT_TRUE(cap.contains(c.line)) << cap.all();
        EXPECT_EQ(cap.count("first run: "), 1) << "one line: " << cap.all();
    }
}

// The hook this build installs asks the current context's renderer: llvmpipe here, so the
// full game's first run chooses the classic pipeline, the demo's keeps the modern one.
TEST(FirstRunGpuChoice, TheInstalledHookAsksTheCurrentRenderer) {
    // The window comes first: without a current context glGetString returns null, which must not
    // reach the std::string below.
    vorn::test::GlWindow gl(64, 64);
    ASSERT_TRUE(gl.ok());
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // The expectation follows the renderer found here, so on a GPU both rounds expect modern.
    const bool cpu = renderer.find("llvmpipe") != std::string::npos;
    for (bool classicAllowed : {true, false}) {
        AppConfig c;
        installPipelineHooks(c, classicAllowed);
        ASSERT_TRUE(c.firstRunGpu);
        Settings s;
        useModernPipeline(s);
        LogCapture cap;
        // The hook takes only the settings; whether classic may be chosen was fixed when it was
        // installed.
        c.firstRunGpu(s);
        EXPECT_EQ(s.renderPipeline, cpu && classicAllowed ? "classic" : "modern") << renderer << " " << classicAllowed;
        EXPECT_EQ(cap.contains("draws on the CPU"), cpu && classicAllowed) << cap.all();
    }
}

TEST(PipelineHooks, TheMakerHoldsItsOwnCopies) {
    AppConfig c;
    c.remasterRoot = "/somewhere";
    installPipelineHooks(c, true);
    ASSERT_TRUE(c.pipelines.maker("classic"));
    // Copied out, because the assignment below destroys the registry that holds the original.
    auto maker = *c.pipelines.maker("classic");
    c = AppConfig{}; // the maker does not refer back to the configuration it came from
    Settings s;
    auto p = maker(s);
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->name(), "classic");
    AppConfig demo;
    // Without the classic pipeline its entry can still be found, but it has no maker; the first
    // run's GPU hook is installed all the same.
    installPipelineHooks(demo, false);
    ASSERT_TRUE(demo.pipelines.find("classic"));
    EXPECT_FALSE(demo.pipelines.maker("classic")) << "listed, not available";
    EXPECT_TRUE(demo.firstRunGpu);
}
