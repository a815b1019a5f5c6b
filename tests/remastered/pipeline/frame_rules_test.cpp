// The modern frame's own arithmetic: the stage a world shows, the render size an upscaler
// asks for, the time step and weather fades, the near plane, the HDR decision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>

#include "remastered/pipeline/frame_cameras.h"
#include "remastered/pipeline/frame_rules.h"
#include "scene/model.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using upscale::UpscalerKind;

namespace {

// Feeds hand-picked values to the frame's small decision functions and compares what they return,
// without building a pipeline. Where many cases share one check, a table of inputs and expected
// results is walked by a loop that names the case on failure. The stage name and hero camera tests
// need a world, so they assemble instances that point at meshes and materials owned by the test,
// which have to outlive the calls. The camera track differs in that its results are read back from
// a file and from the log.
struct NamedWorld {
    std::vector<scene::GpuMesh> parts;
    MeshMaterial material;
    render::RenderWorld world;
    explicit NamedWorld(std::initializer_list<const char*> names) {
        // The vector gets its full size before any address is taken. The instances keep pointers
        // into it, and a later growth could move the meshes and leave those pointers dangling.
        parts.resize(names.size());
        size_t i = 0;
        for (const char* n : names) parts[i++].name = n;
        for (const scene::GpuMesh& p : parts) {
            render::MeshInstance inst;
            inst.part = &p;
            inst.material = &material;
            world.instances.push_back(inst);
        }
    }
};

} // namespace

TEST(StageName, TheFirstStagePartNamesIt) {
    struct Case {
        std::initializer_list<const char*> names;
        const char* stage;
    };
    // The name is what stands between the '/' and the ':', so "stages/stage1:ground" gives
    // "stage1". In the second row the hero's part is passed over and the first stage part wins
    // over the later one. The third row shows that menuback counts under a head other than stages.
    const Case cases[] = {
        {{"stages/S:P"}, "S"},
        {{"heroes/kay:body", "stages/stage1:ground", "stages/stage2:wall"}, "stage1"},
        {{"x/menuback:floor"}, "menuback"},
        {{"stage/stage1:floor", "stages:stage1/floor"}, ""}, // wrong head; the ':' before the '/'
        {{"stages/stage1"}, ""},                             // no ':' after the '/'
        {{"stages/:floor"}, ""},                             // a name that is empty
        {{}, ""},
    };
    for (const Case& c : cases) {
        NamedWorld w(c.names);
        EXPECT_EQ(stageNameOf(w.world), c.stage) << (c.names.size() ? *c.names.begin() : "(none)");
    }
}

TEST(StageName, AMenuWorldHasAKeyOfItsOwn) {
    render::RenderWorld w;
    EXPECT_EQ(stageKeyOf("stage1", w), "stage1");
    w.menuWorld = true;
    EXPECT_EQ(stageKeyOf("stage1", w), "stage1@menu");
    // Without a stage there is no key even in a menu world, so a bare "@menu" does not come out.
    EXPECT_EQ(stageKeyOf("", w), "");
}

