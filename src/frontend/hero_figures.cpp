/*
 * Loads a hero's model, keeps its pose moving and places it on its spot. load hands the model to
 * setUp, which fills the clip times, mouth data and voices that select and animate then use, so a
 * successful set-up must come before either. A pose starts from rest_, has clips sampled or
 * blended into it, and gets its final matrices from place, which uses the offsets pelvisOffset
 * last measured. SelectionPictures stands apart and steps round a hero's skin names.
 */
#include "frontend/hero_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "frontend/heroes.h"
#include "gl/texture_cache.h"
#include "scene/animation.h"
#include "scene/model.h"

namespace vorn::frontend {
namespace {

constexpr float kMouthRamp = 0.08f; // seconds the mouth takes to open or close
constexpr int kGuardLoops = 6;      // short loops before the guard clip runs on to its hit time
constexpr int kGuardIndex = 0, kSelectedIndex = 38;

Vec3 translationOf(const Mat4& m) { return {m[12], m[13], m[14]}; }

} // namespace

// Takes the widest opening among the clip's intervals and eases it at both ends. For an interval
// from 1.0 to 2.0, t = 1.02 gives l = 0.25 and a level of about 0.16. An interval shorter than
// 0.16 s never opens the mouth fully by itself. An unknown clip gives 0.
float mouthLevel(const MouthClips& clips, std::string_view clip, float t) {
    const auto found = clips.find(std::string(clip));
    if (found == clips.end() || found->second.empty()) return 0;
    float l = 0;
    for (const auto& [from, to] : found->second) l = std::max(l, std::min(to - t, t - from) / kMouthRamp);
    l = std::min(l, 1.0f);
    return (3 - 2 * l) * l * l;
}

HeroFigures::HeroFigures() = default;
HeroFigures::~HeroFigures() = default;

bool HeroFigures::load(GameContext& ctx, int hero, float yaw, const Vec3& spot) {
    if (hero < 0 || hero >= kHeroCount) return false;
    const std::string name = heroTable()[size_t(hero)].name;
    auto model = std::make_unique<scene::Model>();
    if (!ctx.assets || !ctx.textures ||
        !model->load(ctx.assets->modelPath("characters", name + ".skn"), *ctx.textures)) {
        logWarn("frontend: cannot load hero {}", name);
        return false;
    }
    return setUp(ctx, std::move(model), hero, yaw, spot);
}

bool HeroFigures::setUp(GameContext& ctx, std::unique_ptr<scene::Model> model, int hero, float yaw, const Vec3& spot) {
    if (!model || hero < 0 || hero >= kHeroCount) return false;
    const HeroRow& row = heroTable()[size_t(hero)];
    const std::string name = row.name;
    model_ = std::move(model);
    hero_ = hero;
    rest_ = model_->restPose();
    pose_ = rest_;
    pelvis_ = model_->findNode("BIP01 PELVIS");
    leftFoot_ = model_->findNode("BIP01 L FOOT");
    readMouth();
    skin_ = name + ".bmp";
    voices_[0] = voices_[1] = -1;
    if (ctx.audio && ctx.assets)
        for (int k = 0; k < 2; ++k)
            voices_[k] = ctx.audio->loadSound(ctx.assets->soundPath("h" + name + "v" + std::to_string(3 + k) + ".wav"));
    // The times are defaults that readClipTimes may replace, so the clocks are set to start only
    // after it.
    guard_ = {model_->findAnimation("guard"), 0, 0.833f, 6.667f, 0};
    selectedClip_ = {model_->findAnimation("selected"), 0, 1.5f, 0, 0};
    readClipTimes(ctx);
    guard_.time = guard_.start;
    selectedClip_.time = selectedClip_.start;
    guardLoops_ = 0;
    selected_ = false;
    blend_ = 0;
    // One turn is taken off a yaw above half a turn: 4.7 becomes about -1.58.
    yaw_ = yaw > 3.1416f ? yaw - 6.2832f : yaw;
    spot_ = spot;
    lift_ = row.figureLift;
    if (guard_.animation >= 0) scene::sampleAnimation(*model_, model_->animations[size_t(guard_.animation)], 0, pose_);
    pelvisOffset();
    place();
    return true;
}

// Fills jaw_ last, because animate turns the jaw whenever jaw_ is 0 or more: a return or exception
// before that leaves it at -1 and animate does not touch the jaw.
void HeroFigures::readMouth() {
    jaw_ = -1;
    mouthClips_.clear();
    const int root = scene::rootBoneIndex(*model_);
    const int jaw = model_->findNode("BIP01 JAW");
    if (root < 0 || jaw < 0 || model_->nodes[size_t(root)].extras.empty()) return;
    try {
        const nlohmann::json extras = nlohmann::json::parse(model_->nodes[size_t(root)].extras);
        const auto mouth = extras.find("mouth");
        if (mouth == extras.end() || !mouth->is_object()) return;
        const auto axis = mouth->find("axis");
        if (axis == mouth->end() || !axis->is_array() || axis->size() != 3 ||
            !std::all_of(axis->begin(), axis->end(), [](const auto& e) { return e.is_number(); }))
            return;
        MouthClips clips;
        if (const auto c = mouth->find("clips"); c != mouth->end() && c->is_object())
            for (const auto& [clip, pairs] : c->items()) {
                if (!pairs.is_array()) continue;
                auto& list = clips[clip];
                for (const auto& p : pairs)
                    if (p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number())
                        list.emplace_back(p[0].get<float>(), p[1].get<float>());
            }
        mouthAngle_ = mouth->value("angle", 0.0f);
        // The file's frame is mirrored across Z: a rotation axis turns as a quaternion does.
        mouthAxis_ = {-(*axis)[0].get<float>(), -(*axis)[1].get<float>(), (*axis)[2].get<float>()};
        mouthClips_ = std::move(clips);
        jaw_ = jaw;
    } catch (const std::exception&) {
        // Unreadable mouth data: the figure keeps its jaw still.
        mouthClips_.clear();
        jaw_ = -1;
    }
}

void HeroFigures::readClipTimes(GameContext& ctx) {
    if (!ctx.assets) return;
    const std::string display = heroTable()[size_t(hero_)].displayName;
    nlohmann::json doc;
    std::string error;
    if (!readJsonFile(ctx.assets->gamedataPath("raw/characters/" + display + ".raw.json"), doc, error)) {
        // A file that cannot be opened is no cause for a warning: the default times stay.
        if (error != "cannot open") logWarn("frontend: {} gamedata unreadable ({})", display, error);
        return;
    }
    try {
        // Works on copies, so a value of the wrong type, which throws, leaves both clips with
        // their defaults and not half changed.
        FigureClip guard = guard_, selected = selectedClip_;
        if (const auto anims = doc.find("anims"); anims != doc.end() && anims->is_array())
            for (const nlohmann::json& a : *anims) {
                if (!a.is_object() || !a.contains("index")) continue;
                const int index = jsonInt(a.at("index"));
                FigureClip* clip = index == kGuardIndex ? &guard : index == kSelectedIndex ? &selected : nullptr;
                if (!clip) continue;
                clip->start = a.value("start", clip->start);
                clip->end = a.value("end", clip->end);
                clip->hitTime = a.value("hitTime", clip->hitTime);
            }
        guard_ = guard;
        selectedClip_ = selected;
    } catch (const std::exception& e) {
        logWarn("frontend: {} gamedata unreadable ({})", display, e.what());
    }
}

Mat4 HeroFigures::turn() const { return Mat4::rotationY(yaw_); }

Vec3 HeroFigures::pelvisPosition() const {
    if (pelvis_ < 0 || size_t(pelvis_) >= pose_.world.size()) return spot_;
    return translationOf(pose_.world[size_t(pelvis_)]);
}

// Uses the turn without the spot, so the positions read are offsets from the figure's own origin.
// Their negatives let place put the pelvis over the spot and the left foot at its height plus
// lift_: a pelvis at x = 0.2 gives pelvisX_ = -0.2. This overwrites the world matrices, so place
// must follow before they are read.
void HeroFigures::pelvisOffset() {
    model_->computeMatrices(pose_, turn());
    pelvisX_ = pelvisZ_ = 0;
    if (pelvis_ >= 0) {
        const Vec3 p = translationOf(pose_.world[size_t(pelvis_)]);
        pelvisX_ = -p.x;
        pelvisZ_ = -p.z;
    }
    if (leftFoot_ >= 0) footY_ = -translationOf(pose_.world[size_t(leftFoot_)]).y;
}

void HeroFigures::place() {
    const Mat4 t = translation({spot_.x + pelvisX_, spot_.y + lift_ + footY_, spot_.z + pelvisZ_});
    model_->computeMatrices(pose_, multiply(turn(), t));
}

void HeroFigures::select(GameContext& ctx) {
    // Read before pose_ is rebuilt: once a selected clip is fully blended in, it may have carried
    // the pelvis away from the spot, and a new selection starts there.
    const Vec3 p = pelvisPosition();
    spot_.x = p.x;
    spot_.z = p.z;
    selected_ = true;
    blend_ = 0;
    selectedClip_.time = selectedClip_.start;
    pose_ = rest_;
    if (selectedClip_.animation >= 0)
        scene::sampleAnimation(*model_, model_->animations[size_t(selectedClip_.animation)], selectedClip_.time, pose_);
    // blend_ is 0 here, so the guard's weight is 1, as 1 - blend_ gives in animate.
    if (guard_.animation >= 0)
        scene::blendAnimation(*model_, model_->animations[size_t(guard_.animation)], guard_.time, 1, pose_);
    pelvisOffset();
    place();
    const int r = std::abs(std::rand());
    const SoundId voice = voices_[r % 2];
    if (voice >= 0 && ctx.audio) ctx.audio->playSound(voice, 0, 0, 0, false);
}

void HeroFigures::animate(float dt) {
    // The current clip and its mouth are read at the times before this step, so a selection's
    // first frame uses the clip's start.
    const float guardBefore = guard_.time, selectedBefore = selectedClip_.time;
    if (selected_) {
        // Goes from 0 to 1 in half a second.
        blend_ = std::min(1.0f, blend_ + 2 * dt);
        if (selectedClip_.time < selectedClip_.end) selectedClip_.time += dt;
    } else {
        guard_.time += dt;
        // With the default times the guard plays 0 to 0.833 s six times, then once from 0 to 6.667
        // s, and the count begins again.
        if (guardLoops_ < kGuardLoops) {
            if (guard_.time > guard_.end) {
                guard_.time = guard_.start;
                ++guardLoops_;
            }
        } else if (guard_.time > guard_.hitTime) {
            guard_.time = guard_.start;
            guardLoops_ = 0;
        }
    }
    pose_ = rest_;
    const FigureClip& current = selected_ ? selectedClip_ : guard_;
    if (current.animation >= 0)
        scene::sampleAnimation(*model_, model_->animations[size_t(current.animation)],
                               selected_ ? selectedBefore : guardBefore, pose_);
    // While selected_ is set the guard's clock stands still, so the selection blends out of one
    // frozen guard pose.
    if (blend_ < 1 && guard_.animation >= 0)
        scene::blendAnimation(*model_, model_->animations[size_t(guard_.animation)], guard_.time, 1 - blend_, pose_);
    if (jaw_ >= 0) {
        float k = selected_ ? mouthLevel("selected", selectedBefore) : mouthLevel("guard", guardBefore);
        // The guard's mouth fades with the blend, so a mouth open at the moment of selection does
        // not snap shut.
        if (selected_ && blend_ < 1) k = std::max(k, (1 - blend_) * mouthLevel("guard", guard_.time));
        const float half = k * mouthAngle_ / 2, s = std::sin(half);
        // A quaternion with the real part first; it replaces the clip's own jaw rotation. An angle
        // of 0.4 with k = 0.5 gives half = 0.1, a turn of 0.2; k = 0 gives no rotation.
        pose_.rotations[size_t(jaw_)] = {std::cos(half), s * mouthAxis_.x, s * mouthAxis_.y, s * mouthAxis_.z};
        if (selected_ && switches::on(Switch::TraceMouth))
            logInfo("selection mouth {} t {:.3f} k {:.3f}", heroTable()[size_t(hero_)].name, selectedBefore, k);
    }
    // After the blend the offsets stay as they are, so the selected clip's own travel moves the
    // figure instead of being cancelled.
    if (blend_ < 1) pelvisOffset();
    place();
}

float HeroFigures::mouthLevel(std::string_view clip, float t) const {
    return frontend::mouthLevel(mouthClips_, clip, t);
}

void SelectionPictures::load(const AssetLocator& assets, const std::string& hero) {
    names_.clear();
    index_ = 0;
    const std::string intro = hero + "intro.bmp";
    for (const std::string& name : assets.textureNames())
        if (name.size() > hero.size() && name.size() > 3 && name.starts_with(hero) && name.ends_with(".bmp") &&
            name != intro)
            names_.push_back(name);
    // names_ is not left empty, which next and previous rely on: one takes a remainder by its
    // size, the other subtracts 1 from it.
    if (names_.empty()) reset(hero);
}

void SelectionPictures::reset(const std::string& hero) {
    names_ = {hero + ".bmp"};
    index_ = 0;
}

const std::string& SelectionPictures::next() {
    index_ = (index_ + 1) % names_.size();
    return names_[index_];
}

const std::string& SelectionPictures::previous() {
    index_ = index_ == 0 ? names_.size() - 1 : index_ - 1;
    return names_[index_];
}

} // namespace vorn::frontend
