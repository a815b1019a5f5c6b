/*
 * Draws the sky, rain, flares, smoke and fog banks by copying the pipeline's frame state into a
 * plain frame struct and handing that to an effect object. Each init gives the effect its programs
 * and reports through why when they are missing. The sky hooks into the scene pass, while the
 * others run as passes of their own, bind the effect target before drawing into it and make the
 * scene program current again afterwards. The flares also need the cones held by the light cone
 * unit, so that unit has to have prepared them earlier in the frame.
 */
#include "remastered/pipeline/atmosphere_units.h"

#include "app/core/log.h"
#include "app/core/switches.h"
#include "remastered/effects/effect_quads.h"
#include "remastered/pipeline/effect_lighting.h"
#include "remastered/pipeline/light_units.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/pipeline_utilities.h"

namespace vorn::remastered {
namespace {

// The procedural sky, drawn by the scene pass after the sprites on the night stages.
class NightSkyUnit final : public FramePassUnit {
public:
    // The sky claims no pass, so run has nothing to do; its drawing happens in the callback that
    // addSceneStages installs.
    std::span<const FramePass> passes() const override { return {}; }
    bool run(FramePass, ModernPipeline&, const FramePassContext&) override { return false; }
    bool init(ModernPipeline& p, std::string& why) override {
        sky_.setUp(&p.programs().nightSky, p.shared().emptyVertexArray);
        if (sky_.ready()) return true;
        why = "its program modern.nightSky is not built";
        return false;
    }
    void addSceneStages(ModernPipeline& p, SceneStages& st) override {
        // The first unit to fill this slot keeps it; a callback already there is not replaced.
        if (st.drawNightSky) return;
        // The callback holds this unit and the pipeline by reference, so both must outlive the
        // stages it is stored in. View and projection come from the camera passed in, not from the
        // frame's world, because a probe draws with a camera of its own.
        st.drawNightSky = [this, &p](const render::Camera& camera, int height, bool probe) {
            NightSkyFrame f;
            f.view = camera.view;
            f.projection = camera.projection;
            f.haze = p.shadingFrame().fogColour;
            f.time = p.pipelineTime();
            f.rain = p.worldHasRain();
            f.probe = probe;
            f.brightness = p.frameLook().skyBrightness;
            f.contrast = p.frameLook().skyContrast;
            f.height = height;
            if (!sky_.draw(f)) return;
            // The scene pass goes on after the sky, so its program has to be current again before
            // the callback returns.
            p.sceneProgram().use();
            // Probe draws leave no timer mark.
            if (!probe) p.gpuTimer().mark("night sky");
        };
    }

private:
    NightSky sky_;
};

// The rain streaks round the camera on the stages where it rains, lit by the eight lamps
// that matter most; the stage is told once with its count of lamps.
class RainUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override {
        static const FramePass kPasses[] = {FramePass::Rain};
        return kPasses;
    }
    bool init(ModernPipeline& p, std::string& why) override {
        streaks_.setUp(&p.programs().rain, p.shared().emptyVertexArray);
        if (streaks_.ready()) return true;
        why = "its program modern.rain is not built";
        return false;
    }
    bool run(FramePass, ModernPipeline& p, const FramePassContext& c) override {
        const ShadingFrame& s = p.shadingFrame();
        // The lamps are chosen anew each frame from the eye's position. The frame struct below
        // holds only a pointer to this local, so the draw must happen before run returns.
        const RainLamps lamps = rainLamps(p.frameLights().lights, p.frameLightScales(), c.world.camera.eye);
        RainFrame f;
        f.view = c.world.camera.view;
        f.projection = c.world.camera.projection;
        f.eye = c.world.camera.eye;
        f.time = p.pipelineTime();
        // Wetness and fade multiply: a stage of wetness 0.8 halfway through its fade draws with
        // 0.4, and either one at zero gives no rain.
        f.amount = s.wetness * p.rainFade();
        f.ambient = s.effectAmbient();
        f.sceneDepth = p.sceneTargets().depth;
        f.width = c.renderWidth;
        f.height = c.renderHeight;
        f.lamps = &lamps;
        p.bindEffectTarget(c.renderWidth, c.renderHeight);
        streaks_.draw(f);
        p.sceneProgram().use();
        // Logs on the first run and whenever the stage id changes. The flag makes the first run
        // count whatever the id is, and returning to an earlier stage logs again.
        if (!told_ || toldStage_ != s.stageId) {
            logInfo("modern: stage {}: rain of {} drops, {} lamps lighting it", s.stageId, kRainDrops, lamps.count);
            toldStage_ = s.stageId;
            told_ = true;
        }
        return true;
    }

private:
    RainStreaks streaks_;
    std::string toldStage_;
    bool told_ = false;
};

// The flares of the frame's beams that face the camera, after the beam lamps.
class LensFlareUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override {
        static const FramePass kPasses[] = {FramePass::LensFlares};
        return kPasses;
    }
    bool init(ModernPipeline& p, std::string& why) override {
        flares_.setUp(&p.programs().lensFlare, p.shared().emptyVertexArray);
        if (flares_.ready()) return true;
        why = "its program modern.lensFlare is not built";
        return false;
    }
    bool run(FramePass, ModernPipeline& p, const FramePassContext& c) override {
        // The cones are looked up by the unit's type each frame, and a null result, when no such
        // unit is registered, is treated like a frame without beams.
        const LightConeUnit* cones = p.passUnits().find<LightConeUnit>();
        if (!cones || cones->cones().cones.empty()) return true; // no beam, no flare
        // The list is a member so that its storage is reused from frame to frame; it must be
        // emptied first or old beams would flare again.
        beams_.clear();
        for (const LightCone& cone : cones->cones().cones)
            beams_.push_back({cone.apex, cone.direction, cone.colour, cone.tangent, cone.flash, cone.flashRadius,
                              cone.flashAt});
        const Look& look = p.frameLook();
        const FlareLenses lenses =
            flareLenses(beams_, c.world.camera.view, c.world.camera.eye, look.flare, look.lights, coneFalloff);
        // Without a lens to draw, the pass ends before it touches the effect target or the current
        // program.
        if (lenses.count == 0) return true;
        const ShadingFrame& s = p.shadingFrame();
        FlareFrame f;
        f.projection = c.world.camera.projection;
        f.lenses = &lenses;
        f.look = {look.flareSize, look.flareStreak, look.flareGhosts};
        // Fog counts only when its end lies beyond its start, so equal distances, which would give
        // a range of zero, switch it off.
        f.fog = s.fogEnd > s.fogStart;
        f.fogStart = s.fogStart;
        f.fogEnd = s.fogEnd;
        f.sceneDepth = p.sceneTargets().depth;
        f.width = c.renderWidth;
        f.height = c.renderHeight;
        p.bindEffectTarget(c.renderWidth, c.renderHeight);
        flares_.draw(f);
        p.sceneProgram().use();
        return true;
    }

private:
    LensFlares flares_;
    std::vector<FlareBeam> beams_;
};

} // namespace