TEST(RenderSize, TheScaleRules) {
    struct Case {
        int w, h;
        UpscalerKind kind;
        float scale;
        int rw, rh;
        bool scaled, ssaa;
    };
    // Sizes round to the nearest pixel: 1280 x 0.77 = 985.6 gives 986 and 720 x 0.77 = 554.4 gives
    // 554. A scale of 0.999 would make 1279 x 719, but it is close enough to 1 to count as
    // unscaled. In the last row 3 x 0.1 = 0.3 would round to nothing and is raised to 1.
    const Case cases[] = {
        {1280, 720, UpscalerKind::Fsr1, 0.77f, 986, 554, true, false},
        {1280, 720, UpscalerKind::Fsr1, 0.999f, 1280, 720, false, false}, // strict comparisons
        {1280, 720, UpscalerKind::Ssaa, 1.001f, 1280, 720, false, false},
        {1280, 720, UpscalerKind::Ssaa, 1.5f, 1920, 1080, true, true},
        {1280, 720, UpscalerKind::Fsr1, 1.5f, 1280, 720, false, false}, // only SSAA draws larger
        {0, 0, UpscalerKind::Nis, 0.5f, 1, 1, true, false},             // at least 1
        {0, 0, UpscalerKind::Off, 1.0f, 1, 1, false, false},
        {3, 3, UpscalerKind::Taa, 0.1f, 1, 1, true, false},
    };
    for (const Case& c : cases) {
        const RenderSize r = renderSizeFor(c.w, c.h, c.kind, c.scale);
        EXPECT_EQ(r.width, c.rw) << c.w << " x " << c.scale;
        EXPECT_EQ(r.height, c.rh) << c.h << " x " << c.scale;
        EXPECT_EQ(r.scaled, c.scaled) << c.scale;
        EXPECT_EQ(r.supersampled, c.ssaa) << c.scale;
    }
}

TEST(RenderSize, TheMipBiasFollowsTheUpscalers) {
    const RenderSize half = renderSizeFor(1280, 720, UpscalerKind::Fsr1, 0.5f);
    // The bias matches the base-2 logarithm of render width over output width: log2(640 / 1280) =
    // -1, which picks sharper mips to make up for the smaller picture.
    EXPECT_FLOAT_EQ(mipBiasFor(half, 1280, false, false), -1.0f);
    EXPECT_FLOAT_EQ(mipBiasFor(half, 1280, false, true), 0.0f); // VORN_UPSCALE_SAME_OFF
    EXPECT_FLOAT_EQ(mipBiasFor(half, 1280, true, true), -1.0f); // a temporal upscaler always
    // Here the widths are 2560 and 1280, whose logarithm is +1. The bias is held at 0, since a
    // positive one would blur the textures.
    const RenderSize ssaa = renderSizeFor(1280, 720, UpscalerKind::Ssaa, 2.0f);
    EXPECT_FLOAT_EQ(mipBiasFor(ssaa, 1280, false, false), 0.0f);
    EXPECT_FLOAT_EQ(mipBiasFor(renderSizeFor(1280, 720, UpscalerKind::Off, 1), 1280, false, false), 0.0f);
}

TEST(FrameStep, TheFirstFrameAGapAndAFixedStep) {
    // A negative last time means that there was no frame before, so the step is 0. With a fixed
    // step, the third argument, even the first frame gets the whole of it.
    EXPECT_EQ(frameStep(-1, 100.0, 0), 0.0f);
    EXPECT_FLOAT_EQ(frameStep(100.0, 100.016, 0), 0.016f);
    EXPECT_FLOAT_EQ(frameStep(100.0, 105.0, 0), 0.1f); // the step cap
    EXPECT_FLOAT_EQ(frameStep(-1, 100.0, 0.05), 0.05f);
    // The cap of 0.1 s applies to measured time only; a fixed step of 0.25 s passes whole.
    EXPECT_FLOAT_EQ(frameStep(100.0, 105.0, 0.25), 0.25f);
    EXPECT_EQ(frameStep(100.0, 99.0, 0), 0.0f); // a clock that went back
    // The motion blur's step: the world's own frame time when it gives one.
    EXPECT_EQ(worldFrameStep(0.05f, 0.01f), 0.05f);
    EXPECT_EQ(worldFrameStep(0, 0.01f), 0.01f) << "a world that stands still";
}

