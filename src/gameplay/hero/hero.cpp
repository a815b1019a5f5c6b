// The hero's construction: its move tables from the character definition and the model,
// the combos' times from the model's hits, the clip overrides, the jump-kick clip analysis,
// the start pose and placement, and the graphics it carries.
#include "gameplay/hero/hero.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/stage/polygonal_gfx.h"
#include "gameplay/world/stage_world.h"
#include "scene/animation.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

// Turns a character definition and its model into a hero ready for its first control step, and
// answers small lookups about slots, limbs and bones. The constructor gathers the tables first,
// then settles the clip and combo times, and only then prepares the clips, since their windows are
// cut from those times. The jump-kick analysis adds values measured on the model. The start pose
// follows, because the root anchor and the heights are read from its bones.
const char* const kStatusNames[kHeroStatuses] = {
    "Walking", "Turning", "Waiting", "SuperBlow", "Running",    "RunBlow",    "Jump",     "Holding", "Taking",
    "IsHit",   "Rising",  "Taked",   "Dying",     "TakingItem", "WeaponBlow", "Selected", "Fading",  "BackJump"};

// The order must match HeroMove, because the constructor stores each name's clip at the same
// index. The enum names only the first weapon blow: weaponblow1 to weaponblow6 fill slots 31 to
// 36, which is why backjump is set to 37 there.
const char* const kMoveNames[kHeroMoves] = {
    "guard",        "walk",          "turn",          "turnpunch",   "turnkick",      "superblow",    "run",
    "runblow",      "jump",          "jumpkick1",     "jumpkick2",   "jumpkick3",     "guardhold",    "guardholdback",
    "guardheld",    "guardheldback", "holdpunch",     "holdkick",    "holdbackpunch", "holdbackkick", "holdjump",
    "holdbackjump", "hitlow",        "hitdown",       "hitstrong",   "hitback",       "fallback",     "fallforward",
    "riseback",     "riseforward",   "takingpowerup", "weaponblow1", "weaponblow2",   "weaponblow3",  "weaponblow4",
    "weaponblow5",  "weaponblow6",   "backjump",      "hitheld1"};

using Json = nlohmann::json;

// The node's extras as a JSON object, or null when it has none that parse to one.
Json nodeExtras(const scene::Model& model, int32_t node) {
    if (node < 0 || size_t(node) >= model.nodes.size() || model.nodes[size_t(node)].extras.empty()) return nullptr;
    // Exceptions are off, so malformed text gives a discarded value, which is no object and comes
    // back as null.
    Json j = Json::parse(model.nodes[size_t(node)].extras, nullptr, false);
    return j.is_object() ? j : Json();
}

float pelvisHeightOf(const scene::Model& m, const scene::Model::Animation& a, float t, scene::Pose& pose,
                     int32_t pelvis) {
    scene::sampleAnimation(m, a, t, pose);
    m.computeMatrices(pose, Mat4{});
    return pelvis >= 0 && size_t(pelvis) < pose.world.size() ? pose.world[size_t(pelvis)].m[13] : 0.0f;
}

// Takes the lowest of six bones at time t, overwriting the caller's pose. A missing bone enters as
// 0 and can therefore become the minimum.
float lowestOf(const scene::Model& m, const scene::Model::Animation& a, float t, scene::Pose& pose,
               const int32_t* bones) {
    scene::sampleAnimation(m, a, t, pose);
    m.computeMatrices(pose, Mat4{});
    float low = 1e30f;
    for (int i = 0; i < 6; ++i)
        low = std::min(low, bones[i] >= 0 && size_t(bones[i]) < pose.world.size() ? pose.world[size_t(bones[i])].m[13]
                                                                                  : 0.0f);
    return low;
}

} // namespace

const char* heroStatusName(int32_t status) {
    return status >= 0 && status < kHeroStatuses ? kStatusNames[status] : "?";
}

const char* heroMoveName(int32_t slot) { return slot >= 0 && slot < kHeroMoves ? kMoveNames[slot] : "?"; }

float wrapHalfTurn(float a) {
    if (a > 3.1416f) a -= 6.2832f;
    else if (a <= -3.1416f) a += 6.2832f;
    return a;
}

