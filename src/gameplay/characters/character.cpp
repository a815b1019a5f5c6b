/*
 * Binds a fighter's definition to its model and keeps the pose that the rest of the fighting code
 * measures. The constructor resolves clips, bones, materials and the model's own fighting data
 * into indices and tables, and leaves the model pointer null when the assets are incomplete. In a
 * step, poseAt and blendClip write the local pose, then applyFacing turns it into matrices, which
 * bonePosition, boneMatrix and attachPoint read. Those positions are relative to the fighter;
 * anchorRoot and commitRootMotion carry the clip's horizontal travel over into position.
 */
#include "gameplay/characters/character.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/world/stage_world.h"
#include "gl/texture_cache.h"
#include "render/effects/box_shadow.h"
#include "render/effects/particle_emitter.h"
#include "scene/animation.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

// name() and clipName() return references to this, so it has to outlive their calls.
const std::string kNoName = "-";

// Gives 0 to 3, or −1 for an unknown word or another type, fractions included. Whole numbers are
// clamped before they are narrowed: 7 becomes 3 and −2 becomes 0.
int32_t warpOf(const Json& v) {
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s == "none") return 0;
        if (s == "small") return 1;
        if (s == "strong") return 2;
        if (s == "explosion") return 3;
        return -1;
    }
    if (v.is_number_integer() || v.is_number_unsigned()) {
        const double d = v.get<double>();
        return int32_t(std::clamp(d, 0.0, 3.0));
    }
    return -1;
}

} // namespace

Character::Character(StageWorld* world) : stage(world) {
    bloodEmitter = render::ParticleEmitter::create();
    shadow = render::BoxShadow::create();
}

// The order matters: findSpineBones reads the bone indices and limbs found before it, and
// indexClipRanges needs the ranges that readModelExtras fills. With incomplete assets it stops
// early, and only the emitter and the shadow of the other constructor exist.
Character::Character(StageWorld& world, std::shared_ptr<CharacterAssets> shared, gl::Texture* chosenSkin)
    : Character(&world) {
    assets = std::move(shared);
    skin = chosenSkin;
    if (!assets || !assets->def || !assets->model) return;
    def_ = assets->def.get();
    model_ = assets->model.get();
    const scene::Model& m = *model_;

    pose = m.restPose();
    computeFacingMatrices(pose);
    drawPose = pose;

    // The clips are stored in the order of the definition's entries, which clipIndex counts on. A
    // motion the model lacks therefore still takes its place, with a modelClip of −1, so that
    // later indices do not shift.
    for (const auto& [key, anim] : def_->anims) {
        CharacterClip& c = clips.emplace_back();
        c.name = anim.motion;
        c.start = anim.start;
        c.end = anim.end;
        c.hitTime = anim.hitTime;
        c.endHit = anim.endHit;
        c.modelClip = m.findAnimation(anim.motion);
        if (c.modelClip < 0) logWarn("{}: motion '{}' missing in model", def_->id, anim.motion);
    }

    // A role the definition names but the model lacks: that part of the fighting and fitting
    // is left out.
    for (const char* role : {"head", "neck", "pelvis", "spine", "lFoot", "rFoot", "lHand", "rHand", "lCalf", "rCalf",
                             "lUpperArm", "rUpperArm"})
        if (const std::string& node = def_->find(role); !node.empty() && m.findNode(node) < 0)
            logWarn("character {}: \"bones\".\"{}\" names {}, which its model lacks", def_->id, role, node);
    headBone = boneIndex("head");
    neckBone = boneIndex("neck");
    pelvisBone = boneIndex("pelvis");
    spineBone = boneIndex("spine");
    lFootBone = boneIndex("lFoot");
    rFootBone = boneIndex("rFoot");
    lHandBone = boneIndex("lHand");
    rHandBone = boneIndex("rHand");
    lCalfBone = boneIndex("lCalf");
    rCalfBone = boneIndex("rCalf");
    lUpperArmBone = boneIndex("lUpperArm");
    rUpperArmBone = boneIndex("rUpperArm");
    holdWeaponAnim = m.findAnimation("holdweapon");

    springs.setup();
    materials = characterMaterials(m, skin);
    pristineMaterials = materials;
    readModelExtras();

    // Read after the model's extras so that the switch has the last word: "clip" turns the rule
    // on, any other text turns it off, and no text leaves the model's choice.
    if (const char* rule = switches::text(Switch::HeightRule)) heightFromClip = std::string_view(rule) == "clip";
    if (heightFromClip) logInfo("character {}: standing on the clips' own height", def_->id);

    limbs = findLimbBones(m, *def_);
    findSpineBones();
    setupBloodEmitter();

    indexClipRanges();
}

