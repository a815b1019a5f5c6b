// The modern pipeline's initialisation: every program built from its GLSL texts, the probe
// of the OpenGL implementation with the decisions taken from it, the material cache's
// options, the effect files and the shared GL objects, in the fixed order of its steps.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fmt/core.h>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "platform/gl_context.h"
#include "remastered/output/video_memory.h"
#include "remastered/pipeline/frame_services.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/post_units.h"
#include "remastered/pipeline/skin_self_test.h"

#ifndef GL_SHADING_RATE_IMAGE_TEXEL_WIDTH_NV
#define GL_SHADING_RATE_IMAGE_TEXEL_WIDTH_NV 0x955C
#endif

namespace vorn::remastered {
namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The initialisation's time, logged step by step.
class StepTimer {
public:
    void done(const char* what) {
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
        last_ = now;
        if (!line_.empty()) line_ += ", ";
        line_ += fmt::format("{} {:.0f}", what, ms);
    }
    void log() const {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
        logInfo("modern: initialisation in {:.0f} ms ({} ms)", ms, line_);
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_ = start_;
    std::string line_;
};

// The pipeline's own per-draw services with the overlay restyled by the pipeline's rules.
class PipelineServices final : public FrameServices {
public:
    explicit PipelineServices(ModernPipeline& pipeline) : FrameServices(pipeline), pipeline_(pipeline) {}
    bool splitPanelBar(const Quad2D& quad, std::vector<Quad2D>& list) override {
        return pipeline_.overlayRestyler().sliceOverlayPanel(quad, list);
    }
    void restyleMenuText(std::vector<Quad2D>& list) override { pipeline_.overlayRestyler().restyleMenuPanel(list); }
    void groupQuadRows(std::vector<Quad2D>& list) override { pipeline_.overlayRestyler().restyleTextRows(list); }
    void ambientOcclusion(const render::RenderWorld& world, int width, int height) override {
        ambientOcclusionFromPrepass(pipeline_, world, width, height);
    }
    GLuint ambientOcclusionTexture() override { return remastered::ambientOcclusionTexture(pipeline_); }

private:
    ModernPipeline& pipeline_;
};

} // namespace

bool ModernPipeline::buildSceneShaders() {
    const SceneVariantFlags flags = SceneVariantFlags::fromEnvironment(settings_);
    if (!scene_.build(flags, sceneDefines_)) return false;
    sceneBuiltLean_ = !flags.parallax && !flags.sceneFull;
    return true;
}

bool ModernPipeline::init() {
    StepTimer timer;
    // An earlier modern pipeline's programs kept with this context come back uncompiled.
    glContext_ = platform::currentGlContext();
    gl::ProgramKeep::Use keep(glContext_);
    const gl::ProgramKeep* kept = gl::ProgramKeep::of(glContext_);
    const int builtBefore = gl::programsBuiltOnThisThread();
    const int handedBefore = kept ? kept->handedBack() : 0;
    // 1. Profiling defines of the scene programs.
    if (const char* defines = switches::text(Switch::MeshDefines)) {
        std::string rest = std::string(defines) + ",";
        for (size_t comma = rest.find(','); comma != std::string::npos; comma = rest.find(',')) {
            if (comma > 0) sceneDefines_.push_back(rest.substr(0, comma));
            rest.erase(0, comma + 1);
        }
        logInfo("modern: scene shader built with {} profiling define(s): {}", sceneDefines_.size(), defines);
    }
    // 2-3. The palettes and the scene programs.
    palettes_.setup();
    if (!buildSceneShaders()) return false;
    timer.done("scene");
    // 4. Depth programs.
    if (!buildCatalogueStep(programs_, 4)) return false;
    for (gl::Program* p : {&programs_.shadow, &programs_.normal, &programs_.normalSolid, &programs_.nearLayer})
        bindBonePaletteBlock(p->id);
    for (gl::Program* p : {&programs_.normal, &programs_.normalSolid}) {
        p->use();
        p->setInt("uNearLayer", 17);
    }
    glUseProgram(0);
    // 5. Motion programs.
    if (!buildCatalogueStep(programs_, 5)) return false;
    bindBonePaletteBlock(programs_.velocity.id);
    gl::bindUniformBlock(programs_.velocity.id, "PrevBonePalette", 3);
    previousPalettes_.setup();
    timer.done("depth and motion");
    // 6. The material cache's options.
    glInfo_ = GlInfo::ofCurrentContext();
    fixMaterialOptions();
    // 7. The skinning self-test.
    if (switches::set(Switch::SkinSelftest)) skinSelfTest(palettes_);
    // 8. The SSAO's programs, the stencil variant where stencil texturing exists.
    if (!buildCatalogueStep(programs_, 8)) return false;
    if (glInfo_.atLeast(4, 3) || glInfo_.has("GL_ARB_stencil_texturing"))
        ssaoStencil_ = buildCatalogueEntry(programs_, *catalogueEntry("modern.ssaoZ.stencil"));
    logInfo("modern: the SSAO's character flag from {}",
            ssaoStencil_ ? "the stencil (OpenGL 4.3)" : "a full-screen pass (3.3)");
    // 9-12. The extension list, layered shadows, GPU services, variable-rate shading.
    decideCapabilities();
    timer.done("probe");
    // 13. Post programs.
    if (!buildCatalogueStep(programs_, 13)) return false;
    // 14. The stage look is loaded by its unit (step 36).
    // 15. Title and depth-of-field programs.
    if (!buildCatalogueStep(programs_, 15)) return false;
    // 16. The 2D cards' programs; without them the titles are the 3D letters.
    if (!stageTitles_.buildShaders()) logWarn("modern: the 2D stage titles' shader failed: the 3D letters instead");
    if (!gameOverScreen_.buildShaders()) logWarn("modern: the 2D GAME OVER's shaders failed: the 3D letters instead");
    // 17. The GPU profiler (its marks bounded where the renderer draws on the CPU).
    gpuTimer_.init(softwareRasteriser(glInfo_.renderer));
    // 18. Output programs, then the temporal step's.
    if (!buildCatalogueStep(programs_, 18)) return false;
    if (!temporal_.build()) return false;
    timer.done("post");
    // 19. The NIS coefficients.
    shared_.makeNisTexture();
    // 20. Copy, dither and probe programs; the pipeline's own 2D passes.
    if (!buildCatalogueStep(programs_, 20)) return false;
    if (!mainPair_.overlay.init() || !mainPair_.gamma.init()) return false;
    // 21. Effect programs.
    if (!buildCatalogueStep(programs_, 21)) return false;
    // 22. "fog.json"; 23. the fog noise volume.
    readEffectFiles(22);
    shared_.makeFogNoise();
    // 24. More effect programs; 25. the hit look.
    if (!buildCatalogueStep(programs_, 24)) return false;
    if (hitLook_ != HitLook::Sprite) {
        if (hitLooks_.buildProgram()) {
            logInfo("modern: hit look '{}'", hitLookName(hitLook_));
        } else {
            logWarn("modern: hit look '{}' did not build: the sprite", hitLookName(hitLook_));
            hitLook_ = HitLook::Sprite;
        }
    } else {
        logInfo("modern: hit look 'sprite' (VORN_HIT_LOOK): the 2001 sprite");
    }
    // 26. Shells, arrows, texts, ground depth, shock; 27. "glass.json"; 28. exposure.
    if (!buildCatalogueStep(programs_, 26)) return false;
    readEffectFiles(27);
    if (!buildCatalogueStep(programs_, 28)) return false;
    timer.done("effects");
    // 29. Lamps, lights, steam, lamp types, sky, settle, motion blur, fine nets.
    readEffectFiles(29);
    // 30. The ambient-occlusion volume's programs, the effect framebuffer, the instance buffer.
    if (!aoVolume_.createPrograms()) return false;
    shared_.makeFramebufferAndInstanceBuffer();
    // 31. The textures of the effect files.
    loadEffectTextures(EffectPaths::of(assetRoot_), effects_, effectTextures_, env_.oldBloodLook, anisotropic_);
    // The in-game font's atlas is also the panel texture the overlay's bars are cut from.
    setPanelsTexture(effectTextures_.font.id ? &effectTextures_.font : nullptr);
    timer.done("files");
    // 32. The debug level.
    if (const char* v = switches::text(Switch::ModernDebug)) debugLevel_ = std::atoi(v);
    // 33. The review tour (after the debug view, which it changes frame by frame).
    tour_.load();
    // 34. The shared objects, the environment maps, the probe targets, kernel and atlas sizes.
    shared_.makeBuffersAndPlaceholders();
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    if (!environmentMaps_.create()) return false;
    shared_.makeProbeTargets(settings_.shadows);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, shared_.placeholderShadowMap);
    glActiveTexture(GL_TEXTURE0);
    applyRotorSway(rotorSway_);
    timer.done("objects");
    // 35. The pipeline's own per-draw services, unless some were given; ready.
    if (!services_) {
        ownServices_ = std::make_unique<PipelineServices>(*this);
        services_ = ownServices_.get();
    }
    // 36. The pass units of the lighting, effects and post-processing.
    units_.init(*this, framePassMakers());
    logNotBuiltPasses();
    timer.log();
    if (kept) {
        keptCompiledAtReady_ = kept->compiled();
        keptFirstUsesAtReady_ = kept->firstUses();
    }
    logInfo("modern: {} programs compiled, {} handed back from an earlier modern pipeline on this context",
            gl::programsBuiltOnThisThread() - builtBefore, kept ? kept->handedBack() - handedBefore : 0);
    logInfo("ModernPipeline ready (shadows {}, ssao {}, bloom {}, fxaa {})", settings_.shadows, settings_.ssao,
            settings_.bloom, settings_.fxaa);
    logInfo("modern: graphic detail {} ({})", settings_.detail, describeDetail(settings_));
    return true;
}

