/*
 * Two pass units feed the volumetric smoke and light-beam renderers from the pipeline's state.
 * Their init hands over programs and shared objects, and reports a reason when a renderer is not
 * ready. The smoke unit gathers blasts, rings, wreck plumes and missile trails into one march,
 * composites the result, and may then draw shock waves over it. The beam unit draws from a cone
 * list that another unit must have built earlier in the frame. After drawing, both make the scene
 * program current again for the passes that follow.
 */
#include "remastered/pipeline/smoke_units.h"

#include <vector>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "remastered/pipeline/atmosphere_units.h"
#include "remastered/pipeline/effect_lighting.h"
#include "remastered/pipeline/light_units.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/pipeline_utilities.h"

namespace vorn::remastered {
namespace {

// The blasts' dust, the wrecks' plumes and the missiles' trails in one march, and the warp of
// the blast fronts and hits over it.
class VolumeSmokeUnit final : public FramePassUnit {
public:
    // The array is static because the returned span only points at it.
    std::span<const FramePass> passes() const override {
        static const FramePass kPasses[] = {FramePass::Smoke};
        return kPasses;
    }
    bool init(ModernPipeline& p, std::string& why) override {
        readLookSwitch(Switch::WaveLook, look_.look.data(), 4);
        readLookSwitch(Switch::ColumnLook, look_.column.data(), 4);
        readLookSwitch(Switch::WaveRing, look_.ring.data(), 2);
        readLookSwitch(Switch::PlumeLook, look_.plume.data(), 4);
        readLookSwitch(Switch::PlumeWidth, look_.plumeWidth.data(), 2);
        readLookSwitch(Switch::TrailLook, look_.trail.data(), 4);
        if (const char* v = switches::text(Switch::BlastWarp)) {
            // Parsing goes into a copy, so text that is not a number leaves the default strength
            // untouched.
            float w = warpStrength_;
            if (parseNumberList(v, &w, 1) == 1) warpStrength_ = w;
            else logWarn("modern: VORN_BLAST_WARP \"{}\" is not a number: the blast warp stays {}", v, warpStrength_);
        }
        VolumeSmoke::Setup s;
        s.copy = &p.programs().copy;
        s.march = &p.programs().waveSmoke;
        s.composite = &p.programs().fogComposite;
        // The noise and vertex array names are read here, so the shared objects have to be made
        // before this unit is initialised.
        s.noise = p.shared().fogNoise;
        s.emptyVertexArray = p.shared().emptyVertexArray;
        smoke_.setUp(s);
        warp_.setUp(&p.programs().shock, p.shared().emptyVertexArray);
        if (smoke_.ready() && warp_.ready()) return true;
        why = "its programs modern.copy, modern.waveSmoke, modern.fogComposite and modern.shock or its noise "
              "volume are missing";
        return false;
    }
    bool run(FramePass, ModernPipeline& p, const FramePassContext& c) override;

private:
    Vec3 lightAtPoint(ModernPipeline& p, const Vec3& at) const {
        return lightAt(p.frameLights().lights, p.frameLightScales(), at);
    }
    void drawSmoke(ModernPipeline& p, const FramePassContext& c, const SmokeBlasts& blasts);
    void tellVolumes(ModernPipeline& p, const SmokeVolumes& v);