std::span<const FramePass> WreckSmokeUnit::passes() const {
    static const FramePass kPasses[] = {FramePass::WreckSmoke};
    return kPasses;
}

bool WreckSmokeUnit::init(ModernPipeline& p, std::string& why) {
    // Read once here, the switch decides both how the plumes are updated and whether run draws the
    // wrecks as puffs, so the two cannot disagree during play.
    billboards_ = switches::set(Switch::WreckSprites);
    draw_.setUp(&p.programs().steam, &p.programs().smoke);
    if (draw_.ready()) return true;
    why = "its programs modern.steam and modern.smoke are not built";
    return false;
}

bool WreckSmokeUnit::run(FramePass, ModernPipeline& p, const FramePassContext& c) {
    const std::vector<Vec3> sources = gatherSmokeSources(c.world.dynamicMeshes);
    // The update runs even when there are no sources, outside the drawing block below, so the
    // plume list also hears of a frame in which the smoke has gone.
    if (plumes_.update(sources, p.pipelineTime(), billboards_))
        logInfo("modern: wreck smoke plumes: {} (frame {})", plumes_.list().size(), p.frameCounter());
    if (!sources.empty()) {
        std::vector<Vec3> wrecks, steam;
        // Height alone tells the kinds apart: a source below kSteamHeight is steam, and one
        // exactly at it or above is a wreck.
        for (const Vec3& s : sources) (s.y < kSteamHeight ? steam : wrecks).push_back(s);
        p.bindEffectTarget(c.renderWidth, c.renderHeight);
        // Both kinds share this state and the empty vertex array, which drawKind does not set
        // itself, so its calls must stay between begin and end.
        beginSoftEffectState(p.sceneTargets().depth);
        glBindVertexArray(p.shared().emptyVertexArray);
        // Without billboards nothing is drawn here for the wrecks; their plumes are left for the
        // volumetric smoke to read.
        if (billboards_ && !wrecks.empty()) drawKind(p, c, wrecks, false);
        if (!steam.empty()) drawKind(p, c, steam, true);
        glBindVertexArray(0);
        endEffectState();
        p.sceneProgram().use();
    }
    p.gpuTimer().mark("wreck smoke");
    return true;
}

void WreckSmokeUnit::drawKind(ModernPipeline& p, const FramePassContext& c, const std::vector<Vec3>& sources,
                              bool steam) {
    const ShadingFrame& s = p.shadingFrame();
    // The span views the list inside the pipeline's effects without copying it. It stays empty for
    // wrecks and for a stage with no steam entry.
    std::span<const SteamSource> grates;
    if (steam)
        if (auto it = p.effects().steam.find(s.stageId); it != p.effects().steam.end()) grates = it->second;
    const LightScales scales = p.frameLightScales();
    // The batch asks for light through this callback, so each position it passes is lit by the
    // frame's lamps with the same scales.
    const SmokeBatch batch = smokeBatch(sources, grates, steam, [&](const Vec3& at) {
        return lightAt(p.frameLights().lights, scales, at);
    });
    // The count of grates is logged once per stage in a row, and only for steam, so drawing wrecks
    // never uses up the message.
    if (steam && (!steamTold_ || steamLogged_ != s.stageId)) {
        logInfo("modern: stage {}: {} of {} steam sources over their grates", s.stageId, batch.overGrates,
                sources.size());
        steamLogged_ = s.stageId;
        steamTold_ = true;
    }
    SmokeFrame f;
    f.batch = &batch;
    f.steam = steam;
    f.view = c.world.camera.view;
    f.projection = c.world.camera.projection;
    f.eye = c.world.camera.eye;
    f.ambient = s.effectAmbient();
    f.time = p.pipelineTime();
    f.width = c.renderWidth;
    f.height = c.renderHeight;
    f.fog = s.fogEnd > s.fogStart;
    f.fogColour = s.fogColour;
    f.fogStart = s.fogStart;
    f.fogEnd = s.fogEnd;
    draw_.draw(f);
}