// Gives each clip a direct pointer to its ranges, so that no name is looked up while it plays. It
// goes on from where the last call ended, which keeps both lists parallel to clips. The pointers
// lead into mouthRanges and motionBlurRanges, whose entries must stay in place afterwards.
void Character::indexClipRanges() {
    for (size_t i = clipBlur_.size(); i < clips.size(); ++i) {
        const std::string& name = clips[i].name;
        const auto mouth = mouthRanges.find(name);
        clipMouth_.push_back(mouth != mouthRanges.end() && !mouth->second.empty() ? &mouth->second : nullptr);
        const auto blur = motionBlurRanges.find(name);
        clipBlur_.push_back(blur != motionBlurRanges.end() ? &blur->second : nullptr);
    }
}

// Appends a clip for the model's animation of index anim and returns its index in clips. clipIndex
// searches the definition alone and will not find it by name, so the caller has to keep the index.
int32_t Character::addClip(const std::string& name, int anim) {
    CharacterClip& c = clips.emplace_back();
    c.name = name;
    c.modelClip = anim;
    indexClipRanges();
    return int32_t(clips.size() - 1);
}

Character::~Character() = default;

int32_t Character::receiveTake(const TakeInfo&) { return 0; }

// ---- The fighting data of the model's root extras. A value of the wrong type switches that
// feature off with a warning naming the character and the key; the rest is still read.
void Character::readModelExtras() {
    const scene::Model& m = *model_;
    const int root = scene::rootBoneIndex(m);
    if (root < 0 || m.nodes[size_t(root)].extras.empty()) return;
    // Parsing without exceptions turns malformed text into a value that is not an object, so the
    // next test covers both cases.
    const Json extras = Json::parse(m.nodes[size_t(root)].extras, nullptr, false);
    if (!extras.is_object()) return;

    // Runs one feature's read. The reads write straight into the members, so a failure halfway
    // leaves part of the data behind; off has to put all of it back.
    auto guarded = [&](const char* key, auto read, auto off) {
        resetJsonKeyTrail();
        try {
            read();
        } catch (const std::exception& e) {
            std::string where = takeFailedJsonKey();
            if (where.empty()) where = key;
            logWarn("character {}: the model's \"{}\" is not usable ({}); left out", def_->id, where, e.what());
            off();
        }
    };

    if (const Json* blur = jsonMember(extras, "motionBlur"); blur && blur->is_object()) {
        guarded(
            "motionBlur",
            [&] {
                JsonKeyScope scope("motionBlur");
                // Set before any range is read: an empty object still counts as having motion
                // blur.
                hasMotionBlur = true;
                for (const auto& [anim, list] : blur->items()) {
                    if (!list.is_array()) continue;
                    JsonKeyScope key(anim);
                    // An entry that is not a list of three is passed over, but a list of three
                    // holding a text throws and drops the motion blur of every clip.
                    for (const Json& r : list)
                        if (r.is_array() && r.size() == 3)
                            motionBlurRanges[anim].push_back({r[0].get<float>(), r[1].get<float>(), r[2].get<float>()});
                }
                logInfo("character {}: motion blur on {} clips (the model's)", def_->id, motionBlurRanges.size());
            },
            [&] {
                hasMotionBlur = false;
                motionBlurRanges.clear();
            });
    }

    if (const Json* mouth = jsonMember(extras, "mouth"); mouth && mouth->is_object()) {
        const int jaw = m.findNode("BIP01 JAW");
        const Json* axis = jsonMember(*mouth, "axis");
        if (jaw < 0) {
            logWarn("character {}: the model's \"mouth\" needs a node \"BIP01 JAW\"; no mouth", def_->id);
        } else if (!axis || !axis->is_array() || axis->size() != 3) {
            logWarn("character {}: the model's \"mouth\" has no \"axis\" of three numbers; no mouth", def_->id);
        } else {
            guarded(
                "mouth",
                [&] {
                    JsonKeyScope scope("mouth");
                    // Matches a mirroring in z: a rotation axis then keeps its z and reverses x
                    // and y, while a position such as the sphere offset below reverses z alone.
                    jawAxis = {-(*axis)[0].get<float>(), -(*axis)[1].get<float>(), (*axis)[2].get<float>()};
                    jawAngle = jsonNumber(*mouth, "angle", 0);
                    if (const Json* clipsOf = jsonMember(*mouth, "clips"); clipsOf && clipsOf->is_object())
                        for (const auto& [anim, list] : clipsOf->items()) {
                            if (!list.is_array()) continue;
                            JsonKeyScope key(anim);
                            for (const Json& r : list)
                                if (r.is_array() && r.size() == 2)
                                    mouthRanges[anim].push_back({r[0].get<float>(), r[1].get<float>()});
                        }
                    // blendClip and applyFacing take a jawBone of 0 or more as the sign that the
                    // mouth is in use, so it is set once the ranges have been read.
                    jawBone = jaw;
                    logInfo("character {}: mouth on {} clips (the model's)", def_->id, mouthRanges.size());
                },
                [&] {
                    jawBone = -1;
                    jawAngle = 0;
                    mouthRanges.clear();
                });
        }
    }

    // A missing key also sets the flag to false.
    guarded(
        "heightFromClip", [&] { heightFromClip = jsonFlag(extras, "heightFromClip", false); },
        [&] { heightFromClip = false; });

    // Fills out[0] from "front" and out[1] from "back"; a missing number counts as 0, and a wrong
    // type clears both.
    auto frontBack = [&](const char* key, float* out) {
        if (const Json* o = jsonMember(extras, key); o && o->is_object())
            guarded(
                key,
                [&] {
                    JsonKeyScope scope(key);
                    out[0] = jsonNumber(*o, "front", 0);
                    out[1] = jsonNumber(*o, "back", 0);
                },
                [&] { out[0] = out[1] = 0; });
    };
    frontBack("holdReach", holdReach);
    frontBack("heldLean", heldLean);

    if (const Json* hits = jsonMember(extras, "hits"); hits && hits->is_object()) {
        auto readHit = [&](const Json& o) {
            ModelHit h;
            // A hit that is off reads none of its other keys and gets the range −1 to −1.
            if (jsonFlag(o, "off", false)) {
                h.off = true;
                h.from = h.to = -1;
                return h;
            }
            h.power = jsonInteger(o, "power", 0);
            h.from = jsonNumber(o, "from", 0);
            h.to = jsonNumber(o, "to", 0);
            h.end = jsonNumber(o, "end", -1);
            if (const Json* w = jsonMember(o, "warp")) h.warp = warpOf(*w);
            if (const Json* spheres = jsonMember(o, "spheres"); spheres && spheres->is_array()) {
                JsonKeyScope list("spheres");
                // The limit of five counts the spheres kept, not those listed: of seven with one
                // unknown bone, the first five with a known bone are taken.
                for (size_t i = 0; i < spheres->size() && h.spheres.size() < 5; ++i) {
                    JsonKeyScope entry(i);
                    const Json& e = (*spheres)[i];
                    // This reaches guarded and drops the hits of all moves, whereas an unknown
                    // bone name below costs just its own sphere.
                    if (!e.is_object()) throw std::invalid_argument("a sphere must be an object");
                    HitSphere s;
                    const std::string bone = jsonText(e, "bone", "");
                    s.node = m.findNode(bone);
                    if (const Json* off = jsonMember(e, "offset"); off && off->is_array() && off->size() == 3)
                        s.offset = {(*off)[0].get<float>(), (*off)[1].get<float>(), -(*off)[2].get<float>()};
                    // Lets attachPoint use the bone's position directly when there is nothing to
                    // transform.
                    s.hasOffset = s.offset.x != 0 || s.offset.y != 0 || s.offset.z != 0;
                    s.tolSq = jsonNumber(e, "tolSq", 0);
                    if (s.node < 0) {
                        logWarn("character {}: the model's hit sphere names a bone it lacks ('{}'); left out", def_->id,
                                bone);
                        continue;
                    }
                    h.spheres.push_back(s);
                }
            }
            return h;
        };
        guarded(
            "hits",
            [&] {
                JsonKeyScope scope("hits");
                for (const auto& [move, value] : hits->items()) {
                    JsonKeyScope key(move);
                    // A move holds one hit or a list of them. From a list A, B, C the first goes
                    // to modelHits and B and C to modelExtraHits; a list that does not start with
                    // an object is ignored.
                    if (value.is_object()) {
                        modelHits[move] = readHit(value);
                    } else if (value.is_array() && !value.empty() && value[0].is_object()) {
                        modelHits[move] = readHit(value[0]);
                        for (size_t i = 1; i < value.size(); ++i)
                            if (value[i].is_object()) {
                                JsonKeyScope entry(i);
                                modelExtraHits[move].push_back(readHit(value[i]));
                            }
                    }
                }
            },
            [&] {
                modelHits.clear();
                modelExtraHits.clear();
            });
        if (!modelHits.empty()) {
            size_t extra = 0, off = 0;
            for (const auto& [k, v] : modelExtraHits) extra += v.size();
            for (const auto& [k, h] : modelHits) off += h.off ? 1 : 0;
            logInfo("{} {}: the model's hits: {} moves, {} extra hits, {} off",
                    def_->family == "hero" ? "hero" : "enemy", def_->id, modelHits.size(), extra, off);
        }
    }
}

