#pragma once
// The base of every fighter on a stage (heroes, enemies, bosses): the link to the stage and
// to the shared definition and models of its name, the clip table, the skeleton pose, the
// bones by role, the fighting data the model carries, the blood emitter, the bone queries
// and root motion that the fighter code asks many times a frame, voices and the mouth, and
// the per-frame pose pipeline (draw) that turns the clip pose into the skeleton drawn:
// sprung chains, head turn, spine tilt and limb lifts onto the floor and steps, the pose
// filter, step turns, fades, and the 2001-model and corpse path.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/math.h"
#include "gameplay/characters/classic_model_state.h"
#include "gameplay/characters/pose_maths.h"
#include "gameplay/characters/sprung_chains.h"
#include "gameplay/world/blow.h"
#include "render/world/classic_material.h"
#include "scene/pose.h"

namespace vorn {
struct GameContext;
}
namespace vorn::gl {
class Texture;
}
namespace vorn::render {
class RenderWorld;
class ParticleEmitter;
class BoxShadow;
} // namespace vorn::render
namespace vorn::scene {
class Model;
}

namespace vorn::gameplay {

struct StageWorld;
struct CharacterAssets;
struct CharacterDef;

// One entry of a fighter's clip table.
struct CharacterClip {
    std::string name; // the model animation's name (the definition's motion)
    float start = 0, end = 0, hitTime = 0, endHit = 0;
    int32_t modelClip = -1; // the model's animation, −1 when it lacks it
    float time = 0;         // the fighter's running time in this clip
};

// A point of a hit: a node and an offset in its frame.
struct HitSphere {
    int32_t node = -1;
    Vec3 offset;
    bool hasOffset = false;
    float tolSq = 0;
};

// One move's hit as the model's extras give it.
struct ModelHit {
    int32_t power = 0;
    float from = 0, to = 0; // the window of clip time in which the hit is live
    float end = -1;
    std::vector<HitSphere> spheres; // at most 5
    bool off = false;
    int32_t warp = -1; // 0 none, 1 small, 2 strong, 3 explosion
};

struct MotionBlurRange {
    float start = 0, end = 0, amount = 0;
};

struct MouthRange {
    float start = 0, end = 0;
};

// One place of a clip window to consider for clip preparation.
struct ClipWindow {
    int32_t modelClip = -1;
    float start = 0, end = 0;
    std::string name;
};

class Character {
public:
    static constexpr float kNotLying = -1e9f;

    virtual ~Character();
    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;

    // ---- The fighter's interface.
    // One step of the fighter's behaviour.
    virtual void update() = 0;
    // 0 no effect, 1 a hit, 2 parried or a reaction, else the fighter's points on a kill.
    virtual int32_t receiveBlow(const Blow& blow) = 0;
    // The base cannot be taken.
    virtual int32_t receiveTake(const TakeInfo& take);
    // Poses the skeleton and submits the model: the pose pipeline.
    virtual void draw(render::RenderWorld& world);
    virtual bool isHero() const = 0;

    // ---- Clips and posing.
    // The clip at index; for any index out of range a spare record, emptied at every call.
    CharacterClip& clip(int32_t index);
    // The clip table's index of an anims key (its place in key order); −1 for none.
    int32_t clipIndex(const std::string& name) const;
    // Samples the clip's animation at time into pose; nothing for an index out of range.
    void poseAt(int32_t index, float time);
    // Blends the clip's animation at time into pose by weight.
    void blendClip(int32_t index, float time, float weight);
    // Appends a clip of the model's animation anim (its name the animation's) beyond the
    // definition's own, with the model's mouth and motion-blur ranges of that name; its index.
    int32_t addClip(const std::string& name, int anim);
    // Finishes the pose for drawing and bone queries: the held weapon's hold, the mouth,
    // the world matrices under the rotation by angle about Y (no translation).
    void applyFacing(float angle);

