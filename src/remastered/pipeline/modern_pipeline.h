#pragma once
// The modern render pipeline: physically based materials, shadows, effects, post-processing,
// upscaling and HDR output. This file holds the object as a whole: its slots of
// render::IRenderPipeline, the members it owns grouped by feature, the values it takes from
// the environment when it is made, and its initialisation (modern_init.cpp). The frame
// driver that draws the scene through all its passes is not part of this build yet: a frame
// of the modern pipeline shows the world's 2D layer over its clear colour.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/gpu/gpu_timer.h"
#include "gl/framebuffer.h"
#include "remastered/assets/geometry_library.h"
#include "remastered/assets/material_library.h"
#include "remastered/effects/hit_looks.h"
#include "remastered/lighting/ao_volume.h"
#include "remastered/lighting/environment_maps.h"
#include "remastered/lighting/lighting_tracks.h"
#include "remastered/lighting/look.h"
#include "remastered/output/detail_probe.h"
#include "remastered/output/hdr_output.h"
#include "remastered/pipeline/effect_files.h"
#include "remastered/pipeline/gl_capabilities.h"
#include "remastered/pipeline/pipeline_utilities.h"
#include "remastered/pipeline/program_catalogue.h"
#include "remastered/pipeline/scene_targets.h"
#include "remastered/pipeline/scene_variants.h"
#include "remastered/pipeline/shared_gl_objects.h"
#include "remastered/pipeline/skin_palettes.h"
#include "remastered/settings/modern_settings.h"
#include "remastered/settle/settle_filter.h"
#include "remastered/upscale/temporal_backend.h"
#include "remastered/upscale/temporal_programs.h"
#include "remastered/upscale/upscaler_choice.h"
#include "render/gamma_pass.h"
#include "render/overlay_pass.h"
#include "render/world/pipeline.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

// The values the pipeline takes from the environment each time it is made.
struct ModernEnvironment {
    bool oldBloodLook = false; // VORN_BLOOD_LOOK exactly "old"
    HitLook hitLook = HitLook::Remaster;
    int hitWarp = -1;               // VORN_HIT_WARP
    float waveSmoke = 5.0f;         // VORN_WAVE_SMOKE
    bool missileFx = true;          // VORN_MISSILE_FX
    bool arrowDrape = true;         // VORN_ARROW_DRAPE not starting with "0"
    bool markers = true;            // VORN_MARKERS not starting with "0"
    float markerStrength = 0.1f;    // VORN_MARKER_STRENGTH
    float pickupLight = 0.75f;      // VORN_PICKUP_LIGHT
    float pickupRim = 0.3f;         // VORN_PICKUP_RIM
    std::filesystem::path storyMap; // VORN_STORYMAP, else assetRoot / "ui" / "storymap"

    void readFirstGroup();
    void readSecondGroup(const std::filesystem::path& assetRoot);
};

// The easing record slot 4 hands out: 0.2, 0.17, an ease-out and an ease-in curve.
const render::TitleEasing& modernEasingCurves();

class ModernPipeline : public render::IRenderPipeline {
public:
    ModernPipeline(const ModernSettings& settings, const std::filesystem::path& assetRoot);
    ~ModernPipeline() override;
    ModernPipeline(const ModernPipeline&) = delete;
    ModernPipeline& operator=(const ModernPipeline&) = delete;

    bool init() override;
    void render(const render::RenderWorld& world, int width, int height) override;
    const char* name() const override { return "modern"; }
    const render::TitleEasing* easingCurves() const override { return &modernEasingCurves(); }
    // The pose-settling filter belongs to the characters; until they hand one over the
    // pipeline lends none.
    // The settle filter that lays fallen bodies on the floor; none once "settle.json" (or
    // VORN_NO_SETTLE) turned it off.
    render::IPoseFilter* poseFilter() const override { return settle_.params.on ? &settle_ : nullptr; }
    bool isModern() const override { return true; }
    void applySettings(Settings& settings) override;
    bool firstRunDetail(Settings& settings) override;
    bool drawsLoadingScreen() const override { return true; }
    void createLoadingFrames() override;
    bool beginLoadingFrame() override;
    void drawOverlayFrame(const render::RenderWorld& world, int width, int height) override;
    void endLoadingFrame() override;
    void releaseForSwitch() override;
    void setDrawableSize(int width, int height) override {
        drawableWidth_ = width;
        drawableHeight_ = height;
    }

    // Binds the effect framebuffer with the scene's first colour target as its only target.
    void bindEffectTarget(int width, int height);
    // The level-of-detail cross-fade share placement stored beside that instance; 0 for an
    // instance outside the placed list.
    float lodDitherOf(const render::MeshInstance* instance) const;
    // The value the frame's display-encoded colours reach: 1 in SDR.
    float outputRange() const;

