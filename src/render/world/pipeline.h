#pragma once
// The abstract renderer. One pipeline exists at a time; the main loop renders and presents
// through it, the loading screen draws its own frames through it, and the render world
// keeps what it hands out (easing curves, a pose filter, whether it is the modern one).
#include <memory>

#include "render/world/render_world.h"

namespace vorn {
struct Settings;
}

namespace vorn::render {

// A correction applied to a posed skeleton before drawing; the characters define it.
class IPoseFilter;

class IRenderPipeline {
public:
    // Slot 0: on shutdown, or on the old pipeline once a switch has made the next one.
    virtual ~IRenderPipeline() = default;
    // Slot 1: once, right after construction, with the main context current.
    virtual bool init() = 0;
    // Slot 2: the whole frame for a drawable of that size, 2D and picture settings included.
    virtual void render(const RenderWorld& world, int width, int height) = 0;
    // Slot 3: "classic" or "modern".
    virtual const char* name() const = 0;
    // Slot 4: the pipeline's static title easing, or null; valid for the pipeline's life.
    virtual const TitleEasing* easingCurves() const { return nullptr; }
    // Slot 5: owned by the pipeline, or null.
    virtual IPoseFilter* poseFilter() const { return nullptr; }
    // Slot 6.
    virtual bool isModern() const { return false; }
    // Slot 7: the options changed graphics settings.
    virtual void applySettings(Settings& /*settings*/) {}
    // Slot 8: every frame after render; true when the pipeline changed the settings itself.
    virtual bool firstRunDetail(Settings& /*settings*/) { return false; }
    // Slot 9: after the frame cap; false makes the main loop swap the window itself.
    virtual bool present(bool /*verticalSync*/) { return false; }
    // Slot 10: whether the main loop's loading panel is drawn.
    virtual bool drawsLoadingScreen() const { return false; }
    // Slot 11: before the loading screen's thread starts (main thread).
    virtual void createLoadingFrames() {}
    // Slots 12 to 15 run on the loading screen's thread with its own context.
    virtual bool beginLoadingFrame() { return false; }
    virtual void drawOverlayFrame(const RenderWorld& /*world*/, int /*width*/, int /*height*/) {}
    // The loading frame of width x height drawn into the window's back buffer: true when the
    // pipeline showed it, else the window swaps.
    virtual bool presentLoadingFrame(bool /*verticalSync*/, int /*width*/, int /*height*/) { return false; }
    virtual void endLoadingFrame() {}
    // Slot 16: before a run-time switch destroys this pipeline: give back what the next needs.
    virtual void releaseForSwitch() {}
    // Slot 17: every frame before the preparation and the render.
    virtual void setDrawableSize(int /*width*/, int /*height*/) {}
    // Slot 18: one step of preparing the stage the world shows; true when done.
    virtual bool prepareStage(const RenderWorld& /*world*/, float& progress) {
        progress = 1.0f;
        return true;
    }
    // Slot 19: warms what the request names within the budget; true when all is ready.
    virtual bool preload(const RenderWorld::Preload& /*request*/, float /*budgetMs*/, float& progress) {
        progress = 1.0f;
        return true;
    }
};

} // namespace vorn::render