void ModernPipeline::fixMaterialOptions() {
    MaterialOptionInputs in;
    in.bptc = glInfo_.atLeast(4, 2) || glInfo_.has("GL_ARB_texture_compression_bptc");
    in.bc7 = switches::text(Switch::MaterialBc7);
    const VideoMemory vram = detectVideoMemory();
    in.vramMb = vram.megabytes;
    in.vramSource = vram.source;
    in.materialMaxSize = settings_.materialMaxSize;
    in.keepOriginals = switches::text(Switch::KeepOriginals);
    in.keepMaterials = switches::text(Switch::KeepMaterials);
    in.assetRoot = assetRoot_;
    in.renderer = glInfo_.renderer;
    std::vector<std::string> lines;
    materials_.setOptions(decideMaterialOptions(in, lines));
    for (const std::string& line : lines) logInfo("{}", line);
}

void ModernPipeline::decideCapabilities() {
    // 9. The newer extensions this context has.
    extensionList_ = newerExtensionList(glInfo_);
    logInfo("modern: extensions {}", extensionList_.empty() ? std::string("(none of the newer ones)") : extensionList_);
    anisotropic_ = anisotropicFiltering();
    if (!anisotropic_ && glInfo_.has("GL_EXT_texture_filter_anisotropic")) {
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        logInfo("modern: material maps and road layer without anisotropic filtering on a software rasteriser ({})",
                renderer ? renderer : "");
    }
    // 10. Layered shadows.
    const bool asked = layeredShadowsAsked(switches::text(Switch::LayeredShadows));
    const bool possible = layeredShadowsPossible(extensionList_, glInfo_);
    if (asked && possible) {
        layeredShadows_ = buildCatalogueEntry(programs_, *catalogueEntry("modern.shadow.layered"));
        if (layeredShadows_) bindBonePaletteBlock(programs_.shadowLayered.id);
    }
    logInfo("modern: shadows {}", layeredShadowsText(asked, possible, layeredShadows_));
    // 11. GPU memory information, the frame pacing with the GPU's sensors (whose cap the
    // pipeline's maker gave) and the first-run detail probe.
    hasGpuMemoryInfo_ = extensionList_.find("GL_NVX_gpu_memory_info") != std::string::npos;
    pacing_.start(hasGpuMemoryInfo_);
    if (settings_.detailAuto) {
        probe_.start(settings_.detail, settings_.upscaleLevel, steadySeconds());
        logInfo("first run: GRAPHIC DETAIL from the menu's GPU time (within {:g} ms a frame: {})", probe_.budget(),
                settings_.detail);
    }
    // 12. Variable-rate shading.
    if (variableRateShadingPossible(extensionList_, glInfo_, switches::set(Switch::VrsOff)) &&
        buildCatalogueEntry(programs_, *catalogueEntry("modern.vrsRate"))) {
        bindShadingRateImage_ = glBindShadingRateImageNV;
        shadingRatePalette_ = glShadingRateImagePaletteNV;
        if (bindShadingRateImage_ && shadingRatePalette_) {
            const GLenum palette[4] = {
                GL_SHADING_RATE_1_INVOCATION_PER_PIXEL_NV, GL_SHADING_RATE_1_INVOCATION_PER_2X1_PIXELS_NV,
                GL_SHADING_RATE_1_INVOCATION_PER_1X2_PIXELS_NV, GL_SHADING_RATE_1_INVOCATION_PER_2X2_PIXELS_NV};
            shadingRatePalette_(0, 0, 4, palette);
            GLint texel = 0;
            glGetIntegerv(GL_SHADING_RATE_IMAGE_TEXEL_WIDTH_NV, &texel);
            shadingRateTexel_ = std::max(texel, 2);
        } else {
            bindShadingRateImage_ = nullptr;
            shadingRatePalette_ = nullptr;
        }
    }
    logInfo("modern: variable-rate shading {}", bindShadingRateImage_ ? "available" : "not available");
}

void ModernPipeline::readEffectFiles(int step) {
    const EffectPaths paths = EffectPaths::of(assetRoot_);
    switch (step) {
    case 22: readFogStep(paths, effects_); break;
    case 27: readGlassStep(paths, effects_); break;
    case 29:
        readLampsLightsSteam(paths, effects_);
        lighting_.lampTypes = loadLampTypes(assetRoot_, settings_.lampTypes);
        readSkyStep(paths, effects_);
        readMotionBlurAndFineNets(paths, effects_, settings_);
        settle_.load(assetRoot_ / "settle.json");
        logInfo("modern: fallen limbs settle to the ground: {}", settle_.params.on ? "on" : "off");
        break;
    default: break;
    }
}

void ModernPipeline::logNotBuiltPasses() const {
    // What the frame's pass seam lacks; the features that are missing otherwise (the occlusion
    // bake, vendor upscalers, HDR output) each say so in a line of their own.
    const std::string missing = passesNotOffered(*passes_);
    if (!missing.empty()) logInfo("modern: passes not in this build (the frame goes on without them): {}", missing);
}

} // namespace vorn::remastered