// Needs def_, so the constructor calls it after the assets are checked. Without settings the
// violence counts as 0; at 2 the third argument's formula gives 0.008.
void Character::setupBloodEmitter() {
    const Settings* settings = context() ? context()->settings : nullptr;
    const int violence = settings ? settings->violence : 0;
    const int look = def_->bloodLook == "spark" ? render::ParticleEmitter::kSpark : render::ParticleEmitter::kBlood;
    bloodEmitter->configure(look, 0.0015f * float(violence) + 0.005f, {0, 0, 0}, {0, 3, 3}, 0.1256f, def_->bloodRate);
    bloodEmitter->setLifetime(def_->bloodParticleLife);
    bloodEmitter->setFadeTime(def_->bloodSparkLife);
    // The mask keeps the three colour bytes and drops the top one.
    bloodEmitter->setStartColour(def_->bloodBaseColor & 0xFFFFFFu);
    bloodEmitter->setEndColour(def_->bloodFadeColor & 0xFFFFFFu);
    bloodEmitter->setFloor(def_->bloodPlaneOffset);
    gl::Texture* particle = nullptr;
    if (GameContext* ctx = context(); ctx && ctx->textures) particle = ctx->textures->get("particle.bmp");
    gl::Texture* both[2] = {particle, particle};
    bloodEmitter->setTextures(both, 2);
}