TEST(Weather, StepsOfZeroJumpAndOthersEase) {
    EXPECT_EQ(stepWetness(0.2f, 1.0f, 0), 1.0f);
    // From dry, 0.1 s adds half of itself, 0.05. At that rate 5 s would add 2.5, so the next check
    // stops at the target.
    EXPECT_FLOAT_EQ(stepWetness(0.0f, 1.0f, 0.1f), 0.05f);
    EXPECT_FLOAT_EQ(stepWetness(0.0f, 1.0f, 5.0f), 1.0f); // never past the target
    EXPECT_EQ(stepRainFade(1.0f, 0.0f, 0, true), 0.0f);
    EXPECT_EQ(stepRainFade(1.0f, 0.0f, 0.1f, false), 0.0f); // from a menu to a stage
    // A step of 0.15 s moves the fade by 0.1 either way. So 0.95 would reach 1.05 and 0.5 would
    // reach 0.6, and both stop at their targets, 1 and 0.55.
    EXPECT_FLOAT_EQ(stepRainFade(1.0f, 0.0f, 0.15f, true), 0.9f);
    EXPECT_FLOAT_EQ(stepRainFade(0.95f, 1.0f, 0.15f, true), 1.0f);
    EXPECT_EQ(stepRainFade(1.0f, 1.0f, 0.15f, true), 1.0f) << "at its target it stays";
    EXPECT_EQ(stepRainFade(0.0f, 0.0f, 0.15f, true), 0.0f);
    EXPECT_FLOAT_EQ(stepRainFade(0.5f, 0.55f, 0.15f, true), 0.55f) << "never past the target";
    // A full swing of the rotor sway takes two seconds.
    float s = 0;
    // Each step of 0.1 s adds 0.05, so 19 of them give 0.95. The twentieth has to land on exactly
    // 1, whatever rounding the sum has gathered.
    for (int i = 0; i < 19; ++i) s = stepRotorSway(s, 1, 0.1f);
    EXPECT_NEAR(s, 0.95f, 1e-5f);
    EXPECT_EQ(stepRotorSway(s, 1, 0.1f), 1.0f);
    EXPECT_EQ(stepRotorSway(0.02f, 0, 0.1f), 0.0f);
}

TEST(NearPlane, APerspectiveNearPlaneIsPulledInOnly) {
    Mat4 p = perspective(1.0f, 0.5625f, 2.0f, 100.0f);
    // With this term at 1 the clip-space w is z itself, which is why depth below divides by z.
    ASSERT_EQ(p[11], 1.0f);
    const Mat4 before = p;
    ASSERT_TRUE(pullNearPlane(p, 0.5f));
    // A point on the new near plane maps to depth -1, the far plane stays at +1.
    auto depth = [&](float z) { return (p[10] * z + p[14]) / z; };
    EXPECT_NEAR(depth(0.5f), -1.0f, 1e-4f);
    EXPECT_NEAR(depth(100.0f), 1.0f, 1e-3f);
    // Only the depth terms may change; a different horizontal scale would alter the field of view.
    EXPECT_EQ(p[0], before[0]);
    Mat4 q = perspective(1.0f, 0.5625f, 0.2f, 100.0f);
    EXPECT_FALSE(pullNearPlane(q, 0.5f)); // already nearer
    Mat4 ortho;
    EXPECT_FALSE(pullNearPlane(ortho, 0.5f));
}

TEST(Sharpness, NisAndRcasFromStops) {
    // NIS starts from 0.6 and one stop leaves half of it, while RCAS starts from 1. Negative stops
    // count as 0 for both.
    EXPECT_FLOAT_EQ(nisSharpness(0), 0.6f);
    EXPECT_FLOAT_EQ(nisSharpness(-1), 0.6f);
    EXPECT_FLOAT_EQ(nisSharpness(1), 0.3f);
    EXPECT_FLOAT_EQ(rcasSharpness(-2), 1.0f);
    EXPECT_FLOAT_EQ(rcasSharpness(0.25f), std::exp2(-0.25f));
}

