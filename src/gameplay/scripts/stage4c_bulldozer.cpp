// Stage 4c: a bulldozer of the stage's scene drives round a looped motion while the heroes
// fight through the first checkpoints. It runs over every fighter in its way, draws the
// camera towards itself when it comes near the view, makes an engine noise that fades with
// distance, and parks at the end of its motion when the fifth checkpoint begins.
#include <string>

#include "app/core/log.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"
#include "gameplay/characters/sound_cache.h"
#include "gameplay/scripts/node_motion.h"
#include "gameplay/scripts/script_kinds.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_nodes.h"
#include "gameplay/stage/stage_script.h"
#include "scene/model.h"

namespace vorn::gameplay {
namespace {

using scripts::groundDistanceSq;
using scripts::product;
using scripts::translationOf;

// Offsets in the bulldozer's own space, so place() can hang the wheels on the body's matrix.
constexpr Vec3 kFrontAxle{0, 0.374f, 1.402f};
constexpr Vec3 kBackAxle{0, 0.374f, -0.967f};
// Checkpoints count from zero, so this is the fifth.
constexpr int kParkCheckpoint = 4;

// A dozer_ of -1 switches the whole script off: the methods that move, draw or report the
// bulldozer test it first.
class Stage4cScript : public StageScript {
public:
    void start(Stage& stage) override;
    void stop(Stage& stage) override;
    void onCheckpoint(Stage& stage, int checkpoint) override;
    bool mayLeaveCheckpoint(Stage& stage, int checkpoint) override;
    void update(Stage& stage, float dt, StagePhase phase) override;
    void lateUpdate(Stage& stage, float dt, StagePhase phase) override;
    void addCameraInterest(Stage& stage, Vec3& sum, int& count, int& weightSum) override;
    void draw(Stage& stage, render::RenderWorld& world) override;

private:
    void place(float frame);
    Vec3 position() const { return translationOf(world_); }

