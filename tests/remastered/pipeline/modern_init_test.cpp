#include "remastered/pipeline/modern_pipeline.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/core/settings.h"
#include "app/core/switches.h"
#include "gl/program_keep.h"
#include "remastered/assets/geometry_index.h"
#include "remastered/lighting/lighting_tracks.h"
#include "remastered/pipeline/stage_look_unit.h"
#include "remastered/pipeline/post_units.h"
#include "support/gl_test_support.h"
#include "support/sample_tree.h"
#include "support/test_support.h"
#include "two_d_world.h"

using namespace vorn;
using namespace vorn::remastered;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

class ModernInit : public vorn::test::GlTest {
protected:
    // A pipeline on an asset root that holds nothing (every file is optional).
    std::unique_ptr<ModernPipeline> make(const ModernSettings& settings = {}) {
        return std::make_unique<ModernPipeline>(settings, root_.path() / "assets");
    }
    TempDir root_;
};

} // namespace

TEST_F(ModernInit, AnEmptyAssetRootInitialisesOnThisDriver) {
    LogCapture log;
    auto pipeline = make();
    ASSERT_TRUE(pipeline->init()) << log.all();
    EXPECT_TRUE(log.contains("modern: extensions GL_ARB_buffer_storage")) << log.all();
    EXPECT_TRUE(log.contains("modern: shadows face by face")) << log.all();
    EXPECT_TRUE(log.contains("modern: variable-rate shading not available")) << log.all();
    EXPECT_TRUE(log.contains("modern: the SSAO's character flag from the stencil (OpenGL 4.3)")) << log.all();
    EXPECT_TRUE(log.contains("ModernPipeline ready (shadows 2, ssao 2, bloom true, fxaa true)")) << log.all();
    EXPECT_TRUE(log.contains("modern: graphic detail max (shadows 2, ssao 2, reflections on")) << log.all();
    EXPECT_TRUE(log.contains("modern: initialisation in ")) << log.all();
    for (const CatalogueEntry& e : modernProgramCatalogue()) {
        const GLuint id = (pipeline->programs().*e.member).id;
        if (!e.optional) {
            EXPECT_NE(id, 0u) << e.text.name;
        }
    }
    EXPECT_TRUE(pipeline->ssaoStencil());
    EXPECT_FALSE(pipeline->variableRateShading());
    EXPECT_FALSE(pipeline->hasGpuMemoryInfo());
    for (int slot = 0; slot < 8; ++slot) EXPECT_NE(pipeline->sceneVariants().slot(slot).id, 0u) << slot;
    EXPECT_NE(pipeline->temporalPrograms().taa.id, 0u);
    EXPECT_NE(pipeline->aoVolume().fieldCapture.id, 0u);
    EXPECT_TRUE(pipeline->hitLooks().built());
    const SharedGlObjects& shared = pipeline->shared();
    for (GLuint name : {shared.nisTexture, shared.fogNoise, shared.effectFramebuffer, shared.instanceBuffer,
                        shared.lightBuffer, shared.shadowBuffer, shared.emptyVertexArray, shared.spriteVertexArray,
                        shared.whiteTexture, shared.nearestSampler, shared.placeholderShadowMap, shared.probeCubes[0],
                        shared.probeCubes[1], shared.captureColour, shared.captureDepth})
        EXPECT_NE(name, 0u);
    EXPECT_EQ(shared.shadowSizes.atlas, 4096);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ModernInit, TheSkinningSelfTestPasses) {
    SwitchOverride on(Switch::SkinSelftest, "1");
    LogCapture log;
    auto pipeline = make();
    ASSERT_TRUE(pipeline->init());
    EXPECT_TRUE(log.contains("skin selftest: 30 vertices, weights sum to 255: yes, rigid error ")) << log.all();
    EXPECT_TRUE(log.contains(" PASS")) << log.all();
    // The test leaves the palettes empty.
    EXPECT_EQ(pipeline->palettes().used(), 0);
}