TEST(HdrDecision, TheReasonsInTheirOrder) {
    // These inputs are refused only because the monitor is not in HDR. Each case changes a copy,
    // so a case that gives another reason shows that its condition is tested before the monitor's
    // mode.
    HdrInputs base;
    base.mode = "auto";
    base.windowHandle = true;
    base.width = 1280;
    base.height = 720;
    base.monitorValid = true;
    base.monitorSdrWhite = 240;
    base.monitorPeak = 600;
    struct Case {
        const char* what;
        std::function<void(HdrInputs&)> change;
        bool on;
        const char* reason;
    };
    const Case cases[] = {
        {"settings off", [](HdrInputs& i) { i.mode = "off"; }, false, "settings hdr \"off\""},
        {"switch off",
         [](HdrInputs& i) {
             i.mode = "0";
             // The refusal is the same, but the reason then names the switch and its raw value
             // instead of the setting.
             i.modeFromSwitch = true;
         },
         false, "VORN_HDR=0"},
        {"failed", [](HdrInputs& i) { i.failedBefore = true; }, false, "it failed"},
        {"no window", [](HdrInputs& i) { i.windowHandle = false; }, false, "no window handle"},
        {"no frame", [](HdrInputs& i) { i.height = 0; }, false, "no frame"},
        {"forced on an SDR monitor", [](HdrInputs& i) { i.mode = "on"; }, true, ""},
        {"no monitor", [](HdrInputs& i) { i.monitorValid = false; }, false, "the window on no monitor"},
        {"an HDR monitor", [](HdrInputs& i) { i.monitorHdr = true; }, true, ""},
        {"an SDR monitor", [](HdrInputs&) {}, false, "the monitor is shown in SDR"},
        {"forced without a frame",
         [](HdrInputs& i) {
             // Forcing HDR gets past the monitor's mode, but not past a frame without a size.
             i.mode = "1";
             i.width = 0;
         },
         false, "no frame"},
    };
    for (const Case& c : cases) {
        HdrInputs in = base;
        c.change(in);
        const HdrVerdict v = decideHdr(in);
        EXPECT_EQ(v.on, c.on) << c.what;
        EXPECT_EQ(v.reason, c.reason) << c.what;
    }
    EXPECT_TRUE(decideHdr([&] {
                    HdrInputs i = base;
                    i.mode = "on";
                    return i;
                }())
                    .forced);
}

TEST(HdrDecision, PaperWhiteAndThePeakClamp) {
    HdrInputs in;
    in.mode = "auto";
    HdrVerdict v = decideHdr(in);
    EXPECT_EQ(v.paperWhite, 200.0f); // no monitor: the defaults
    EXPECT_EQ(v.peakRatio, 5.0f);
    // 10000 over a paper white of 200 is a ratio of 50, well past the limit of 16.
    in.peakSwitch = 10000;
    EXPECT_EQ(decideHdr(in).peakRatio, 16.0f); // clamped: the logged peak is 200 x 16 = 3200 nits
    in.paperSwitch = 0.5f;
    EXPECT_EQ(decideHdr(in).paperWhite, 1.0f);
    in = {};
    in.monitorValid = true;
    in.monitorSdrWhite = 300;
    // A peak below paper white would give 150 / 300 = 0.5, which is raised to 1.
    in.monitorPeak = 150;
    v = decideHdr(in);
    EXPECT_EQ(v.paperWhite, 300.0f);
    EXPECT_EQ(v.peakRatio, 1.0f); // never below 1
    // Settings go before what the monitor reports: 100 replaces 300, and the ratio becomes 800 /
    // 100 = 8.
    in.paperSetting = 100;
    in.peakSetting = 800;
    v = decideHdr(in);
    EXPECT_EQ(v.paperWhite, 100.0f);
    EXPECT_EQ(v.peakRatio, 8.0f);
}

TEST(ShadowAtlas, OnlyCrossingTwoResizesIt) {
    // What counts is whether the value is at least 2 before and after: 2 to 3 stays on one side,
    // while 2 to 1 and 0 to 2 cross.
    EXPECT_FALSE(shadowAtlasChanges(2, 3));
    EXPECT_TRUE(shadowAtlasChanges(2, 1));
    EXPECT_TRUE(shadowAtlasChanges(0, 2));
    EXPECT_FALSE(shadowAtlasChanges(0, 1));
}