Hero::Hero(StageWorld& world, std::shared_ptr<CharacterAssets> shared, gl::Texture* skin, int32_t player,
           const Vec3& start, float startFacing)
    : StageHero(world, std::move(shared), skin) {
    playerIndex = player;
    def = definition();
    const scene::Model* m = model();
    if (!def || !m) throw std::runtime_error("no definition or model");
    const Json& block = *def->hero;

    for (int i = 0; i < kHeroMoves; ++i) moveSlots[size_t(i)] = clipIndex(kMoveNames[i]);

    if (headBone >= 0) {
        const Json extras = nodeExtras(*m, headBone);
        if (extras.is_object() && extras.contains("headTurn") && extras["headTurn"].is_object()) {
            const Json& h = extras["headTurn"];
            // These fallbacks apply only when headTurn exists but omits a value; with no headTurn
            // object the tables keep what they held.
            tables.headLimit = h.value("limit", 1.2f);
            tables.neckShare = std::clamp(h.value("neckShare", 0.0f), 0.0f, 1.0f);
        }
    }

    int32_t root = m->findNode("BIP01");
    if (root < 0) root = m->findNode("BIP02");
    Json modelPlay;
    if (const Json extras = nodeExtras(*m, root); extras.is_object()) {
        // A start or end left out is stored as -1, which the later pass over clipOverrides leaves
        // alone, so 0 remains usable as a real start time.
        if (extras.contains("clips") && extras["clips"].is_object())
            for (const auto& [name, o] : extras["clips"].items())
                if (o.is_object()) tables.clipOverrides[name] = {o.value("start", -1.0f), o.value("end", -1.0f)};
        if (extras.contains("jumpPlay") && extras["jumpPlay"].is_object()) modelPlay = extras["jumpPlay"];
    }
    Json featurePlay;
    if (def->features->is_object() && def->features->contains("jumpBlowPlay") &&
        (*def->features)["jumpBlowPlay"].is_object())
        featurePlay = (*def->features)["jumpBlowPlay"];
    for (int k = 0; k < 3; ++k) {
        const int32_t slotIndex = moveSlots[size_t(kJumpKick1 + k)];
        if (slotIndex < 0) continue;
        tables.kickPlay[size_t(k)] =
            readJumpKickPlay(modelPlay.is_object() ? &modelPlay : nullptr,
                             featurePlay.is_object() ? &featurePlay : nullptr, clips[size_t(slotIndex)].name);
    }

    readHeroBlock(tables, *this, block, characterConstant("combo1fallspeed", -1.2f));

    // The combo motions are clips of the model beyond the definition's own.
    for (size_t k = 0; k < 5; ++k) {
        const int anim = m->findAnimation(tables.comboMotionNames[k]);
        // A motion the model lacks keeps its -1, and its combo is then left out of the windows
        // prepared below.
        if (anim < 0) continue;
        comboMotions[k] = addClip(tables.comboMotionNames[k], anim);
    }

    // A copy owned by this hero, because the loops below rewrite blow times that the const
    // definition must keep.
    combos = def->combos;
    comboCount = int32_t(combos.size());
    combo.progress.assign(std::max<size_t>(5, combos.size()), {});
    for (int32_t j = 0; j < comboCount; ++j) {
        std::vector<ComboBlowDef>& blows = combos[size_t(j)].blows;
        for (size_t l = 0; l < blows.size(); ++l) {
            const ModelHit* hit = findModelHit("combo" + std::to_string(j) + "." + std::to_string(l));
            if (!hit || !(hit->end > 0)) continue;
            blows[l].end = hit->end;
            // The next blow begins where this one ends, so an end of 0.40 for blow 0 also makes
            // 0.40 the start of blow 1.
            if (l + 1 < blows.size()) blows[l + 1].start = hit->end;
        }
    }

    // Runs after the model's hits so that an override wins over their times. Within a combo it
    // moves only the outer edges, the first blow's start and the last blow's end; the joints
    // between blows stay as set above.
    for (const auto& [name, o] : tables.clipOverrides) {
        for (CharacterClip& c : clips) {
            if (c.name != name) continue;
            if (o.start >= 0) c.start = o.start;
            if (o.end >= 0) c.end = o.end;
        }
        for (int32_t j = 0; j < comboCount && j < 5; ++j) {
            std::vector<ComboBlowDef>& blows = combos[size_t(j)].blows;
            if (tables.comboMotionNames[size_t(j)] != name || blows.empty()) continue;
            if (o.start >= 0) blows.front().start = o.start;
            if (o.end >= 0) blows.back().end = o.end;
        }
    }

    // Each window spans a combo from its first blow's start to its last blow's end. Only the first
    // five combos can have a motion, hence the j < 5 bound.
    std::vector<ClipWindow> windows;
    for (int32_t j = 0; j < comboCount && j < 5; ++j) {
        const int32_t motion = comboMotions[size_t(j)];
        const std::vector<ComboBlowDef>& blows = combos[size_t(j)].blows;
        if (motion < 0 || blows.empty()) continue;
        windows.push_back({clips[size_t(motion)].modelClip, blows.front().start, blows.back().end,
                           tables.comboMotionNames[size_t(j)]});
    }
    prepareClips(windows);

    const GameContext* ctx = context();
    // The analysis indexes the model's animations with the jump's modelClip, so that must not be
    // negative.
    if (ctx && ctx->gameplay.jumpBlowPlay && moveClip(kJump).modelClip >= 0) jumpKickAnalysis();

    if (startFacing > 3.1416f) startFacing -= 6.2832f;
    heading = control.wantedFacing = startFacing;
    headingCos = std::cos(heading);
    headingSin = std::sin(heading);
    position = start;
    control.prevDrawn = bodyPoint = start;
    const StagePlayerSlot* s = slot();
    // The slot's life gets 8 added and is capped at 100, so 50 starts as 58 and 95 as 100. The
    // 64-bit sum keeps a very large int from overflowing.
    life = int32_t(std::min<int64_t>(100, int64_t(s ? s->life : 100) + 8)); // a slot's life may be any int
    points = s ? s->points : 0;

    poseAt(moveSlots[kGuard], 0);
    orient();

    {
        const int32_t bones[6] = {lFootBone, rFootBone, pelvisBone, rHandBone, lHandBone, headBone};
        float low = 1e30f;
        for (int32_t b : bones) low = std::min(low, bonePosition(b).y);
        restLowestHeight = low;
    }

    const Vec3 p = bonePosition(pelvisBone);
    const float f = bonePosition(lFootBone).y;
    // The anchor cancels the pelvis's x and z and the left foot's height, so the pelvis stands
    // over position with the foot at its level. A pelvis at (0.1, 0.9, 0) and a foot at 0.05 give
    // (-0.1, -0.05, 0), and footBelowPelvis becomes -0.85.
    rootAnchor = {-p.x, -f, -p.z};
    position.y += def->translationY;
    // The same offset goes into position.y and floorHeight, so aboveFloor() starts at start.y.
    height.floorHeight = def->translationY;
    height.footBelowPelvis = f - p.y;
    modelOrigin = position + rootAnchor;
    liftFeet(true, 0, true);
    bodyPoint = bonePosition(pelvisBone);
    head.wanted = head.angle = heading;

    gfx.finisherLight.type = render::LightType::Point;
    gfx.finisherLight.range = 2.0f;
    gfx.flashLight = gfx.finisherLight;

    if (const auto* frames = static_cast<const render::GfxSet*>(world.gfxFrames)) {
        for (int i = 0; i < 8; ++i) {
            HeroSpark& spark = gfx.sparks[size_t(i)];
            spark.track = render::GfxTrack::create();
            render::setupGfxTrack(*frames, *spark.track, i);
            // reportBlow starts sparks in slots 0 to 4 and 7, so these tracks become hit sparks; 5
            // and 6 keep the kind that setupGfxTrack gave them.
            if (i <= 4 || i == 7) spark.track->setKind(render::EffectKind::HitSpark);
        }
        for (auto& track : gfx.dust) {
            track = render::GfxTrack::create();
            render::setupGfxTrack(*frames, *track, 5);
        }
        gfx.trails.build(*frames, def->id);
        tables.holdJumpSlam = block.value("holdJump", std::string()) == "slam";
        if (def->id == "alfred" && stage->context) {
            gfx.shells = std::make_unique<PolygonalGfx>();
            gfx.shells->load(*stage->context, "poligonalgfx1.x", 1, 0.112f);
        }
    }
    for (HeroSpark& spark : gfx.sparks)
        if (spark.track) spark.track->setVisible(false);
    for (auto& track : gfx.dust)
        if (track) track->setVisible(false);

    logInfo("hero {} (player {}) created at ({:.2f},{:.2f},{:.2f}) life {}", def->id, player + 1, start.x, start.y,
            start.z, life);
}