// ---- Queries.

const std::string& Character::name() const { return def_ ? def_->id : kNoName; }

GameContext* Character::context() const { return stage ? stage->context : nullptr; }

float Character::stageStep() const { return stage ? stage->step : 0.0f; }

float Character::stageTime() const { return stage ? stage->time : 0.0f; }

// At an angle of π/2 a point at (0, 0, 1) turns to (1, 0, 0), so an angle of 0 faces along +z.
Mat4 Character::facingRoot() const {
    const float c = std::cos(facing), s = std::sin(facing);
    // x' = x·cos a + z·sin a, z' = −x·sin a + z·cos a.
    Mat4 root;
    root.m[0] = c;
    root.m[2] = -s;
    root.m[8] = s;
    root.m[10] = c;
    return root;
}

void Character::computeFacingMatrices(scene::Pose& p) const {
    if (model_) model_->computeMatrices(p, facingRoot());
}

void Character::computeFacingSubtree(scene::Pose& p, int32_t node) const {
    if (model_) model_->computeSubtree(p, node, facingRoot());
}

// An index out of range gives the spare clip, emptied on each such call, so callers need no null
// test. Anything written to it is lost at the next bad index, and all such callers share the one
// object.
CharacterClip& Character::clip(int32_t index) {
    if (index >= 0 && size_t(index) < clips.size()) return clips[size_t(index)];
    spareClip.name.clear();
    spareClip.start = spareClip.end = spareClip.hitTime = spareClip.endHit = spareClip.time = 0;
    spareClip.modelClip = -1;
    return spareClip;
}

