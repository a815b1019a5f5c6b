#pragma once
// The heroes as animated figures on the selection page: a figure idles in its guard clip,
// plays its selected clip when a player chooses it, says one of two voice lines and moves
// its jaw with the line; a hero's skins are the textures whose names begin with its name.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/math.h"
#include "app/device/audio.h"
#include "scene/pose.h"

namespace vorn {
class AssetLocator;
struct GameContext;
namespace scene {
class Model;
}
} // namespace vorn

namespace vorn::frontend {

// One clip of a figure, in seconds.
struct FigureClip {
    int animation = -1; // -1: the model has no such clip
    float start = 0, end = 0, hitTime = 0;
    float time = 0;
};

// The open-mouth intervals of a figure's clips, by clip name.
using MouthClips = std::map<std::string, std::vector<std::pair<float, float>>>;

// 0..1: how far the mouth is open at t; it opens over 0.08 s after an interval begins and
// closes over the last 0.08 s before it ends.
float mouthLevel(const MouthClips& clips, std::string_view clip, float t);

class HeroFigures {
public:
    HeroFigures();
    ~HeroFigures();
    HeroFigures(const HeroFigures&) = delete;
    HeroFigures& operator=(const HeroFigures&) = delete;

    // Loads the hero's model (its name + ".skn" in "characters") and sets the figure up
    // at spot, turned by yaw (radians). False, with a warning, when the model does not load.
    bool load(GameContext& ctx, int hero, float yaw, const Vec3& spot);
    // The same set-up for a model already read.
    bool setUp(GameContext& ctx, std::unique_ptr<scene::Model> model, int hero, float yaw, const Vec3& spot);

    // Starts the selected clip from where the figure stands and plays a voice line.
    void select(GameContext& ctx);
    void animate(float dt);
    float mouthLevel(std::string_view clip, float t) const;
    // Poses under the figure's turn alone and measures how far the pelvis and foot stand off.
    void pelvisOffset();
    // The pose's matrices under the figure's placement.
    void place();

    const scene::Model& model() const { return *model_; }
    const scene::Pose& pose() const { return pose_; }
    int hero() const { return hero_; }
    int jaw() const { return jaw_; }
    const FigureClip& guard() const { return guard_; }
    const FigureClip& selectedClip() const { return selectedClip_; }
    int guardLoops() const { return guardLoops_; }
    bool selected() const { return selected_; }
    float blend() const { return blend_; }
    const Vec3& spot() const { return spot_; }
    // The pelvis's world position as posed (the spot without a pelvis).
    Vec3 pelvisPosition() const;
    const std::string& skin() const { return skin_; }
    void setSkin(const std::string& skin) { skin_ = skin; }

private:
    void readMouth();
    void readClipTimes(GameContext& ctx);
    Mat4 turn() const;

    int jaw_ = -1;
    Vec3 mouthAxis_;
    float mouthAngle_ = 0;
    MouthClips mouthClips_;
    std::unique_ptr<scene::Model> model_;
    scene::Pose rest_, pose_;
    int hero_ = 0;
    int pelvis_ = -1, leftFoot_ = -1;
    FigureClip guard_, selectedClip_;
    int guardLoops_ = 0;
    bool selected_ = false;
    float blend_ = 0;
    float yaw_ = 0;
    Vec3 spot_;
    float lift_ = 0;
    float pelvisX_ = 0, pelvisZ_ = 0, footY_ = 0;
    std::string skin_;
    SoundId voices_[2] = {-1, -1};
};

// One hero's skins and the one shown.
class SelectionPictures {
public:
    // Every texture of the index, in its order, that begins with the hero's name, ends in
    // ".bmp" and is not the 2001 intro picture; the hero's own name + ".bmp" when none.
    void load(const AssetLocator& assets, const std::string& hero);
    // The hero's own name + ".bmp" alone.
    void reset(const std::string& hero);
    const std::string& next();
    const std::string& previous();
    const std::vector<std::string>& names() const { return names_; }
    size_t current() const { return index_; }

private:
    std::vector<std::string> names_;
    size_t index_ = 0;
};

} // namespace vorn::frontend
