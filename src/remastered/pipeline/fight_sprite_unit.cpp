// The 2001 dynamic meshes, drawn with the scene's program in the three places of the scene
// pass (the opaque sprites and the others after the opaque scene, the see-through ones over
// the see-through surfaces).
#include <algorithm>

#include "app/core/switches.h"
#include "remastered/effects/dynamic_sprites.h"
#include "remastered/pipeline/fight_units.h"
#include "remastered/pipeline/lamp_glow.h"
#include "remastered/pipeline/light_units.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/temporal_unit.h"

namespace vorn::remastered {
namespace {

// The depth a lamp's halo is held against: the prepass the ambient occlusion drew for itself,
// or, when the opaque scene laid its depth in a prepass of its own, that depth as the opaque
// scene left it; 0 when the frame has no depth prepass.
GLuint coronaDepth(ModernPipeline& p) {
    if (const GLuint own = p.ownPrepassDepth()) return own;
    if (!p.opaqueDepthPrepass()) return 0;
    const RenderSize& size = p.renderSize();
    return p.copyOpaqueDepth(size.width, size.height);
}

class SpriteUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override { return {}; }
    bool run(FramePass, ModernPipeline&, const FramePassContext&) override { return false; }
    bool init(ModernPipeline& p, std::string&) override {
        DynamicSprites::Setup s;
        s.vertexArray = p.shared().spriteVertexArray;
        s.vertexBuffer = p.shared().spriteVertexBuffer;
        s.indexBuffer = p.shared().spriteIndexBuffer;
        s.atlas = &p.effects().explosion;
        s.flipBook = &p.effectTextures().explosionFrames;
        s.explosion = p.effectTextures().explosionLoaded ? &p.effectTextures().explosion : nullptr;
        s.nearDither = switches::set(Switch::SpriteNearDither);
        s.coronaDepthTest = switches::set(Switch::CoronaDepthTest);
        sprites_.setUp(s);
        return true;
    }
    void addSceneStages(ModernPipeline& p, SceneStages& st) override {
        if (st.drawSprites) return;
        st.drawSprites = [this, &p](const render::RenderWorld& world, int kind) { draw(p, world, kind); };
    }

private:
    void draw(ModernPipeline& p, const render::RenderWorld& world, int kind) {
        const ModernSettings& settings = p.settings();
        const ShadingFrame& s = p.shadingFrame();
        const bool main = p.sceneMode() == SceneMode::Main;
        DynamicSprites::Frame f;
        f.world = &world;
        f.pass = render::DrawPass(kind);
        f.rules.shadowLamps = !s.shadowViews.empty();
        f.rules.nightSky = s.nightSky;
        f.rules.rain = settings.rain;
        f.rules.rainPresence = p.rainFade();
        f.rules.smoke = settings.smoke;
        f.rules.trails = settings.trails;
        f.rules.explosions = settings.explosions;
        f.rules.blood = settings.blood;
        f.rules.hits = settings.hits;
        f.rules.hitSheets = p.effectTextures().sparksAtlas || p.hitLook() == HitLook::Remaster;
        f.rules.debugView = p.debugLevel();
        f.mainView = main;
        f.skyBrightness = p.frameLook().skyBrightness;
        f.skyContrast = p.frameLook().skyContrast;
        SceneServices* services = p.services();
        if (!services) return;
        f.setMaterial = [&](const MeshMaterial& m) { services->setMaterialUniforms(p.sceneProgram(), world, m, nullptr); };
        f.spriteMatrix = [&](const render::DynamicMesh& d) { return p.spriteMatrixOf(d); };
        f.skyLuminance = [&](const gl::Texture* t) { return p.skydomeLuminance(t); };
        if (main) f.markReactive = [&p](int count) { markReactive(p, count); };
        // The copied lamps' halos after the world's own; the lamps whose cone now stands for
        // them are not drawn; a halo takes its lamp type's hue, strength and flicker.
        f.extra = p.objectCopies(world);
        if (const auto* cones = p.passUnits().find<LightConeUnit>())
            f.takenOver = cones->marksFor(world, p.frameCounter());
        const std::span<const StageLamp> lamps = p.stageLamps();
        if (!lamps.empty()) {
            const auto copies = p.effects().lightCopies.find(s.stageId);
            const std::vector<LightPlacement>* copied =
                copies == p.effects().lightCopies.end() ? nullptr : &copies->second;
            f.haloTint = [lamps, copied, time = p.pipelineTime()](const render::DynamicMesh& d, Vec3& tint) {
                return lampHaloTint(lamps, copied, d.position, time, tint);
            };
        }
        // The halos of the lamps are held against the frame's depth prepass.
        auto halo = [&](const render::DynamicMesh& d) {
            return d.kind == render::EffectKind::LightSprite && d.pass == f.pass;
        };
        const bool halos = std::any_of(world.dynamicMeshes.begin(), world.dynamicMeshes.end(), halo) ||
                           std::any_of(f.extra.begin(), f.extra.end(), halo);
        if (halos && main) f.prepassDepth = coronaDepth(p);
        p.useScene(false, false, false, false);
        f.program = &p.sceneProgram();
        if (sprites_.draw(f) > 0) p.gpuTimer().mark(kind == 2 ? "see-through dynamics" : "dynamics");
    }

    DynamicSprites sprites_;
};

} // namespace

std::unique_ptr<FramePassUnit> makeSpriteUnit() { return std::make_unique<SpriteUnit>(); }

} // namespace vorn::remastered