// Searches by the definition's own key, not by the motion name that clips stores. The count equals
// the index in clips because the constructor filled them in this order.
int32_t Character::clipIndex(const std::string& clipName) const {
    if (!def_) return -1;
    int32_t i = 0;
    for (const auto& entry : def_->anims) {
        if (entry.first == clipName) return i;
        ++i;
    }
    return -1;
}

const std::string& Character::clipName(int32_t index) const {
    return index >= 0 && size_t(index) < clips.size() ? clips[size_t(index)].name : kNoName;
}

// Writes the local pose; the bone queries show it after applyFacing. A bad index changes nothing,
// while a clip whose motion is missing becomes the current one and leaves the pose as it was.
void Character::poseAt(int32_t index, float time) {
    if (index < 0 || size_t(index) >= clips.size()) return;
    currentClip = index;
    currentClipTime = time;
    const CharacterClip& c = clips[size_t(index)];
    if (c.modelClip >= 0) scene::sampleAnimation(*model_, model_->animations[size_t(c.modelClip)], time, pose);
    ClassicModelState* st = classicModelState.get();
    // The second model is posed alongside when it has prop nodes and the clip has a counterpart.
    // clipMap may be shorter than clips, as after addClip, hence the size test.
    if (st && !st->propNodes.empty() && size_t(index) < st->clipMap.size() && st->clipMap[size_t(index)] >= 0) {
        const scene::Model& old = *assets->model2001;
        scene::sampleAnimation(old, old.animations[size_t(st->clipMap[size_t(index)])], time, st->ownPose);
    }
}

// Mixes another clip into the pose already there, so it belongs after poseAt. The current clip and
// its time stay those of poseAt.
void Character::blendClip(int32_t index, float time, float weight) {
    if (index < 0 || size_t(index) >= clips.size()) return;
    const CharacterClip& c = clips[size_t(index)];
    if (c.modelClip >= 0) scene::blendAnimation(*model_, model_->animations[size_t(c.modelClip)], time, weight, pose);
    ClassicModelState* st = classicModelState.get();
    if (st && !st->propNodes.empty() && size_t(index) < st->clipMap.size() && st->clipMap[size_t(index)] >= 0) {
        const scene::Model& old = *assets->model2001;
        scene::blendAnimation(old, old.animations[size_t(st->clipMap[size_t(index)])], time, weight, st->ownPose);
    }
    // Noted for a fighter with a jaw alone, with the weight capped at 1; a second blend replaces
    // the first.
    if (jawBone >= 0 && weight > 0) {
        blendedClip = index;
        blendedTime = time;
        blendedWeight = std::min(weight, 1.0f);
    }
}

void Character::applyFacing(float angle) {
    if (!model_) {
        facing = angle;
        modelOrigin = {};
        return;
    }
    // Sampled over the finished clip pose, at its first moment, and before the matrices are
    // computed; done earlier, poseAt would write over it.
    if (heldWeapon != -1 && holdWeaponAnim >= 0)
        scene::sampleAnimation(*model_, model_->animations[size_t(holdWeaponAnim)], 0, pose);
    if (jawBone >= 0) mouthPass();
    facing = angle;
    // Comes after all changes to the local pose and after facing is set, since facingRoot reads
    // facing.
    computeFacingMatrices(pose);
    modelOrigin = {};
}

int32_t Character::boneIndex(const std::string& alias) const {
    if (!def_ || !model_) return -1;
    const std::string& node = def_->find(alias);
    return node.empty() ? -1 : model_->findNode(node);
}

