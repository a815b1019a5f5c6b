#pragma once
// The screens between stages: a chapter of the story (pictures with a typed caption, then the
// map of the city on which the players' points are tallied and the camera glides on to the
// next district), and the credits roll, after the last chapter or on its own.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/math.h"
#include "app/game/edition.h"
#include "app/game/game_state.h"
#include "frontend/fade_timer.h"
#include "frontend/material_variants.h"
#include "frontend/menu_keys.h"
#include "frontend/node_drawer.h"
#include "render/bitmap_font.h"
#include "render/world/classic_material.h"

namespace vorn {
struct PlayerSlot;
namespace gl {
class Texture;
}
namespace scene {
class Model;
}
namespace render {
struct MeshInstance;
}
} // namespace vorn

namespace vorn::frontend {

// Every this many points a player gains a life.
inline constexpr int kPointsPerLife = 300000;

// Whether points going from `from` to `to` reach a multiple of kPointsPerLife that `from` had
// not reached.
bool reachesNewLife(int from, int to);
// Adds the points to the slot; the slot gains one life (at most) when they reach a new multiple.
void addPoints(PlayerSlot& slot, int amount);

// The count of the map screen: each player's points climb by the stage bonus (step 0), then by
// the bonus for the life kept (step 1), until done (step 2), at 5000 points a second.
struct PointsTally {
    static constexpr float kPointsPerSecond = 5000;

    int step = 0;
    int stageBonus = 0;
    int bonusLeft = 0; // the part of the stage bonus still shown as "+"
    int slotCount = 0; // the active slots counted
    std::array<int, 4> shown{};
    std::array<int, 4> lifeBonus{};
    float carry = 0; // the fraction of a point carried to the next frame

    // Starts the count over the first `count` slots: each shows its points, then gains the stage
    // bonus (with the extra-life rule); its life bonus is its life x 150.
    void begin(PlayerSlot* slots, int count, int bonus);
    // One frame of the step in force: true when this frame finished the count (step 2 begun).
    bool advance(PlayerSlot* slots, float dt, bool confirm);

private:
    void endStageStep(PlayerSlot* slots);
};

// A picture or texture of the story screens from the texture cache; null when missing or when
// the name would leave the texture folders (refused with a warning).
gl::Texture* storyTexture(GameContext& ctx, const std::string& name);

// The camera and the stage bonus of a chapter's map screen (chapters 0..4).
struct ChapterView {
    int bonus = 0;
    Vec3 eyeStart, eyeEnd, targetStart, targetEnd;
};
// The chapter's row; a row of zeros for chapter 5 and others.
ChapterView chapterView(int chapter);

// The lines of the credits: the configuration's when it has some, else the built-in list.
const std::vector<CreditLine>& creditLines(const GameContext& ctx);
// 20 plus the sum of the lines' spacings.
float creditsHeight(const GameContext& ctx);
// Where the roll stands on the screen for its scroll position: it scrolls until the logo
// stands in the middle of the screen and holds it there for the rest of the roll.
float creditsShownY(const GameContext& ctx, float creditsY);

class StoryState : public GameState {
public:
    static constexpr int kCreditsMode = 6;
    enum Phase { Pictures = 0, MapScreen = 1, Credits = 2, Finished = 3 };

    explicit StoryState(int mode);
    ~StoryState() override;

    const char* name() const override { return mode_ == kCreditsMode ? "credits" : "story"; }
    void enter(GameContext& ctx) override;
    void exit(GameContext& ctx) override;
    void update(GameContext& ctx, float dt, float ticks) override;
    void render(GameContext& ctx) override;

    int mode() const { return mode_; }
    int phase() const { return phase_; }
    int pictureCount() const { return int(pictures_.size()); }
    int pictureIndex() const { return pictureIndex_; }
    const std::string& pictureName() const;
    int typedChars() const { return typedChars_; }
    float creditsY() const { return creditsY_; }
    const PointsTally& tally() const { return tally_; }
    float slide() const { return slide_; }
    bool mapMade() const { return mapMade_; }
    int districtState(int index) const { return districtState_[size_t(index)]; }
    bool districtShown(int index) const { return districtShown_[size_t(index)]; }
    Vec3 eye() const { return eye_; }
    const std::string& title() const { return title_; }
    const std::string& nextStageName() const { return nextStageName_; }
    int tallyVoice() const { return tallyVoice_; }

private:
    struct District {
        int houses = -1, plants = -1, streets = -1, pavements = -1, concrete = -1, extras = -1, arrows = -1;
    };

    void finish(GameContext& ctx);
    void showPicture(GameContext& ctx, int index);
    void startCredits();
    void takeReviewShots(GameContext& ctx);
    const std::string& caption(GameContext& ctx) const;

    // The map screen.
    void buildMapScene(GameContext& ctx);
    void openMapScreen(GameContext& ctx);
    // One frame of the map screen; false when it finished the state.
    bool updateMap(GameContext& ctx, float dt, float ticks);
    void countEnded(GameContext& ctx);
    void glideCamera(float ticks);
    void drawPoints(GameContext& ctx);
    void drawLine(render::RenderWorld& world, int font, std::string_view text, float x, float y, float spacing,
                  uint32_t colour) const;
    // A dark box under the line drawn from quad first on (the classic pipeline's map screen).
    void backLine(render::RenderWorld& world, size_t first) const;
    void tintNode(int node, render::MeshInstance& instance);
    // The district (0..5) whose node of that kind it is, or -1.
    int districtOf(int node, int District::*kind) const;
    bool isDistrictPart(int node, int district) const;

    void drawCredits(GameContext& ctx);

    int mode_;
    int phase_ = Pictures;
    int pictureIndex_ = 0;
    std::vector<std::string> pictures_;
    FadeTimer pictureFade_;
    const gl::Texture* picture_ = nullptr;
    float typeTimer_ = 0;
    int typedChars_ = 0;
    float creditsY_ = 500;
    const gl::Texture* logo_ = nullptr;
    bool mapMade_ = false;
    bool finished_ = false;

    std::unique_ptr<scene::Model> mapModel_;
    NodeDrawer drawer_;
    MaterialVariants variants_;
    std::string title_, nextStageName_;
    PointsTally tally_;
    float slide_ = 0, holdTime_ = 0;
    float blink_ = 1;
    bool blinkUp_ = false;
    float mapTime_ = 0, doneTime_ = 0;
    Vec3 eyeStart_, eyeEnd_, eye_, targetStart_, targetEnd_, target_;
    MeshMaterial currentDistrict_, doneDistrict_, currentArrows_, doneArrows_, floor_;
    bool pulseDown_ = true;
    std::array<District, 6> districts_{};
    std::array<int, 6> districtState_{};
    std::array<bool, 6> districtShown_{};
    std::vector<int> waterNodes_, floorNodes_;
    std::array<gl::Texture*, 13> waterFrames_{};
    int waterFrame_ = 0;
    float waterTimer_ = 0;
    int tallySound_ = -1;
    int tallyVoice_ = -1;

    MenuKeys menuKeys_;
    BitmapFont captionFont_, titleFont_, promptFont_;
    bool continuePrompt_ = false;
    float promptTime_ = 0;
    bool autoplay_ = false;
    int lastShotPicture_ = -1;
    bool mapShot_ = false, creditsShot_ = false, logoShot_ = false;
};

} // namespace vorn::frontend