TEST_F(ModernInit, TheSampleTreeGivesEveryEffectFile) {
    LogCapture log;
    ModernPipeline pipeline(ModernSettings{}, vorn::test::sampleData() / "TheVornRemastered" / "assets");
    ASSERT_TRUE(pipeline.init()) << log.all();
    EXPECT_TRUE(log.contains("modern: explosion fireball: 33 frames (9 original, 3 generated between each pair)"))
        << log.all();
    EXPECT_TRUE(log.contains("modern: blood splash atlas: 2 variants x 18 frames at 60 fps")) << log.all();
    EXPECT_TRUE(log.contains("modern: fine nets: 1")) << log.all();
    EXPECT_TRUE(log.contains("modern: motion blur ")) << log.all();
    // Every file of the tree reads whole: no warning about a missing or broken one.
    for (const char* missing : {"no dirt texture", "no in-game font", "no road layer", "no hit sparks atlas",
                                ".json: ", "fog.json", "sky.json"})
        EXPECT_FALSE(log.contains(missing)) << missing << "\n" << log.all();
    const EffectTables& t = pipeline.effects();
    EXPECT_EQ(t.fog.count("stage2b"), 1u);
    EXPECT_EQ(t.nightSkies.count("stage2b"), 1u);
    EXPECT_EQ(t.glass.count("stage1:crate01") ? t.glass.at("stage1:crate01").size() : 0u, 3u);
    EXPECT_EQ(t.steam.count("stage1"), 1u);
    EXPECT_EQ(t.extraLamps.count("stage1"), 1u);
    EXPECT_TRUE(pipeline.effectTextures().sparksAtlas);
}

// The sample tree shows what each pass does in a default run: the default look grades with a
// halation; stage1's alley, short as it is, goes soft past its fight (the depth of field starts
// a few metres past the play zone, not at the settings' 8 to 10 m, which lie beyond its back
// wall); and every lamp that follows a part of a stage follows one the modern pipeline draws.
TEST_F(ModernInit, TheSampleTreeShowsTheDefaultLookTheDepthOfFieldAndTheLampsOnWhatIsDrawn) {
    const auto assets = vorn::test::sampleData() / "TheVornRemastered" / "assets";
    LogCapture log;
    ModernPipeline pipeline(ModernSettings{}, assets);
    ASSERT_TRUE(pipeline.init()) << log.all();
    float halation = 0, sigma = 0;
    for (const std::string& line : log.lines())
        if (line.find("modern: look fluorescent (") != std::string::npos) {
            const size_t at = line.find("halation "), from = line.find("sigma ");
            ASSERT_NE(at, std::string::npos) << line;
            halation = std::stof(line.substr(at + 9));
            sigma = std::stof(line.substr(from + 6));
        }
    EXPECT_GT(halation, 0) << log.all();
    EXPECT_GT(sigma, 0) << log.all();

    LightingTracks tracks(assets / "lighting");
    const Look base;
    const LightingTrack& stage1 = tracks.forStage("stage1", base, LookExtras{});
    bool dof = false;
    for (const LightingTrack::Key& k : stage1.keys)
        if (k.checkpoint == 0 && (k.groups & 128u) && k.at == 0) {
            dof = true;
            EXPECT_LT(k.look.dofStart, base.dofStart);
            EXPECT_LT(k.look.dofMinStart, base.dofMinStart);
            EXPECT_GT(k.look.dofBlur, 0);
        }
    EXPECT_TRUE(dof) << "stage1's first checkpoint sets its depth of field";

    const GeometryIndex index = readGeometryIndex(assets / "geometry", {});
    size_t following = 0;
    for (const auto& [stage, lamps] : pipeline.effects().extraLamps)
        for (const ExtraLamp& lamp : lamps) {
            if (lamp.behaviour.follow.empty()) continue;
            ++following;
            const auto entry = index.entries.find(lamp.behaviour.follow);
            EXPECT_TRUE(entry == index.entries.end() || !entry->second.hidden)
                << lamp.behaviour.follow << " carries a lamp and is hidden";
        }
    EXPECT_GT(following, 0u);
}

