// The fight effects drawn inside the scene pass over its see-through surfaces, and the
// pick-up markers after it.
#include "remastered/pipeline/fight_units.h"

#include "app/core/switches.h"
#include "remastered/effects/explosion_shells.h"
#include "remastered/effects/glass_shards.h"
#include "remastered/effects/guide_arrows.h"
#include "remastered/effects/hit_sparks.h"
#include "remastered/effects/missile_flames.h"
#include "remastered/effects/pickup_marks.h"
#include "remastered/effects/special_trails.h"
#include "remastered/pipeline/modern_pipeline.h"

namespace vorn::remastered {
namespace {

// A unit that only adds scene stages.
class StageUnit : public FramePassUnit {
public:
    // An empty list claims no pass of the frame, so a unit of this kind does its drawing in the
    // callbacks it leaves in SceneStages. The run below has nothing to do and answers false.
    std::span<const FramePass> passes() const override { return {}; }
    bool run(FramePass, ModernPipeline&, const FramePassContext&) override { return false; }
};

// A program id of 0 counts as not built. The reason is written only on failure, so on success the
// caller's string keeps what it held.
bool programReady(const gl::Program& p, const char* name, std::string& why) {
    if (p.id) return true;
    why = std::string("its program ") + name + " is not built";
    return false;
}

// The hits of the hit list, in the pipeline's hit look.
class HitUnit final : public StageUnit {
public:
    // The setup holds the addresses of the program, the textures and the looks, which belong to
    // the pipeline, so the pipeline has to outlive this unit. The two effect values beside them
    // are read once, here.
    bool init(ModernPipeline& p, std::string&) override {
        HitSparks::Setup s;
        s.spriteProgram = &p.programs().hit;
        s.sparksTexture = &p.effectTextures().hitSparks;
        s.finisherTexture = &p.effectTextures().finisher;
        s.sparks = p.effects().hitSparks;
        s.finisher = p.effects().finisher;
        s.sheets = p.effectTextures().sparksAtlas;
        s.looks = &p.hitLooks();
        sparks_.setUp(s);
        return true;
    }
    void addSceneStages(ModernPipeline& p, SceneStages& st) override {
        // The first unit to fill a stage keeps it: a second call, or another unit filling the same
        // callback, changes nothing. The other units here follow the same rule.
        if (st.drawHits) return;
        // The callback keeps the address of this unit and of the pipeline, so neither may be
        // destroyed or moved while the SceneStages can still call it.
        st.drawHits = [this, &p](const render::RenderWorld& world) {
            const std::vector<HitState>& hits = p.hitTracker().live;
            // Marked in every frame, drawn or not, so that the timer's sections keep the
            // frame's order.
            if (hits.empty()) {
                p.gpuTimer().mark("hits");
                return;
            }
            HitSparks::Frame f;
            f.hits = hits;
            f.look = p.hitLook();
            f.time = p.pipelineTime();
            f.view = world.camera.view;
            f.projection = world.camera.projection;
            f.eye = world.camera.eye;
            GLint viewport[4] = {0, 0, 1, 1};
            // The height comes from the GL state and not from the pipeline, so it fits whatever
            // viewport the scene pass has set at this moment. Index 3 is the height; the starting
            // values give a height of 1 rather than 0.
            glGetIntegerv(GL_VIEWPORT, viewport);
            f.viewportHeight = viewport[3];
            sparks_.draw(f);
            // The scene pass this callback runs in goes on drawing with its own program, so that
            // program has to be bound again after the effect.
            p.sceneProgram().use();
            p.gpuTimer().mark("hits");
        };
    }

private:
    HitSparks sparks_;
};

// Draws the world's trail ribbons from a scene stage. There is no early way out for an empty list
// here, so the timer mark is set on each call without a branch of its own.
class TrailUnit final : public StageUnit {
public:
    bool init(ModernPipeline& p, std::string& why) override {
        // The effect gets the program's address before the check, so a failed init leaves it set
        // up with a program whose id is 0; the false result is what tells the caller.
        trails_.setUp(&p.programs().trail);
        return programReady(p.programs().trail, "modern.trail", why);
    }
    void addSceneStages(ModernPipeline& p, SceneStages& st) override {
        if (st.drawTrails) return;
        st.drawTrails = [this, &p](const render::RenderWorld& world) {
            trails_.draw(world.trailRibbons, world.camera.view, world.camera.projection, world.camera.eye,
                         p.pipelineTime());
            p.sceneProgram().use();
            p.gpuTimer().mark("trails");
        };
    }
    // The trails go on each stage change, even to the same stage, because the key is ignored. The
    // arrows and shards below look at the key instead.
    void stageChanged(ModernPipeline&, const std::string&) override { trails_.clear(); }

private:
    SpecialTrails trails_;
};

// Draws a flame for the entries of the pipeline's missile exhaust list, which has to be filled
// before the scene stage runs.
class FlameUnit final : public StageUnit {
public:
    bool init(ModernPipeline& p, std::string& why) override {
        flames_.setUp(&p.programs().flame);
        return programReady(p.programs().flame, "modern.flame", why);
    }
    void addSceneStages(ModernPipeline& p, SceneStages& st) override {
        if (st.drawMissileFlames) return;
        st.drawMissileFlames = [this, &p](const render::RenderWorld& world) {
            const MissileExhausts& e = p.missileExhausts();
            // With no exhausts the scene's program is left alone, but the mark is still set, which
            // keeps the timer's sections in the same order as in a frame with flames.
            if (e.list.empty()) {
                p.gpuTimer().mark("missile flames");
                return;
            }
            const FlameLook look{e.flameLook[0], e.flameLook[1], e.flameLook[2]};
            flames_.draw(e.list, look, world.camera.view, world.camera.projection, world.camera.eye,
                         p.pipelineTime());
            p.sceneProgram().use();
            p.gpuTimer().mark("missile flames");
        };
    }

private:
    MissileFlames flames_;
};

// The markers under the pick-ups (after the scene) and the power-ups' texts (in it).
class PickupUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override {
        // The array is static because the returned span only points at it; a local array would be
        // gone when the caller reads it.
        static const FramePass kPasses[] = {FramePass::Markers};
        return kPasses;
    }
    bool init(ModernPipeline& p, std::string& why) override {
        PickupMarks::Setup s;
        s.marker = &p.programs().marker;
        s.text = &p.programs().pickupText;
        s.emptyVertexArray = p.shared().emptyVertexArray;
        s.strength = p.environment().markerStrength;
        readLookSwitch(Switch::PickupGlow, s.look.data(), 4);
        marks_.setUp(s);
        // The second check runs only if the first succeeds, so the reason names one program: with
        // both missing it is the marker's.
        return programReady(p.programs().marker, "modern.marker", why) &&
               programReady(p.programs().pickupText, "modern.pickupText", why);
    }
    bool run(FramePass, ModernPipeline& p, const FramePassContext& c) override {
        // Having nothing to draw still answers true. The effect target is not bound and no timer
        // mark is set in that case.
        if (c.world.pickups.empty()) return true;
        p.bindEffectTarget(c.renderWidth, c.renderHeight);
        const ShadingFrame& s = p.shadingFrame();
        PickupMarks::MarkerFrame f;
        f.markers = c.world.pickups;
        f.camera = &c.world.camera;
        f.width = c.renderWidth;
        f.height = c.renderHeight;
        // Fog counts as on only if its end lies beyond its start: 10 to 60 turns it on, while two
        // equal distances turn it off.
        f.fog = s.fogEnd > s.fogStart;
        f.fogStart = s.fogStart;
        f.fogEnd = s.fogEnd;
        f.depth = p.sceneTargets().depth;
        f.time = p.pipelineTime();
        f.frameNumber = p.frameCounter();
        marks_.drawMarkers(f);
        p.gpuTimer().mark("markers");
        return true;
    }
    void addSceneStages(ModernPipeline& p, SceneStages& st) override {
        if (st.drawPickupTexts) return;
        // This is copied as a plain value, so init must have set up the marks first, and a later
        // change in the effect does not reach SceneStages by itself.
        st.pickupTexts = marks_.textsOn();
        st.drawPickupTexts = [this, &p](const std::vector<render::MeshInstance>& instances,
                                        const render::Camera& camera) {
            PickupMarks::TextFrame f;
            f.instances = instances;
            f.camera = &camera;
            f.time = p.pipelineTime();
            f.frameNumber = p.frameCounter();
            // A false result leaves early, without binding the scene's program again and without a
            // timer mark.
            if (!marks_.drawTexts(f)) return;
            p.sceneProgram().use();
            p.gpuTimer().mark("pick-up texts");
        };
    }

private:
    PickupMarks marks_;
};

// Draws the guide arrows in a scene stage and ties what the effect captures to a stage key, so
// that a stage change can keep or drop it.
class ArrowUnit final : public StageUnit {
public:
    bool init(ModernPipeline& p, std::string& why) override {
        GuideArrows::Setup s;
        s.glow = &p.programs().arrowGlow;
        s.groundDepth = &p.programs().groundDepth;
        s.whiteTexture = p.shared().whiteTexture;
        s.drape = p.environment().arrowDrape;
        readLookSwitch(Switch::ArrowGlow, s.look.data(), 4);
        arrows_.setUp(s);
        return programReady(p.programs().arrowGlow, "modern.arrowGlow", why);
    }
    void addSceneStages(ModernPipeline& p, SceneStages& st) override {
        if (st.drawGuideArrows) return;
        st.guideArrows = arrows_.on();
        st.drawGuideArrows = [this, &p](const std::vector<render::MeshInstance>& instances,
                                        const render::Camera& camera) {
            GuideArrows::Frame f;
            f.instances = instances;
            // Two lists go in: the arrows to draw come from the caller, while the placed instances
            // come from the pipeline.
            f.placed = p.placedInstances().instances;
            f.camera = &camera;
            f.time = p.pipelineTime();
            f.frameNumber = p.frameCounter();
            // The draw passes the pipeline's last stage key and stageChanged passes the new one to
            // keepOnly, so both have to name a stage in the same way for captures to survive.
            f.stageKey = p.lastStageKey();
            if (!arrows_.draw(f)) return;
            p.sceneProgram().use();
            p.gpuTimer().mark("guide arrows");
        };
    }
    // The first real frame after the hidden one is a stage change to the same stage: it keeps
    // what the hidden frame captured.
    void stageChanged(ModernPipeline&, const std::string& key) override { arrows_.keepOnly(key); }
    // Unlike a stage change, this spares no key.
    void releaseForSwitch() override { arrows_.releaseCaptures(); }

private:
    GuideArrows arrows_;
};

// Registers the frame's explosions and draws their shells from one scene stage.
class ShellUnit final : public StageUnit {
public:
    bool init(ModernPipeline& p, std::string& why) override {
        shells_.setUp(&p.programs().shell, p.shared().whiteTexture);
        return programReady(p.programs().shell, "modern.shell", why);
    }
    void addSceneStages(ModernPipeline& p, SceneStages& st) override {
        if (st.drawExplosionShells) return;
        st.drawExplosionShells = [this, &p](const render::RenderWorld& world,
                                            const std::vector<render::MeshInstance>& instances) {
            // This comes before the draw and does not depend on it, so explosions are registered
            // even in a frame where no shell is drawn.
            registerExplosions(world.explosions, p.hitTracker().blasts, p.pipelineTime(), world.camera);
            // The draw returns a count. At 0 the scene's program is not bound again, but the timer
            // mark below is set either way.
            if (shells_.draw(instances, world.camera, p.pipelineTime()) > 0) p.sceneProgram().use();
            p.gpuTimer().mark("explosion shells");
        };
    }

private:
    ExplosionShells shells_;
};

// Draws the glass shards from a scene stage, gathering lamps, floors, edges and breaks anew on
// each call. Between frames it keeps the shards and the key of their stage.
class ShardUnit final : public StageUnit {
public:
    bool init(ModernPipeline& p, std::string& why) override {
        shards_.setUp(&p.programs().shard, &p.effects().glass, parseTestBreak(switches::text(Switch::DebugBreak)));
        return programReady(p.programs().shard, "modern.shard", why);
    }
    void addSceneStages(ModernPipeline& p, SceneStages& st) override {
        if (st.drawGlassShards) return;
        st.drawGlassShards = [this, &p](const render::RenderWorld& world) {
            // The list is a member so that its memory is reused from frame to frame, and it has to
            // be emptied first or the last frame's lamps would pile up.
            lamps_.clear();
            // Directional lights are left out, as a shard lamp is described by a position and such
            // a light shines from no particular place.
            for (const FrameLight& l : p.frameLights().lights)
                if (l.light.type != render::LightType::Directional)
                    lamps_.push_back({l.light.position, {l.light.diffuse[0], l.light.diffuse[1], l.light.diffuse[2]}});
            const ShadingFrame& s = p.shadingFrame();
            const Mat4& v = world.camera.view;
            GlassShards::Frame f;
            f.stageId = s.stageId;
            f.breaks = world.glassBreaks;
            f.instances = p.placedInstances().instances;
            f.dropEdges = world.dropEdges;
            f.floors = world.sparkFloors;
            f.lamps = lamps_;
            f.camera = &world.camera;
            f.ambient = s.effectAmbient();
            f.environment = p.environmentCube() != 0;
            // Elements 2, 6 and 10 are the third row of the column-major view matrix, which is the
            // viewing direction here as depth grows along +z. The focus thus lies 8 units ahead of
            // the eye: with an identity view and the eye at the origin it is (0, 0, 8).
            f.focus = world.camera.eye + normalize(Vec3{v[2], v[6], v[10]}) * 8.0f;
            f.time = p.pipelineTime();
            shards_.draw(f);
            p.sceneProgram().use();
            p.gpuTimer().mark("glass shards");
        };
    }
    // Another stage's showers go (a stage played after its menu backdrop has the same id);
    // the first real frame after the hidden one keeps the hidden frame's.
    void stageChanged(ModernPipeline&, const std::string& key) override {
        // The comparison has to come before the key is stored, or the two would match each time.
        // Keys A, A, B clear at the first A, when the stored key is still empty, and at B.
        if (key != stageKey_) shards_.clear();
        stageKey_ = key;
    }

private:
    GlassShards shards_;
    std::vector<ShardLamp> lamps_;
    std::string stageKey_;
};

} // namespace

// The unit classes stay private to this source; callers get them through these makers, as owners
// of a FramePassUnit.
std::unique_ptr<FramePassUnit> makeHitUnit() { return std::make_unique<HitUnit>(); }
std::unique_ptr<FramePassUnit> makeTrailUnit() { return std::make_unique<TrailUnit>(); }
std::unique_ptr<FramePassUnit> makeFlameUnit() { return std::make_unique<FlameUnit>(); }
std::unique_ptr<FramePassUnit> makePickupUnit() { return std::make_unique<PickupUnit>(); }
std::unique_ptr<FramePassUnit> makeArrowUnit() { return std::make_unique<ArrowUnit>(); }
std::unique_ptr<FramePassUnit> makeShellUnit() { return std::make_unique<ShellUnit>(); }
std::unique_ptr<FramePassUnit> makeShardUnit() { return std::make_unique<ShardUnit>(); }

} // namespace vorn::remastered
