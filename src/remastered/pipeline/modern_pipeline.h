#pragma once
// The modern render pipeline: physically based materials, shadows, effects, post-processing,
// upscaling and HDR output. This file holds the object as a whole: its slots of
// render::IRenderPipeline, the members it owns grouped by feature, the values it takes from
// the environment when it is made, and its initialisation (modern_init.cpp). The scene
// drawing (culling, levels of detail, instanced lists, grass, the near layer, the overlay,
// the shading uniforms, the shadow casters) lives in the modern_scene_*.cpp files; the frame
// driver that runs it pass by pass in modern_frame.cpp, the output (tone map, FXAA, the
// spatial upscalers, presenting, the HDR decision, the loading frames) in modern_output.cpp
// and the stage's preparation behind the loading screen in modern_prepare.cpp.
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "diagnostics/gpu/frame_pacing.h"
#include "diagnostics/gpu/gl_pacing_device.h"
#include "diagnostics/gpu/gpu_timer.h"
#include "diagnostics/object_ids.h"
#include "diagnostics/review_tour.h"
#include "frontend/cards/game_over_screen.h"
#include "frontend/cards/stage_titles.h"
#include "frontend/cards/story_map.h"
#include "gl/draw_state_key.h"
#include "gl/framebuffer.h"
#include "gl/program_keep.h"
#include "remastered/assets/caster_geometry.h"
#include "remastered/assets/geometry_library.h"
#include "remastered/assets/material_library.h"
#include "remastered/assets/simplified_meshes.h"
#include "remastered/effects/effect_quads.h"
#include "remastered/effects/hit_looks.h"
#include "remastered/lighting/ao_volume.h"
#include "remastered/lighting/environment_maps.h"
#include "remastered/lighting/frame_lights.h"
#include "remastered/lighting/frame_look.h"
#include "remastered/lighting/lighting_tracks.h"
#include "remastered/lighting/look.h"
#include "remastered/output/detail_probe.h"
#include "remastered/output/hdr_output.h"
#include "remastered/output/monitor_query.h"
#include "remastered/pipeline/blood_field.h"
#include "remastered/pipeline/dof_focus.h"
#include "remastered/pipeline/effect_files.h"
#include "remastered/pipeline/frame_pass_units.h"
#include "remastered/pipeline/frame_passes.h"
#include "remastered/pipeline/frame_rules.h"
#include "remastered/pipeline/gl_capabilities.h"
#include "remastered/pipeline/hit_tracker.h"
#include "remastered/pipeline/instance_batches.h"
#include "remastered/pipeline/level_of_detail.h"
#include "remastered/pipeline/missile_exhausts.h"
#include "remastered/pipeline/near_layer.h"
#include "remastered/pipeline/overlay_restyle.h"
#include "remastered/pipeline/part_materials.h"
#include "remastered/pipeline/perf_report.h"
#include "remastered/pipeline/pipeline_utilities.h"
#include "remastered/pipeline/placement.h"
#include "remastered/pipeline/program_catalogue.h"
#include "remastered/pipeline/rotor_wash.h"
#include "remastered/pipeline/scene_culling.h"
#include "remastered/pipeline/scene_pass.h"
#include "remastered/pipeline/scene_services.h"
#include "remastered/pipeline/scene_targets.h"
#include "remastered/pipeline/scene_variants.h"
#include "remastered/pipeline/shading_frame.h"
#include "remastered/pipeline/shading_rate.h"
#include "remastered/pipeline/shadow_casters.h"
#include "remastered/pipeline/shared_gl_objects.h"
#include "remastered/pipeline/skin_palettes.h"
#include "remastered/settings/modern_settings.h"
#include "remastered/settle/settle_filter.h"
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
    // VORN_PIPELINE_DT when it is a frame step: the clock's fixed step, and the clock starts
    // again at each stage; 0 = the wall clock.
    float fixedStep = 0;

    void readFirstGroup();
    void readSecondGroup(const std::filesystem::path& assetRoot);
};

// The title scene's projection: the camera's perspective blended, as the letters land, into
// an orthographic one at their distance (progress below 0 counts as landed; landedAt not
// above 0 as 0.5).
Mat4 titleProjection(const Mat4& perspective, float distance, float progress, float landedAt);
// The title composite's blur radius in pixels and opacity for a frame of the title.
struct TitleFade {
    float blur = 0;
    float fade = 1;
};
TitleFade titleFade(float progress, float landedAt, float leavingAt, int height);

