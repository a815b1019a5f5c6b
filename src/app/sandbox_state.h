#pragma once
// The minimal "sandbox" game state: the first stage's scenery and the hero "max" walking
// about in it under a fixed camera, with the title text, the name of the playing clip and
// music. It runs the whole chain of models, poses, render world, 2D text, input and audio
// without any gameplay.
#include <memory>

#include "app/core/math.h"
#include "app/game/game_state.h"
#include "render/bitmap_font.h"
#include "scene/model.h"
#include "scene/pose.h"

namespace vorn {

class SandboxState : public GameState {
public:
    ~SandboxState() override;
    const char* name() const override { return "sandbox"; }
    void enter(GameContext& ctx) override;
    void exit(GameContext& ctx) override;
    void update(GameContext& ctx, float dt, float ticks) override;
    void render(GameContext& ctx) override;

    // The playing clip's name; empty when the hero has no animations.
    const char* clipName() const;

    std::unique_ptr<scene::Model> stage;
    std::unique_ptr<scene::Model> hero;
    scene::Pose stagePose;
    scene::Pose heroPose;
    BitmapFont font;
    int clip = 0;
    float clipTime = 0;
    Vec3 position{0, 0, -8};
    float heading = 0;
};

std::unique_ptr<GameState> makeSandboxState();

} // namespace vorn