    // ---- Bones.
    // The node that the definition's bones map the alias to; −1 when it has none.
    int32_t boneIndex(const std::string& alias) const;
    // The node's world position: its translation in the pose plus modelOrigin; modelOrigin
    // itself for −1 and for any index the skeleton does not have.
    virtual Vec3 bonePosition(int32_t node) const;
    Mat4 boneWorld(int32_t node) const;
    // boneWorld, times the node's hold offset when it has one.
    Mat4 boneMatrix(int32_t node) const;
    bool nodeHasHoldOffset(int32_t node) const;
    Vec3 attachPoint(const HitSphere& sphere) const;
    const ModelHit* findModelHit(const std::string& move) const;
    float motionBlurTarget() const;
    // Root motion: the model stands with its pelvis over position; the pelvis's horizontal
    // travel since anchorRoot moves position.
    void anchorRoot();
    float commitRootMotion();
    void setFade(float value) { fade = value; }
    // The corpse is shaded the classic way: corpseValue set and the classic pipeline named.
    bool shadesClassicCorpse() const;
    void bleed(const Vec3& point, float angle);
    // A pose fade of s seconds at the next draw.
    void requestPoseFade(float seconds) {
        fadeRequested = true;
        fadeLength = seconds;
    }

    // ---- Voices, hit sounds and the mouth.
    void playVoice(int32_t slot);
    int32_t playHitSound(int32_t power);
    // The stage's hit sound (0 to 3) that a blow of that power plays, drawn from the stage's
    // random generator: one of the light pair up to power 3, of the heavy pair above.
    int hitSoundIndex(int32_t power);
    float mouthWeight(int32_t clip, float time) const;
    void mouthPass();

    // ---- The pose pipeline's own steps.
    void applyPoseFilter(render::RenderWorld& world, scene::Pose& pose, const Vec3& position, const LimbChains& limbs,
                         std::vector<float>& scratch);
    Vec3 headAnchor();
    // The sprung rotations, then the head turn, over the pose's rotations.
    void applyRotationOverrides(scene::Pose& pose) const;

    // ---- The 2001 model and corpses.
    void setupClassicModel();
    void poseClassicModel();
    void submitModel(render::RenderWorld& world, const scene::Model& model, const scene::Pose& pose,
                     std::vector<MeshMaterial>& materials, const std::vector<MeshMaterial>& pristine, float crossFade);
    void traceCorpse(bool classic);

    // ---- Pose fades.
    void jumpFade(const std::vector<Mat4>& lastWorld, const std::vector<Mat4>& lastSkin);
    void fadeScale(float k);
    float scaleRatio(int32_t joint) const;
    const std::string& clipName(int32_t index) const;

    // ---- Ground fitting.
    void liftFeet(bool standing, float floor, bool enable);
    float limbStep(int limb, float* rawStep = nullptr, float* reach = nullptr);
    void lowestSkinPoints(const scene::Pose& pose, float rootHeight, float ceiling, float* low) const;
    Quat trunkTilt(float target);
    void bendSpine(scene::Pose& pose, const Quat& tilt) const;
    float footHeight(float height, float target, float footOffset, float lowest, float lowestRise) const;
    float liftLimbs(scene::Pose& pose) const;
    void bodyLow();
    void stepTurn(scene::Pose& pose);
    void turnLimbBone(scene::Pose& pose, int32_t bone, int cls, int limb, float* turnFactors);
    void clearCeiling(float* keptHeight, int32_t moveCode, float room, float lift);

    // ---- Set-up.
    static LimbChains findLimbBones(const scene::Model& model, const CharacterDef& def);
    void findSpineBones();
    void prepareClips(const std::vector<ClipWindow>& windows);