// What the simplified meshes take from the settings.
SimplifyOptions simplifyOptionsOf(const ModernSettings& settings);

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
    bool present(bool verticalSync) override;
    bool presentLoadingFrame(bool verticalSync, int width, int height) override;
    bool prepareStage(const render::RenderWorld& world, float& progress) override;
    bool preload(const render::RenderWorld::Preload& request, float budgetMs, float& progress) override;
    void setDrawableSize(int width, int height) override {
        drawableWidth_ = width;
        drawableHeight_ = height;
    }

    // Binds the effect framebuffer with the scene's first colour target as its only target.
    void bindEffectTarget(int width, int height);
    // The level-of-detail cross-fade share placement stored beside that instance; 0 for an
    // instance outside the placed list.
    float lodDitherOf(const render::MeshInstance* instance) const {
        const int i = placed_.indexOf(instance);
        return i < 0 || size_t(i) >= placed_.dither.size() ? 0.0f : placed_.dither[size_t(i)];
    }
    // The value the frame's display-encoded colours reach: 1 in SDR.
    float outputRange() const;

    // ----- The frame (modern_frame.cpp, modern_output.cpp, modern_prepare.cpp) -----

    // The passes of the lighting, effects and post-processing the frame calls in their places:
    // by default the pipeline's own units (a pass none of them serves is drawn without and said
    // once); another set replaces them (nullptr: the own units again).
    void setFramePasses(FramePasses* passes) { passes_ = passes ? passes : &units_; }
    FramePassUnits& passUnits() { return units_; }
    const FramePassUnits& passUnits() const { return units_; }
    const MissingPasses& missingPasses() const { return missing_; }
    // Whether this frame goes out in HDR (always SDR on this platform, with its status line).
    bool decideHdrOutput(int width, int height);
    // Maps an HDR colour texture into the bound framebuffer and viewport; inside the temporal
    // step it adds no grain (the step grains at the output size) and adds glowAdd back (the
    // coronas a vendor upscaler's input went without).
    void tonemap(GLuint source, bool alphaOut, bool bloom, bool temporalStep = false, GLuint glowAdd = 0);
    // Begins the frame's last pass at the output size: the gamma pass's target and viewport.
    void beginOutputPass(const render::RenderWorld& world, int width, int height);
    // The temporal history's two flags: restart it at the next resolve; the previous frame's
    // matrices may be used.
    bool& temporalReset() { return historyReset_; }
    bool& temporalHistoryValid() { return frame_.historyValid; }
    // The hidden first frame of a stage; its milliseconds (0 when its target failed).
    double drawPrerollFrame(const render::RenderWorld& world);
    // The frame's values others read.
    float pipelineTime() const { return shading_.time; }
    float frameStepSeconds() const { return frame_.step; }
    const RenderSize& renderSize() const { return frame_.size; }
    const Look& frameLook() const { return frame_.look; }
    // Whether the temporal step runs this frame.
    bool temporalThisFrame() const { return frame_.temporal; }
    const LookExtras& frameExtras() const { return frame_.extras; }
    float wetness() const { return frame_.wetness; }
    float rainFade() const { return frame_.rainFade; }
    bool worldHasRain() const { return frame_.rainSources; }
    const std::string& lastStageKey() const { return frame_.stageKey; }
    bool hdrOn() const { return hdr_.on; }
    float hdrPeakRatio() const { return hdr_.peakRatio; }
    float hdrPaperWhite() const { return hdr_.paperWhite; }
    const std::string& hdrStatus() const { return hdr_.status; }
    uint32_t framesDrawn() const { return frame_.drawn; }
    const ShadowAtlasSizes& shadowAtlas() const { return shared_.shadowSizes; }
    diagnostics::GpuTimer& gpuTimer() { return gpuTimer_; }
    // The story map between chapters; a frame whose world names a chapter and whose map is
    // ready is only the map with the 2D overlay gathered into its text panel.
    cards::StoryMap& storyMap() { return *storyMap_; }
    void drawStoryMap(const render::RenderWorld& world, int width, int height);

    // What the initialisation and the rest of the pipeline read.
    const ModernSettings& settings() const { return settings_; }
    const std::filesystem::path& assetRoot() const { return assetRoot_; }
    // The frame's film grain: the lighting look's own and the stage look's.
    float grainStrength() const;
    const ModernEnvironment& environment() const { return env_; }
    const upscale::UpscalerChoice& upscalerChoice() const { return upscaler_; }
    // The upscaler chosen again from the settings for a machine that answers as the facts say
    // (a test's other machine); the choices that follow, at settings changes, ask them too.
    void chooseUpscalerFor(upscale::UpscalerFacts facts);
    const ModernPrograms& programs() const { return programs_; }
    ModernPrograms& programs() { return programs_; }
    const SceneVariants& sceneVariants() const { return scene_; }
    const SharedGlObjects& shared() const { return shared_; }
    const EffectTables& effects() const { return effects_; }
    const EffectTextures& effectTextures() const { return effectTextures_; }
    const MaterialLibrary& materials() const { return materials_; }
    MaterialLibrary& materials() { return materials_; }
    // The geometry index's detail sets, detail textures and grass fields.
    GeometryLibrary& geometry() { return geometry_; }
    // Heavy skinned parts: their level 1, which the instanced draws use in place of the
    // part's own triangles, and their shadow proxy (none below their sizes, with the settings
    // off, or when the simplification saves too little).
    const SimplifiedRef* characterLodFor(const scene::GpuMesh& mesh) { return simplified_.characterLodFor(mesh); }
    const SimplifiedRef* shadowProxyFor(const scene::GpuMesh& mesh) { return simplified_.shadowProxyFor(mesh); }
    SimplifiedMeshes& simplifiedMeshes() { return simplified_; }
    // The shadow passes' caster geometry: a skinned part's compact caster, and one merged
    // caster for the skinned pieces of a character (caster_geometry.h tells how to draw it).
    ShadowCaster* shadowCasterFor(const scene::GpuMesh& mesh) { return casterGeometry_.shadowCasterFor(mesh); }
    MergedCaster* mergedCasterFor(std::span<const scene::GpuMesh* const> pieces) {
        return casterGeometry_.mergedCasterFor(pieces);
    }
    CasterGeometry& casterGeometry() { return casterGeometry_; }
    const AoVolume& aoVolume() const { return aoVolume_; }
    AoVolume& aoVolume() { return aoVolume_; }
    // Whether the frame being drawn is the hidden first frame behind the loading screen.
    bool drawingPreroll() const { return frame_.preroll; }
    const upscale::TemporalPrograms& temporalPrograms() const { return temporal_; }
    upscale::TemporalPrograms& temporalPrograms() { return temporal_; }
    const HitLooks& hitLooks() const { return hitLooks_; }
    HitLooks& hitLooks() { return hitLooks_; }
    const std::vector<std::string>& sceneDefines() const { return sceneDefines_; }
    const DetailProbe& detailProbe() const { return probe_; }
    // The GPU times that can still be this frame's are not the detail probe's samples (a frame
    // that baked measures the bake).
    void leaveFrameOutOfDetailProbe();
    HitLook hitLook() const { return hitLook_; }
    int debugLevel() const { return debugLevel_; }
    bool ssaoStencil() const { return ssaoStencil_; }
    bool layeredShadows() const { return layeredShadows_; }
    bool hasGpuMemoryInfo() const { return hasGpuMemoryInfo_; }
    bool variableRateShading() const { return bindShadingRateImage_ != nullptr; }
    // Turns the shading-rate image off until the next draw that asks for it.
    void shadingRateImageOff() { setShadingRateImage(false); }
    int shadingRateTexel() const { return shadingRateTexel_; }
    SceneTargets& sceneTargets() { return sceneTargets_; }
    const SkinPalettes& palettes() const { return palettes_; }
    SkinPalettes& palettes() { return palettes_; }
    // The second palette set, of the previous frame's bones (binding 3).
    SkinPalettes& previousPalettes() { return previousPalettes_; }
    const RotorSway& rotorSway() const { return rotorSway_; }

    // The frame driver's hand-over of the probe's outcome (0 none, 1 detail, 2 upscaler, 3
    // done); it is consumed by firstRunDetail one frame later.
    void setFirstRunOutcome(int outcome) {
        if (firstRunOutcome_ == 0) firstRunOutcome_ = outcome;
    }
    // Builds the scene program variants with the scene defines (also on a parallax change).
    bool buildSceneShaders();

    // ----- Scene drawing (modern_scene_*.cpp) -----

    // The frame driver's per-draw set-up and the libraries' answers; nothing is drawn
    // without them.
    void setServices(SceneServices* services) { services_ = services; }
    SceneServices* services() const { return services_; }
    // The frame's values the scene passes shade with (the frame driver fills them).
    ShadingFrame& shadingFrame() { return shading_; }
    const ShadingFrame& shadingFrame() const { return shading_; }

    // Placement's lists: the placed instances with their facts, the finest levels the bakes see
    // (the coarse list culling also spheres) and the shadow casters.
    PlacedInstances& placedInstances() { return placed_; }
    const PlacedInstances& placedInstances() const { return placed_; }
    std::vector<render::MeshInstance>& detailInstances() { return detailInstances_; }
    std::vector<render::MeshInstance>& casterInstances() { return casterInstances_; }
    InstanceCentres& instanceCentres() { return centres_; }
    // The meshes that carry grass this frame and the materials of the fine nets.
    std::unordered_set<const scene::GpuMesh*>& grassGrounds() { return grassGrounds_; }
    std::unordered_set<const MeshMaterial*>& fineNetSet() { return fineNetSet_; }

    // Culling into view lists: spheres, planes and the main view's visibility, after placement.
    void cull(const render::RenderWorld& world);
    const SceneCulling& culling() const { return culling_; }
    SceneCulling& culling() { return culling_; }
    std::string cullSummary() const { return culling_.counters.summary(); }

    // Levels of detail: one object chosen and emitted into the placement lists.
    void chooseLod(const render::MeshInstance& source, const LodRequest& request, const LodView& view,
                   PlacementCursor& cursor);
    render::MeshInstance cutoutParts(const DetailPart& part, const render::MeshInstance& base, const Mat4* transform,
                                     bool twoSided) {
        return parts_.instanceFor(part, base, transform, twoSided);
    }
    float coverageLodOf(const MeshMaterial* material) const { return parts_.coverageLodOf(material); }
    PartMaterials& partMaterials() { return parts_; }
    const PartMaterials& partMaterials() const { return parts_; }
    LodChooser& lods() { return lods_; }

    // Instanced drawing: a list grouped into batches, and one batch drawn.
    void buildInstanceBatches(std::span<const render::MeshInstance* const> instances, bool keepOrder,
                              std::vector<InstanceBatch>& batches, const uint8_t* visible);
    void drawMeshInstanced(const InstanceBatch& batch, const SimplifiedRef* reduced = nullptr);
    InstanceBatcher& batcher() { return batcher_; }
    // The draws of the statistics row in use (0 main, 1 normals, 2 shadows, 3 probe, 4 other).
    void setStatisticsRow(int row) { statsRow_ = row; }
    const DrawCounters& drawCounters(int row) const { return drawStats_[size_t(row)]; }
    void resetDrawCounters() {
        drawStats_ = {};
        grassBlades_ = 0;
    }
    // The grass blades drawn this frame.
    int64_t grassBlades() const { return grassBlades_; }
    // Where the shadow-tile pass counts its tiles and moving casters for VORN_PERF.
    ShadowTileCounters& shadowTileCounters() { return perf_.shadows; }
    // VORN_TRIS_TOP's tables of the report period: 0 the main pass, 1 the shadow maps.
    const MeshTallyTable& heaviestMeshes(int table) const { return heaviest_[size_t(table)]; }

    // The scene program variants a view may use; the variant of a choice made current.
    void setViewPermissions(const ViewPermissions& p) { permissions_ = p; }
    const ViewPermissions& viewPermissions() const { return permissions_; }
    void useScene(bool solid, bool lean, bool depth, bool stage) { scene_.use(solid, lean, depth, stage); }
    void forEachSceneVariant(const std::function<void()>& setUp) {
        scene_.forEach(permissions_.solid, permissions_.lean, permissions_.depth, setUp);
    }
    gl::Program& sceneProgram() { return scene_.current(); }

    // One list drawn with the scene programs: its sub-passes, batches, variants and uniforms.
    void drawInstances(const render::RenderWorld& world, const std::vector<render::MeshInstance>& list, bool seeThrough,
                       SceneMode mode, ListPass type);
    // The see-through split (1 the surfaces with relief, 2 the others, 0 all) and the fine nets.
    void setSeeThroughSplit(int split) { seeThroughSplit_ = split; }
    void setFineNetPass(bool on) { fineNetPass_ = on; }
    // The frame takes its ambient occlusion from the depth prepass; the shading-rate image.
    void setAoFromPrepass(bool on) { aoFromPrepass_ = on; }
    void setShadingRateInUse(bool on) { shadingRateInUse_ = on; }
    // The opaque list: with the ambient occlusion traced from its depth prepass in the main view.
    void opaqueScenePass(const render::RenderWorld& world, const std::vector<render::MeshInstance>& list,
                         SceneMode mode, int width, int height);
    // A scene pass timed for the overdraw statistics (VORN_OVERDRAW, main view): k 0 opaque, 1 grass.
    void timedScenePass(int k, const std::function<void()>& pass, SceneMode mode, int width, int height);
    double overdraw(int k) const { return overdraw_[size_t(k)]; }
    // Asks the material library ahead for a material's set.
    void warmMaterialSet(const MeshMaterial* material);

    // The grass fields of the world's instances (main view, after the opaque list).
    void drawGrass(const render::RenderWorld& world);
    // Points the blade attributes (9, 10) of the bound field's vertex array at a blade.
    void bindGrassInstances(const GrassField& field, int first);

    // The near layer, the overlay panels and the full-screen triangle.
    void drawNearLayer(const render::RenderWorld& world, int width, int height);
    bool nearLayerReady() const { return nearLayer_.ready; }
    const NearLayerTarget& nearLayer() const { return nearLayer_; }
    void drawOverlayPanels(const render::RenderWorld& world, int width, int height, bool storyMap, bool titleLayer);
    void drawFullscreenTriangle();
    // The pipeline's own "panels1" texture for the overlay's bars (none when not loaded).
    void setPanelsTexture(const gl::Texture* texture) { panels_ = texture; }
    const gl::Texture* panelsTexture() const { return panels_; }

    // Frame lights: the list of at most 64 and the lamp glows, with the stage data applied.
    // gatherLights rebuilds it for the scene or its top layer (modern_lights.cpp); addLight
    // appends one light with the stage data of the last gathering.
    void gatherLights(const render::RenderWorld& world, bool topLayer);
    void clearFrameLights() { lighting_.list.clear(); }
    void setLightStage(const LightStageData& stage) { lightStage_ = stage; }
    void addLight(const render::SceneLight& light, bool environment) {
        lighting_.list.add(light, environment, lightStage_);
    }
    FrameLightList& frameLights() { return lighting_.list; }
    const FrameLightList& frameLights() const { return lighting_.list; }
    // The stage's lamp types (read by init) and the lamps of the stage being drawn.
    LampTypes& lampTypes() { return lighting_.lampTypes; }
    std::span<const StageLamp> stageLamps() const { return lighting_.lampTypes.lampsOf(frame_.stageName); }
    // The copies of the copied lamps' sprites this frame (none for another world or frame).
    void placeObjectCopies(const render::RenderWorld& world);
    std::span<const render::DynamicMesh> objectCopies(const render::RenderWorld& world) const {
        return lighting_.objectCopies(world, frameCounter_);
    }
    // The frame's shadow focus: 8 m ahead of the camera.
    const Vec3& shadowFocus() const { return frame_.shadowFocus; }
    // Writes the frame lights into "LightBlock" (binding 0), with the frame's scales.
    void uploadFrameLights(const LightScales& scales);
    LightScales frameLightScales() const;
    // The per-view uniforms of the current scene program.
    void setShadingUniforms(SceneMode mode, const render::Camera& camera, int width, int height, bool ambientOcclusion,
                            bool shadows, bool reflection);

    // Shadow casters: whether an instance casts in a lamp view, and a list drawn with the
    // current shadow program (a character's merged caster first).
    bool lampHousingCasts(int instance, const ShadowView& view, bool useCasterReach) const;
    HousingContext housingContext() const;
    // The frame's caster groups made anew from its caster list: skinned pieces sharing a bone
    // palette become one merged caster (nothing when merging is off).
    void groupCasters(std::span<const render::MeshInstance* const> casters, bool merging);
    std::vector<CasterGroup>& casterGroups() { return casterGroups_; }
    std::unordered_map<const render::MeshInstance*, int>& casterGroupOf() { return casterGroupOf_; }
    void drawShadowCaster(gl::Program& program, std::span<const render::MeshInstance* const> casters, bool liftCorpses,
                          int instances = 1);
    void drawMergedCaster(gl::Program& program, CasterGroup& caster, bool liftCorpses, int instances = 1);
    int64_t mergedCasterDraws() const { return mergedCasterDraws_; }

    // ----- Frame effects: the simulations the effect passes draw, each called by the frame
    // driver at its own place in the frame -----

    // The overlay's restyling, which the frame's SceneServices forwards to: splitPanelBar as
    // sliceOverlayPanel, restyleMenuText as restyleMenuPanel, groupQuadRows as restyleTextRows.
    OverlayRestyler& overlayRestyler() { return overlayRestyler_; }
    // In the scene pass of the main view (once per frame counter value, so the probe faces'
    // passes change nothing); does nothing with the setting "blood" off or a debug view.
    // stageName is the stage named by the world's mesh parts: a new one empties the blood.
    void updateBlood(const render::RenderWorld& world, std::string_view stageName);
    BloodField& blood() { return blood_; }
    void addBloodMist(const Vec3& origin, const Vec3& direction, float floor) {
        blood_.spawnDrop(origin, direction, floor);
    }
    void addBloodSplat(const Vec3& position, const Vec3& velocity, float size) {
        blood_.addSplat(position, velocity, size, shading_.time);
    }
    // After culling (the frame driver calls it there in the "remaster" look only), and from
    // the scene pass of the main view (the second call in a frame does nothing): the hit looks
    // of the world's blows; nothing with "hits" off or a debug view.
    void updateHitLook(const render::RenderWorld& world);
    HitTracker& hitTracker() { return hitTracker_; }
    // After culling, beside the hit looks: the missiles' exhausts with "explosions" and the
    // missile effects on and no debug view; otherwise no exhausts.
    void updateMissiles(const render::RenderWorld& world);
    MissileExhausts& missileExhausts() { return exhausts_; }
    // By the smoke pass when it has trails to draw; lookLights is the frame look's "lights".
    int trailLighting(TrailLamps& out, float lookLights) const {
        return exhausts_.trailLighting(lighting_.list.lights, {settings_.lightScale, lookLights}, out);
    }
    // In the after-scene passes, before the atmosphere draws the rings: with "explosions" on
    // and no debug view; otherwise no rings.
    void updateRotorWash(const render::RenderWorld& world);
    RotorWash& rotorWash() { return rotorWash_; }
    // Before the scene is drawn, after the screen-space ambient occlusion and before the
    // depth-of-field focus (the GPU timer's "vrs rate" follows): ldr is the previous frame's
    // tone-mapped picture; temporal says the temporal step runs this frame. Sets the scene
    // pass's shading-rate flag.
    void updateShadingRate(int width, int height, GLuint ldr, int ldrWidth, int ldrHeight, bool temporal);
    const ShadingRateImage& shadingRate() const { return shadingRate_; }
    // Once a frame after the shading-rate step; look is the frame's look, tourRunning whether a
    // review tour runs. The frame driver asks dofFocus().requestReset() at a stage change.
    void focusDepthOfField(const render::RenderWorld& world, const Look& look, bool tourRunning);
    DofFocus& dofFocus() { return dofFocus_; }

    // ----- The frame's scene work (modern_scene_frame.cpp, modern_scene_pass.cpp) -----
    // The frame driver runs it once a frame in this order: placeInstances(world), then
    // cull(world) and nearFade(world); then renderScene for each view into the bound scene
    // targets (the main view, the stage-title scene, each probe face), drawDepthPrepass when
    // the occlusion takes its normals from a prepass; after the scene drawWindVelocity for the
    // temporal upscalers and resolveDither before the tone map. The per-draw uniforms come
    // from the services (FrameServices); the effect stages of the scene pass from
    // setSceneStages (a stage without its draw is not drawn).
    void placeInstances(const render::RenderWorld& world);
    PlacementSources& placementSources() { return placementSources_; }
    PlacementMaterials& placementMaterials() { return placementMaterials_; }
    const PlacementMaterials& placementMaterials() const { return placementMaterials_; }
    const PlacementSources& placementSources() const { return placementSources_; }
    uint32_t frameCounter() const { return frameCounter_; }
    // The rays the current stage's light-ray table gives the mesh's name up to its first '#',
    // or none; and the light-ray meshes of this frame (not drawn: they become light cones).
    const std::vector<LightRay>* lightRaysOf(const scene::GpuMesh* mesh);
    struct LightRayMesh {
        const render::MeshInstance* instance;
        const std::vector<LightRay>* rays;
    };
    const std::vector<LightRayMesh>& lightRayMeshes() const { return lightRayMeshes_; }
    // Replaces the stage tables' light rays (the tests' own stages).
    EffectTables& effectTables() { return effects_; }
    void nearFade(const render::RenderWorld& world);
    float nearFadeClass(const render::MeshInstance& instance, bool character) const;
    bool swaysInWind(const render::MeshInstance& instance) const;
    void renderScene(const render::RenderWorld& world, const render::Camera& camera,
                     const std::vector<render::MeshInstance>& instances, SceneMode mode, int width, int height);
    SceneMode sceneMode() const { return sceneMode_; }
    void setSceneMode(SceneMode mode) { sceneMode_ = mode; }
    // Stages given from outside (a test's): the frame starts each scene pass from them, the
    // units and the pipeline's own filling the slots left empty.
    void setSceneStages(const SceneStages& stages) { givenStages_ = stages_ = stages; }
    void drawDepthPrepass(const render::Camera& camera, int width, int height);
    // The copy of the opaque depth the fine nets draw over (0 when this frame made none), and
    // the prepass's view normals and depth.
    GLuint fineNetDepthTexture() const { return fineNetDepthTexture_; }
    const PrepassTarget& prepassTarget() const { return prepass_; }
    PrepassTarget& prepassTarget() { return prepass_; }
    // Whether the main view's opaque pass laid its depth first for the ambient occlusion (its
    // depth is then the scene's depth, and no normals are written ahead).
    bool aoFromPrepass() const { return aoFromPrepass_; }
    // Whether the main view's opaque instances lay their depth in a prepass of their own.
    bool opaqueDepthPrepass() const { return settings_.depthPrepass && debugLevel_ == 0; }
    // The depth of the prepass the ambient occlusion drew for itself this frame; 0 when it
    // drew none.
    GLuint ownPrepassDepth() const;
    // A copy of the scene's depth as it stands (R32F, the render size), for the effects inside
    // the scene pass that read the depth they draw over; 0 when it cannot be made.
    GLuint copyOpaqueDepth(int width, int height);
    // The environment cube map of the frame: the chosen reflection probe's, else the sky map.
    GLuint environmentCube() const;
    int drawWindVelocity(const render::RenderWorld& world);
    void resolveDither(int width, int height);
    bool ditherResolved() const { return ditherResolved_; }
    const DitherMask& ditherMask() const { return ditherMask_; }
    const LampGlow* lampGlowOf(const render::MeshInstance& instance);
    // A sprite's world matrix, moved to its copy when the current stage copies its lamp.
    Mat4 spriteMatrixOf(const render::DynamicMesh& sprite) const;
    float skydomeLuminance(const gl::Texture* texture);
    void clearSkydomeCache() { skydomeCache_.clear(); }

    // Debug view 29's table: per drawn instance its source, mesh, level and source pointer.
    struct ObjectId {
        std::string source, mesh;
        int level = 0;
        const void* sourcePointer = nullptr;
    };
    const std::vector<ObjectId>& objectIds() const { return objectIds_; }
    void setDebugView(int view) { debugLevel_ = view; }

    // ----- Frame pacing, the review tour and the object-id capture (modern_review.cpp) -----
    // The pacing of this pipeline's frames (started by init, summed up by the destructor).
    const FramePacing& framePacing() const { return pacing_; }
    // The player's "frameRateCap" (0 none) and who tells the display's refresh rate (0 unknown).
    void setFrameRateCap(int fps) { pacing_.setFrameRateCap(fps); }
    void setRefreshRateSource(std::function<int()> source) { refreshRate_ = std::move(source); }
    // Who tells which display holds the window (none: the window on no monitor).
    void setDisplaySource(std::function<WindowDisplay()> source) { displaySource_ = std::move(source); }
    // The tour VORN_TOUR names, read by init.
    diagnostics::ReviewTour& reviewTour() { return tour_; }
    // The object-id view's JSON file of the next capture (its picture goes beside it).
    void setIdCapturePath(std::string path) { idCapturePath_ = std::move(path); }
    // Reads the scene targets' first colour back right after the scene pass of the object-id
    // view and writes its JSON file and picture; false when either was not written.
    bool captureObjectIds(const render::RenderWorld& world, int width, int height);

