#pragma once
// The menu driven frame by frame through its keys without a window: the frame step, waiting
// for its moves to end, a key press and a player's button press.
#include <memory>

#include "app/device/input.h"
#include "frontend/menu_state.h"
#include "frontend/state_context.h"

namespace vorn::test {

struct MenuDriver : StateContext {
    static constexpr float kFrame = 1.0f / 60;
    std::unique_ptr<frontend::MenuState> menu;

    // Enters a new menu and lets it warm.
    void startMenu(bool graphics = false) {
        menu = std::make_unique<frontend::MenuState>(graphics);
        menu->enter(ctx);
        for (int i = 0; i < 10 && menu->warming(); ++i) frame();
    }
    void frame(float dt = kFrame) {
        menu->update(ctx, dt, dt / 0.0125f);
        input.keysPrev = input.keys;
        world.clear();
        menu->render(ctx);
    }
    // Frames until the menu takes input again (the moves a page asks for start in the next frame).
    void settle() {
        frame();
        for (int i = 0; i < 3000 && (menu->animator().busy() || menu->transition()); ++i) frame();
        frame();
    }
    void key(Key k) {
        input.keys[size_t(k)] = 1;
        frame();
        input.keys[size_t(k)] = 0;
        settle();
    }
    // One press of a player's button or direction, held for a frame.
    void press(int player, uint8_t PlayerInput::*action) {
        input.actions[size_t(player)].*action = 1;
        frame();
        input.actions[size_t(player)].*action = 0;
        frame();
    }
};

} // namespace vorn::test
