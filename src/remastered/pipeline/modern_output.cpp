// The modern frame's way out: the window's monitor and the HDR decision (an X11 display has no
// HDR composition swapchain, so every frame goes out in SDR and the decision says why), the tone map, FXAA, the SSAA filter and
// the spatial upscalers (FSR 1, NIS) into the gamma pass, presenting, the loading screen's
// frames and the settings changed while the pipeline runs.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "gl/blend.h"
#include "platform/x11_window.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/stage_look_unit.h"
#include "remastered/pipeline/temporal_unit.h"

namespace vorn::remastered {

// ----- The HDR decision -----

bool ModernPipeline::decideHdrOutput(int width, int height) {
    // The window's monitor, looked at again at most once a second and asked of RandR only
    // when the display under the window changed.
    const double now = shading_.time;
    if (monitorCheckedAt_ < 0 || now - monitorCheckedAt_ >= 1.0 || now < monitorCheckedAt_) {
        const bool first = monitorCheckedAt_ < 0;
        monitorCheckedAt_ = now;
        const WindowDisplay display = displaySource_ ? displaySource_() : WindowDisplay{};
        if (first || monitorChanged(monitorDisplay_, display)) {
            monitorDisplay_ = display;
            const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            monitor_ = queryMonitor(display, renderer ? renderer : "");
            logInfo("modern: the window's monitor: {}", monitor_.describe());
        }
    }
    HdrInputs in;
    const char* forced = switches::text(Switch::Hdr);
    in.modeFromSwitch = forced && *forced;
    in.mode = in.modeFromSwitch ? std::string(forced) : settings_.hdr;
    in.failedBefore = hdr_.failed;
    in.windowHandle = platform::x11CurrentGlWindow().valid();
    in.monitorValid = monitor_.found;
    in.monitorHdr = monitor_.hdr;
    in.monitorSdrReason = monitor_.noHdrReason;
    in.monitorSdrWhite = monitor_.sdrWhite;
    in.monitorPeak = monitor_.peak;
    in.width = width;
    in.height = height;
    in.paperSwitch = float(switches::number(Switch::HdrPaper, 0));
    in.paperSetting = settings_.hdrPaperWhite;
    in.peakSwitch = float(switches::number(Switch::HdrPeak, 0));
    in.peakSetting = settings_.hdrPeak;
    HdrVerdict v = decideHdr(in);
    if (v.on) {
        // HDR wanted: the composition swapchain that would show it is looked for.
        std::string why;
        if (!findHdrSwapchain(why)) {
            logWarn("modern: no HDR output ({}): SDR through GL", why);
            hdr_.failed = true;
            v.on = false;
            v.reason = "it failed";
        }
    }
    hdr_.paperWhite = v.paperWhite;
    hdr_.peakRatio = v.peakRatio;
    hdr_.on = v.on;
    if (!hdr_.on) hdr_.target.release();
    const std::string status = "off: " + v.reason;
    if (status != hdr_.status) {
        hdr_.status = status;
        logInfo("modern: HDR output {}", status);
    }
    return hdr_.on;
}

float ModernPipeline::outputRange() const { return hdr_.on ? std::pow(hdr_.peakRatio, 1.0f / 2.2f) : 1.0f; }

// ----- The tone map -----

void ModernPipeline::setOutputViewport(int width, int height) {
    glViewport(0, 0, width, height);
    outputViewport_[0] = width;
    outputViewport_[1] = height;
}

float ModernPipeline::grainStrength() const {
    const StageLookUnit* stageLook = units_.find<StageLookUnit>();
    return stageLook ? stageLook->grade().grainStrength(frame_.look.grain, frame_.look.look) : frame_.look.grain;
}

void ModernPipeline::tonemap(GLuint source, bool alphaOut, bool bloom, bool temporalStep, GLuint glowAdd) {
    // What this frame's post passes made; none when another set of passes replaced the units.
    const ToneMapInputs in = passes_ == &units_ ? units_.toneMapInputs() : ToneMapInputs{};
    gl::Program& p = programs_.tonemap;
    p.use();
    p.setInt("uHdr", 0);
    p.setInt("uBloom", 1);
    p.setInt("uAdapt", 2);
    p.setInt("uMask", 3);
    p.setInt("uGlowAdd", 4);
    p.setInt("uLut", 5);
    p.setInt("uHalo", 6);
    const Look& look = frame_.look;
    const bool bloomOn = bloom && in.bloom;
    p.setInt("uBloomEnable", bloomOn ? 1 : 0);
    p.setFloat("uBloomStrength", look.bloom);
    p.setFloat("uExposure", look.exposure);
    p.setInt("uAlphaOut", alphaOut ? 1 : 0);
    p.setInt("uAutoExposure", in.adaptation ? 1 : 0);
    p.setVec4("uAutoKey", look.exposureKey, look.exposureStrength, look.exposureMin, look.exposureMax);
    p.setInt("uTonemapper", settings_.tonemapper == "neutral" ? 0 : 1);
    p.setInt("uHdrOut", hdr_.on && !alphaOut ? 1 : 0);
    p.setFloat("uHdrPeak", hdr_.peakRatio);
    p.setFloat("uHdrKnee", settings_.hdrKnee);
    p.setInt("uGrade", settings_.grade ? 1 : 0);
    p.setFloat("uVignette", look.vignette);
    // The upscale pass adds the grain of a scaled frame after upscaling.
    p.setFloat("uGrain", frame_.size.scaled || temporalStep ? 0.0f : grainStrength());
    p.setFloat("uTime", shading_.time);
    // The dithered dissolves are averaged out of the scene colour only; no glow layer of the
    // temporal step here.
    const bool resolve = ditherResolved_ && source == sceneTargets_.colour[0];
    p.setInt("uResolve", resolve ? 1 : 0);
    p.setInt("uGlowAddOn", glowAdd ? 1 : 0);
    const StageLookUnit* stageLook = units_.find<StageLookUnit>();
    const StageGrade::Tonemap grade = stageLook ? stageLook->grade().tonemap(look.look, alphaOut) : StageGrade::Tonemap();
    p.setInt("uLook", grade.on ? 1 : 0);
    p.setFloat("uLutSize", std::max(grade.lutSize, 1.0f));
    p.setFloat("uLookStrength", grade.strength);
    p.setFloat("uLookVignette", grade.vignette);
    // The halation belongs to the stage look: it is added only under the look, in its tint.
    const bool halation = grade.on && in.halation;
    const StageGradeValues& values = stageLook ? stageLook->grade().values() : StageGradeValues();
    const float haloScale = grade.strength * values.haloAmount;
    p.setInt("uHaloOn", halation ? 1 : 0);
    p.setVec3("uHaloTint", Vec3{haloScale * values.haloTint[0], haloScale * values.haloTint[1],
                                haloScale * values.haloTint[2]});
    // The frame's own passes say their viewport; asking GL for it would wait for the drawing.
    GLint viewport[4] = {0, 0, outputViewport_[0], outputViewport_[1]};
    if (viewport[2] < 1 || viewport[3] < 1) glGetIntegerv(GL_VIEWPORT, viewport);
    p.setVec2("uViewport", float(std::max(viewport[2], 1)), float(std::max(viewport[3], 1)));
    const GLuint bound[7] = {0, bloomOn ? in.bloom : 0, in.adaptation, resolve ? ditherMask_.texture : 0, glowAdd,
                             grade.lut, halation ? in.halation : 0};
    for (int unit = 6; unit >= 1; --unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(unit == 5 ? GL_TEXTURE_3D : GL_TEXTURE_2D, bound[unit]);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    drawFullscreenTriangle();
}

// ----- FXAA, SSAA, FSR 1, NIS and the plain path -----

void ModernPipeline::beginOutputPass(const render::RenderWorld& world, int w, int h) {
    mainPair_.gamma.begin(world, w, h);
    setOutputViewport(w, h);
}

void ModernPipeline::frameOutput(const render::RenderWorld& world, int w, int h, bool bloom) {
    const RenderSize size = frame_.size;
    const GLenum format = hdr_.on ? GL_RGBA16F : GL_RGBA8;
    const GLuint scene = sceneTargets_.colour[0];
    auto offState = [] {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
    };
    auto outputUniforms = [&](gl::Program& p) {
        p.setFloat("uGrain", grainStrength());
        p.setFloat("uTime", shading_.time);
        p.setFloat("uRange", outputRange());
    };
    // The last pass of every scaled path writes the output size into the gamma pass's target.
    auto beginGammaTarget = [&] {
        mainPair_.gamma.begin(world, w, h);
        setOutputViewport(w, h);
        offState();
    };
    // A resampling program reads unit 0 at the render size and writes the output size.
    auto useResampler = [&](gl::Program& p) {
        p.use();
        p.setInt("uSrc", 0);
        p.setVec2("uSrcSize", float(size.width), float(size.height));
        p.setVec2("uDstSize", float(w), float(h));
        outputUniforms(p);
    };
    auto drawFrom = [this](GLuint texture) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        drawFullscreenTriangle();
    };

    // 18. FXAA: the tone map into the FXAA target, whose alpha carries the luma.
    GLuint fxaaSource = 0;
    if (settings_.fxaa && outputs_.fxaa.ensure(size.width, size.height, format, false)) {
        glBindFramebuffer(GL_FRAMEBUFFER, outputs_.fxaa.fbo);
        setOutputViewport(size.width, size.height);
        offState();
        tonemap(scene, false, bloom);
        fxaaSource = outputs_.fxaa.colour;
    }
    auto drawFxaa = [&](int sw, int sh) {
        gl::Program& f = programs_.fxaa;
        f.use();
        f.setInt("uSrc", 0);
        f.setVec2("uTexel", 1.0f / float(sw), 1.0f / float(sh));
        drawFrom(fxaaSource);
    };

    bool scaled = size.scaled;
    if (scaled && size.supersampled) {
        // 19. SSAA: the tone-mapped frame (FXAA's target or the intermediate) filtered down.
        GLuint source = fxaaSource;
        if (!source && outputs_.renderSized.ensure(size.width, size.height, format, false)) {
            glBindFramebuffer(GL_FRAMEBUFFER, outputs_.renderSized.fbo);
            setOutputViewport(size.width, size.height);
            offState();
            tonemap(scene, false, bloom);
            source = outputs_.renderSized.colour;
        }
        if (source) {
            beginGammaTarget();
            useResampler(programs_.ssaaDown);
            drawFrom(source);
            return;
        }
        scaled = false;
    } else if (scaled) {
        // 20. A spatial upscaler from the render-size intermediate.
        const bool nis = upscaler_.kind == upscale::UpscalerKind::Nis;
        const bool ok = outputs_.renderSized.ensure(size.width, size.height, format, false) &&
                        (nis || outputs_.outputSized.ensure(w, h, format, false));
        if (ok) {
            glBindFramebuffer(GL_FRAMEBUFFER, outputs_.renderSized.fbo);
            setOutputViewport(size.width, size.height);
            offState();
            if (fxaaSource) drawFxaa(size.width, size.height);
            else tonemap(scene, false, bloom);
            if (nis) {
                beginGammaTarget();
                gl::Program& p = programs_.nis;
                useResampler(p);
                p.setInt("uCoef", 1);
                const float v = std::clamp(nisSharpness(settings_.upscaleSharpness), 0.0f, 1.0f);
                const float x = v - 0.5f;
                const float up = x >= 0 ? 1.25f : 1.0f;
                const float strengthMin = std::max(0.0f, 0.4f + x * up * 1.2f);
                const float limitMin = std::max(0.1f, 0.14f + x * up * 0.32f);
                p.setFloat("uDetectRatio", 2.2011719f);
                p.setFloat("uDetectThres", 0.0625f);
                p.setFloat("uMinContrastRatio", 2.0f);
                p.setFloat("uRatioNorm", 0.125f);
                p.setFloat("uSharpStartY", 0.45f);
                p.setFloat("uSharpScaleY", 2.2222223f);
                p.setFloat("uSharpStrengthMin", strengthMin);
                p.setFloat("uSharpStrengthScale", 1.6f + x * (x >= 0 ? 1.25f : 1.75f) * 1.8f - strengthMin);
                p.setFloat("uSharpLimitMin", limitMin);
                p.setFloat("uSharpLimitScale", 0.5f + x * up * 0.6f - limitMin);
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, shared_.nisTexture);
                drawFrom(outputs_.renderSized.colour);
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, 0);
                glActiveTexture(GL_TEXTURE0);
            } else {
                glBindFramebuffer(GL_FRAMEBUFFER, outputs_.outputSized.fbo);
                setOutputViewport(w, h);
                useResampler(programs_.easu);
                drawFrom(outputs_.renderSized.colour);
                beginGammaTarget();
                gl::Program& r = programs_.rcas;
                r.use();
                r.setInt("uSrc", 0);
                r.setFloat("uSharpness", rcasSharpness(settings_.upscaleSharpness));
                outputUniforms(r);
                drawFrom(outputs_.outputSized.colour);
            }
            return;
        }
        scaled = false;
    }

    // The plain path: at the render size straight into the gamma pass.
    frame_.size.scaled = scaled;
    mainPair_.gamma.begin(world, size.width, size.height);
    setOutputViewport(size.width, size.height);
    offState();
    if (fxaaSource) drawFxaa(size.width, size.height);
    else tonemap(scene, false, bloom);
}

