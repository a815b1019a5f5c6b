/*
 * Samples the keyboard and the players' actions once per call and turns held levels into presses
 * that last one call. Each key owns a previous level inside MenuKeys, which the edge test reads
 * and then overwrites, so a second call with the same input would report no presses. Calling
 * holdAll first makes keys that are already down count as old.
 */
#include "frontend/menu_keys.h"

#include "app/device/input.h"

namespace vorn::frontend {
namespace {

// A press: on now, off before; the previous level takes the level of now.
uint8_t edge(bool now, uint8_t& previous) {
    const uint8_t pressed = now && !previous;
    previous = now;
    return pressed;
}

} // namespace

void MenuKeys::holdAll() {
    prevConfirm = prevBack = prevUp = prevDown = prevEscape = 1;
    prevUpLevel.fill(1);
    prevDownLevel.fill(1);
    prevRightLevel.fill(1);
    prevLeftLevel.fill(1);
}

void readMenuKeys(MenuKeys& k, const Input& input, bool padsConfirm) {
    bool confirm = input.keyDown(Key::Return) || input.keyDown(Key::KeypadEnter);
    // Escape feeds both back and escape, each with its own previous level; a kick raises back
    // alone, so a page can answer to Escape without answering to kicks.
    bool back = input.keyDown(Key::Escape);
    bool up = input.keyDown(Key::Up);
    bool down = input.keyDown(Key::Down);
    for (const PlayerInput& a : input.actions) {
        if (padsConfirm && (a.superBlow || a.punch)) confirm = true;
        if (a.kick) back = true;
        if (a.up) up = true;
        if (a.down) down = true;
    }
    k.confirm = edge(confirm, k.prevConfirm);
    k.back = edge(back, k.prevBack);
    k.up = edge(up, k.prevUp);
    k.down = edge(down, k.prevDown);
    k.escape = edge(input.keyDown(Key::Escape), k.prevEscape);
    for (size_t p = 0; p < 4; ++p) {
        const PlayerInput& a = input.actions[p];
        k.upPressed[p] = edge(a.up, k.prevUpLevel[p]);
        k.downPressed[p] = edge(a.down, k.prevDownLevel[p]);
        k.rightPressed[p] = edge(a.right, k.prevRightLevel[p]);
        k.leftPressed[p] = edge(a.left, k.prevLeftLevel[p]);
        k.punchHeld[p] = a.punch ? 1 : 0;
    }
}

} // namespace vorn::frontend