TEST(DebugCameras, TheirSwitchesParseOrAreIgnored) {
    EXPECT_FALSE(DebugCamera::parse(nullptr));
    EXPECT_FALSE(DebugCamera::parse("1,2,3,4,5"));
    const auto d = DebugCamera::parse("1,2,3,4,5,6");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->target.z, 6.0f);
    EXPECT_FALSE(HeroCamera::parse("2,1")); // two numbers: ignored
    const auto h = HeroCamera::parse("2,1,90");
    ASSERT_TRUE(h);
    // The fourth number is optional. Without it lookHeight stays at -1, and lookGiven tells the
    // two cases apart.
    EXPECT_FALSE(h->lookGiven);
    EXPECT_EQ(h->lookHeight, -1.0f);
    EXPECT_TRUE(HeroCamera::parse("2,1,90,0.5")->lookGiven);
}

TEST(DebugCameras, TheHeroIsSeenFromBehindAtItsFeet) {
    scene::GpuMesh body;
    body.name = "heroes/max:body";
    MeshMaterial own;
    own.ownTexture = true;
    // The one bone puts the hero at (3, 0, 5). With distance 2 and height 1 the camera stands at z
    // = 5 - 2 = 3 and y = 1; a quarter turn moves it to x = 3 + 2 = 5.
    const std::vector<Mat4> bones = {translation({3, 0, 5})};
    render::RenderWorld world;
    world.camera.projection = perspective(1.0f, 0.75f, 0.5f, 100.0f);
    render::MeshInstance i;
    i.part = &body;
    i.material = &own;
    i.bones = bones.data();
    i.boneCount = 1;
    world.instances.push_back(i);
    HeroCamera c;
    c.distance = 2;
    c.height = 1;
    c.turn = 0;
    const auto v = heroView(world, c, false, nullptr);
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->eyes);
    EXPECT_EQ(v->point.x, 3.0f);
    // Forward is -z: the camera stands 2 m along it and 1 m up.
    EXPECT_NEAR(v->camera.eye.z, 3.0f, 1e-5f);
    EXPECT_NEAR(v->camera.eye.y, 1.0f, 1e-5f);
    // A turn of 90 degrees moves it to the side.
    c.turn = 90;
    EXPECT_NEAR(heroView(world, c, false, nullptr)->camera.eye.x, 5.0f, 1e-4f);
    // Eyes asked for without an eye mesh: the feet, said in the log line's words.
    const auto e = heroView(world, c, true, nullptr);
    EXPECT_FALSE(e->eyes);
    EXPECT_TRUE(e->eyesAsked);
    // The instance points at this material, so the change reaches the world without rebuilding it.
    // The part's heroes/ name is not enough: without its own texture it is no hero.
    own.ownTexture = false;
    EXPECT_FALSE(heroView(world, c, false, nullptr)); // no hero
}

TEST(DebugCameras, TheTrackWritesAfterAMoveOrATurn) {
    const std::string path = ::testing::TempDir() + "frame_rules_camtrack.txt";
    // A file left by an earlier run must not supply the lines read below.
    std::remove(path.c_str());
    {
        // The track is destroyed before the file is read, so the checks do not depend on when it
        // flushes its lines.
        CameraTrack t;
        t.write(path.c_str(), "stage1", {0, 0, 0}, {0, 0, 1});
        t.write(path.c_str(), "stage1", {0.2f, 0, 0}, {0, 0, 1});  // too small a move
        // Distance is measured from the last line written, not from the last call: this is only
        // 0.11 past the skipped position, but 0.31 from the written one.
        t.write(path.c_str(), "stage1", {0.31f, 0, 0}, {0, 0, 1}); // far enough
        t.write(path.c_str(), "stage1", {0.31f, 0, 0}, normalize(Vec3{0.1f, 0, 1}));
    }
    std::ifstream in(path);
    std::string a, b, c, d;
    std::getline(in, a);
    std::getline(in, b);
    std::getline(in, c);
    EXPECT_EQ(a, "stage1 0 0 0 0 0 1");
    EXPECT_EQ(b, "stage1 0.31 0 0 0 0 1");
    EXPECT_FALSE(c.empty()) << "the turn of about 5.7 degrees is written";
    // Four calls leave exactly three lines, as the small move wrote none.
    EXPECT_FALSE(std::getline(in, d));
}