// ----- Presenting and the loading frames -----

bool ModernPipeline::present(bool verticalSync) {
    // No HDR swapchain exists here, so no frame goes out in HDR: a dump asked for says why it
    // is not written. A vendor backend's Vulkan swapchain may show the frame.
    if (hdr_.dump.pending()) {
        const std::string_view off = "off: ";
        std::string_view why = hdr_.status;
        if (why.starts_with(off)) why.remove_prefix(off.size());
        hdr_.dump.notPresented(frame_.drawn, "the frame went out in SDR: " + std::string(why));
    }
    const WindowDisplay d = displaySource_ ? displaySource_() : WindowDisplay{};
    const bool fullscreen = d.found && d.windowX == d.x && d.windowY == d.y && d.windowWidth == d.width &&
                            d.windowHeight == d.height;
    return presentThroughUpscaler(*this, verticalSync, frame_.outWidth, frame_.outHeight, fullscreen);
}

bool ModernPipeline::presentLoadingFrame(bool verticalSync, int width, int height) {
    // No HDR swapchain exists here; while the game's frames go out through a vendor backend's
    // Vulkan swapchain, the loading frames follow them there.
    return presentLoadingThroughUpscaler(*this, verticalSync, width, height);
}

void ModernPipeline::createLoadingFrames() {
    gl::ProgramKeep::Use keep(glContext_);
    storyMap_->show(); // so that the loading frames can draw it
    if (loadingPair_ || loadingFailed_) return;
    auto pair = std::make_unique<OverlayPair>();
    if (!pair->overlay.buildProgram() || !pair->gamma.buildProgram()) {
        loadingFailed_ = true;
        logWarn("modern: no loading frames (their programs not built)");
        return;
    }
    loadingPair_ = std::move(pair);
}