private:
    struct OverlayPair {
        render::OverlayPass overlay;
        render::GammaPass gamma;
    };
    OverlayPair& currentPair() { return currentPair_ ? *currentPair_ : mainPair_; }
    bool buildAll();
    void decideCapabilities();
    void fixMaterialOptions();
    void startGpuServices();
    void readEffectFiles(int step);
    void logNotBuiltPasses() const;

    // The frame driver.
    struct FrameState {
        double lastTime = -1; // steady clock seconds, -1 before the first frame
        float step = 0;
        int outWidth = 0, outHeight = 0;
        RenderSize size;
        bool temporal = false, historyValid = false;
        bool upscalerLogged = false, ensured = false;
        int menuFrames = 0;
        bool menuDrawn = false;
        std::string stageName, stageKey, materialKey, generationKey;
        Look look;
        LookExtras extras;
        bool fogOn = false;
        Vec3 fogColour;
        float fogStart = 0, fogEnd = 0;
        float wetness = 0, rainFade = 1;
        bool rainMenu = false, rainSources = false, nightSky = false;
        Vec3 rotorAt;
        float rotorStrength = 0;
        bool rotorLogged = false;
        Vec3 shadowFocus;
        bool ssaoOn = false, ssaoFromPrepass = false;
        bool preroll = false;
        bool titlesLogged = false;
        uint32_t drawn = 0;
    };
    struct HdrState {
        bool on = false, failed = false;
        float paperWhite = 200, peakRatio = 5;
        std::string status;
        gl::Framebuffer target;
        HdrFrameDump dump = HdrFrameDump::fromSwitches();
    };
    struct OutputTargets {
        gl::Framebuffer fxaa, renderSized, outputSized;
    };
    // How far the warming of one request has gone: the request's address and sizes, then its
    // progress.
    struct Warming {
        const void* request = nullptr;
        size_t meshes = 0, materials = 0, next = 0;
        int made = 0;
        double ms = 0;
        bool done = false;
    };
    struct PrepareState {
        std::string key, prerollKey;
        bool prepared = false, meshesDone = false;
        std::vector<const scene::GpuMesh*> meshes;
        size_t next = 0;
        int made = 0;
        double ms = 0, prerollMs = 0;
        gl::Framebuffer preroll;
        Warming asked;  // what a state asks for through preload
        Warming handed; // what the drawn world carries, warmed already by its state
        // The hidden first frame's CPU time by timer section, and its instanced draws' by
        // scene variant (the last slot: other programs): where a driver that compiles at the
        // first draw spends it.
        std::vector<std::pair<const char*, double>> sections;
        std::array<double, 9> variantMs{};
        std::array<int, 9> variantDraws{};
        // VORN_DRAW_KEYS: the scene draws' keys since the hidden first frame, and how many
        // frames after it still log the keys they add.
        gl::DrawStateKeys keys;
        int keyFramesLeft = 3;
        size_t keysBefore = 0, keyDrawsBefore = 0;
        std::map<std::string, size_t> keysLogged; // by program
    };
    void drawFrame(const render::RenderWorld& world, int width, int height);
    bool tourFrame(const render::RenderWorld& world, int width, int height);
    [[noreturn]] void endTour();
    void objectIdsAfterScene(const render::RenderWorld& world, int width, int height);
    bool drawnFromElsewhere(const render::RenderWorld& world, int width, int height);
    void sceneSetUp(const render::RenderWorld& world, int width, int height);
    void afterScene(const render::RenderWorld& world, int width, int height);
    void frameOutput(const render::RenderWorld& world, int width, int height, bool bloom);
    void endFrame();
    void reportUpscaler();
    void surveyWorld(const render::RenderWorld& world);
    void stageChange(const render::RenderWorld& world, const std::string& key);
    void logStageReports(const render::RenderWorld& world);
    void stageMaterials(const render::RenderWorld& world, const std::string& key);
    void requestDetailMaterials(const DetailSet& set);
    bool runPass(FramePass pass, const render::RenderWorld& world);
    void logPerf();
    void requestMaterial(const MeshMaterial* material);
    void meshWork(const scene::GpuMesh* mesh);
    bool warm(Warming& w, const render::RenderWorld::Preload& request, float budgetMs, float& progress);
    void keepHandedPreload(const render::RenderWorld& world);
    void logPrerollCost();
    void logDrawKeys(const std::string& frame, bool hidden);
    void logMissingPasses();

    // The context the initialisation ran on, and the keep of its programs while the members
    // go: declared first, so that it is open until the last of them has given its programs.
    void* glContext_ = nullptr;
    std::optional<gl::ProgramKeep::Use> keepWhileGoing_;
    int keptCompiledAtReady_ = 0, keptFirstUsesAtReady_ = 0; // the keep's counts when ready
    FrameState frame_;
    HdrState hdr_;
    OutputTargets outputs_;
    PrepareState prepare_;
    FramePasses* passes_ = &units_;
    MissingPasses missing_;
    bool warnedFrameError_ = false;
    bool loadingFailed_ = false;
    bool sceneBuiltLean_ = false;
    int outputViewport_[2] = {0, 0}; // the output passes' viewport, for the tone map
    void setOutputViewport(int width, int height);
    std::unique_ptr<SceneServices> ownServices_;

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
    SimplifiedMeshes simplified_;
    CasterGeometry casterGeometry_{simplified_};
    FrameLookSource looks_;
    upscale::UpscalerChoice upscaler_;
    std::optional<upscale::UpscalerFacts> upscalerFacts_; // none: this machine's
    MonitorInfo monitor_;
    WindowDisplay monitorDisplay_;
    double monitorCheckedAt_ = -1; // seconds on the pipeline's clock; -1: never looked
    std::function<WindowDisplay()> displaySource_;
    gl::Framebuffer overlayTarget_;
    OverlayPair mainPair_;
    std::unique_ptr<OverlayPair> loadingPair_;
    OverlayPair* currentPair_ = nullptr;
    SceneTargets sceneTargets_;
    ModernEnvironment env_;
    SkinPalettes previousPalettes_{3};
    AoVolume aoVolume_;
    diagnostics::GpuTimer gpuTimer_;
    std::function<int()> refreshRate_;
    GlPacingDevice pacingDevice_{[this] { return refreshRate_ ? refreshRate_() : 0; }};
    FramePacing pacing_{pacingDevice_, std::make_unique<Nvml>()};
    uint64_t probeGpuReads_ = 0; // the pacing's GPU reads when the probe last sampled
    int programUsesSeen_ = 0;    // programs made current for the first time, when a frame last ended
    diagnostics::ReviewTour tour_;
    bool idCaptureNow_ = false;
    std::string idCapturePath_;
    render::RenderWorld scratch_;
    EffectTables effects_;
    EffectTextures effectTextures_;
    DetailProbe probe_{11.0};
    int firstRunOutcome_ = 0;
    SkinPalettes palettes_{2};
    std::unique_ptr<cards::StoryMap> storyMap_;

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

    // Scene drawing.
    struct ListPlan;
    void drawBatches(const render::RenderWorld& world, const ListPlan& plan, int subPass);
    bool mayShare(const render::MeshInstance& instance) const;
    float objectNumberOf(const render::MeshInstance& instance) const;
    void setDrawToAll(bool all);
    void setShadingRateImage(bool on);
    const MaterialSet* materialSetOf(const MeshMaterial* material) const;

    SceneServices* services_ = nullptr;
    ShadingFrame shading_;
    PlacedInstances placed_;
    std::vector<render::MeshInstance> detailInstances_, casterInstances_;
    std::unordered_set<const scene::GpuMesh*> grassGrounds_;
    std::unordered_set<const MeshMaterial*> fineNetSet_;
    InstanceCentres centres_;
    SceneCulling culling_;
    PartMaterials parts_;
    LodChooser lods_;
    InstanceBatcher batcher_;
    std::vector<InstanceBatch> batches_;
    std::vector<const render::MeshInstance*> listScratch_;
    std::vector<uint8_t> visibleScratch_;
    std::array<DrawCounters, 5> drawStats_{};
    int statsRow_ = 0;
    int64_t grassBlades_ = 0;
    PerfPeriod perf_;
    std::array<MeshTallyTable, 2> heaviest_;
    int64_t lastEvictions_ = -1;
    // The table the draws of the current statistics row add to with VORN_TRIS_TOP (none for the
    // rows that are not reported).
    MeshTallyTable* meshTallyOfRow();
    ViewPermissions permissions_;
    int seeThroughSplit_ = 0;
    bool fineNetPass_ = false;
    bool aoFromPrepass_ = false;
    bool shadingRateInUse_ = false;
    bool shadingRateOn_ = false;
    bool objectNumbers_ = false;
    int subPass_ = 0;
    int drawTargets_ = -1; // -1 unknown, 0 the first target, 1 all four
    std::array<double, 2> overdraw_{};
    GLuint overdrawQuery_ = 0;
    NearLayerTarget nearLayer_;
    const gl::Texture* panels_ = nullptr;
    render::RenderWorld overlayCopy_;
    FrameLighting lighting_;
    LightStageData lightStage_;
    std::vector<EffectLight> effectLights_;
    std::vector<CasterGroup> casterGroups_;
    std::unordered_map<const render::MeshInstance*, int> casterGroupOf_;
    uint32_t casterDrawNumber_ = 0;
    int64_t mergedCasterDraws_ = 0;
    std::vector<const render::MeshInstance*> casterScratch_;
    // Frame effects.
    OverlayRestyler overlayRestyler_;
    BloodField blood_;
    HitTracker hitTracker_;
    MissileExhausts exhausts_;
    RotorWash rotorWash_;
    ShadingRateImage shadingRate_;
    DofFocus dofFocus_;
    std::vector<Vec3> dofFighters_;
    std::vector<ObjectId> objectIds_;
    // The frame's scene work.
    PlacementSources placementSources_;
    PlacementMaterials placementMaterials_;
    PlacementSwitches placementSwitches_;
    uint32_t frameCounter_ = 0;
    size_t geometryIdsLogged_ = 0;
    std::vector<LightRayMesh> lightRayMeshes_;
    std::vector<Mat4> placementCopies_;
    struct RayLookup {
        std::string name;
        const std::vector<LightRay>* rays = nullptr;
    };
    std::unordered_map<const scene::GpuMesh*, RayLookup> rayCache_;
    std::string rayCacheStage_;
    SceneMode sceneMode_ = SceneMode::Main;
    SceneStages givenStages_, stages_;
    ColourTarget fineNetDepth_;
    GLuint fineNetDepthTexture_ = 0;
    PrepassTarget prepass_;
    DitherMask ditherMask_;
    bool ditherResolved_ = false;
    std::unordered_map<GLuint, float> skydomeCache_;
    void copyFineNetDepth(int width, int height);
    // Once-per-run and once-per-stage logs.
    bool warnedDepthlessCharacter_ = false;
    std::string leanLoggedStage_, stageLoggedStage_;
    // The 3D title's own layer (colour with depth, and its blur while the letters land).
    struct TitleLayer {
        gl::Framebuffer colour, blur;
        GLuint texture = 0; // the one the composite reads
        std::vector<render::MeshInstance> instances;
        bool drawn = false, loggedEased = false;
    };
    TitleLayer titleLayer_;
    bool drawTitleScene(const render::RenderWorld& world, int width, int height);
    void compositeTitle(const render::RenderWorld& world, int width, int height);
    // The 2D cards over the finished frame: the stage title card and the GAME OVER screen
    // (with its own card).
    cards::StageTitles stageTitles_;
    cards::GameOverScreen gameOverScreen_;
    // Last, so that the units go before the objects of the pipeline they draw with.
    FramePassUnits units_;
};

// The pipeline factory's work for "modern": the settings' block read (never throwing) and the
// pipeline made from it and the remaster's asset root, with the player's frame-rate cap and
// who tells the display's refresh rate (none: 60 Hz) and which display holds the window. init
// is the caller's.
std::unique_ptr<render::IRenderPipeline> makeModernPipeline(const Settings& settings,
                                                            const std::filesystem::path& remasterRoot,
                                                            std::function<int()> refreshRate = {},
                                                            std::function<WindowDisplay()> display = {});

} // namespace vorn::remastered