std::span<const FramePass> FogBankUnit::passes() const {
    static const FramePass kPasses[] = {FramePass::FogBanks};
    return kPasses;
}

bool FogBankUnit::init(ModernPipeline& p, std::string& why) {
    // The rotor values are read once at init and then passed to the clock on each advance.
    readLookSwitch(Switch::FogRotor, rotor_.values.data(), int(rotor_.values.size()));
    FogBanks::Setup s;
    s.volume = &p.programs().fogVolume;
    s.copy = &p.programs().copy;
    s.composite = &p.programs().fogComposite;
    s.noise = p.shared().fogNoise;
    s.emptyVertexArray = p.shared().emptyVertexArray;
    banks_.setUp(s);
    if (banks_.ready()) return true;
    why = "its programs modern.fogVolume, modern.copy and modern.fogComposite or its noise volume are missing";
    return false;
}

bool FogBankUnit::run(FramePass, ModernPipeline& p, const FramePassContext& c) {
    const ShadingFrame& s = p.shadingFrame();
    auto it = p.effects().fog.find(s.stageId);
    // Leaving here also skips the clock's advance, so the banks' time stands still on stages
    // without fog.
    if (it == p.effects().fog.end()) return true; // a stage without banks has nothing to draw
    const Look& look = p.frameLook();
    const FogLook fogLook{look.clouds, look.cloudsCoverage, look.cloudsHeight, look.cloudsLight, look.cloudsSpeed};
    bool cleared = false;
    // The clock must advance before the march, since it produces the uniforms the march reads. It
    // sets cleared through the reference, which triggers the log line with the hub's position.
    FogUniforms u = clock_.advance(it->second, fogLook, rotor_, c.world.rotorWash, c.step, cleared);
    if (cleared) {
        const Vec3 hub = clock_.hub();
        logInfo("modern: fog cleared and blown out round the rotor at ({:.2f},{:.2f},{:.2f})", hub.x, hub.y, hub.z);
    }
    if (const char* lamps = switches::text(Switch::FogLamps)) {
        // The copy starts from the clock's own values and replaces them only if at least one
        // number was parsed, so unreadable text leaves the fall-off as it was.
        std::array<float, 2> fall = u.lampFall;
        if (parseNumberList(lamps, fall.data(), 2) > 0) u.lampFall = fall;
    }
    // Room for eight lamps, filled by volumeLamps, which also returns the count. The frame points
    // at these locals, at u too, so they must last through both the march and the composite.
    std::array<std::array<float, 4>, 8> positions{}, colours{};
    FogFrame f;
    f.uniforms = &u;
    f.view = c.world.camera.view;
    f.projection = c.world.camera.projection;
    f.eye = c.world.camera.eye;
    f.sceneDepth = p.sceneTargets().depth;
    f.width = c.renderWidth;
    f.height = c.renderHeight;
    f.scale = p.settings().fogCloudsScale;
    f.frame = p.frameCounter();
    f.lampCount = volumeLamps(p.frameLights().lights, p.frameLightScales(), c.world.camera.eye, positions, colours);
    f.lampPositions = &positions;
    f.lampColours = &colours;
    // The composite needs a finished march, so a failed one leaves the frame without fog. The
    // target is bound after the march, so the composite lands in it whatever the march had bound.
    if (banks_.march(f)) {
        p.bindEffectTarget(c.renderWidth, c.renderHeight);
        banks_.composite(f);
    }
    // Runs after a failed march too, since that may already have changed the program.
    p.sceneProgram().use();
    return true;
}

// Smoke and fog units are declared in the header, so other code can reach their plumes and clock
// by type; the sky, rain and flare types are private to this source and leave it only as
// FramePassUnit.
std::unique_ptr<FramePassUnit> makeNightSkyUnit() { return std::make_unique<NightSkyUnit>(); }
std::unique_ptr<FramePassUnit> makeWreckSmokeUnit() { return std::make_unique<WreckSmokeUnit>(); }
std::unique_ptr<FramePassUnit> makeFogBankUnit() { return std::make_unique<FogBankUnit>(); }
std::unique_ptr<FramePassUnit> makeRainUnit() { return std::make_unique<RainUnit>(); }
std::unique_ptr<FramePassUnit> makeLensFlareUnit() { return std::make_unique<LensFlareUnit>(); }

} // namespace vorn::remastered
