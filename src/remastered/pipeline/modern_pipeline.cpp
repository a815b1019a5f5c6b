/*
 * Builds the modern pipeline and covers its life outside the drawing of a frame: making, the
 * first-run hand-over, the loading frames, a switch to another pipeline, and the end. The factory
 * turns the settings into a ModernSettings, and the constructor combines them with the
 * environment's values before wiring up the members. Loading frames come as a begin and end pair,
 * between which currentPair_ points to the loading context's own passes. The first-run outcome
 * left by the frame driver is picked up here, written to the player's settings and cleared.
 */
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/temporal_unit.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/core/frame_clock.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "gl/blend.h"
#include "render/world/title_easing.h"

namespace vorn::remastered {
namespace {

float easeOut(float x) { return (1.0f - std::exp(-6.0f * x)) / (1.0f - std::exp(-6.0f)); }
// Scaled the same way but rising late: x = 0.5 gives about 0.12.
float easeIn(float x) { return (std::exp(4.0f * x) - 1.0f) / (std::exp(4.0f) - 1.0f); }

// Returns null for an unset or an empty switch, so the callers leave the field's default as it is.
const char* nonEmpty(Switch s) {
    const char* v = switches::text(s);
    return v && *v ? v : nullptr;
}

// Looks at the first character only, so "0.5" counts as zero too, while unset or empty text does
// not.
bool startsWithZero(Switch s) {
    const char* v = switches::text(s);
    return v && v[0] == '0';
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

SimplifyOptions simplifyOptionsOf(const ModernSettings& s) {
    SimplifyOptions o;
    o.characterLod = s.characterLod;
    o.characterLodError = s.characterLodError;
    o.shadowProxy = s.shadowProxy;
    o.shadowProxyRatio = s.shadowProxyRatio;
    o.shadowProxyError = s.shadowProxyError;
    return o;
}

// The record is a function-local static, so the address easingCurves() hands out stays valid after
// the pipeline is gone.
const render::TitleEasing& modernEasingCurves() {
    static const render::TitleEasing easing{0.2f, 0.17f, easeOut, easeIn};
    return easing;
}

// Text that is no number reads as 0 where a number is expected (the leading number is taken).
void ModernEnvironment::readFirstGroup() {
    const char* blood = switches::text(Switch::BloodLook);
    oldBloodLook = blood && std::strcmp(blood, "old") == 0;
    hitLook = defaultHitLook();
    if (const char* v = nonEmpty(Switch::HitWarp)) hitWarp = std::atoi(v);
    if (const char* v = nonEmpty(Switch::WaveSmoke)) waveSmoke = float(std::atof(v));
    // Empty text is not skipped here as it is for the two values above: atoi reads it as 0, which
    // turns the effects off.
    if (const char* v = switches::text(Switch::MissileFx)) missileFx = std::atoi(v) != 0;
    const char* step = switches::text(Switch::PipelineDt);
    const FixedStep fixed = fixedStepOf(step);
    fixedStep = fixed.seconds;
    // A step the game clock would not take either (inf draws the stage black, a NaN likewise).
    if (fixed.refused)
        logWarn("modern: VORN_PIPELINE_DT \"{}\" is no frame step (above 0 and at most {} s): the pipeline's clock "
                "follows the wall clock",
                step, kLongestFrameStep);
}

void ModernEnvironment::readSecondGroup(const std::filesystem::path& assetRoot) {
    if (const char* v = switches::text(Switch::Storymap)) storyMap = v;
    else storyMap = assetRoot / "ui" / "storymap";
    arrowDrape = !startsWithZero(Switch::ArrowDrape);
    markers = !startsWithZero(Switch::Markers);
    if (const char* v = nonEmpty(Switch::MarkerStrength)) markerStrength = float(std::atof(v));
    if (const char* v = nonEmpty(Switch::PickupLight)) pickupLight = float(std::atof(v));
    if (const char* v = nonEmpty(Switch::PickupRim)) pickupRim = float(std::atof(v));
}

// Members are initialised in the order the header declares them, not in the order of this list.
// settings_ must stay declared ahead of upscaler_, and materialsFolder_ ahead of materials_, since
// the later ones are made from them.
ModernPipeline::ModernPipeline(const ModernSettings& settings, const std::filesystem::path& assetRoot)
    : settings_(settings),
      assetRoot_(assetRoot),
      materialsFolder_(assetRoot / "materials"),
      materials_(materialsFolder_),
      geometry_(assetRoot / "geometry"),
      simplified_(assetRoot.parent_path() / "build"),
      looks_(lightingDir(assetRoot), assetRoot),
      upscaler_(upscale::chooseUpscaler(settings_)),
      stageTitles_(assetRoot / "ui" / "stage_titles", "stage_titles.json"),
      gameOverScreen_(assetRoot / "ui" / "game_over") {
    frame_.look = Look::fromSettings(settings_);
    frame_.extras = LookExtras::fromSettings(settings_);
    env_.readFirstGroup();
    // Has to run before the story map is made, which takes its folder from env_.storyMap.
    env_.readSecondGroup(assetRoot_);
    storyMap_ = std::make_unique<cards::StoryMap>(env_.storyMap);
    hitLook_ = env_.hitLook;
    hitTracker_ = HitTracker(env_.hitWarp);
    // Placement looks up detail sets and grass in the geometry library.
    placementSources_.detailFor = [this](const scene::GpuMesh* m) { return geometry_.detailFor(m); };
    // These callbacks hold this, which stays valid because the pipeline can be neither copied nor
    // moved.
    placementSources_.grassFor = [this](const scene::GpuMesh* m) { return geometry_.grassFor(m); };
    placementSources_.texturesReady = [this](const scene::GpuMesh* m) { return geometry_.prepareTextures(m); };
    placementSources_.detailInUse = geometry_.entries() > 0;
    simplified_.setOptions(simplifyOptionsOf(settings_));
}

ModernPipeline::~ModernPipeline() {
    // The programs its members let go are kept with the context for the next modern pipeline.
    keepWhileGoing_.emplace(glContext_);
    // The keep's counts run on across pipelines, so the counts stored when this one was ready are
    // subtracted: 40 then and 43 now logs 3.
    if (const gl::ProgramKeep* kept = gl::ProgramKeep::of(glContext_))
        logInfo("modern: after its initialisation {} program(s) compiled, {} drawn with for the first time; its "
                "programs kept with the context for the next modern pipeline",
                kept->compiled() - keptCompiledAtReady_, kept->firstUses() - keptFirstUsesAtReady_);
    pacing_.logSummary();
    gpuTimer_.release();
    // The members release their own GL objects in the reverse order of their making.
}

// Returns true whenever an outcome was waiting. Outcomes 1 and 2 write the probe's detail or
// upscaler level into the given settings and measure again; 3 ends the measuring by removing
// "detailAuto".
bool ModernPipeline::firstRunDetail(Settings& settings) {
    const int outcome = firstRunOutcome_;
    if (outcome == 0) return false;
    // setFirstRunOutcome ignores new outcomes while one is waiting, so clearing it here lets the
    // next one in.
    firstRunOutcome_ = 0;
    if (outcome == 3) {
        removeModernKey(settings, "detailAuto");
        settings_.detailAuto = false;
        logInfo("first run: the menu's GPU {}", probe_.report());
        return true;
    }
    if (outcome == 1) setModernKey(settings, "detail", probe_.detail());
    else if (outcome == 2) setModernKey(settings, "upscaleLevel", probe_.upscaleLevel());
    logInfo("first run: the menu's GPU {}: measured again", probe_.report());
    // Restarts the probe from now, so that the next outcome is judged on the level just written.
    probe_.arm(steadySeconds());
    return true;
}

// Vertex arrays are not shared between GL contexts, so the loading passes need their own, made
// here on each begin and given back by endLoadingFrame. Returns false, with nothing changed, when
// there is no loading pair.
bool ModernPipeline::beginLoadingFrame() {
    if (!loadingPair_) return false;
    loadingPair_->overlay.createVertexArray();
    loadingPair_->gamma.createVertexArray();
    storyMap_->setLoadingContext(1);
    currentPair_ = loadingPair_.get();
    return true;
}

// Also works without a loading pair: the upscaler's framebuffer, the history and the overlay
// target are reset either way.
void ModernPipeline::endLoadingFrame() {
    releaseUpscalerGlFramebuffer(*this);
    historyReset_ = true;
    overlayTarget_.release();
    if (loadingPair_) {
        // Puts the gamma pass back to the default framebuffer and the SDR range of 1.
        loadingPair_->gamma.output = 0;
        loadingPair_->gamma.setRange(1.0f);
        loadingPair_->overlay.releaseVertexArray();
        loadingPair_->gamma.releaseGl();
    }
    storyMap_->setLoadingContext(0);
    historyReset_ = true;
    // With null here, currentPair() falls back to mainPair_.
    currentPair_ = nullptr;
}

void ModernPipeline::releaseForSwitch() {
    units_.releaseForSwitch();
    // Started after the units have let go, so the logged time covers the texture restoring alone.
    const auto start = std::chrono::steady_clock::now();
    const int restored = materials_.restoreOriginals();
    if (restored > 0) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        logInfo("modern: {} original textures at full size again for the next pipeline ({:.0f} ms)", restored, ms);
    }
}

// The effect framebuffer is shared, so the attachment, draw buffer and viewport are all set again
// on each call. With one draw buffer, shader outputs beyond the first are discarded.
void ModernPipeline::bindEffectTarget(int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, shared_.effectFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneTargets_.colour[0], 0);
    const GLenum target = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &target);
    glViewport(0, 0, width, height);
}

// Either function may be empty: without a refresh-rate source the pacing device is told 0, meaning
// unknown.
std::unique_ptr<render::IRenderPipeline> makeModernPipeline(const Settings& settings,
                                                            const std::filesystem::path& remasterRoot,
                                                            std::function<int()> refreshRate,
                                                            std::function<WindowDisplay()> display) {
    auto pipeline = std::make_unique<ModernPipeline>(readModernSettings(settings), remasterRoot);
    pipeline->setFrameRateCap(settings.frameRateCap);
    pipeline->setRefreshRateSource(std::move(refreshRate));
    pipeline->setDisplaySource(std::move(display));
    return pipeline;
}

} // namespace vorn::remastered
