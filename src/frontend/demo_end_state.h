#pragma once
// The demo's last screen: the story map with the chapter reached, the GAME OVER card, a
// darkening veil and two texts; it reports the end of the demo, waits for a key and goes back
// to the menu.
#include "app/game/game_state.h"
#include "render/bitmap_font.h"

namespace vorn::frontend {

class DemoEndState : public GameState {
public:
    // Keys count from this many seconds on; with autoplay the menu follows after kAutoSeconds.
    static constexpr float kKeySeconds = 3.6f;
    static constexpr float kAutoSeconds = 5.0f;

    const char* name() const override { return "demo_end"; }
    void enter(GameContext& ctx) override;
    void exit(GameContext&) override {}
    void update(GameContext& ctx, float dt, float ticks) override;
    void render(GameContext& ctx) override;

    float elapsed() const { return elapsed_; }
    float keyWait() const { return keyWait_; }

private:
    float elapsed_ = 0;
    float keyWait_ = -1; // seconds since keys are accepted; -1 until then
    bool autoplay_ = false;
    bool leaving_ = false;
    BitmapFont small_, big_, digits_;
};

// Text at x = 320 minus half its width with that spacing and colour, style 0, linear sampling.
void drawCentredText(render::RenderWorld& world, const BitmapFont& font, std::string_view text, float y, float spacing,
                     uint32_t colour);

} // namespace vorn::frontend