// The result leaves out the fighter's place in the stage: clearCeiling adds position and
// rootAnchor to get there. An unknown node gives modelOrigin, so a missing bone reads as the
// fighter's origin.
Vec3 Character::bonePosition(int32_t node) const {
    if (node < 0 || size_t(node) >= pose.world.size()) return modelOrigin;
    return translationOf(pose.world[size_t(node)]) + modelOrigin;
}

Mat4 Character::boneWorld(int32_t node) const {
    Mat4 m = node >= 0 && size_t(node) < pose.world.size() ? pose.world[size_t(node)] : Mat4{};
    addTranslation(m, modelOrigin);
    return m;
}

bool Character::nodeHasHoldOffset(int32_t node) const {
    return model_ && node >= 0 && size_t(node) < model_->nodes.size() && model_->nodes[size_t(node)].hasHoldOffset;
}

// Differs from boneWorld just for nodes with a hold offset, which is multiplied in on the bone's
// side.
Mat4 Character::boneMatrix(int32_t node) const {
    if (nodeHasHoldOffset(node)) return matMul(boneWorld(node), model_->nodes[size_t(node)].holdOffset);
    return boneWorld(node);
}

// Moves the sphere's offset through the bone's matrix. A sphere without a bone, or with a node
// beyond the pose, sits at modelOrigin.
Vec3 Character::attachPoint(const HitSphere& sphere) const {
    if (sphere.node < 0) return modelOrigin;
    if (!sphere.hasOffset) return bonePosition(sphere.node);
    if (size_t(sphere.node) >= pose.world.size()) return modelOrigin;
    const float* e = pose.world[size_t(sphere.node)].m;
    const Vec3& o = sphere.offset;
    Vec3 p{e[0] * o.x + e[4] * o.y + e[8] * o.z + e[12], e[1] * o.x + e[5] * o.y + e[9] * o.z + e[13],
           e[2] * o.x + e[6] * o.y + e[10] * o.z + e[14]};
    const float w = e[3] * o.x + e[7] * o.y + e[11] * o.z + e[15];
    // An ordinary bone matrix gives a w of 1 and needs no division; 0 is left out because it
    // cannot be divided by.
    if (w != 1.0f && w != 0.0f) p = p / w;
    return p + modelOrigin;
}

const ModelHit* Character::findModelHit(const std::string& move) const {
    auto it = modelHits.find(move);
    return it == modelHits.end() ? nullptr : &it->second;
}

// The strongest amount among the ranges that hold the clip's current time, both ends included.
// With 0 to 0.5 at 0.3 and 0.4 to 0.8 at 0.7, a time of 0.45 gives 0.7 and a time of 0.9 gives 0.
float Character::motionBlurTarget() const {
    if (currentClip < 0 || size_t(currentClip) >= clipBlur_.size() || !clipBlur_[size_t(currentClip)]) return 0;
    float best = 0;
    bool covered = false;
    for (const MotionBlurRange& r : *clipBlur_[size_t(currentClip)])
        if (r.start <= currentClipTime && currentClipTime <= r.end && (!covered || r.amount > best)) {
            best = r.amount;
            covered = true;
        }
    return covered ? best : 0;
}

// Takes the present pelvis position as the zero point, so that pelvis plus rootAnchor is 0 in x
// and z. The height is left alone.
void Character::anchorRoot() {
    const Vec3 p = bonePosition(pelvisBone);
    rootAnchor.x = -p.x;
    rootAnchor.z = -p.z;
}

// Adds the pelvis's travel since anchorRoot: anchored at x = 0.2 and now at 0.5, the fighter moves
// by 0.3. The anchor is not renewed here, so a second commit without a new anchorRoot would add
// the same 0.3 again.
float Character::commitRootMotion() {
    const Vec3 p = bonePosition(pelvisBone);
    position.x += p.x + rootAnchor.x;
    position.z += p.z + rootAnchor.z;
    return position.z;
}

bool Character::shadesClassicCorpse() const {
    const GameContext* ctx = context();
    return corpseValue > -2 && ctx && ctx->settings && ctx->settings->renderPipeline == "classic";
}