    // The definition, the model (null for a fighter without one) and its name.
    const CharacterDef* definition() const { return def_; }
    scene::Model* model() const { return model_; }
    const std::string& name() const;
    GameContext* context() const;
    // The stage's step length (0 without a stage) and clock.
    float stageStep() const;
    float stageTime() const;
    // The world matrices of the pose under the rotation by the facing angle; of one node and
    // what hangs below it (when only their transforms changed).
    void computeFacingMatrices(scene::Pose& pose) const;
    void computeFacingSubtree(scene::Pose& pose, int32_t node) const;
    Mat4 facingRoot() const;

    // ---- Fields of the fighter (Character base).
    Vec3 bodyPoint;  // the pelvis's world position, stored by the fighter's update
    Vec3 position;   // its place on the stage
    Vec3 rootAnchor; // offset from position at which the model stands
    float heading = 0;
    float headingCos = 1, headingSin = 0;
    int32_t heldWeapon = -1;
    CharacterClip spareClip;
    StageWorld* stage = nullptr;
    std::shared_ptr<CharacterAssets> assets;
    int32_t voiceTake = 0;
    std::vector<CharacterClip> clips;
    scene::Pose pose;
    Vec3 modelOrigin; // where the posed skeleton stands
    int32_t headBone = -1, neckBone = -1, pelvisBone = -1, spineBone = -1;
    int32_t lFootBone = -1, rFootBone = -1, lHandBone = -1, rHandBone = -1;
    int32_t lCalfBone = -1, rCalfBone = -1, lUpperArmBone = -1, rUpperArmBone = -1;
    int32_t holdWeaponAnim = -1;
    bool heightFromClip = false;
    float restLowestHeight = 0;
    std::map<std::string, ModelHit> modelHits;
    std::map<std::string, std::vector<ModelHit>> modelExtraHits;
    float holdReach[2] = {0, 0}; // front, back
    float heldLean[2] = {0, 0};
    float facing = 0;
    std::map<std::string, std::vector<MotionBlurRange>> motionBlurRanges;
    bool hasMotionBlur = false;
    int32_t currentClip = -1;
    float currentClipTime = 0;
    std::map<std::string, std::vector<MouthRange>> mouthRanges;
    int32_t jawBone = -1;
    Vec3 jawAxis;
    float jawAngle = 0;
    int32_t blendedClip = -1;
    float blendedTime = 0, blendedWeight = 0;
    int32_t lastVoice = -1;
    std::unique_ptr<render::ParticleEmitter> bloodEmitter;
    std::unique_ptr<render::BoxShadow> shadow;
    gl::Texture* skin = nullptr;
    std::vector<MeshMaterial> materials, pristineMaterials;
    float fade = -1;        // opacity while fading, −1 when no fade applies
    float corpseValue = -2; // opacity of a corpse drawn the classic way, −2 none
    std::unique_ptr<ClassicModelState> classicModelState;

    // ---- Read by the pose pipeline, written by the fighter code and the stage.
    bool headTurnOn = false;
    Quat headTurnRotation, neckTurnRotation;
    Vec3 drawOffset;
    float shadowHeight = 0.012f; // the floor under the character, relative to it, + 0.012
    bool shadowOn = true;
    bool isCorpse = false; // kept lying on the ground by the stage
    float corpseAge = 0;
    float lieWeight = 0;
    float motionBlurWeight = 0;
    float lieTime = kNotLying; // seconds lying; −s: lies in s; −1e9 not lying
    float riseTime = -1;       // seconds since it began to rise, −1 not rising
    float lieClock = 0;
    LimbChains limbs;

    // ---- The pose pipeline.
    scene::Pose drawPose; // the pose as drawn; world space once placed
    std::vector<Mat4> prevDrawnWorld, prevDrawnSkin;
    std::vector<Quat> posestepRotations;
    Vec3 pelvisLast, pelvisStep;
    bool pelvisKnown = false;
    Vec3 headAnchorOffset;
    bool headAnchorReady = false;
    std::vector<float> filterScratch;
    bool corpseDrawn = false;