// The sample tree's blood splash, read back from the texture the pipeline loaded and laid out
// in the splash's own metres as the blood shader samples it: in every frame of every variant,
// seen from the side and from the front, a small spray of drops (a few square centimetres of
// blood, where a ball the size of a head covers hundreds) that starts at the wound and, seen
// from the side, flies out along the spray.
TEST_F(ModernInit, TheSampleSplashIsASmallSprayFromTheWound) {
    LogCapture log;
    ModernPipeline pipeline(ModernSettings{}, vorn::test::sampleData() / "TheVornRemastered" / "assets");
    ASSERT_TRUE(pipeline.init()) << log.all();
    const SplashAtlas& a = pipeline.effects().splash;
    const gl::Texture& t = pipeline.effectTextures().splash;
    ASSERT_TRUE(a.on && t.id != 0) << log.all();
    ASSERT_GE(a.variants, 1);
    ASSERT_GE(a.cols * a.rows, 2 * a.variants * a.frames);
    std::vector<uint8_t> rgba(size_t(t.width) * size_t(t.height) * 4);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const int cw = t.width / a.cols, ch = t.height / a.rows;
    for (int variant = 0; variant < a.variants; ++variant)
        for (int view = 0; view < 2; ++view) {
            const float* r = view == 0 ? a.side : a.front;
            const float texelArea = (r[1] - r[0]) / float(cw) * (r[3] - r[2]) / float(ch);
            float firstAlong = 0, lastAlong = 0, widest = 0;
            for (int f = 0; f < a.frames; ++f) {
                const int index = (2 * variant + view) * a.frames + f;
                const int x0 = (index % a.cols) * cw, y0 = (index / a.cols) * ch;
                float area = 0, sumU = 0, sumV = 0, farthest = 0;
                for (int y = 0; y < ch; ++y)
                    for (int x = 0; x < cw; ++x) {
                        const float cover = float(rgba[(size_t(y0 + y) * size_t(t.width) + size_t(x0 + x)) * 4 + 3]) / 255;
                        if (cover <= 0) continue;
                        // The texture's first row is the top of the splash's rectangle (v high).
                        const float u = r[0] + (float(x) + 0.5f) / float(cw) * (r[1] - r[0]);
                        const float v = r[3] - (float(y) + 0.5f) / float(ch) * (r[3] - r[2]);
                        area += cover * texelArea;
                        sumU += cover * u;
                        sumV += cover * v;
                        if (cover > 0.25f) farthest = std::max(farthest, std::hypot(u, v));
                    }
                const std::string what = fmt::format("variant {} {} view, frame {}", variant, view ? "front" : "side", f);
                ASSERT_GT(area, 0) << what << ": no blood";
                EXPECT_LT(area, 0.006f) << what << ": " << area * 1e4f << " cm2 of blood, not a spray of drops";
                const float along = sumV / (area / texelArea); // the blood's mean place along the spray
                if (f == 0) {
                    EXPECT_LT(farthest, 0.05f) << what << ": the spray does not start at the wound";
                    firstAlong = along;
                }
                if (f == a.frames - 1) lastAlong = along;
                if (view == 1) {
                    EXPECT_LT(std::hypot(sumU, sumV) / (area / texelArea), 0.05f) << what << ": off the spray's axis";
                }
                widest = std::max(widest, farthest);
            }
            EXPECT_GT(widest, 0.08f) << "variant " << variant << ": the drops never fly out";
            if (view == 0) {
                EXPECT_GT(lastAlong - firstAlong, 0.05f) << "variant " << variant << ": not along the spray";
            }
        }
}

