#pragma once
// A stage's scripted set pieces hook into the stage at fixed points of its load, its step
// and its drawing. This base does nothing at any of them: it is the script of a stage
// that names none, and the base of the script kinds.
#include "app/core/math.h"
#include "gameplay/stage/stage_phases.h"

namespace vorn::render {
class RenderWorld;
}

namespace vorn::gameplay {

class Stage;

class StageScript {
public:
    virtual ~StageScript() = default;
    // At the end of the load, after the first checkpoint has been entered.
    virtual void start(Stage&) {}
    // First of all when the stage is destroyed.
    virtual void stop(Stage&) {}
    // After a checkpoint's entry actions.
    virtual void onCheckpoint(Stage&, int /*index*/) {}
    // false keeps the heroes in the checkpoint.
    virtual bool mayLeaveCheckpoint(Stage&, int /*index*/) { return true; }
    virtual void update(Stage&, float /*step*/, StagePhase /*phase*/) {}
    // After the fighters, in the boss section of the tick.
    virtual void lateUpdate(Stage&, float /*step*/, StagePhase /*phase*/) {}
    virtual void adjustCameraTarget(Stage&, Vec3& /*target*/) {}
    virtual void addCameraInterest(Stage&, Vec3& /*weightedSum*/, int& /*count*/, int& /*weightSum*/) {}
    virtual void onPropBroken(Stage&, int /*prop*/) {}
    virtual void draw(Stage&, render::RenderWorld&) {}
    virtual void adjustLights(Stage&, render::RenderWorld&) {}
};

} // namespace vorn::gameplay