Hero::~Hero() = default;

StagePlayerSlot* Hero::slot() {
    return stage && playerIndex >= 0 && playerIndex < 4 ? &stage->slots[playerIndex] : nullptr;
}

CharacterClip& Hero::moveClip(int32_t slotIndex) {
    return clip(slotIndex >= 0 && slotIndex < kHeroMoves ? moveSlots[size_t(slotIndex)] : -1);
}

int32_t Hero::limbBone(int32_t limb) const { return limb >= 0 && limb < 8 ? tables.limbs[size_t(limb)] : rHandBone; }

float Hero::characterConstant(const char* name, float def_) const {
    if (!def) return def_;
    auto it = def->constants.find(name);
    return it == def->constants.end() ? def_ : it->second;
}

// For each jump kick played as its clip: where its fall hands back to the jump clip and
// when its lowest point reaches the floor, measured on the model at 1/60 s steps.
void Hero::jumpKickAnalysis() {
    // Measures on a local scratch pose that hides the hero's own member of the same name, so the
    // drawn pose is untouched. Kick and jump clips are sampled at the same time values, as if on
    // one clock.
    const scene::Model& m = *model();
    const CharacterClip& jump = moveClip(kJump);
    const scene::Model::Animation& j = m.animations[size_t(jump.modelClip)];
    const float e = jump.end;
    scene::Pose pose = m.restPose();
    // The reference height is the jump clip's pelvis when its hit window ends. A kick hands over
    // once its own pelvis has sunk to this height.
    const float h = pelvisHeightOf(m, j, jump.endHit, pose, pelvisBone);
    const int32_t bones[6] = {lFootBone, rFootBone, pelvisBone, rHandBone, lHandBone, headBone};
    constexpr float kStep = 1.0f / 60;
    for (int k = 0; k < 3; ++k) {
        JumpKickPlay& p = tables.kickPlay[size_t(k)];
        const CharacterClip& c = moveClip(kJumpKick1 + k);
        if (!p.plays || c.modelClip < 0) continue;
        const scene::Model::Animation& a = m.animations[size_t(c.modelClip)];
        // Steps from the kick's exit until the pelvis is down to h or the jump clip ends; an exit
        // at or past that end is kept as it is.
        float t = p.exit;
        while (t < e && pelvisHeightOf(m, a, t, pose, pelvisBone) > h) t += kStep;
        p.handover = t;
        p.handoverPelvis = pelvisHeightOf(m, a, t, pose, pelvisBone);
        // Height lost over one step times 60 steps a second, positive when falling: a drop from
        // 0.80 to 0.75 gives 3.0 per second.
        p.handoverFallSpeed = (p.handoverPelvis - pelvisHeightOf(m, a, t + kStep, pose, pelvisBone)) * 60;
        p.onFloor = e;
        // The first step where the kick's lowest bone is within 0.05 of the jump clip's at the
        // same time counts as touching down. If none is found, onFloor stays at the jump clip's
        // end.
        for (float u = p.exit; u <= e; u += kStep)
            if (lowestOf(m, a, u, pose, bones) <= lowestOf(m, j, u, pose, bones) + 0.05f) {
                p.onFloor = u;
                break;
            }
        logInfo(
            "hero {}: {} played as its clip: entry {:.3f} s, exit {:.3f} s (frames {:.1f}, {:.1f}), blends {:.3f} / "
            "{:.3f} s, pace x{:.2f}, on the floor at frame {:.1f}, landing x{:.2f} (the fall handed over at frame "
            "{:.1f}, its pelvis {:.3f} m)",
            def->id, c.name, p.entry, p.exit, p.entry * 30, p.exit * 30, p.blendIn, p.blendOut, p.pace, p.onFloor * 30,
            p.landPace, p.handover * 30, p.handoverPelvis);
    }
}

// Elements 12 to 14 hold the matrix's translation. A bone outside the pose gives a default Vec3,
// so lowestPoint needs no range test of its own.
Vec3 Hero::modelBone(int32_t bone) const {
    if (bone < 0 || size_t(bone) >= pose.world.size()) return {};
    const float* e = pose.world[size_t(bone)].m;
    return {e[12], e[13], e[14]};
}

Vec3 Hero::placedBone(int32_t bone) const { return modelBone(bone) + position + rootAnchor; }

// Hands back through which a position in the list below, 0 to 5, not a bone index. The strict
// comparison keeps the earlier entry on a tie, so the left foot wins over the right at equal
// height.
float Hero::lowestPoint(int32_t* which) const {
    const int32_t bones[6] = {lFootBone, rFootBone, pelvisBone, rHandBone, lHandBone, headBone};
    float low = 1e30f;
    for (int i = 0; i < 6; ++i) {
        const float y = modelBone(bones[i]).y;
        if (y < low) {
            low = y;
            if (which) *which = i;
        }
    }
    return low;
}

} // namespace vorn::gameplay