    // ---- Pose fades.
    bool fadeRequested = false;
    float fadeTimeLeft = 0;
    float fadeLength = 0.2f;
    std::vector<Mat4> fadeFromWorld, fadeFromSkin, fadeBlend, fadeScaleSkin;
    int32_t jumpClip = -1;
    float jumpTime = 0, jumpHeight = 0;
    bool jumpPrimed = false;

    // ---- Sprung chains.
    SprungChains springs{*this};
    std::vector<NodeRotation> springRotations;

    // ---- Ceiling clearance.
    float ceilingPelvisLast = 0;
    float ceilingTops[6] = {0, 0, 0, 0, 0, 0};
    int32_t ceilingMove = -2147483647 - 1; // no call yet: the first move code is new
    int32_t pelvisDirection = 0;
    bool ceilingRelease = false;

    // ---- Ground fitting.
    Quat groundTilt;
    bool groundTiltOn = false;
    scene::Pose tiltPose;
    float bodyLift = 0;
    float legLiftFilter = -1;
    float footLift[2] = {0, 0};
    float guardWeight = 0;
    int32_t guardClip = -2;
    float handLift[2] = {0, 0}, elbowLift[2] = {0, 0}, kneeLift[2] = {0, 0};
    float floorHeight = 0;
    float limbGround[4] = {0, 0, 0, 0};
    float limbStepHeight[4] = {0, 0, 0, 0};
    int32_t limbStepPlane[4] = {-1, -1, -1, -1};
    bool footLiftOn = false;

    // ---- Body-part classes and the step turn's lifts.
    std::vector<uint8_t> bodyClasses;    // per skin-sample group
    std::vector<int32_t> spineChain;     // nodes strictly between pelvis and head, pelvis side first
    std::vector<uint8_t> limbEndClasses; // per group: 0 left hand, 1 right hand, 2 left foot, 3 right foot, 255
    std::array<std::vector<int32_t>, 4> limbEndJoints; // skin joints at or below each limb end
    std::vector<float> jointLifts;                     // per skin joint, all 0 between calls
    // The nodes at or below each limb chain's first and second bone (the step turn turns them),
    // and the skin-sample groups of each class.
    std::array<std::array<std::vector<int32_t>, 2>, 4> limbSubtrees;
    std::array<std::vector<int32_t>, 11> classGroups;

protected:
    // A fighter of a loaded character with the skin its creator chose (may be null). The
    // model's typed extras values throw the JSON library's error when of the wrong type.
    Character(StageWorld& stage, std::shared_ptr<CharacterAssets> assets, gl::Texture* skin);
    // A fighter without a model: every bone query answers at modelOrigin, draw draws nothing.
    explicit Character(StageWorld* stage);

private:
    void readModelExtras();
    void setupBloodEmitter();
    void tracePoseStep();
    void timedFade();
    void trackPelvis();
    float limbStepProbe(const Vec3& at, float probeHeight, int32_t& plane) const;

    const CharacterDef* def_ = nullptr;
    scene::Model* model_ = nullptr;
    // Finds the mouth and motion-blur ranges of the clips from the first not yet indexed on.
    void indexClipRanges();

    // Per clip of the table, its mouth and motion-blur ranges (null when none): the per-frame
    // passes find them by index, not by name. Every clip added to the table is indexed here.
    std::vector<const std::vector<MouthRange>*> clipMouth_;
    std::vector<const std::vector<MotionBlurRange>*> clipBlur_;
};

// Copies of the model's materials, each with the skin as its texture unless the skin is
// null or the material keeps its own texture.
std::vector<MeshMaterial> characterMaterials(const scene::Model& model, gl::Texture* skin);
// " x,y,z" of each node's translation in the pose (0,0,0 for −1), four decimals.
std::string formatJointPositions(const std::vector<int32_t>& nodes, const scene::Pose& pose,
                                 const std::vector<int32_t>* throughMap = nullptr);

} // namespace vorn::gameplay
