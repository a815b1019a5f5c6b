#pragma once
// Keyboard keys by their position on the keyboard, as the game names them. The values are the
// USB HID usage codes of the keys (those SDL's scancodes use), so bindings files and scripted
// input name the same keys.
namespace vorn {

enum class Key : int {
    A = 4,
    Num1 = 30, // the digit keys of the main block, 1 to 9 then 0
    Num2 = 31,
    Num3 = 32,
    Num4 = 33,
    Num5 = 34,
    Num6 = 35,
    Num7 = 36,
    Num8 = 37,
    Num9 = 38,
    Num0 = 39,
    Return = 40,
    Escape = 41,
    Backspace = 42,
    Tab = 43,
    Space = 44,
    F1 = 58,
    F2 = 59,
    F3 = 60,
    F4 = 61,
    F5 = 62,
    F6 = 63,
    F7 = 64,
    F8 = 65,
    F9 = 66,
    F10 = 67,
    F11 = 68,
    F12 = 69,
    Pause = 72,
    Home = 74,
    Right = 79,
    Left = 80,
    Down = 81,
    Up = 82,
    KeypadEnter = 88,
};

} // namespace vorn
