/*
 * Adapts the pipeline's frame to the light cone and shadow code and hands the results back. The
 * cone unit gathers its inputs, builds the list and stamps it with the world and frame it belongs
 * to. The shadow unit works in two passes that depend on their order: the lamp pass stores the
 * chosen views in the shading frame, and the tile pass reads them there, collects casters from the
 * placed list and draws them through PipelineCasters. Caster numbers and placed-list numbers
 * differ, so a parallel index list links the two.
 */
#include "remastered/pipeline/light_units.h"

#include <algorithm>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "scene/model.h"

namespace vorn::remastered {
namespace {

constexpr FramePass kConePasses[] = {FramePass::LightCones};
constexpr FramePass kShadowPasses[] = {FramePass::ShadowLamps, FramePass::ShadowTiles};

// The weights add up to 1, so a grey of 0.5 in each channel gives 0.5.
float luma(const Vec3& c) { return 0.299f * c.x + 0.587f * c.y + 0.114f * c.z; }

// The tiles' casters drawn by the pipeline's caster drawing, the lamp-housing filter asked of
// the placed list.
class PipelineCasters final : public ShadowCasterDraw {
public:
    // Both spans only refer to the caller's lists, which must stay unchanged while this object is
    // in use. Entry k of placed is the placed-list index of caster k.
    PipelineCasters(ModernPipeline& p, std::span<const TileCaster> casters, std::span<const int> placed)
        : p_(p), casters_(casters), placed_(placed) {}