// VORN_CAMTRACK naming a pipe (read here, so a writer that opened it would be seen writing
// into it) or a folder: never opened, told once, and the frames go on.
TEST(DebugCameras, TheTrackIsNeverWrittenIntoAPipeOrAFolder) {
    vorn::test::TempDir dir;
    const std::filesystem::path pipe = dir / "track.pipe";
    vorn::test::PipeReader reader(pipe);
    std::filesystem::create_directories(dir / "folder");
    for (const std::filesystem::path& path : {pipe, dir / "folder"}) {
        vorn::test::LogCapture log;
        CameraTrack t;
        t.write(path.c_str(), "stage1", {0, 0, 0}, {0, 0, 1});
        // This move is far enough to be written, so a track that forgot its refusal would warn a
        // second time.
        t.write(path.c_str(), "stage1", {5, 0, 0}, {0, 0, 1});
        EXPECT_EQ(log.count("[WARN ] modern: VORN_CAMTRACK " + path.string() + ": not written ("), 1) << log.all();
    }
    EXPECT_EQ(reader.taken(), 0u) << "written into the pipe";
}

TEST(ShadingUniforms, TheWeatherOverride) {
    // Odd starting values, so that an entry the parser leaves alone can be told from one it set.
    float v[3] = {7, 8, 9};
    EXPECT_EQ(parseWeatherOverride(nullptr, v), -1);
    EXPECT_EQ(parseWeatherOverride("", v), -1);
    // The result is -1 for no override, 0 or 1 for those digits alone, and 2 for other text, whose
    // numbers go into the array.
    EXPECT_EQ(parseWeatherOverride("0", v), 0);
    EXPECT_EQ(parseWeatherOverride("1", v), 1);
    EXPECT_EQ(parseWeatherOverride("0.5,0.25", v), 2);
    EXPECT_EQ(v[0], 0.5f);
    EXPECT_EQ(v[1], 0.25f);
    EXPECT_EQ(v[2], 9.0f); // not read: left as it was
    // Text without numbers still gives 2 and the first entry keeps its 0.5, so a caller has to
    // fill the array beforehand.
    EXPECT_EQ(parseWeatherOverride("wet", v), 2);
    EXPECT_EQ(v[0], 0.5f);
}

TEST(ShadingUniforms, TheNearFadeOfPerspectiveAndOrthographicProjections) {
    const Mat4 p = perspective(1.0f, 0.5f, 0.5f, 100.0f);
    // The first value is the near plane recovered from the projection, the second the reach of the
    // fade, where 0 turns it off.
    const auto on = nearFadeUniform(p, 1.5f, false);
    EXPECT_NEAR(on[0], 0.5f, 1e-4f);
    EXPECT_EQ(on[1], 1.5f);
    EXPECT_EQ(nearFadeUniform(p, 1.5f, true)[1], 0.0f);  // baking, or the hero's view
    EXPECT_EQ(nearFadeUniform(p, 0.0f, false)[1], 0.0f); // no reach
    EXPECT_EQ(nearFadeUniform(p, 0.4f, false)[1], 0.0f); // the reach inside the near plane
    Mat4 ortho;
    // Read as a perspective, these terms would put the near plane at 1 / 1.02 = 0.98, within the
    // reach of 1.5. The fade must therefore be turned off by the kind of projection, not by the
    // distance test.
    ortho.m[10] = 0.02f;
    ortho.m[14] = -1;
    EXPECT_EQ(nearFadeUniform(ortho, 1.5f, false)[1], 0.0f);
}