    // What the initialisation and the rest of the pipeline read.
    const ModernSettings& settings() const { return settings_; }
    const ModernEnvironment& environment() const { return env_; }
    const upscale::UpscalerChoice& upscalerChoice() const { return upscaler_; }
    const ModernPrograms& programs() const { return programs_; }
    const SceneVariants& sceneVariants() const { return scene_; }
    const SharedGlObjects& shared() const { return shared_; }
    const EffectTables& effects() const { return effects_; }
    const EffectTextures& effectTextures() const { return effectTextures_; }
    const MaterialLibrary& materials() const { return materials_; }
    const AoVolume& aoVolume() const { return aoVolume_; }
    const upscale::TemporalPrograms& temporalPrograms() const { return temporal_; }
    const HitLooks& hitLooks() const { return hitLooks_; }
    const std::vector<std::string>& sceneDefines() const { return sceneDefines_; }
    const DetailProbe& detailProbe() const { return probe_; }
    HitLook hitLook() const { return hitLook_; }
    int debugLevel() const { return debugLevel_; }
    bool ssaoStencil() const { return ssaoStencil_; }
    bool layeredShadows() const { return layeredShadows_; }
    bool hasGpuMemoryInfo() const { return hasGpuMemoryInfo_; }
    bool variableRateShading() const { return bindShadingRateImage_ != nullptr; }
    int shadingRateTexel() const { return shadingRateTexel_; }
    const SkinPalettes& palettes() const { return palettes_; }
    SkinPalettes& palettes() { return palettes_; }
    const std::vector<std::string>& swayNames() const { return swayNames_; }

    // The frame driver's hand-over of the probe's outcome (0 none, 1 detail, 2 upscaler, 3
    // done); it is consumed by firstRunDetail one frame later.
    void setFirstRunOutcome(int outcome) {
        if (firstRunOutcome_ == 0) firstRunOutcome_ = outcome;
    }
    // Builds the scene program variants with the scene defines (also on a parallax change).
    bool buildSceneShaders();

    // The placed-instance lists of the frame (filled by placement).
    std::vector<render::MeshInstance> placed;
    std::vector<float> placedDither;

private:
    struct OverlayPair {
        render::OverlayPass overlay;
        render::GammaPass gamma;
    };
    OverlayPair& currentPair() { return currentPair_ ? *currentPair_ : mainPair_; }
    void drawTwoD(const render::RenderWorld& world, int width, int height);
    bool buildAll();
    void decideCapabilities();
    void fixMaterialOptions();
    void startGpuServices();
    void readEffectFiles(int step);
    void loadStageLook();
    void logNotBuiltPasses() const;

    int drawableWidth_ = 0;
    int drawableHeight_ = 0;
    ModernPrograms programs_;
    SceneVariants scene_;
    SharedGlObjects shared_;
    EnvironmentMaps environmentMaps_;
    upscale::TemporalPrograms temporal_;
    ModernSettings settings_;
    std::filesystem::path assetRoot_;
    mutable SettleFilter settle_; // handed out as the pose filter, which the characters change
    std::filesystem::path materialsFolder_;
    MaterialLibrary materials_;
    GeometryLibrary geometry_;
    LightingTracks lightingTracks_;
    Look defaultLook_;
    upscale::UpscalerChoice upscaler_;
    std::unique_ptr<upscale::TemporalBackend> temporalBackend_;
    MonitorInfo monitor_;
    gl::Framebuffer overlayTarget_;
    OverlayPair mainPair_;
    std::unique_ptr<OverlayPair> loadingPair_;
    OverlayPair* currentPair_ = nullptr;
    SceneTargets sceneTargets_;
    ModernEnvironment env_;
    SkinPalettes previousPalettes_{3};
    AoVolume aoVolume_;
    diagnostics::GpuTimer gpuTimer_;
    render::RenderWorld scratch_;
    EffectTables effects_;
    EffectTextures effectTextures_;
    std::vector<std::string> swayNames_;
    DetailProbe probe_{11.0};
    int firstRunOutcome_ = 0;
    SkinPalettes palettes_{2};

    // Decided by the initialisation.
    std::vector<std::string> sceneDefines_;
    HitLooks hitLooks_;
    HitLook hitLook_ = HitLook::Remaster;
    int debugLevel_ = 0;
    bool ssaoStencil_ = false;
    bool layeredShadows_ = false;
    bool hasGpuMemoryInfo_ = false;
    bool anisotropic_ = false;
    std::string extensionList_;
    GlInfo glInfo_;
    PFNGLBINDSHADINGRATEIMAGENVPROC bindShadingRateImage_ = nullptr;
    PFNGLSHADINGRATEIMAGEPALETTENVPROC shadingRatePalette_ = nullptr;
    int shadingRateTexel_ = 2;
    RotorSway rotorSway_;
    bool historyReset_ = true;
    bool announcedTwoD_ = false;
};

// The pipeline factory's work for "modern": the settings' block read (never throwing) and the
// pipeline made from it and the remaster's asset root. init is the caller's.
std::unique_ptr<render::IRenderPipeline> makeModernPipeline(const Settings& settings,
                                                            const std::filesystem::path& remasterRoot);

} // namespace vorn::remastered