    int dozer_ = -1, frontWheels_ = -1, backWheels_ = -1;
    NodeMotion motion_;
    // frame_ and length_ are in motion frames, speed_ in frames per second, wheelAngle_ in
    // radians.
    float length_ = 0, frame_ = 0, speed_ = 10, wheelAngle_ = 0, logTimer_ = 0;
    Mat4 parent_, world_, frontMatrix_, backMatrix_;
    VoiceId engine_ = -1;
};

// Rebuilds the three matrices from the given frame and the current wheelAngle_, leaving frame_
// alone. The wheels spin about their own x axis before being moved out to the axle and along with
// the body, so world_ must be computed first.
void Stage4cScript::place(float frame) {
    world_ = product(parent_, motion_.sample(frame));
    frontMatrix_ = product(product(world_, translation(kFrontAxle)), axisAngleMatrix({1, 0, 0}, wheelAngle_));
    backMatrix_ = product(product(world_, translation(kBackAxle)), axisAngleMatrix({1, 0, 0}, wheelAngle_));
}

void Stage4cScript::start(Stage& stage) {
    const scene::Model* scene = stage.scenery.xScene.get();
    if (!scene) return;
    dozer_ = scene->findNode("bulldozer");
    frontWheels_ = scene->findNode("ruotebulld");
    backWheels_ = scene->findNode("ruotebull0");
    if (!motion_.load(*scene, dozer_)) {
        logWarn("stage4c: bulldozer motion missing");
        dozer_ = -1;
        return;
    }
    length_ = motion_.length();
    const int parent = scene->nodes[size_t(dozer_)].parent;
    const std::vector<Mat4>& rest = stage.scenery.xScenePose.world;
    // The motion is relative to the parent node, whose rest matrix is taken once; the parent is
    // thus treated as standing still.
    parent_ = parent >= 0 && size_t(parent) < rest.size() ? rest[size_t(parent)] : Mat4{};
    // Gives position() and draw() valid matrices before the first update, which does nothing
    // during the Start phase.
    place(0);
    GameContext& ctx = stage.context();
    const int sound = soundIdForFile(ctx, "ha1stage4c.wav");
    // Begins at volume -10000 until lateUpdate() sets it by distance. Without audio or the sound,
    // engine_ stays at -1 and the rig runs silently.
    engine_ = ctx.audio && sound >= 0 ? ctx.audio->playSound(sound, -10000, 0, 0, true) : -1;
    logInfo("stage4c: bulldozer rig ({} frames)", int(length_));
}

void Stage4cScript::update(Stage& stage, float dt, StagePhase phase) {
    if (dozer_ < 0 || phase == StagePhase::Start) return;
    StageWorld& world = stage.world;
    const int checkpoint = stage.route.currentCheckpoint;
    const float old = frame_;
    frame_ += dt * speed_;
    // Before the parking checkpoint the motion wraps past frame 360: from 358, 0.1 seconds at
    // speed 25 gives 360.5, so it restarts at 0. From that checkpoint on it runs to length_ and
    // stays there.
    if (frame_ >= length_) frame_ = length_;
    else if (checkpoint < kParkCheckpoint && frame_ > 360) frame_ = 0;
    // The step works with the frame from before the advance, so the distance test, the blow and
    // the drawn body agree on one position.
    place(old);
    // The condition groups as (near or early) ? 25 : 10. Near means within about 12.8 units on the
    // ground, as 163 is a squared distance. The new speed takes effect in the next step.
    speed_ = groundDistanceSq(position(), stage.camera.target) < 163 || frame_ < 70 ? 25.0f : 10.0f;

    if (checkpoint < kParkCheckpoint) {
        wheelAngle_ -= 0.1f * world.tickRatio;
        if (wheelAngle_ < -scripts::kFullTurn) wheelAngle_ += scripts::kFullTurn;
        const Blow blade =
            scripts::pointBlow(12, 222, position(), frame_ < 140 ? 0.0f : scripts::kHalfTurn, 5.76f, false);
        // The heroes are asked first.
        int hits = scripts::strikeAll(world.heroes, blade);
        hits += scripts::strikeAll(world.enemies, blade);
        if (hits > 0) {
            stage.debugEvent(world, "bulldozer hits");
            logInfo("stage4c: the bulldozer runs over {} (frame {:.0f})", hits, frame_);
        }
    }
    // The body lands where it was; this second call is for the wheels, whose angle has changed
    // since the first.
    place(old);

    logTimer_ += dt;
    if (logTimer_ > 5) {
        logTimer_ = 0;
        const Vec3 at = position();
        logInfo("stage4c: bulldozer frame {:.0f} at ({:.1f},{:.1f},{:.1f})", frame_, at.x, at.y, at.z);
    }
}

void Stage4cScript::lateUpdate(Stage& stage, float, StagePhase) {
    Audio* audio = stage.context().audio;
    if (engine_ < 0 || dozer_ < 0 || !audio) return;
    const Vec3 at = position();
    const Vec3& target = stage.camera.desiredTarget;
    const float dx = at.x - target.x, dz = at.z - target.z;
    // Falls with the squared ground distance: 0 at the camera's target, -800 at 10 units, and the
    // starting -10000 at about 35.
    audio->setVoiceVolume(engine_, int(-(dx * dx + dz * dz) * 8));
    // Panning follows the z offset alone, so 2 units give -2000; in checkpoint 5 the sound is
    // centred.
    audio->setVoicePan(engine_, stage.route.currentCheckpoint == 5 ? 0 : int(-dz * 1000));
}

void Stage4cScript::stop(Stage& stage) {
    Audio* audio = stage.context().audio;
    if (engine_ >= 0 && audio) audio->stopVoice(engine_);
    // Forgetting the voice keeps lateUpdate() and a second stop() from addressing it again.
    engine_ = -1;
}

void Stage4cScript::onCheckpoint(Stage&, int checkpoint) {
    if (checkpoint != kParkCheckpoint || dozer_ < 0) return;
    // Skips the rest of the lap. The matrices follow in the next update(), which finds frame_ at
    // its end and holds it there.
    frame_ = length_;
    logInfo("stage4c: bulldozer snapped to frame {:.0f}", frame_);
}

bool Stage4cScript::mayLeaveCheckpoint(Stage&, int checkpoint) {
    if (checkpoint != kParkCheckpoint || dozer_ < 0) return true;
    // Holds the heroes back in the parking checkpoint alone, until the motion is past frame 260; a
    // missing bulldozer never blocks the way.
    return frame_ > 260;
}

void Stage4cScript::addCameraInterest(Stage& stage, Vec3& sum, int& count, int& weightSum) {
    const int checkpoint = stage.route.currentCheckpoint;
    if (dozer_ < 0 || checkpoint > 3 || !(groundDistanceSq(position(), stage.camera.target) < 163)) return;
    // sum and weightSum must grow by the same weight, or their quotient would no longer be a
    // weighted mean. The pull is strongest in the first checkpoint and ends after the fourth.
    const int w = checkpoint == 0 ? 500 : 200;
    count += 1;
    sum = sum + position() * float(w);
    weightSum += w;
}

void Stage4cScript::draw(Stage& stage, render::RenderWorld& out) {
    const scene::Model* scene = stage.scenery.xScene.get();
    if (!scene || dozer_ < 0) return;
    submitNode(out, *scene, dozer_, world_, nullptr, false);
    // A missing wheel node costs just that pair of wheels; the body is still drawn.
    if (frontWheels_ >= 0) submitNode(out, *scene, frontWheels_, frontMatrix_, nullptr, false);
    if (backWheels_ >= 0) submitNode(out, *scene, backWheels_, backMatrix_, nullptr, false);
}

} // namespace

std::unique_ptr<StageScript> makeBulldozerScript() { return std::make_unique<Stage4cScript>(); }

} // namespace vorn::gameplay