TEST_F(ModernInit, ProfilingDefinesSkipEmptyItems) {
    SwitchOverride defines(Switch::MeshDefines, ",PROF_NO_FOG,,PROF_NO_SHADOWS,");
    LogCapture log;
    auto pipeline = make();
    ASSERT_TRUE(pipeline->init()) << log.all();
    EXPECT_EQ(pipeline->sceneDefines(), (std::vector<std::string>{"PROF_NO_FOG", "PROF_NO_SHADOWS"}));
    EXPECT_TRUE(log.contains("modern: scene shader built with 2 profiling define(s): ,PROF_NO_FOG,,PROF_NO_SHADOWS,"))
        << log.all();
    for (int slot = 0; slot < 8; ++slot) EXPECT_NE(pipeline->sceneVariants().slot(slot).id, 0u) << slot;
}

// This driver has both viewport-array extensions, so the layered shadow program is made when
// asked for; variable-rate shading is never there, switched off or not.
TEST_F(ModernInit, LayeredShadowsWhenAskedAndTheDriverCan) {
    SwitchOverride layered(Switch::LayeredShadows, "1");
    SwitchOverride vrs(Switch::VrsOff, "1");
    LogCapture log;
    auto pipeline = make();
    ASSERT_TRUE(pipeline->init()) << log.all();
    EXPECT_TRUE(pipeline->layeredShadows());
    EXPECT_NE(pipeline->programs().shadowLayered.id, 0u);
    EXPECT_TRUE(log.contains("modern: shadows of a lamp's faces in one draw (viewport arrays, VORN_LAYERED_SHADOWS=1)"))
        << log.all();
    EXPECT_TRUE(log.contains("modern: variable-rate shading not available")) << log.all();
}

TEST_F(ModernInit, TheHitLookAndStageLookSwitches) {
    struct Case {
        const char* hitLook;
        const char* look;
        const char* hitLine;
        bool lookLine;
    };
    for (const Case& c : {Case{"sprite", "off", "modern: hit look 'sprite' (VORN_HIT_LOOK): the 2001 sprite", false},
                          Case{"", "rain", "modern: hit look 'remaster'", true}}) {
        SwitchOverride hit(Switch::HitLook, c.hitLook);
        SwitchOverride look(Switch::Look, c.look);
        LogCapture log;
        auto pipeline = make();
        ASSERT_TRUE(pipeline->init()) << log.all();
        EXPECT_TRUE(log.contains(c.hitLine)) << c.hitLook << "\n" << log.all();
        EXPECT_EQ(pipeline->hitLooks().built(), c.hitLook[0] == 0) << c.hitLook;
        // The fixture's asset root has no look folder: a look asked for warns that it is missing.
        EXPECT_EQ(log.contains("modern: look rain: no "), c.lookLine) << c.look << "\n" << log.all();
        EXPECT_FALSE(log.contains("modern: look off")) << log.all();
    }
}

TEST_F(ModernInit, TheStageLookAndThePanelTextureComeFromTheAssetRoot) {
    {
        LogCapture log;
        auto bare = make();
        ASSERT_TRUE(bare->init()) << log.all();
        EXPECT_EQ(bare->panelsTexture(), nullptr);
        const StageLookUnit* none = bare->passUnits().find<StageLookUnit>();
        ASSERT_NE(none, nullptr);
        EXPECT_FALSE(none->grade().loaded());
        EXPECT_TRUE(log.contains("modern: no in-game font (run tools/textures/hudfont.py)")) << log.all();
        // The post passes are the pipeline's own now.
        const std::string missing = passesNotOffered(bare->passUnits());
        for (const char* own : {"bloom", "auto exposure", "halation", "rain", "fog clouds", "lens flares"})
            EXPECT_EQ(missing.find(own), std::string::npos) << missing;
    }
    // A 2 x 2 uncompressed 32-bit TGA for the font and panel atlas, and a look of size 2.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 32;
    tga[17] = 8;
    tga += std::string(16, '\x7f');
    root_.write("assets/textures/panels1.tga", tga);
    root_.write("assets/look/cold.json", R"({"vignette": 0.4, "halation": {"sigma": 0.01, "amount": 0.2}})");
    std::string cube = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) cube += "0.1 0.2 0.3\n";
    root_.write("assets/look/cold.cube", cube);
    SwitchOverride look(Switch::Look, "cold");
    LogCapture log;
    auto pipeline = make();
    ASSERT_TRUE(pipeline->init()) << log.all();
    ASSERT_NE(pipeline->panelsTexture(), nullptr);
    EXPECT_EQ(pipeline->panelsTexture()->name, "remastered:panels1");
    const StageLookUnit* unit = pipeline->passUnits().find<StageLookUnit>();
    ASSERT_NE(unit, nullptr);
    const StageGrade& grade = unit->grade();
    ASSERT_TRUE(grade.loaded()) << log.all();
    EXPECT_EQ(grade.lutSize(), 2);
    EXPECT_FLOAT_EQ(grade.values().vignette, 0.4f);
    EXPECT_TRUE(grade.hasHalation());
    EXPECT_TRUE(log.contains("modern: look cold (LUT 2^3, vignette 0.40")) << log.all();
}

