// The modern frame, pass by pass in its fixed order: the frame's own values (time step, render
// size, look, fog and ambient terms, weather fades, rotor sway), placement and culling, the
// stage change, the lights, the scene pass, then the passes drawn over the scene and the
// output (modern_output.cpp). Every pass ends its named section of the GPU timer.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>

#include <fmt/core.h>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "diagnostics/gpu/vram_census.h"
#include "gl/blend.h"
#include "remastered/pipeline/atmosphere_units.h"
#include "remastered/pipeline/frame_cameras.h"
#include "remastered/pipeline/frame_support.h"
#include "remastered/pipeline/light_units.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/stage_reports.h"
#include "remastered/pipeline/temporal_unit.h"
#include "remastered/upscale/best_upscaler.h"
#include "remastered/upscale/vulkan_bridge.h"
#include "scene/model.h"

namespace vorn::remastered {
namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

Vec3 vec3Of(const float* c) { return {c[0], c[1], c[2]}; }

Vec3 times(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// The render size last logged, for the whole process (a new pipeline need not say it again).
int g_loggedWidth = 0, g_loggedHeight = 0;

// The worlds the debug cameras draw (copies of the frame's, kept for the process) and the
// flag that keeps a debug camera from starting inside its own drawing.
render::RenderWorld g_debugWorld, g_heroWorld;
bool g_debugDrawing = false;

} // namespace

void ModernPipeline::render(const render::RenderWorld& world, int width, int height) {
    gl::ProgramKeep::Use keep(glContext_);
    // A frame never lets an exception out: what it changed is put back, it is left undrawn and
    // the first such fault is logged.
    render::Camera& camera = const_cast<render::Camera&>(world.camera);
    const Mat4 projection = camera.projection;
    // The pacing's frame opens first and closes last, whichever way the frame is left.
    pacing_.beginFrame();
    struct PacedFrame {
        FramePacing& pacing;
        ~PacedFrame() { pacing.endFrame(); }
    } const paced{pacing_};
    try {
        drawFrame(world, width, height);
    } catch (const std::exception& e) {
        camera.projection = projection;
        if (!warnedFrameError_) {
            warnedFrameError_ = true;
            logWarn("modern: a frame was left undrawn ({})", e.what());
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindVertexArray(0);
        glUseProgram(0);
        gl::setBlend(gl::BlendMode::Opaque, true);
    }
    camera.projection = projection;
}

bool ModernPipeline::runPass(FramePass pass, const render::RenderWorld& world) {
    const FramePassContext context{
        world,      frame_.size.width, frame_.size.height, std::max(1, frame_.outWidth), std::max(1, frame_.outHeight),
        frame_.step};
    if (passes_->run(pass, context)) return true;
    missing_.note(pass);
    return false;
}

LightScales ModernPipeline::frameLightScales() const {
    LightScales scales;
    scales.lights = frame_.look.lights;
    scales.environment = settings_.lightScale;
    scales.cameraLight = frame_.look.cameraLight;
    return scales;
}

void ModernPipeline::logMissingPasses() {
    const std::string untold = missing_.takeUntold();
    if (!untold.empty()) logInfo("modern: frames drawn without (not in this build): {}", untold);
}

void ModernPipeline::reportUpscaler() {
    if (frame_.upscalerLogged) return;
    frame_.upscalerLogged = true;
    const upscale::UpscalerChoice& u = upscaler_;
    if (u.dlssSubstituted)
        logInfo("modern: upscaler dlss saved, turned off (TheVornRemastered --no-dlss): {} at its level instead",
                upscale::upscalerLabel(u.kind));
    if (u.requested != u.kind)
        logInfo("modern: upscaler {} not available ({}): {} instead", upscale::upscalerKey(u.requested), u.note,
                upscale::upscalerLabel(u.kind));
    else if (!u.note.empty())
        logWarn("modern: {}: {} instead", u.note, upscale::upscalerLabel(u.kind));
    if (!u.settingsNote.empty())
        logWarn("modern: {}: {} at scale {:.3f} instead", u.settingsNote, upscale::upscalerLabel(u.kind),
                u.renderScale);
    logInfo("modern: upscaler {} ({}, scale {:.3f})", upscale::upscalerKey(u.kind), u.quality, u.renderScale);
    upscale::logBridgeOnce();
    static bool listed = false;
    if (!listed && switches::set(Switch::UpscalerList)) {
        listed = true;
        std::string list;
        for (int k = 0; k < upscale::kUpscalerKinds; ++k) {
            const auto kind = upscale::UpscalerKind(k);
            std::string why;
            if (!list.empty()) list += ", ";
            list += upscale::upscalerKey(kind);
            if (!upscale::upscalerAvailable(kind, &why)) list += " (no: " + why + ")";
        }
        logInfo("modern: upscalers here: {}; best {}", list, upscale::upscalerKey(upscale::bestUpscaler()));
    }
}

void ModernPipeline::surveyWorld(const render::RenderWorld& world) {
    bool nightCandidate = false;
    frame_.rainSources = false;
    for (const render::DynamicMesh& d : world.dynamicMeshes) {
        if (d.kind == render::EffectKind::Rain) frame_.rainSources = true;
        if (d.kind == render::EffectKind::SkyDome) nightCandidate = true;
    }
    frame_.stageName = stageNameOf(world);
    frame_.nightSky = settings_.nightSky && nightCandidate && effects_.nightSkies.count(frame_.stageName) > 0;

    // Wetness and rain fade.
    float wetTarget = settings_.wetness >= 0 ? settings_.wetness : (frame_.rainSources ? 1.0f : 0.0f);
    if (world.lights.empty()) wetTarget = 0;
    frame_.wetness = stepWetness(frame_.wetness, wetTarget, frame_.step);
    const float rainTarget = world.rainOff ? 0.0f : 1.0f;
    frame_.rainFade = stepRainFade(frame_.rainFade, rainTarget, frame_.step, world.menuWorld == frame_.rainMenu);
    frame_.rainMenu = world.menuWorld;

    // Rotor sway: the strongest rotor of the world.
    float best = 0;
    for (const render::WorldRotor& r : world.rotorWash)
        if (r.strength > best) {
            best = r.strength;
            frame_.rotorAt = r.position;
        }
    const float target = rotorSway_.on() ? best : 0.0f;
    frame_.rotorStrength = stepRotorSway(frame_.rotorStrength, target, frame_.step);
    if (frame_.rotorStrength > 0 && !frame_.rotorLogged) {
        frame_.rotorLogged = true;
        std::string skip;
        for (const std::string& n : rotorSway_.skip) skip += (skip.empty() ? "" : ", ") + n;
        logInfo("modern: the plants within {:.0f}-{:.0f} m of the rotor at ({:.2f},{:.2f},{:.2f}) sway in its "
                "downwash (lean {:.1f}, gust {:.1f}; not {})",
                rotorSway_.params[0], rotorSway_.params[1], frame_.rotorAt.x, frame_.rotorAt.y, frame_.rotorAt.z,
                rotorSway_.params[2], rotorSway_.params[3], skip.empty() ? std::string("none") : skip);
    }

    // The look: the stage's lighting track along the route over the settings' look and the
    // world's fog, the menu's own lighting over it in a menu world.
    looks_.evaluate(world, frame_.stageName, settings_, frame_.look, frame_.extras);

    // Scene fog and the ambient terms.
    frame_.fogStart = frame_.look.fogStart;
    frame_.fogEnd = frame_.look.fogEnd;
    frame_.fogColour = vec3Of(frame_.look.fogColor);
    frame_.fogOn = frame_.fogStart < frame_.fogEnd;
    const Vec3 s = linearFromGamma(world.ambient + world.bakeAmbient);
    Vec3 upper = s * 0.6f;
    const Vec3 base = frame_.fogOn ? frame_.fogColour : vec3Of(world.clearColor.data());
    Vec3 lower = linearFromGamma(base) * 0.5f + Vec3{0.02f, 0.02f, 0.025f};
    Vec3 low = lower * 0.35f;
    if (frame_.nightSky) {
        upper = upper * settings_.nightAmbient;
        lower = lower * settings_.nightAmbient;
        low = low * settings_.nightAmbient;
    }
    const Vec3 tint = vec3Of(frame_.look.ambientColor) * frame_.look.ambient;
    shading_.skyAmbient = times(upper, tint);
    shading_.groundAmbient = times(lower, tint);
    shading_.ambient = times(low, tint);
    shading_.fogColour = linearFromGamma(frame_.fogColour) * (frame_.nightSky ? settings_.nightFog : 1.0f);
    shading_.fogStart = frame_.fogOn ? frame_.fogStart : 0.0f;
    shading_.fogEnd = frame_.fogOn ? frame_.fogEnd : 0.0f;
    shading_.nightSky = frame_.nightSky;
    shading_.nightSkyValues[0] = frame_.look.skyBrightness;
    shading_.nightSkyValues[1] = frame_.look.skyContrast;
    shading_.nearFadeEnd = frame_.extras.nearFade;
    shading_.aoStrength = frame_.extras.ssao;
    shading_.aoDirect = frame_.extras.ssaoDirect;
    shading_.weather[0] = frame_.wetness;
    shading_.wetness = frame_.wetness;
    shading_.rotorPosition = frame_.rotorAt;
    shading_.rotorStrength = frame_.rotorStrength;
    shading_.lookDirt = frame_.extras.dirt;
    shading_.dirtContactRadius = frame_.extras.dirtContactRadius;
    shading_.historyValid = frame_.historyValid;
    shading_.stageId = frame_.stageName;

    // The shadow focus: 8 m ahead of the camera.
    const Mat4& v = world.camera.view;
    const Vec3 forward{v[2], v[6], v[10]};
    const float len = length(forward);
    frame_.shadowFocus = world.camera.eye + (len > 0 ? forward * (8.0f / len) : Vec3{});
}

void ModernPipeline::requestMaterial(const MeshMaterial* m) {
    if (settings_.materials) warmMaterialSet(m);
}

void ModernPipeline::stageChange(const render::RenderWorld& world, const std::string& key) {
    frame_.stageKey = key;
    exhausts_.clear();
    hitTracker_.clear();
    dofFocus_.requestReset();
    clearSkydomeCache();
    if (env_.fixedStep > 0) shading_.time = 0;
    if (settings_.materials && key != frame_.materialKey) stageMaterials(world, key);
    units_.stageChanged(key);
    logStageReports(world);
}

void ModernPipeline::stageMaterials(const render::RenderWorld& world, const std::string& key) {
    const auto start = std::chrono::steady_clock::now();
    frame_.materialKey = key;
    if (key != frame_.generationKey) {
        materials_.beginStage();
        frame_.generationKey = key;
    }
    const bool menu = world.menuWorld;
    for (const render::MeshInstance& i : placed_.instances) requestMaterial(i.material);
    if (!menu && settings_.geometry)
        for (const render::MeshInstance& i : world.instances)
            if (const DetailSet* set = geometry_.detailFor(i.part);
                set && i.material && (i.material->lighting || i.material->prelit))
                requestDetailMaterials(*set);
    const bool noPreload = switches::set(Switch::NoPreload);
    if (!noPreload) {
        for (const MeshMaterial& m : world.materials) requestMaterial(&m);
        for (const MeshMaterial& m : world.preload.materials) requestMaterial(&m);
    }
    if (!menu) materials_.finishPending();
    const MaterialLibrary::LoadStats stats = materials_.loadStats();
    logInfo("modern: stage {}: materials ready in {:.0f} ms; since its loading began {} maps from the cache, {} made "
            "now ({:.1f} s of the workers), {} uncompressed",
            frame_.stageName, msSince(start), stats.mapsFromCache, stats.mapsMade, stats.secondsMaking,
            stats.mapsUncompressed);
    const MaterialLibrary::Released released = materials_.releaseUnused();
    const MaterialLibrary::Shrunk shrunk = menu ? MaterialLibrary::Shrunk{} : materials_.shrinkOriginals();
    logInfo("modern: stage {}: {} materials let go ({:.0f} MB), {} originals a quarter a side ({:.0f} -> {:.0f} MB)",
            frame_.stageName, released.count, released.megabytes, shrunk.count, shrunk.megabytesBefore,
            shrunk.megabytesAfter);
}

void ModernPipeline::logStageReports(const render::RenderWorld& world) {
    StageReportInputs in;
    in.stage = frame_.stageName;
    in.placed = &placed_;
    in.world = &world;
    in.lights = lighting_.list.lights;
    if (auto lamps = effects_.extraLamps.find(in.stage); lamps != effects_.extraLamps.end()) in.lamps = lamps->second;
    if (auto copies = effects_.lightCopies.find(in.stage); copies != effects_.lightCopies.end())
        in.copies = copies->second;
    if (auto moves = effects_.lampMoves.find(in.stage); moves != effects_.lampMoves.end()) in.moves = moves->second;
    in.nightSky = frame_.nightSky;
    if (const auto* cones = units_.find<LightConeUnit>()) {
        const LightConeList& list = cones->cones();
        in.lightCones = int(list.cones.size());
        in.conesAtPointLights = conesAtPointLights(list.cones, lighting_.list.lights);
    }
    in.fogClouds = settings_.fogClouds && effects_.fog.count(in.stage) > 0;
    for (const std::string& line : stageReportLines(in)) logInfo("{}", line);
}

bool ModernPipeline::drawnFromElsewhere(const render::RenderWorld& world, int width, int height) {
    if (world.instances.empty()) return false;
    static CameraTrack track;
    if (const char* path = switches::text(Switch::CamTrack)) {
        const std::string stage = stageNameOf(world);
        const Mat4& v = world.camera.view;
        if (!stage.empty()) track.write(path, stage, world.camera.eye, {v[2], v[6], v[10]});
    }
    if (g_debugDrawing) return false;
    const std::optional<DebugCamera> debug = DebugCamera::parse(switches::text(Switch::DebugCamera));
    if (debug) {
        g_debugWorld = world;
        g_debugWorld.camera.view = lookAt(debug->eye, debug->target, {0, 1, 0});
        g_debugWorld.camera.eye = debug->eye;
        g_debugWorld.camera.projection = debugProjection(world.camera.projection);
        g_debugWorld.topInstances.clear();
        const Inside inside(g_debugDrawing);
        drawFrame(g_debugWorld, width, height);
        return true;
    }
    const std::optional<HeroCamera> hero = HeroCamera::parse(switches::text(Switch::HeroCamera));
    if (!hero) return false;
    float at[2] = {0, 0};
    const char* atText = switches::text(Switch::HeroCameraAt);
    const bool useAt = atText && std::sscanf(atText, "%f,%f", &at[0], &at[1]) == 2;
    const std::optional<HeroView> view = heroView(world, *hero, heroCameraRequested(), useAt ? at : nullptr);
    if (!view) return false;
    static bool logged = false;
    if (!logged) {
        logged = true;
        std::string tail;
        if (!view->eyeMesh.empty()) tail = " of " + view->eyeMesh;
        else if (view->eyesAsked) tail = " - no eye mesh found";
        logInfo("hero camera: on the {} at ({:.3f}, {:.3f}, {:.3f}){}", view->eyes ? "eyes" : "feet", view->point.x,
                view->point.y, view->point.z, tail);
    }
    g_heroWorld = world;
    g_heroWorld.camera = view->camera;
    g_heroWorld.topInstances.clear();
    const Inside inside(g_debugDrawing), heroView(shading_.heroView);
    drawFrame(g_heroWorld, width, height);
    return true;
}

void ModernPipeline::drawFrame(const render::RenderWorld& world, int width, int height) {
    // 1. The menu frame count and the first run's detail probe.
    frame_.menuFrames = frame_.menuDrawn ? frame_.menuFrames + 1 : 0;
    frame_.menuDrawn = false;

    // 2. The output size and the HDR decision.
    frame_.outWidth = width;
    frame_.outHeight = height;
    if (!frame_.preroll) {
        decideHdrOutput(width, height);
        mainPair_.gamma.output = hdr_.on ? hdr_.target.fbo : 0;
        mainPair_.gamma.setRange(outputRange());
    }

    // 3. Once per pipeline: a vendor upscaler that renders below the output size is made and
    // prepared ahead of its first temporal frame.
    if (!frame_.preroll && !frame_.ensured) {
        frame_.ensured = true;
        const upscale::UpscalerKind kind = upscaler_.kind;
        if (upscale::upscalerIsTemporal(kind) && kind != upscale::UpscalerKind::Taa && upscaler_.renderScale < 0.999f) {
            const RenderSize ahead = renderSizeFor(width, height, kind, upscaler_.renderScale);
            ensureUpscaler(*this, ahead.width, ahead.height, std::max(1, width), std::max(1, height));
        }
    }

    // 4. Story-map frames: only the story map, when it can be drawn.
    if (world.overlayState.chapter >= 0 && storyMap_->show()) {
        drawStoryMap(world, std::max(1, width), std::max(1, height));
        historyReset_ = true;
        endFrame();
        return;
    }

    // The review tour's frames, drawn in its turn in place of this one.
    if (tourFrame(world, width, height)) return;

    // 5. The track's near plane (the settings' when the stage has no track) and the palettes.
    if (!world.stageData.lengths.empty())
        pullNearPlane(const_cast<render::Camera&>(world.camera).projection,
                      looks_.trackNearPlane(world, stageNameOf(world), settings_));
    palettes_.beginFrame();
    previousPalettes_.beginFrame();

    // 7-9. The camera track, the debug camera and the hero camera.
    if (drawnFromElsewhere(world, width, height)) return;

    // 10-12. The upscaler report, the render size and the temporal flag.
    const int w = std::max(1, width), h = std::max(1, height);
    if (!frame_.preroll) reportUpscaler();
    frame_.size = renderSizeFor(w, h, upscaler_.kind, upscaler_.renderScale);
    const RenderSize& size = frame_.size;
    if (size.scaled && (size.width != g_loggedWidth || size.height != g_loggedHeight)) {
        g_loggedWidth = size.width;
        g_loggedHeight = size.height;
        if (size.supersampled)
            logInfo("modern: the scene at {}x{}, filtered down to {}x{} (SSAA {:.2f}x)", size.width, size.height, w, h,
                    upscaler_.renderScale);
        else if (upscale::upscalerIsTemporal(upscaler_.kind))
            logInfo("modern: the scene at {}x{}, upscaled to {}x{} ({}, before the tonemap)", size.width, size.height,
                    w, h, upscale::upscalerLabel(upscaler_.kind));
        else if (upscaler_.kind == upscale::UpscalerKind::Nis)
            logInfo("modern: the scene at {}x{}, upscaled to {}x{} (NIS, sharpness {:.2f})", size.width, size.height, w,
                    h, nisSharpness(settings_.upscaleSharpness));
        else
            logInfo("modern: the scene at {}x{}, upscaled to {}x{} (FSR 1, sharpness {:.2f} stops)", size.width,
                    size.height, w, h, settings_.upscaleSharpness);
    }
    frame_.temporal = upscale::upscalerIsTemporal(upscaler_.kind) && debugLevel_ == 0 && !tour_.active &&
                      !world.instances.empty() && !frame_.preroll;
    if (!frame_.temporal) frame_.historyValid = false;
    shading_.mipBias = mipBiasFor(size, w, frame_.temporal, switches::set(Switch::UpscaleSameOff));

    // 13. The scene targets; a frame whose targets cannot be made is not drawn.
    if (!sceneTargets_.resize(size.width, size.height)) {
        endFrame();
        return;
    }

    // 14-15. The GPU timer, at most three finished material decodes made sets, the time step.
    gpuTimer_.beginFrame();
    materials_.makeReady(3);
    const double now = steadySeconds();
    frame_.step = frameStep(frame_.lastTime, now, env_.fixedStep);
    frame_.lastTime = now;
    shading_.time += frame_.step;
    shading_.step = shading_.timeStep = frame_.step;
    shading_.simulatedStep = std::max(0.0f, world.frameSeconds);
    // The detail probe samples each new GPU frame time over the menu once its backdrop has
    // been drawn six frames in a row. Frames the pacing leaves uncounted (over 400 ms apart)
    // are sampled too: on a GPU that slow every frame is one, and it is the GPU that most needs
    // the lower detail.
    if (probe_.isRunning() && firstRunOutcome_ == 0 && pacing_.gpuReads() != probeGpuReads_ && frame_.menuFrames > 5 &&
        !frame_.preroll) {
        probeGpuReads_ = pacing_.gpuReads();
        const int answer = probe_.update(pacing_.lastGpuFrameMs(), now);
        if (answer != 0) setFirstRunOutcome(answer);
    }

    // 16-23. The world's survey, weather, rotor sway, look, fog, ambient, shadow focus.
    surveyWorld(world);
    // The temporal frame: the history's rules and the jittered projection for the whole frame
    // (render puts the camera's own back at its end).
    if (frame_.temporal)
        const_cast<render::Camera&>(world.camera).projection =
            beginTemporalFrame(*this, world, size.width, size.height, w);

    // 24. Placement and culling.
    placeInstances(world);
    gpuTimer_.mark("detail");
    cull(world);
    nearFade(world);
    gpuTimer_.mark("cull");

    // 25. The effect simulations of this frame.
    resetDrawCounters();
    updateMissiles(world);
    if (hitLook_ == HitLook::Remaster) updateHitLook(world);

    // 26. The frame lights, the copies of the copied lamps' sprites and the light cones.
    gatherLights(world, false);
    placeObjectCopies(world);
    runPass(FramePass::LightCones, world);

    // 27. The stage change.
    const std::string key = stageKeyOf(frame_.stageName, world);
    if (key != frame_.stageKey && !frame_.stageName.empty()) stageChange(world, key);

    // 28. The shadow lamps, the light block and the shadow tiles.
    if (!runPass(FramePass::ShadowLamps, world)) shading_.shadowViews.clear();
    uploadFrameLights(frameLightScales());
    gpuTimer_.mark("lights");
    if (shading_.shadowViews.empty() || !runPass(FramePass::ShadowTiles, world)) {
        shading_.shadowViews.clear();
        gpuTimer_.mark("shadow tiles");
    }
    gpuTimer_.mark("shadows");
    logInstanceBand(frameCounter_, world.instances.size());

    // 29. Probes and the occlusion volume.
    if (!world.instances.empty()) runPass(FramePass::Probes, world);
    gpuTimer_.mark("probe");
    if (!world.instances.empty()) runPass(FramePass::AoVolume, world);
    gpuTimer_.mark("ao volume");
    if (!world.instances.empty()) runPass(FramePass::ProbeGrid, world);
    gpuTimer_.mark("probe grid");

    // 30. The SSAO and whether the depth prepass feeds it.
    frame_.ssaoOn = settings_.ssao >= 1 && !world.instances.empty();
    frame_.ssaoFromPrepass = frame_.ssaoOn && settings_.depthPrepass && settings_.ssaoFromPrepass && debugLevel_ == 0 &&
                             !switches::set(Switch::SsaoOwnPrepass);
    setAoFromPrepass(frame_.ssaoFromPrepass);

    sceneSetUp(world, size.width, size.height);
    afterScene(world, w, h);
}

void ModernPipeline::sceneSetUp(const render::RenderWorld& world, int rw, int rh) {
    // 32. Near layer, SSAO, shading rate, focus.
    drawNearLayer(world, rw, rh);
    gpuTimer_.mark("near layer");
    if (frame_.ssaoOn && !frame_.ssaoFromPrepass) runPass(FramePass::Ssao, world);
    gpuTimer_.mark("ssao");
    // The shading rate from the last frame's tone-mapped picture (the FXAA target holds it).
    updateShadingRate(rw, rh, outputs_.fxaa.colour, outputs_.fxaa.width, outputs_.fxaa.height, frame_.temporal);
    gpuTimer_.mark("vrs rate");
    focusDepthOfField(world, frame_.look, tour_.active);

    // 33. The scene's clear.
    glBindFramebuffer(GL_FRAMEBUFFER, sceneTargets_.framebuffer);
    glViewport(0, 0, rw, rh);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    drawToFirstTarget();
    const Vec3 clear = linearFromGamma(vec3Of(world.clearColor.data()));
    glClearColor(clear.x, clear.y, clear.z, 1);
    glClearStencil(0);
    glClear((world.clearColorBuffer ? GL_COLOR_BUFFER_BIT : 0) | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    drawToAllTargets();
    clearAuxTargets();

    // 34. The scene pass.
    SceneStages stages = givenStages_;
    if (passes_ == &units_) units_.addSceneStages(stages);
    if (!stages.updateHitLook) stages.updateHitLook = [this](const render::RenderWorld& w) { updateHitLook(w); };
    if (!stages.updateBlood)
        stages.updateBlood = [this](const render::RenderWorld& w) { updateBlood(w, frame_.stageName); };
    stages.nightSky = frame_.nightSky;
    stages.skyBrightness = frame_.look.skyBrightness;
    stages.rain = frame_.rainSources;
    stages.temporal = frame_.temporal;
    stages.ssao = frame_.ssaoOn;
    stages.shadows = !shading_.shadowViews.empty();
    stages_ = stages;
    shading_.frame = frameCounter_;
    renderScene(world, world.camera, placed_.instances, SceneMode::Main, rw, rh);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneTargets_.framebuffer);
    drawToFirstTarget();
    if (world.menuWorld) frame_.menuDrawn = true;

    // 35. The shading-rate image is for the scene only; VORN_VRS_SHOW draws it over the scene.
    if (shadingRateInUse_) {
        setShadingRateImage(false);
        if (switches::set(Switch::VrsShow)) {
            glViewport(0, 0, rw, rh);
            shadingRate_.show(programs_.vrsShow, [this] { drawFullscreenTriangle(); });
        }
        shadingRateInUse_ = false;
    }
    objectIdsAfterScene(world, rw, rh);

    // 37. The scene's section, the motion vectors.
    gpuTimer_.mark("scene");
    if (frame_.temporal) {
        runPass(FramePass::MotionVectors, world);
        gpuTimer_.mark("motion vectors");
    }
}

void ModernPipeline::afterScene(const render::RenderWorld& world, int w, int h) {
    const bool effects = debugLevel_ == 0;
    // 1-2. Motion blur and reflections.
    setStatisticsRow(4);
    // Every frame, blur or not: the pass keeps the bone palettes the next frame's velocities
    // and motion vectors start from.
    runPass(FramePass::MotionBlur, world);
    gpuTimer_.mark("motion blur");
    if (settings_.ssr && !world.instances.empty() &&
        (effects || debugLevel_ == 14 || (debugLevel_ >= 19 && debugLevel_ <= 22)))
        runPass(FramePass::Reflections, world);
    gpuTimer_.mark("ssr");
    // 3-10. The effects drawn over the scene.
    if (effects) {
        if (settings_.blood) runPass(FramePass::Blood, world);
        if (!world.pickups.empty() && env_.markers) runPass(FramePass::Markers, world);
        if (settings_.smoke) runPass(FramePass::WreckSmoke, world);
    }
    // Without the smoke (or in a debug view) no plume lives on to come back later.
    if (!effects || !settings_.smoke)
        if (auto* smoke = units_.find<WreckSmokeUnit>()) smoke->clearPlumes();
    updateRotorWash(world);
    // The blast warp with the smoke, or the smoke alone while only wrecks smoke.
    const auto* wrecks = units_.find<WreckSmokeUnit>();
    if (effects && ((settings_.explosions && (!hitTracker_.blasts.empty() || !world.explosions.empty() ||
                                              !rotorWash_.rings.empty() || !exhausts_.list.empty())) ||
                    (settings_.hits && !world.blows.empty()) || (wrecks && !wrecks->plumes().list().empty())))
        runPass(FramePass::Smoke, world);
    gpuTimer_.mark("smoke");
    if (settings_.rain && frame_.rainSources && frame_.rainFade > 0 && effects) runPass(FramePass::Rain, world);
    gpuTimer_.mark("rain");
    const auto* cones = units_.find<LightConeUnit>();
    const bool beams = effects && cones && !cones->cones().cones.empty();
    if (beams) runPass(FramePass::Beams, world);
    gpuTimer_.mark("beams");
    if (settings_.fogClouds && effects_.fog.count(frame_.stageName) && frame_.look.clouds > 0 && effects)
        runPass(FramePass::FogBanks, world);
    gpuTimer_.mark("fog clouds");
    ditherResolved_ = false;
    if (effects && !switches::set(Switch::DitherRaw)) resolveDither(frame_.size.width, frame_.size.height);
    gpuTimer_.mark("dither resolve");
    if (beams) runPass(FramePass::BeamLamps, world);
    gpuTimer_.mark("beam lamps");
    if (settings_.lensFlare && frame_.look.flare > 0 && effects) runPass(FramePass::LensFlares, world);
    gpuTimer_.mark("lens flare");

    // 12-14. The title card, GAME OVER and the 3D title.
    const bool card = world.titleStart && stageTitles_.load(frame_.stageName);
    const bool gameOver = world.gameOver && !card && gameOverScreen_.load();
    titleLayer_.drawn = false;
    if (!card && !gameOver && !world.topInstances.empty()) drawTitleScene(world, w, h);
    gpuTimer_.mark("title blur");

    // 15-16. Bloom, exposure and halation.
    const bool bloom = settings_.bloom && runPass(FramePass::Bloom, world);
    gpuTimer_.mark("bloom");
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    if (!world.instances.empty() && settings_.autoExposure) runPass(FramePass::AutoExposure, world);
    runPass(FramePass::Halation, world);

    // 17-20. The temporal step, or the tone map with FXAA, SSAA or a spatial upscaler.
    const bool temporalDone = frame_.temporal && runPass(FramePass::Temporal, world);
    if (temporalDone) gpuTimer_.mark("temporal");
    else frameOutput(world, w, h, bloom);

    // 21-24. The overlay, the title, the gamma pass.
    gpuTimer_.mark("post");
    const cards::TitleFields titleFields = cards::titleFieldsOf(world);
    if (gameOver) gameOverScreen_.draw(titleFields, w, h);
    if (!frame_.preroll) drawOverlayPanels(world, w, h, false, gameOver);
    gpuTimer_.mark("overlay");
    compositeTitle(world, w, h);
    if (card) stageTitles_.draw(titleFields, w, h);
    else if (gameOver) gameOverScreen_.titles().draw(titleFields, w, h);
    gpuTimer_.mark("title");
    gl::setBlend(gl::BlendMode::Opaque, true);
    mainPair_.gamma.apply(world, w, h);
    gpuTimer_.mark("gamma");
    gpuTimer_.endFrame();

    // 25. The video-memory census at the frames VORN_VRAM_CENSUS lists (counted from 1).
    if (diagnostics::vramCensusFirstFrame() > 0 && diagnostics::vramCensusFrame(int(frame_.drawn) + 1))
        diagnostics::vramCensus(int(frame_.drawn) + 1, w, h);

    // 26. The statistics.
    if (switches::set(Switch::Perf)) logPerf();

    // 27. The state the next frame expects.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    glUseProgram(0);
    ++frame_.drawn;
    endFrame();
}

void ModernPipeline::leaveFrameOutOfDetailProbe() {
    if (!frame_.preroll) probe_.skipSamples(diagnostics::GpuTimer::kFramesInFlight + 1);
}

void ModernPipeline::endFrame() {
    // 28. Screenshots and captures read the HDR target when the frame went there.
    if (hdr_.on && !frame_.preroll) glBindFramebuffer(GL_READ_FRAMEBUFFER, hdr_.target.fbo);
    if (!frame_.preroll) logMissingPasses();
    if (!frame_.preroll) logDrawKeys("frame " + std::to_string(frameCounter_), false);
    // A frame that made a program current for the first time may have compiled it at its
    // first draw: the probe leaves out the GPU times that can still be this frame's.
    if (const int uses = gl::programFirstUsesOnThisThread(); uses != programUsesSeen_) {
        programUsesSeen_ = uses;
        leaveFrameOutOfDetailProbe();
    }
}

void ModernPipeline::logPerf() {
    // The frame's passes as the GPU timer's sections of one frame, in their order: the first
    // frame read back, and again each frame that marked more sections than any told before
    // (the busiest frame's are the ones that could run out of room).
    static size_t sectionsLogged = 0;
    if (gpuTimer_.framesCollected() > 0 && gpuTimer_.lastFrame().size() > sectionsLogged) {
        sectionsLogged = gpuTimer_.lastFrame().size();
        std::string names;
        for (const auto& section : gpuTimer_.lastFrame())
            names += (names.empty() ? "" : ", ") + std::string(section.name);
        logInfo("modern: a frame's GPU-timer sections: {}", names);
    }
    // 1. The video memory, where the driver tells it.
    if (hasGpuMemoryInfo_ && frameCounter_ % 30 == 0) {
        GLint dedicated = 0, available = 0, evictions = 0, evicted = 0;
        glGetIntegerv(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, &dedicated);
        glGetIntegerv(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX, &available);
        glGetIntegerv(GL_GPU_MEMORY_INFO_EVICTION_COUNT_NVX, &evictions);
        glGetIntegerv(GL_GPU_MEMORY_INFO_EVICTED_MEMORY_NVX, &evicted);
        if (evictions != lastEvictions_ || frameCounter_ % 300 == 0)
            logInfo("modern: video memory frame {}: {} of {} MB free, {} evictions ({} MB) so far", frameCounter_,
                    available / 1024, dedicated / 1024, evictions, evicted / 1024);
        lastEvictions_ = evictions;
    }
    // 2-4. The period's draws, grass, culling, shadow tiles, heaviest meshes and overdraw.
    perf_.addFrame(drawStats_, grassBlades_);
    if (perf_.frames >= kPerfPeriod) {
        logInfo("{}", perFrameLine(perf_, cullSummary()));
        for (int t = 0; t < 2; ++t) {
            const std::string line = heaviestMeshesLine(heaviest_[size_t(t)], t == 1, perf_.frames);
            if (!line.empty()) logInfo("{}", line);
            heaviest_[size_t(t)].clear();
        }
        const std::string overdrawn = overdrawLine(overdraw_, perf_.frames);
        if (!overdrawn.empty()) logInfo("{}", overdrawn);
        overdraw_ = {};
        culling_.counters.reset();
        perf_ = {};
    }
    // 5. Every 300th frame: its level-of-detail choice.
    if (frameCounter_ % kPerfPeriod == 0) {
        LodFigures f;
        f.draws = drawStats_[0].draws;
        f.instances = drawStats_[0].instances;
        f.sceneInstances = placed_.size();
        f.states = lods_.states();
        f.counts = lods_.counts;
        logInfo("{}", lodLine(f));
    }
}

MeshTallyTable* ModernPipeline::meshTallyOfRow() {
    if (!switches::set(Switch::TrisTop)) return nullptr;
    if (statsRow_ == 0) return &heaviest_[0];
    if (statsRow_ == 2) return &heaviest_[1];
    return nullptr;
}

} // namespace vorn::remastered
