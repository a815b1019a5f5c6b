#pragma once
// The menu's keys of one frame: presses (a level that is on now and was off the frame
// before) of the menu's own keys and of each player's directions, and the levels they are
// told from.
#include <array>
#include <cstdint>

namespace vorn {
class Input;
}

namespace vorn::frontend {

struct MenuKeys {
    uint8_t confirm = 0, back = 0, up = 0, down = 0, escape = 0;                      // pressed this frame
    std::array<uint8_t, 4> upPressed{}, downPressed{}, rightPressed{}, leftPressed{}; // per player
    std::array<uint8_t, 4> punchHeld{}; // per player: the level, not a press
    uint8_t prevConfirm = 0, prevBack = 0, prevUp = 0, prevDown = 0, prevEscape = 0;
    std::array<uint8_t, 4> prevUpLevel{}, prevDownLevel{}, prevRightLevel{}, prevLeftLevel{};

    // Every previous level on: nothing counts as pressed until it has been let go once.
    void holdAll();
};

// This frame's presses from the keyboard and the players' actions. Confirm is Return or
// keypad Enter, and with padsConfirm any player's super blow or punch too; back is Escape
// or any player's kick; up and down the arrow keys or any player's direction.
void readMenuKeys(MenuKeys& keys, const Input& input, bool padsConfirm);

} // namespace vorn::frontend