    SmokeLook look_;
    float warpStrength_ = 0.49f;
    VolumeSmoke smoke_;
    BlastWarp warp_;
    SmokeBlasts blasts_;
    TrailPieces pieces_;
    ShockPlan plan_;
    std::vector<SmokeTrail> trails_;
    std::vector<std::array<float, 4>> plumes_;
    std::vector<Vec3> plumeLight_;
    std::vector<float> strengths_;
    // No real count is -1, so the first frame that reaches tellVolumes logs its counts even if
    // they are zero.
    SmokeVolumes told_{-1, -1, -1, -1};
};

// There are three ways through: without anything to warp, smoke is drawn with no blasts; with no
// blast or live hit left after ageing, the waves of the rotor rings are added; otherwise blasts,
// smoke and shock waves all run. Each way returns true, since having little to draw is not a
// failure.
bool VolumeSmokeUnit::run(FramePass, ModernPipeline& p, const FramePassContext& c) {
    const ModernSettings& set = p.settings();
    const float clock = p.pipelineTime();
    // The floor keeps the density non-zero, so the sign given to it below still separates hits
    // from explosions: a setting of 0 yields 0.01 for a blast and -0.01 for a hit.
    const float waveSmoke = std::max(0.01f, p.environment().waveSmoke);
    std::vector<HitBlast>& list = p.hitTracker().blasts;
    const std::span<const RotorRing> rings = p.rotorWash().rings;
    const WashLook wash{p.rotorWash().look[0], p.rotorWash().look[1], p.rotorWash().look[2]};
    auto light = [&](const Vec3& at) { return lightAtPoint(p, at); };
    // The blasts are rebuilt from nothing each frame; otherwise those of the previous frame would
    // be drawn again.
    blasts_ = SmokeBlasts{};

    // The warp runs with explosions on and something of theirs alive, or with hits on and a
    // blow listed; otherwise only the wrecks smoke, with no blasts.
    const bool warpRuns = (set.explosions && (!list.empty() || !rings.empty() || !p.missileExhausts().list.empty())) ||
                          (set.hits && !c.world.blows.empty());
    if (!warpRuns) {
        drawSmoke(p, c, blasts_);
        return true;
    }
    ageBlasts(list, clock);
    const bool liveHits = hitsWarping(p.hitTracker().live, clock, set.hits);
    // The list is tested again because ageing comes in between. Missile exhausts alone pass the
    // first test but end here, as they give smoke trails and no shock.
    if (list.empty() && !liveHits) {
        blastWaves(blasts_, rings, wash, clock, waveSmoke, look_, light);
        drawSmoke(p, c, blasts_);
        return true;
    }
    for (const HitBlast& b : list) {
        const float density = b.fromHit ? -waveSmoke : waveSmoke;
        // Light is sampled one unit above the blast, and the age is the clock less the birth time:
        // born at 10.0, a blast is 0.5 old at 10.5.
        blasts_.add(b.position, clock - b.birth, 1.5f, b.phase, b.groundHeight, density,
                    light(b.position + Vec3{0, 1, 0}));
    }
    blastWaves(blasts_, rings, wash, clock, waveSmoke, look_, light);
    // The smoke goes in before the scene is copied, as the warp is laid over it.
    drawSmoke(p, c, blasts_);

    ShockInputs in;
    in.blasts = list;
    in.hits = p.hitTracker().live;
    in.hitsOn = set.hits;
    in.warpStrength = warpStrength_;
    in.clock = clock;
    in.view = c.world.camera.view;
    in.projection = c.world.camera.projection;
    in.width = c.renderWidth;
    in.height = c.renderHeight;
    planShockWaves(in, plan_);
    // The waves read a copy because sampling a texture while drawing into it is undefined in GL.
    // The effect target is bound only after copying, and without a copy no wave is drawn.
    if (warp_.copyScene(plan_, p.sceneTargets().framebuffer, c.renderWidth, c.renderHeight)) {
        p.bindEffectTarget(c.renderWidth, c.renderHeight);
        warp_.drawWaves(plan_, in.view, in.projection, c.renderWidth, c.renderHeight);
    }
    // Runs even when no wave was drawn, so later passes find the same state on either path.
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    p.sceneProgram().use();
    return true;
}

// Collects plumes and trail pieces, then marches them together with the blasts. The plume vectors
// are parallel, entry i of each describing the same wreck, so they must be cleared and filled
// together. Being members, they keep their storage between frames.
void VolumeSmokeUnit::drawSmoke(ModernPipeline& p, const FramePassContext& c, const SmokeBlasts& blasts) {
    plumes_.clear();
    plumeLight_.clear();
    strengths_.clear();
    if (const auto* wrecks = p.passUnits().find<WreckSmokeUnit>())
        for (const WreckPlume& w : wrecks->plumes().list()) {
            // Plumes past the limit are left out in list order, so the count handed to the march
            // never exceeds kMaxSmokePlumes.
            if (plumes_.size() >= size_t(kMaxSmokePlumes)) break;
            plumes_.push_back({w.position.x, w.position.y, w.position.z, w.strength});
            plumeLight_.push_back(lightAtPoint(p, w.position + Vec3{0, 1, 0}));
            strengths_.push_back(w.strength);
        }
    trails_.clear();
    for (const MissileExhaust& m : p.missileExhausts().list)
        trails_.push_back({m.launch, m.position, m.age, m.sinceGone, m.gone != 0});
    smokeSources(trails_, look_.trail[2], pieces_);
    // With no source at all, this leaves before any GL state is touched or any count is logged.
    if (blasts.count < 1 && plumes_.empty() && pieces_.count < 1) return;

    const ShadingFrame& s = p.shadingFrame();
    TrailLamps lamps;
    // Lamps for the trails are gathered only when there are pieces to light; otherwise the default
    // lamps are passed on.
    if (pieces_.count > 0) p.trailLighting(lamps, p.frameLook().lights);
    std::array<std::array<float, 4>, 8> positions{}, colours{};
    // The frame description holds addresses of locals and members, so it is good only for the
    // march and composite calls in this function.
    VolumeSmokeFrame f;
    f.view = c.world.camera.view;
    f.projection = c.world.camera.projection;
    f.eye = c.world.camera.eye;
    f.ambient = s.effectAmbient();
    f.sceneDepth = p.sceneTargets().depth;
    f.width = c.renderWidth;
    f.height = c.renderHeight;
    f.frame = p.frameCounter();
    f.time = p.pipelineTime();
    f.waveSmoke = p.environment().waveSmoke;
    f.look = &look_;
    f.blasts = &blasts;
    f.plumeCount = int(plumes_.size());
    f.plumes = plumes_.data();
    f.plumeLight = plumeLight_.data();
    f.trails = &pieces_;
    f.trailLamps = {lamps.count, lamps.position.data(), lamps.attenuation.data(), lamps.direction.data(),
                    lamps.colour.data(), lamps.sky};
    f.lampCount = volumeLamps(p.frameLights().lights, p.frameLightScales(), f.eye, positions, colours);
    f.lampPositions = &positions;
    f.lampColours = &colours;
    // Fog counts as on only with a range above zero: start 100 and end 100 turns it off.
    f.fog = s.fogEnd > s.fogStart;
    f.fogColour = s.fogColour;
    f.fogStart = s.fogStart;
    f.fogEnd = s.fogEnd;
    tellVolumes(p, smokeVolumes(blasts, strengths_, look_.plume[0], look_.column[0], pieces_.count));
    // A march that reports false leaves nothing to composite. Binding the effect target after it
    // means the composite lands there whatever the march had bound.
    if (smoke_.march(f)) {
        p.bindEffectTarget(c.renderWidth, c.renderHeight);
        smoke_.composite(f);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    p.sceneProgram().use();
}

void VolumeSmokeUnit::tellVolumes(ModernPipeline& p, const SmokeVolumes& v) {
    // Compares with the counts last logged, so a steady scene writes one line and not one per
    // frame.
    if (v.rings == told_.rings && v.columns == told_.columns && v.plumes == told_.plumes && v.trails == told_.trails)
        return;
    told_ = v;
    logInfo("modern: volumetric smoke: {} rings, {} columns, {} plumes, {} trail pieces, at most {} steps a ray "
            "(frame {})",
            v.rings, v.columns, v.plumes, v.trails, v.steps(), p.frameCounter());
}

// The light cones along the frame's beams, and the glare discs of the lamps the eye looks
// into; both read the cone list the light cones unit built this frame.
class LightBeamUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override {
        static const FramePass kPasses[] = {FramePass::Beams, FramePass::BeamLamps};
        return kPasses;
    }
    bool init(ModernPipeline& p, std::string& why) override {
        beams_.setUp(&p.programs().lightCone, &p.programs().beamLamp, p.shared().emptyVertexArray);
        if (beams_.ready()) return true;
        why = "its programs modern.lightCone and modern.beamLamp are not built";
        return false;
    }
    // Called once for each of the two passes, and the pass decides whether cones or lamp discs are
    // drawn. The frame values are filled in the same way for both.
    bool run(FramePass pass, ModernPipeline& p, const FramePassContext& c) override {
        const LightConeUnit* list = p.passUnits().find<LightConeUnit>();
        // A missing cone unit or an empty list counts as success and leaves the GL state alone.
        if (!list || list->cones().cones.empty()) return true;
        // The span views the other unit's list without copying it, so it is used only within this
        // call.
        const std::span<const LightCone> cones = list->cones().cones;
        const ShadingFrame& s = p.shadingFrame();
        BeamFrame f;
        f.view = c.world.camera.view;
        f.projection = c.world.camera.projection;
        f.sceneDepth = p.sceneTargets().depth;
        f.width = c.renderWidth;
        f.height = c.renderHeight;
        f.time = p.pipelineTime();
        f.fog = s.fogEnd > s.fogStart;
        f.fogStart = s.fogStart;
        f.fogEnd = s.fogEnd;
        p.bindEffectTarget(c.renderWidth, c.renderHeight);
        if (pass == FramePass::Beams) {
            coneArrays(cones, f.view, p.settings().lightCones, cones_);
            beams_.drawCones(cones_, f);
        } else {
            // The lamp arrays also take the eye position and the cone falloff, which the cone
            // arrays do not need.
            lampArrays(cones, f.view, c.world.camera.eye, p.frameLook().lights, coneFalloff, lamps_);
            beams_.drawLamps(lamps_, f);
        }
        p.sceneProgram().use();
        return true;
    }

private:
    LightBeams beams_;
    ConeArrays cones_;
    LampArrays lamps_;
};

} // namespace

// The unit classes are local to this file, so other code can make them only through these two
// functions and sees just the FramePassUnit interface.
std::unique_ptr<FramePassUnit> makeVolumeSmokeUnit() { return std::make_unique<VolumeSmokeUnit>(); }
std::unique_ptr<FramePassUnit> makeLightBeamUnit() { return std::make_unique<LightBeamUnit>(); }

} // namespace vorn::remastered