void ModernPipeline::drawOverlayFrame(const render::RenderWorld& world, int width, int height) {
    OverlayPair& pair = currentPair();
    // SDR here: the loading frame goes to the window's framebuffer. This runs on the loading
    // screen's thread beside the main thread's preparation: it touches only the loading passes
    // and the overlay's own working list.
    pair.gamma.output = 0;
    pair.gamma.setRange(1.0f);
    if (world.overlayState.chapter >= 0 && storyMap_->show()) {
        drawStoryMap(world, width, height);
        return;
    }
    pair.gamma.begin(world, width, height);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(world.clearColor[0], world.clearColor[1], world.clearColor[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drawOverlayPanels(world, width, height, false, false);
    gl::setBlend(gl::BlendMode::Opaque, true);
    pair.gamma.apply(world, width, height);
    glBindVertexArray(0);
}

void ModernPipeline::drawStoryMap(const render::RenderWorld& world, int width, int height) {
    OverlayPair& pair = currentPair();
    pair.gamma.begin(world, width, height);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // GAME OVER over the story map too, but not on the loading context (the screen's vertex
    // arrays and targets belong to the main one).
    const bool gameOver = world.gameOver && &pair == &mainPair_ && gameOverScreen_.load();
    const cards::TitleFields titleFields = cards::titleFieldsOf(world);
    storyMap_->draw(world.overlayState, width, height);
    if (gameOver) gameOverScreen_.draw(titleFields, width, height);
    drawOverlayPanels(world, width, height, true, gameOver);
    if (gameOver) gameOverScreen_.titles().draw(titleFields, width, height);
    gl::setBlend(gl::BlendMode::Opaque, true);
    pair.gamma.apply(world, width, height);
    glBindVertexArray(0);
    // Told for the whole process (the main frames and the loading frames alike).
    static std::atomic<int> logged{-1};
    const render::OverlayState& s = world.overlayState;
    const int key = s.chapter * 2 + (s.loading ? 1 : 0);
    if (logged.exchange(key) != key)
        logInfo("modern: story map, chapter {} highlighted{}", s.chapter,
                s.loading ? ", flashing (loading)" : " (points)");
}

// ----- Settings changed at run time -----

void ModernPipeline::applySettings(Settings& settings) {
    gl::ProgramKeep::Use keep(glContext_);
    pacing_.setFrameRateCap(settings.frameRateCap);
    const ModernSettings next = readModernSettings(settings);
    ModernSettings& c = settings_;
    const bool detailChanged = next.detail != c.detail || next.shadows != c.shadows || next.ssao != c.ssao ||
                               next.ssr != c.ssr || next.fogClouds != c.fogClouds || next.dof != c.dof ||
                               next.lensFlare != c.lensFlare || next.lightCones != c.lightCones ||
                               next.smoke != c.smoke || next.parallax != c.parallax || next.lodScale != c.lodScale ||
                               next.lodSaveTris != c.lodSaveTris || next.lodMaxTris != c.lodMaxTris ||
                               next.characterLod != c.characterLod || next.characterLodError != c.characterLodError ||
                               next.grassDensity != c.grassDensity || next.grassSegments != c.grassSegments ||
                               next.grassFarSegments != c.grassFarSegments;
    if (detailChanged) {
        const int oldShadows = c.shadows;
        c.detail = next.detail;
        c.shadows = next.shadows;
        c.ssao = next.ssao;
        c.ssr = next.ssr;
        c.fogClouds = next.fogClouds;
        c.dof = next.dof;
        c.lensFlare = next.lensFlare;
        c.lightCones = next.lightCones;
        c.smoke = next.smoke;
        c.parallax = next.parallax;
        c.lodScale = next.lodScale;
        c.lodSaveTris = next.lodSaveTris;
        c.lodMaxTris = next.lodMaxTris;
        c.characterLod = next.characterLod;
        c.characterLodError = next.characterLodError;
        c.grassDensity = next.grassDensity;
        c.grassSegments = next.grassSegments;
        c.grassFarSegments = next.grassFarSegments;
        if (shadowAtlasChanges(oldShadows, c.shadows)) shared_.shadowSizes = shadowAtlasSizes(c.shadows);
        simplified_.setOptions(simplifyOptionsOf(c));
        logInfo("modern: graphic detail now {} ({})", c.detail, describeDetail(c));
        const bool lean = !c.parallax && !switches::set(Switch::SceneFull);
        if (lean != sceneBuiltLean_ && !buildSceneShaders())
            logError("modern: the scene shader not made again for parallax {}", c.parallax ? "on" : "off");
    }
    c.upscaler = next.upscaler;
    c.upscaleQuality = next.upscaleQuality;
    c.upscaleLevel = next.upscaleLevel;
    c.renderScale = next.renderScale;
    c.upscaleSharpness = next.upscaleSharpness;
    c.frameRateCap = next.frameRateCap;
    if (next.hdr != c.hdr) {
        c.hdr = next.hdr;
        hdr_.failed = false;
        hdr_.status.clear();
    }
    c.hdrPaperWhite = next.hdrPaperWhite;
    c.hdrPeak = next.hdrPeak;
    c.hdrKnee = next.hdrKnee;

    const upscale::UpscalerChoice choice = upscalerFacts_ ? upscale::chooseUpscaler(c, *upscalerFacts_)
                                                          : upscale::chooseUpscaler(c);
    const upscale::UpscalerChoice& was = upscaler_;
    if (choice.kind == was.kind && choice.quality == was.quality && choice.renderScale == was.renderScale &&
        choice.note == was.note && choice.dlssSubstituted == was.dlssSubstituted)
        return;
    if (choice.kind != was.kind) upscalerKindChanged(*this);
    upscaler_ = choice;
    frame_.upscalerLogged = false;
    historyReset_ = true;
    logInfo("modern: upscaler now {} ({}, scale {:.3f})", upscale::upscalerKey(choice.kind), choice.quality,
            choice.renderScale);
}

void ModernPipeline::chooseUpscalerFor(upscale::UpscalerFacts facts) {
    upscalerFacts_ = std::move(facts);
    const upscale::UpscalerChoice choice = upscale::chooseUpscaler(settings_, *upscalerFacts_);
    if (choice.kind != upscaler_.kind) upscalerKindChanged(*this);
    upscaler_ = choice;
    frame_.upscalerLogged = false;
}

} // namespace vorn::remastered
