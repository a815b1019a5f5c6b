/*
 * Two screen-space effects are wrapped here as pass units that gather the pipeline's textures,
 * programs and camera values into a run description and hand it to the effect object they own. The
 * reflections answer to a frame pass and start through run, while the depth of field claims no
 * pass and installs a callback in the scene stages instead. Both read the same scene targets and
 * give their effect small callbacks for binding the target and drawing the triangle. init checks
 * the programs whose addresses the draws later pass on.
 */
#include "remastered/pipeline/screen_space_units.h"

#include "app/core/switches.h"
#include "remastered/output/depth_of_field.h"
#include "remastered/output/screen_reflections.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/scene_pass.h"
#include "render/world/render_world.h"

namespace vorn::remastered {
namespace {

// passes() hands out a span, which only points at this array, so the array needs static lifetime.
constexpr FramePass kReflectionPasses[] = {FramePass::Reflections};

class ReflectionsUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override { return kReflectionPasses; }
    bool init(ModernPipeline& pipeline, std::string& why) override {
        // An id of 0 counts as not built. Both programs are required because run passes both on,
        // and why is written only on failure.
        const ModernPrograms& p = pipeline.programs();
        if (p.ssr.id && p.ssrComposite.id) return true;
        why = "its programs were not built";
        return false;
    }

    bool run(FramePass pass, ModernPipeline& pipeline, const FramePassContext& c) override {
        // Another pass is declined before any pipeline state is touched.
        if (pass != FramePass::Reflections) return false;
        SceneTargets& scene = pipeline.sceneTargets();
        ModernPrograms& programs = pipeline.programs();
        const int w = c.renderWidth, h = c.renderHeight;
        ReflectionRun run;
        run.renderWidth = w;
        run.renderHeight = h;
        run.sceneColour = scene.colour[0];
        run.environment = scene.colour[1];
        run.tint = scene.colour[2];
        run.normals = scene.colour[3];
        // The copy of the opaque depth, where the scene made one, leaves out the fine nets.
        run.depth = pipeline.fineNetDepthTexture() ? pipeline.fineNetDepthTexture() : scene.depth;
        run.projection = c.world.camera.projection;
        run.debugView = pipeline.debugLevel();
        run.trace = &programs.ssr;
        run.composite = &programs.ssrComposite;
        // The size is captured by value and the pipeline by reference, so the callbacks stay valid
        // only as long as the pipeline does.
        run.bindSceneColour = [&pipeline, w, h] { pipeline.bindEffectTarget(w, h); };
        run.drawTriangle = [&pipeline] { pipeline.drawFullscreenTriangle(); };
        return reflections_.run(run);
    }

    void releaseForSwitch() override { reflections_.release(); }

private:
    ScreenReflections reflections_;
};

class DepthOfFieldUnit final : public FramePassUnit {
public:
    // With no pass claimed, the drawing depends wholly on the stage callback, and run has nothing
    // to do but decline.
    std::span<const FramePass> passes() const override { return {}; }
    bool init(ModernPipeline& pipeline, std::string& why) override {
        const ModernPrograms& p = pipeline.programs();
        if (p.dofDown.id && p.dofBlur.id && p.dofHistory.id && p.dofComposite.id) return true;
        why = "its programs were not built";
        return false;
    }
    bool run(FramePass, ModernPipeline&, const FramePassContext&) override { return false; }

    void addSceneStages(ModernPipeline& pipeline, SceneStages& stages) override {
        // A callback that is already set is kept, so calling this twice changes nothing. The new
        // one holds this unit and the pipeline without owning them, so both must outlive the
        // stages.
        if (stages.depthOfField) return;
        stages.depthOfField = [this, &pipeline](const render::Camera& camera, int w, int h) {
            draw(pipeline, camera, w, h);
        };
    }

    void releaseForSwitch() override { dof_.release(); }

private:
    void draw(ModernPipeline& pipeline, const render::Camera& camera, int w, int h) {
        // Both switches are read at the first draw and kept for the rest of the process, so a
        // later change has no effect.
        static const bool historyOff = switches::set(Switch::DofHistoryOff);
        static const bool show = switches::set(Switch::DofShow);
        pipeline.gpuTimer().mark("sky");
        SceneTargets& scene = pipeline.sceneTargets();
        ModernPrograms& programs = pipeline.programs();
        const Look& look = pipeline.frameLook();
        DofRun run;
        run.renderWidth = w;
        run.renderHeight = h;
        run.colour = scene.colour[0];
        run.depth = scene.depth;
        run.normals = scene.colour[3];
        run.amount = pipeline.dofFocus().weight();
        run.playZone = pipeline.dofFocus().focus();
        run.dofStart = look.dofStart;
        run.dofMinStart = look.dofMinStart;
        run.dofBlur = look.dofBlur;
        run.view = camera.view;
        run.projection = camera.projection;
        run.eye = camera.eye;
        run.historyOff = historyOff;
        run.show = show;
        run.down = &programs.dofDown;
        run.blur = &programs.dofBlur;
        run.history = &programs.dofHistory;
        run.composite = &programs.dofComposite;
        run.bindSceneColour = [&pipeline, w, h] { pipeline.bindEffectTarget(w, h); };
        run.drawTriangle = [&pipeline] { pipeline.drawFullscreenTriangle(); };
        // Set only while variable rate shading is on. Otherwise the member keeps its default, and
        // the effect has to manage without the callback.
        if (pipeline.variableRateShading()) run.stopShadingRate = [&pipeline] { pipeline.shadingRateImageOff(); };
        dof_.run(run);
        pipeline.gpuTimer().mark("dof");
    }

    DepthOfField dof_;
};

} // namespace

std::unique_ptr<FramePassUnit> makeReflectionsUnit() { return std::make_unique<ReflectionsUnit>(); }
std::unique_ptr<FramePassUnit> makeDepthOfFieldUnit() { return std::make_unique<DepthOfFieldUnit>(); }

} // namespace vorn::remastered
