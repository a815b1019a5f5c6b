// The pose pipeline: every frame the fighter's clip pose becomes the skeleton that is drawn.
#include <algorithm>
#include <cmath>
#include <regex>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character.h"
#include "gameplay/characters/character_library.h"
#include "render/effects/box_shadow.h"
#include "render/effects/particle_emitter.h"
#include "render/world/pose_filter.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

// Matches the whole node name in any letter case, so "Bip01 L Forearm" counts but a finger or
// helper node does not. The static is compiled once, on the first call.
const std::regex& posedBonePattern() {
    static const std::regex pattern(
        R"(^BIP0\d (PELVIS|SPINE\d?|NECK|HEAD|[LR] (CLAVICLE|UPPERARM|FOREARM|HAND|THIGH|CALF|FOOT|TOE0))$)",
        std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

} // namespace

// Order matters throughout: the pose is finished first, then models are submitted, then blood and
// shadow, and the corpse flags are set last because the tests above them must still see the
// previous frame's values.
void Character::draw(render::RenderWorld& world) {
    if (!model_) return;
    const scene::Model* old = assets->model2001.get();
    const GameContext* ctx = context();
    const Settings* settings = ctx ? ctx->settings : nullptr;

    // The corpse's cross-fade into its 2001 model, from five seconds of corpse age on: at
    // once at 5.2 s in the classic pipeline, over 0.4 s in the modern one.
    float w = 0;
    if (old && isCorpse && !switches::set(Switch::NoCorpse2001)) {
        // From 5.4 s the weight is exactly 1 and doesn't hang on float rounding, since the tests
        // of w >= 1 below depend on it. At 5.1 s it is 0.25.
        const float c = corpseAge >= 5.4f ? 1.0f : std::clamp((corpseAge - 5) / 0.4f, 0.0f, 1.0f);
        w = world.modern ? c : (c >= 0.5f ? 1.0f : 0.0f);
        if (w > 0 && !classicModelState) setupClassicModel();
    }
    const bool classicDraw = old && !isCorpse && settings && settings->renderPipeline == "classic";
    if (classicDraw && !classicModelState) setupClassicModel();
    // A corpse is posed on the first frame it is drawn as one. After that drawPose stays as it was
    // and is only submitted again.
    const bool frozen = isCorpse && corpseDrawn;
    if (switches::set(Switch::TraceCorpse) && fade >= 1)
        logInfo("character {}: drawn blended at full opacity (a fade at 1)", name());

    if (!frozen) {
        if (switches::set(Switch::TracePoseStep)) tracePoseStep();
        // Taken before drawPose is overwritten, so the fade starts from the matrices of the last
        // drawn frame.
        if (fadeRequested) {
            fadeFromWorld = drawPose.world;
            fadeFromSkin = drawPose.skin;
            fadeTimeLeft = fadeLength;
            fadeRequested = false;
        }
        prevDrawnWorld = drawPose.world;
        prevDrawnSkin = drawPose.skin;
        // Works on a copy, so the overrides, bends and lifts below start afresh from the clip pose
        // each frame and never pile up in pose.
        drawPose = pose;
        applyRotationOverrides(drawPose);
        if (groundTiltOn) bendSpine(drawPose, groundTilt);
        liftLimbs(drawPose);
        // Adds the fighter's position to the matrices. The steps above run without it, the ones
        // below with it, matching the previous frame's matrices that the fades start from.
        applyPoseFilter(
            world, drawPose,
            {modelOrigin.x + drawOffset.x, modelOrigin.y + drawOffset.y + bodyLift, modelOrigin.z + drawOffset.z},
            limbs, filterScratch);
        stepTurn(drawPose);
        jumpFade(prevDrawnWorld, prevDrawnSkin);
        if (fadeTimeLeft > 0 && !switches::set(Switch::NoFootLift)) timedFade();
        trackPelvis();
        bodyLow();
    }

    ClassicModelState* st = classicModelState.get();
    // One posing is enough, because the corpse's own pose is frozen by now.
    if (w > 0 && st && !st->posedForCorpse) {
        poseClassicModel();
        st->posedForCorpse = true;
    }
    if (classicDraw && st) {
        poseClassicModel();
        submitModel(world, *old, st->classicPose, st->materials, st->pristineMaterials, 0);
    } else {
        // During the cross-fade both models are submitted with opposite signs: at w 0.25 this one
        // gets -0.25 and the 2001 model 0.25. Outside it one model is drawn, with 0.
        if (w < 1) submitModel(world, *model_, drawPose, materials, pristineMaterials, w > 0 ? -w : 0);
        if (w > 0 && st) submitModel(world, *old, st->classicPose, st->materials, st->pristineMaterials, w < 1 ? w : 0);
    }

    if (!isCorpse) {
        bloodEmitter->draw(world);
        if (headBone >= 0 && bloodEmitter->count() > 0) world.bloodBursts.push_back({render::EmitterIdentity(bloodEmitter.get()), headAnchor()});
    }
    if (shadowOn) {
        // The shadow is rebuilt from the 2001 model once, on the first frame that model stands
        // alone. Until then a frozen corpse keeps the shadow of its own model, and afterwards it
        // is drawn without an update.
        const bool fullFirst = w >= 1 && st && !st->fullCorpseSeen;
        if ((fullFirst || classicDraw) && st)
            shadow->update(*old, st->classicPose, shadowHeight, render::BoxShadow::kFighterColour);
        else if (!frozen) shadow->update(*model_, drawPose, shadowHeight, render::BoxShadow::kFighterColour);
        shadow->draw(world);
    }
    if (isCorpse && !corpseDrawn) traceCorpse(false);
    if (w >= 1 && st && !st->fullCorpseSeen) {
        st->fullCorpseSeen = true;
        traceCorpse(true);
    }
    // Must stay last: set any earlier, it would hide the first corpse frame from the trace above.
    if (isCorpse) corpseDrawn = true;
}

// Logs the largest turn, in degrees, that a body bone made since the last traced frame. It
// compares pose, not drawPose, so overrides and fades don't count. On the first call, or after a
// change of size, it compares the pose with itself and reports 0.
void Character::tracePoseStep() {
    if (posestepRotations.size() != pose.rotations.size()) posestepRotations = pose.rotations;
    float largest = 0;
    const std::string* node = nullptr;
    for (size_t i = 0; i < model_->nodes.size() && i < pose.rotations.size(); ++i) {
        if (!std::regex_match(model_->nodes[i].name, posedBonePattern())) continue;
        const float a = quatAngleDeg(posestepRotations[i], pose.rotations[i]);
        if (a > largest) {
            largest = a;
            node = &model_->nodes[i].name;
        }
    }
    posestepRotations = pose.rotations;
    logInfo("posestep {} clip {} t {:.3f} step {:.2f} {} sim {:.3f}", name(), clipName(currentClip), currentClipTime,
            largest, node ? *node : clipName(-1), stageTime());
}

// Keeps how far the drawn pelvis moved since the last posed frame. It runs after the fades so that
// it measures what is shown. The first step is zero, as there is no earlier position to subtract.
void Character::trackPelvis() {
    if (pelvisBone < 0 || size_t(pelvisBone) >= drawPose.world.size()) return;
    const Vec3 p = translationOf(drawPose.world[size_t(pelvisBone)]);
    pelvisStep = pelvisKnown ? p - pelvisLast : Vec3{};
    pelvisLast = p;
    pelvisKnown = true;
}

void Character::applyPoseFilter(render::RenderWorld& world, scene::Pose& p, const Vec3& at, const LimbChains& chains,
                                std::vector<float>& scratch) {
    // World and skin matrices take the same shift, otherwise the mesh and its bones would part.
    for (Mat4& m : p.world) addTranslation(m, at);
    for (Mat4& m : p.skin) addTranslation(m, at);
    // The filter is only for a fighter that is lying or getting up; any other leaves here with the
    // translation alone.
    if (!world.poseFilter || !(lieTime > kNotLying || riseTime >= 0) || p.skin.empty()) return;
    // The caller's buffer is kept between frames, so it normally grows only once.
    if (scratch.size() < 72) scratch.resize(72, 0.0f);
    render::PoseFilterInput in;
    in.world = p.world.data();
    in.parents = chains.parents.data();
    in.jointOf = chains.jointOf.data();
    // The smallest of the three sizes, so that a node index is valid in each array.
    in.nodeCount = int32_t(std::min({p.world.size(), chains.parents.size(), chains.jointOf.size()}));
    in.skin = p.skin.data();
    in.skinCount = int32_t(p.skin.size());
    for (int i = 0; i < 3; ++i) {
        in.leftArm[i] = chains.leftArm[size_t(i)];
        in.rightArm[i] = chains.rightArm[size_t(i)];
        in.leftLeg[i] = chains.leftLeg[size_t(i)];
        in.rightLeg[i] = chains.rightLeg[size_t(i)];
    }
    // The matrices already carry drawOffset, so the floor moves with them: shadowHeight 0.5 and an
    // offset of 0.1 give 0.588.
    in.floor = shadowHeight - 0.012f + drawOffset.y;
    in.lie = lieTime;
    in.rise = riseTime;
    in.clock = lieClock;
    in.scratch = scratch.data();
    in.scratchCount = int32_t(scratch.size());
    world.poseFilter->apply(in);
}

// Gives a point near the head that follows the drawn bone. The offset is set in the rest pose's
// axes and turned once into the bone's frame. It is then cached, so a change of model_ or headBone
// needs headAnchorReady cleared. Without a usable head bone the answer is modelOrigin.
Vec3 Character::headAnchor() {
    if (!model_ || headBone < 0 || size_t(headBone) >= drawPose.world.size()) return modelOrigin;
    if (!headAnchorReady) {
        scene::Pose rest = model_->restPose();
        model_->computeMatrices(rest, Mat4{});
        headAnchorOffset = rotateVector(inverse(rest.world[size_t(headBone)]), {0, 0.07f, -0.09f});
        headAnchorReady = true;
    }
    return transformPoint(drawPose.world[size_t(headBone)], headAnchorOffset);
}

} // namespace vorn::gameplay
