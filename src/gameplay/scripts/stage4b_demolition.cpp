// Stage 4b: the demolition arm, one of the stage's looping scenery meshes, swings its ball
// through the way. The stage plays and draws the arm; during the dangerous part of the
// swing this script finds the ball and hits every fighter it reaches.
#include <string>

#include "app/core/log.h"
#include "gameplay/scripts/script_kinds.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_nodes.h"
#include "gameplay/stage/stage_script.h"

namespace vorn::gameplay {
namespace {

// Where the ball hangs from the arm's pivot, along the arm.
constexpr Vec3 kArmPivot{0.145f, 4.091f, -17.038f};
constexpr float kArmLength = 2.7f;

class Stage4bScript : public StageScript {
public:
    void start(Stage& stage) override {
        const std::vector<ExternMesh>& meshes = stage.scenery.externMeshes;
        for (size_t i = 0; i < meshes.size(); ++i)
            if (meshes[i].mesh == "bracciodem") {
                arm_ = int(i);
                return;
            }
        logWarn("stage4b: demolition arm missing");
    }

    void update(Stage& stage, float, StagePhase phase) override {
        if (arm_ < 0 || phase == StagePhase::Start) return;
        const StageScenery& scenery = stage.scenery;
        if (size_t(arm_) >= scenery.externMeshes.size() || !scenery.motionModel || !scenery.motionPose) return;
        const ExternMesh& arm = scenery.externMeshes[size_t(arm_)];
        const float f = arm.loopFrame;
        if (!(3 < f && f < 40)) return;
        const Mat4 m = propMotionMatrix(arm.motion, *scenery.motionModel, *scenery.motionPose, f / 30);
        const Vec3 ball = kArmPivot - Vec3{m[4], m[5], m[6]} * kArmLength;
        const Blow blow = scripts::pointBlow(12, 110, ball, 0, 0.4f, false);
        // The enemies are asked first.
        int hits = scripts::strikeAll(stage.world.enemies, blow);
        hits += scripts::strikeAll(stage.world.heroes, blow);
        if (hits > 0) {
            stage.debugEvent(stage.world, "demolition hits");
            logInfo("stage4b: the demolition ball hits {} (ball at {:.2f},{:.2f},{:.2f})", hits, ball.x, ball.y,
                    ball.z);
        }
        if (!swingLogged_) {
            logInfo("stage4b: ball swing, ball at ({:.2f},{:.2f},{:.2f})", ball.x, ball.y, ball.z);
            swingLogged_ = true;
        }
    }

private:
    int arm_ = -1;
    bool swingLogged_ = false;
};

} // namespace

std::unique_ptr<StageScript> makeDemolitionScript() { return std::make_unique<Stage4bScript>(); }

} // namespace vorn::gameplay