TEST_F(ModernInit, ABrokenEffectFileWarnsByNameAndInitGoesOn) {
    root_.write("assets/fog.json", R"({"stages": {"stage1": {"density": "thick"}}})");
    root_.write("assets/geometry/glass.json", "{ not json");
    LogCapture log;
    auto pipeline = make();
    ASSERT_TRUE(pipeline->init()) << log.all();
    EXPECT_TRUE(log.contains("modern: fog.json: ")) << log.all();
    EXPECT_TRUE(log.contains("modern: glass.json: ")) << log.all();
    EXPECT_TRUE(pipeline->effects().fog.empty());
    EXPECT_TRUE(pipeline->effects().glass.empty());
    EXPECT_TRUE(log.contains("ModernPipeline ready")) << log.all();
}

// The pipeline hands out its settle filter, loaded from the tree's "settle.json"; a file that
// turns it off leaves the pipeline without a pose filter.
TEST_F(ModernInit, TheSettleFilterComesFromSettleJson) {
    {
        LogCapture log;
        ModernPipeline pipeline(ModernSettings{}, vorn::test::sampleData() / "TheVornRemastered" / "assets");
        ASSERT_TRUE(pipeline.init()) << log.all();
        EXPECT_TRUE(log.contains("modern: fallen limbs settle to the ground: on")) << log.all();
        auto* settle = dynamic_cast<SettleFilter*>(pipeline.poseFilter());
        ASSERT_NE(settle, nullptr);
        EXPECT_FLOAT_EQ(settle->params.footFlatMaxDeg, 60) << "the sample file's own value";
    }
    root_.write("assets/settle.json", R"({"on": false})");
    LogCapture log;
    auto pipeline = make();
    ASSERT_TRUE(pipeline->init()) << log.all();
    EXPECT_TRUE(log.contains("modern: fallen limbs settle to the ground: off")) << log.all();
    EXPECT_EQ(pipeline->poseFilter(), nullptr);
}

namespace {

// Where the first log line that holds a text stands, or -1.
int lineOf(const LogCapture& log, const std::string& text) {
    const std::vector<std::string> lines = log.lines();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return int(i);
    return -1;
}

// A frame of a world of the 2D layer alone.
void drawTwoDFrame(ModernPipeline& pipeline) {
    render::RenderWorld world;
    vorn::test::fillTwoDWorld(world);
    pipeline.render(world, 320, 240);
    glFinish();
}

} // namespace