void Character::bleed(const Vec3& point, float angle) {
    const GameContext* ctx = context();
    const int violence = ctx && ctx->settings ? ctx->settings->violence : 0;
    if (violence <= 0) return;
    bloodEmitter->setPosition(point);
    // Sprays up and away from the angle's direction: an angle of 0 gives (0, 3, −3).
    bloodEmitter->setVelocity({-3 * std::sin(angle), 3, -3 * std::cos(angle)});
    // A violence of 1 bursts 30 particles, 2 bursts 40; at 0 or without settings the method has
    // already returned.
    bloodEmitter->burst(20 + 10 * violence);
}

// Replaces local rotations and leaves the pose's matrices untouched, so these have to be computed
// again afterwards. The head turn comes after the springs and wins where both set the same node.
void Character::applyRotationOverrides(scene::Pose& p) const {
    auto put = [&](int32_t node, const Quat& q) {
        if (node >= 0 && size_t(node) < p.rotations.size()) p.rotations[size_t(node)] = q;
    };
    for (const NodeRotation& r : springRotations) put(r.node, r.rotation);
    if (!headTurnOn) return;
    put(headBone, headTurnRotation);
    if (neckBone >= 0) put(neckBone, neckTurnRotation);
}

// ---- Set-up of the skeleton tables.

LimbChains Character::findLimbBones(const scene::Model& m, const CharacterDef& d) {
    LimbChains l;
    l.parents.resize(m.nodes.size());
    for (size_t i = 0; i < m.nodes.size(); ++i) l.parents[i] = m.nodes[i].parent;
    // The reverse of skinJoints: for each node its place in the joint list, or −1 for a node that
    // is no joint.
    l.jointOf.assign(m.nodes.size(), -1);
    const std::vector<int>& joints = skinJoints(m);
    for (size_t k = 0; k < joints.size(); ++k)
        if (joints[k] >= 0 && size_t(joints[k]) < m.nodes.size()) l.jointOf[size_t(joints[k])] = int32_t(k);
    auto bone = [&](const char* alias) {
        const std::string& node = d.find(alias);
        return node.empty() ? -1 : m.findNode(node);
    };
    // The chain counts when the hand's grandparent is the named upper arm. Otherwise all three
    // entries are −1, so a chain is either complete or absent.
    auto arm = [&](const char* hand, const char* upper) {
        const int32_t h = bone(hand);
        const int32_t f = m.parentOf(h);
        const int32_t u = bone(upper);
        if (h >= 0 && f >= 0 && u >= 0 && u == m.parentOf(f)) return std::array<int32_t, 3>{u, f, h};
        return std::array<int32_t, 3>{-1, -1, -1};
    };
    // The named calf only tells which node is the thigh (its parent); the chain's calf is
    // the foot's parent.
    auto leg = [&](const char* foot, const char* calf) {
        const int32_t t = m.parentOf(bone(calf));
        const int32_t ft = bone(foot);
        const int32_t c = m.parentOf(ft);
        if (ft >= 0 && c >= 0 && t >= 0 && t == m.parentOf(c)) return std::array<int32_t, 3>{t, c, ft};
        return std::array<int32_t, 3>{-1, -1, -1};
    };
    l.leftArm = arm("lHand", "lUpperArm");
    l.rightArm = arm("rHand", "rUpperArm");
    l.leftLeg = leg("lFoot", "lCalf");
    l.rightLeg = leg("rFoot", "rCalf");
    return l;
}

// Makes one copy per model material, a default one where the model has none, so that material
// indices stay valid. The chosen skin replaces the texture except on materials marked ownTexture.
std::vector<MeshMaterial> characterMaterials(const scene::Model& model, gl::Texture* skin) {
    std::vector<MeshMaterial> out;
    out.reserve(model.materials.size());
    for (const auto& m : model.materials) {
        MeshMaterial& copy = out.emplace_back(m ? *m : MeshMaterial{});
        if (skin && !copy.ownTexture) copy.texture = skin;
        // Points into the model's own material, or is null for a default copy, so it is valid no
        // longer than the model's materials are.
        copy.copiedFrom = m.get();
    }
    return out;
}

} // namespace vorn::gameplay