    // The tile code counts in casters, but the lamp-housing filter wants a placed-list index,
    // hence the translation.
    bool casts(size_t caster, const ShadowView& view, bool useReach) const override {
        return p_.lampHousingCasts(placed_[caster], view, useReach);
    }
    void setViewProjection(const Mat4& viewProj) override { p_.programs().shadow.setMat4("uViewProj", viewProj); }
    void drawCasters(std::span<const size_t> casters, bool occlusion) override {
        draw(p_.programs().shadow, casters, occlusion, 1);
    }
    bool layered() const override { return p_.layeredShadows(); }
    void drawLayered(std::span<const ShadowView* const> views, std::span<const size_t> casters) override {
        // Each view has its own viewport and scissor of the array; the layered program sends a
        // caster's copies to them by instance.
        const size_t n = std::min<size_t>(views.size(), 6);
        // Six matrices match the six uploaded below. Only the first n are filled, and the draw
        // issues n instances, so the rest are not reached.
        Mat4 matrices[6];
        for (size_t i = 0; i < n; ++i) {
            const ShadowView& v = *views[i];
            // Viewport i, scissor i and matrix i must belong to the same view. The viewport maps
            // the view onto its tile, and the scissor keeps its pixels from spilling into
            // neighbouring tiles of the atlas.
            glViewportIndexedf(GLuint(i), float(v.tileX), float(v.tileY), float(v.tileSize), float(v.tileSize));
            glScissorIndexed(GLuint(i), v.tileX, v.tileY, v.tileSize, v.tileSize);
            matrices[i] = v.viewProj;
        }
        glEnable(GL_SCISSOR_TEST);
        gl::Program& layered = p_.programs().shadowLayered;
        layered.use();
        glUniformMatrix4fv(layered.uniform("uLayerViewProj"), 6, GL_FALSE, matrices[0].m);
        layered.setInt("uLayers", int(n));
        draw(layered, casters, false, int(n));
        // Binds the plain shadow program again, as drawTiles had it before, so that tiles drawn
        // one by one afterwards do not run with the layered one.
        p_.programs().shadow.use();
        glDisable(GL_SCISSOR_TEST);
        // Read once per run. With the switch on, glFinish waits until the GPU has finished the
        // tiles; otherwise glFlush merely submits the commands.
        static const bool finish = switches::set(Switch::LayeredFinish);
        if (finish) glFinish();
        else glFlush();
    }

private:
    // Turns caster numbers into instance pointers. The list is a member so that its storage is
    // reused from one draw to the next.
    void draw(gl::Program& program, std::span<const size_t> casters, bool occlusion, int instances) {
        list_.clear();
        for (size_t i : casters) list_.push_back(casters_[i].instance);
        p_.drawShadowCaster(program, list_, occlusion, instances);
    }
    ModernPipeline& p_;
    std::span<const TileCaster> casters_;
    std::span<const int> placed_;
    std::vector<const render::MeshInstance*> list_;
};

} // namespace

std::span<const FramePass> LightConeUnit::passes() const { return kConePasses; }

bool LightConeUnit::init(ModernPipeline&, std::string&) { return true; }

// The pass argument is ignored because the unit registers for a single pass. Frame lights must be
// ready by now, since the cones are built from them.
bool LightConeUnit::run(FramePass, ModernPipeline& p, const FramePassContext& context) {
    const render::RenderWorld& world = context.world;
    const std::string& stage = p.shadingFrame().stageId;
    const EffectTables& tables = p.effects();
    rays_.clear();
    for (const ModernPipeline::LightRayMesh& m : p.lightRayMeshes()) rays_.push_back({m.instance, m.rays});
    LightConeInputs in;
    in.setting = p.settings().lightCones;
    // The span is taken only after the loop has filled rays_, because growing the vector could
    // move its storage.
    in.rayMeshes = rays_;
    in.dynamics = world.dynamicMeshes;
    in.lights = p.frameLights().lights;
    // A stage without an entry in a table leaves that input at its default.
    if (auto it = tables.lampStages.find(stage); it != tables.lampStages.end()) in.coneEntries = it->second;
    if (auto it = tables.extraLamps.find(stage); it != tables.extraLamps.end()) in.stageLamps = it->second;
    in.instances = world.instances;
    in.time = p.pipelineTime();
    in.focus = p.shadowFocus();
    buildLightCones(in, list_);
    // marksFor compares this address and the frame number, so marks made for one world are not
    // applied to another world drawn in the same frame.
    world_ = &world;
    frame_ = p.frameCounter();
    return true;
}

std::span<const FramePass> ShadowUnit::passes() const { return kShadowPasses; }

// Only the plain shadow program is required. The layered one is optional, and drawTiles tests its
// id separately.
bool ShadowUnit::init(ModernPipeline& p, std::string& why) {
    if (!p.programs().shadow.id) {
        why = "no shadow program";
        return false;
    }
    return true;
}

bool ShadowUnit::run(FramePass pass, ModernPipeline& p, const FramePassContext& context) {
    if (pass == FramePass::ShadowLamps) {
        chooseLamps(p, context.world);
        return true;
    }
    return drawTiles(p, context.world);
}

// Collects what the lamp choice depends on, runs the chooser, then copies the outcome into the
// shading frame, where drawTiles picks it up.
void ShadowUnit::chooseLamps(ModernPipeline& p, const render::RenderWorld& world) {
    const ModernSettings& s = p.settings();
    ShadingFrame& f = p.shadingFrame();
    ShadowChoiceInputs in;
    in.shadows = s.shadows;
    in.cellSize = p.shadowAtlas().tile;
    in.moverShare = s.shadowMoverShare;
    in.environmentLights = !world.lights.empty();
    for (const render::MeshInstance& i : world.instances)
        if (i.part && i.part->skinned && i.bones) in.characters = true;
    const PlacedInstances& placed = p.placedInstances();
    const std::vector<BoundingSphere>& spheres = p.culling().spheres;
    for (size_t i = 0; i < placed.size(); ++i) {
        const render::MeshInstance& inst = placed.instances[i];
        if (!isSkinned(inst)) continue;
        // Uses the culling's sphere when there is one for this index and computes it otherwise. A
        // sphere centred at height 1.0 with radius 1.1 raises the top to 2.1, unless another
        // character reaches higher.
        const BoundingSphere b = i < spheres.size() ? spheres[i] : boundingSphere(inst);
        in.characterTop = std::max(in.characterTop, b.centre.y + b.radius);
    }
    in.view = world.camera.view;
    in.projection = world.camera.projection;
    in.eye = world.camera.eye;
    // A fog end of zero or less counts as no fog.
    in.fogOn = f.fogEnd > 0;
    in.fogEnd = f.fogEnd;
    in.focus = p.shadowFocus();
    in.step = p.frameStepSeconds();
    in.frame = p.frameCounter();
    in.stage = f.stageId;
    in.ambientLuma = luma(world.ambient);
    in.lightScale = s.lightScale;
    chooser_.choose(p.frameLights().lights, in, choice_);
    f.shadowViews = choice_.views;
    f.occlusionView = choice_.occlusionView;
    f.sunSlot = choice_.sunView;
    f.occlusionTop = choice_.occlusionTop;
    f.atlasSize = p.shadowAtlas().atlas;
}

// Builds the caster list, sets up the programs, draws the tiles and publishes the depth texture.
// The casters point into the placed list, so that list must not change until the drawing is done.
bool ShadowUnit::drawTiles(ModernPipeline& p, const render::RenderWorld&) {
    ShadingFrame& f = p.shadingFrame();
    // The casters: the placed instances whose material and kind cast (no puddles, pick-up rings
    // or explosion shells; nor, with VORN_NO_CORPSE_SHADOWS, the corpses fading out).
    static const bool noCorpseShadows = switches::set(Switch::NoCorpseShadows);
    const PlacedInstances& placed = p.placedInstances();
    const std::vector<BoundingSphere>& spheres = p.culling().spheres;
    // Spheres are matched to instances by index, so they are used only when both lists are equally
    // long. Otherwise the casters keep their default bounds, and culling is switched off below.
    const bool spheresValid = spheres.size() == placed.size();
    casters_.clear();
    placedIndex_.clear();
    for (size_t i = 0; i < placed.size(); ++i) {
        const render::MeshInstance& inst = placed.instances[i];
        // The null tests come first because castsShadow dereferences the material.
        if (!inst.part || !inst.material || !castsShadow(*inst.material) || !kindCastsShadow(inst)) continue;
        if (noCorpseShadows && inst.fade < 1) continue;
        TileCaster c;
        c.instance = &inst;
        c.skinned = isSkinned(inst);
        if (spheresValid) {
            c.centre = spheres[i].centre;
            c.radius = spheres[i].radius;
        }
        casters_.push_back(c);
        // Pushed together with the caster, which keeps both lists in step; a skipped instance adds
        // to neither.
        placedIndex_.push_back(int(i));
    }

    // A character's skinned pieces as one merged caster, when merging is on.
    static const bool merging = !mergeCastersOff();
    pieces_.clear();
    for (const TileCaster& c : casters_) pieces_.push_back(c.instance);
    p.groupCasters(pieces_, merging);

    // VORN_HOUSING_LOG: each stage's lamps against every caster, once.
    if (switches::set(Switch::HousingLog) && f.stageId != housingStage_ && !placed.instances.empty()) {
        // Remembering the stage limits the log to once per stage in a row. An empty placed list
        // does not use up that turn.
        housingStage_ = f.stageId;
        int lamps = 0;
        for (const FrameLight& l : p.frameLights().lights) {
            if (!l.environment || l.noShadow || l.light.type == render::LightType::Directional) continue;
            ++lamps;
            ShadowView v;
            v.lampPos = l.light.position;
            v.range = std::max(0.6f, l.light.range);
            for (size_t i = 0; i < placed.size(); ++i)
                if (kindCastsShadow(placed.instances[i])) p.lampHousingCasts(int(i), v, false);
        }
        logInfo("lamp housing {}: {} lamps against {} casters", f.stageId, lamps, placed.size());
    }

    // The programs: the layered one when there is one, then the shadow program, which stays.
    gl::Program& shadow = p.programs().shadow;
    // The layered program gets its uniforms first, so that the plain shadow program is the one
    // left bound when the tiles are drawn.
    gl::Program& layered = p.programs().shadowLayered;
    if (p.layeredShadows() && layered.id) {
        layered.use();
        layered.setInt("uTex0", 0);
        layered.setInt("uInstanced", 1);
    }
    shadow.use();
    shadow.setInt("uTex0", 0);
    shadow.setInt("uInstanced", 1);
    // The same row is read before and after the tiles are drawn, to count their triangles.
    p.setStatisticsRow(2);

    PipelineCasters draw(p, casters_, placedIndex_);
    ShadowTileFrame frame;
    frame.views = f.shadowViews;
    frame.casters = casters_;
    frame.draw = &draw;
    frame.atlasSize = p.shadowAtlas().atlas;
    frame.cellSize = p.shadowAtlas().tile;
    frame.cache = p.settings().shadowCache;
    frame.culling = p.culling().switches.shadows && spheresValid;
    frame.neutral = p.shared().placeholderShadowMap;
    // The row's count runs on, so the difference is what this drawing added: 10000 before and
    // 14500 after give 4500.
    const int64_t trianglesBefore = p.drawCounters(2).triangles;
    const bool drawn = tiles_.draw(frame);
    glUseProgram(0);
    // On failure the atlas handle is cleared, so that no earlier frame's texture stays in the
    // shading frame, and the statistics are skipped.
    if (!drawn) {
        f.shadowAtlas = 0;
        return false;
    }
    p.gpuTimer().mark("shadow tiles");
    f.shadowAtlas = tiles_.depthTexture();

    // The statistics, and the logs of VORN_LIGHT_LOG.
    const ShadowTileCounts& c = tiles_.counts();
    p.culling().counters.add(CullSlot::Shadows, double(c.cullTests), double(c.culled));
    ShadowTileCounters& stats = p.shadowTileCounters();
    stats.drawn += c.tilesDrawn;
    stats.kept += c.tilesReused;
    stats.movingNotSkinned += double(c.movingRigid.size());
    stats.movingTriangles += double(p.drawCounters(2).triangles - trianglesBefore);
    if (switches::set(Switch::LightLog)) {
        // Small updates stay out of the log. With 5 tiles drawn and 3 reused, the line reads 5 of
        // 8.
        if (c.tilesDrawn >= 4)
            logDebug("shadows: frame {} drew {} of {} tiles again: {} new at their place, {} another view there, {} "
                     "casters changed",
                     p.frameCounter(), c.tilesDrawn, c.tilesDrawn + c.tilesReused, c.newAtTheirPlace,
                     c.anotherViewThere, c.castersChanged);
        std::string names;
        for (const render::MeshInstance* i : c.movingRigid) {
            // The length is tested before a name is added, so the text can pass 600 characters by
            // the last name.
            if (names.size() >= 600) break;
            names += (i && i->part ? i->part->name : std::string()) + " ";
        }
        // Logs only when the text changes, so a steady scene writes one line. As the remembered
        // text starts empty, "none" appears only after some names were logged.
        if (names != movingLogged_) {
            movingLogged_ = names;
            logDebug("shadows: frame {} moving casters not skinned: {}", p.frameCounter(),
                     names.empty() ? std::string("none") : names);
        }
    }
    return true;
}

std::unique_ptr<FramePassUnit> makeLightConeUnit() { return std::make_unique<LightConeUnit>(); }
std::unique_ptr<FramePassUnit> makeShadowUnit() { return std::make_unique<ShadowUnit>(); }

} // namespace vorn::remastered
