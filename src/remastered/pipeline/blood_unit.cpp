// The blood of the pipeline's blood field: what is in the air drawn over the frame's colour
// after the reflections, the stains multiplied over the scene targets after the opaque scene
// and the grass.
#include "remastered/effects/blood_draw.h"
#include "remastered/pipeline/effect_lighting.h"
#include "remastered/pipeline/fight_units.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/pipeline_utilities.h"

namespace vorn::remastered {
namespace {

LightScales effectScales(const ModernPipeline& p) {
    LightScales s;
    s.lights = p.frameLook().lights;
    s.environment = p.settings().lightScale;
    return s;
}

class BloodUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override {
        static const FramePass kPasses[] = {FramePass::Blood};
        return kPasses;
    }
    bool init(ModernPipeline& p, std::string& why) override {
        BloodDraw::Setup s;
        s.blood = &p.programs().blood;
        s.splat = &p.programs().splat;
        s.splashTexture = p.effectTextures().splash.id ? &p.effectTextures().splash : nullptr;
        s.splash = p.effects().splash;
        s.oldLook = p.environment().oldBloodLook;
        readLookSwitch(Switch::BloodShade, s.shade.data(), 4);
        s.lightAt = [&p](const Vec3& point, Vec3& direction) {
            return lightDirectionAt(p.frameLights().lights, effectScales(p), point, direction);
        };
        draw_.setUp(std::move(s));
        if (!p.programs().blood.id) {
            why = "its program modern.blood is not built";
            return false;
        }
        if (!p.programs().splat.id) {
            why = "its program modern.splat is not built";
            return false;
        }
        return true;
    }
    bool run(FramePass, ModernPipeline& p, const FramePassContext& c) override {
        // The section is marked in every frame, drawn or not, to keep the frame's order.
        const BloodField& blood = p.blood();
        if (p.debugLevel() != 0 || (blood.bursts.empty() && blood.drops.empty())) {
            p.gpuTimer().mark("blood");
            return true;
        }
        p.bindEffectTarget(c.renderWidth, c.renderHeight);
        const ShadingFrame& s = p.shadingFrame();
        BloodDraw::AirFrame f;
        f.bursts = blood.bursts;
        f.drops = blood.drops;
        f.camera = &c.world.camera;
        f.time = p.pipelineTime();
        f.width = c.renderWidth;
        f.height = c.renderHeight;
        f.ambient = s.effectAmbient();
        f.fogColour = s.fogColour;
        if (s.fogEnd > s.fogStart) {
            f.fogStart = s.fogStart;
            f.fogEnd = s.fogEnd;
        }
        f.depth = p.sceneTargets().depth;
        f.environment = p.environmentCube();
        if (draw_.drawAir(f)) p.sceneProgram().use();
        p.gpuTimer().mark("blood");
        return true;
    }
    void addSceneStages(ModernPipeline& p, SceneStages& st) override {
        if (st.drawBloodSplats) return;
        st.drawBloodSplats = [this, &p](const render::RenderWorld& world) { drawSplats(p, world); };
    }

private:
    void drawSplats(ModernPipeline& p, const render::RenderWorld& world) {
        const BloodField& blood = p.blood();
        if (blood.splats.empty() || p.debugLevel() != 0) {
            p.gpuTimer().mark("blood splats");
            return;
        }
        const SceneTargets& targets = p.sceneTargets();
        BloodDraw::SplatFrame f;
        f.splats = blood.splats;
        f.camera = &world.camera;
        f.time = p.pipelineTime();
        f.width = targets.width;
        f.height = targets.height;
        const PrepassTarget& prepass = p.prepassTarget();
        if (p.aoFromPrepass()) {
            // The opaque pass laid the depth for the occlusion and wrote no normals: the stains
            // take the slope from the depth and keep off the characters by their stencil bit.
            f.depth = p.copyOpaqueDepth(targets.width, targets.height);
            f.depthNormals = true;
        } else if (prepass.framebuffer && prepass.width == targets.width && prepass.height == targets.height) {
            f.depth = prepass.depth;
            f.normals = prepass.normals;
        }
        drawToAllTargets();
        draw_.drawSplats(f);
        drawToFirstTarget();
        p.gpuTimer().mark("blood splats");
    }

    BloodDraw draw_;
};

} // namespace

std::unique_ptr<FramePassUnit> makeBloodUnit() { return std::make_unique<BloodUnit>(); }

} // namespace vorn::remastered