// The frame pacing and the GPU's sensors start with the GPU memory information, between the
// shadow decision and the variable-rate shading, and they start on a driver without timestamp
// queries too (its frames then measured on the CPU alone).
TEST_F(ModernInit, TheGpuSensorsStartWithTheMemoryInformation) {
    for (const bool timestamps : {true, false}) {
        const PFNGLQUERYCOUNTERPROC kept = glQueryCounter;
        if (!timestamps) glQueryCounter = nullptr;
        LogCapture log;
        auto pipeline = make();
        const bool ready = pipeline->init();
        ASSERT_TRUE(ready) << log.all();
        const int sensors = lineOf(log, "frame pacing: the GPU's temperature not read");
        EXPECT_GT(sensors, lineOf(log, "modern: shadows ")) << log.all();
        EXPECT_LT(sensors, lineOf(log, "modern: variable-rate shading ")) << log.all();
        EXPECT_TRUE(pipeline->framePacing().on()) << timestamps;
        pipeline->setDrawableSize(64, 48);
        render::RenderWorld world;
        for (int i = 0; i < 6; ++i) pipeline->render(world, 64, 48);
        glFinish();
        for (int i = 0; i < 2; ++i) pipeline->render(world, 64, 48);
        EXPECT_EQ(pipeline->framePacing().gpuReads() > 0, timestamps) << "GPU frame times only from timestamps";
        pipeline.reset();
        glQueryCounter = kept;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// With a keep on the context, a second modern pipeline compiles none of its programs: the
// first one's objects come back, drawn with already, and what the second draws is no first
// draw; when the second goes, its programs are kept again. Without a keep every program is
// compiled anew.
TEST_F(ModernInit, ASecondPipelineOnTheContextTakesTheFirstOnesPrograms) {
    auto keep = std::make_unique<gl::ProgramKeep>();
    LogCapture log;
    auto first = make();
    const int builtBefore = gl::programsBuiltOnThisThread();
    ASSERT_TRUE(first->init()) << log.all();
    const int compiled = gl::programsBuiltOnThisThread() - builtBefore;
    ASSERT_GT(compiled, 60);
    EXPECT_TRUE(log.contains(fmt::format("modern: {} programs compiled, 0 handed back from an earlier modern pipeline "
                                         "on this context",
                                         compiled)))
        << log.all();
    drawTwoDFrame(*first);
    const GLuint tonemap = first->programs().tonemap.id;
    const GLuint scene = first->sceneVariants().slot(0).id;
    const GLuint taa = first->temporalPrograms().taa.id;
    const GLuint capture = first->aoVolume().fieldCapture.id;
    first.reset();
    EXPECT_TRUE(log.contains("; its programs kept with the context for the next modern pipeline")) << log.all();
    EXPECT_GE(keep->size(), size_t(compiled));
    EXPECT_TRUE(glIsProgram(tonemap));

    const int built = gl::programsBuiltOnThisThread();
    auto second = make();
    ASSERT_TRUE(second->init()) << log.all();
    EXPECT_EQ(gl::programsBuiltOnThisThread(), built) << "nothing compiled";
    EXPECT_TRUE(log.contains(fmt::format("modern: 0 programs compiled, {} handed back", compiled))) << log.all();
    EXPECT_EQ(second->programs().tonemap.id, tonemap);
    EXPECT_EQ(second->sceneVariants().slot(0).id, scene);
    EXPECT_EQ(second->temporalPrograms().taa.id, taa);
    EXPECT_EQ(second->aoVolume().fieldCapture.id, capture);
    GLint captured = 0;
    glGetProgramiv(capture, GL_TRANSFORM_FEEDBACK_VARYINGS, &captured);
    EXPECT_EQ(captured, 1) << "still linked for its capture";
    const int uses = gl::programFirstUsesOnThisThread();
    drawTwoDFrame(*second);
    EXPECT_EQ(gl::programFirstUsesOnThisThread(), uses) << "no program drawn with for the first time";
    second.reset();
    EXPECT_TRUE(log.contains("modern: after its initialisation 0 program(s) compiled, 0 drawn with for the first "
                             "time; its programs kept"))
        << log.all();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The keep deletes them; a pipeline without one compiles everything.
    keep.reset();
    EXPECT_FALSE(glIsProgram(tonemap));
    const int before = gl::programsBuiltOnThisThread();
    auto third = make();
    ASSERT_TRUE(third->init());
    EXPECT_EQ(gl::programsBuiltOnThisThread() - before, compiled);
}
