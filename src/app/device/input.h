#pragma once
// Keyboard, game controllers and plain joysticks turned into one PlayerInput per player
// once a frame. Controllers are given to players as they are plugged in; joysticks that SDL
// has no mapping for are read "raw" and join at their first press; scripted steps can press
// keys and drive SDL virtual pads for automated runs. Main thread only.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/device/keys.h"

// The SDL types the device layer keeps per pad; only the device layer's sources see SDL.
union SDL_Event;
struct _SDL_GameController;
typedef struct _SDL_GameController SDL_GameController;
struct _SDL_Joystick;
typedef struct _SDL_Joystick SDL_Joystick;
typedef int32_t SDL_JoystickID;

namespace vorn {

constexpr int kInputPlayers = 4;

// Indexes of PlayerBindings::keyboard.
enum KeyAction : int {
    KeyUp,
    KeyDown,
    KeyRight,
    KeyLeft,
    KeySuperBlow,
    KeyPunch,
    KeyKick,
    KeyJump,
    KeyBackJump,
    KeyRun,
    KeyActionCount
};
// Indexes of PlayerBindings::pad and PlayerBindings::raw.
enum PadAction : int { PadSuperBlow, PadPunch, PadKick, PadJump, PadBackJump, PadRun, PadPause, PadActionCount };

// Controller button codes: 0..20 are SDL's controller buttons, then the two triggers.
constexpr int kPadLeftTrigger = 21;
constexpr int kPadRightTrigger = 22;
constexpr int kPadCodeCount = 23;
constexpr int kPadButtonSlots = 32; // pad buttons kept per player (raw joysticks: 0..31)

struct PlayerBindings {
    std::array<int, KeyActionCount> keyboard{}; // SDL scancodes, 0 = unbound
    std::array<int, PadActionCount> pad;        // controller button codes, -1 = unbound
    std::array<int, PadActionCount> raw;        // raw joystick buttons 0..31, -1 = unbound
    PlayerBindings() {
        pad.fill(-1);
        raw.fill(-1);
    }
    bool operator==(const PlayerBindings&) const = default;
};

// One player's actions for one frame; the stage copies it whole.
struct PlayerInput {
    uint8_t right = 0;
    uint8_t left = 0;
    uint8_t up = 0;
    uint8_t down = 0;
    uint8_t superBlow = 0;
    uint8_t punch = 0;
    uint8_t kick = 0;
    uint8_t jump = 0;
    uint8_t backJump = 0;
    uint8_t run = 0;
    int8_t stickX = 0; // left stick, -127..127, 0 inside the dead zone
    int8_t stickY = 0; // positive is down
};
static_assert(sizeof(PlayerInput) == 12, "PlayerInput is copied as 12 bytes");

struct PadSlot {
    SDL_GameController* controller = nullptr; // null for a raw joystick
    SDL_Joystick* joystick = nullptr;         // the controller's own joystick; null without a pad
    bool axisUsable[2] = {false, false};      // raw joystick axes 0 and 1
    SDL_JoystickID instanceId = -1;
};

enum ScriptedKind : int { ScriptKey = 0, ScriptPad = 1, ScriptRaw = 2, ScriptHat = 3, ScriptStick = 4 };

struct ScriptedStep {
    int kind = ScriptKey;
    int code = 0;   // scancode, controller button code, raw button number or hat bits
    int start = 0;  // the update count at which it begins
    int length = 0; // how many updates it lasts
    float stickX = 0, stickY = 0;
    bool downSent = false, upSent = false; // a key's events for the window's event handling
    bool activeAt(int update) const { return start <= update && update < start + length; }
};

class Input {
public:
    Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Once a frame, after the window's events were pumped.
    void update();

    // Every event of the window's pump comes here; acts on joystick devices added and
    // removed and answers whether it did.
    bool handleEvent(const SDL_Event& event);
    void onDeviceEvent(const SDL_Event& event) { handleEvent(event); }
    void onDeviceAdded(int deviceIndex);
    void onDeviceRemoved(SDL_JoystickID instanceId);

    // One step "kind:name:frames" starting at the next update.
    bool runScriptedInput(std::string_view text);

    bool keyDown(int scancode) const;
    bool keyPressed(int scancode) const;
    bool keyDown(Key key) const { return keyDown(int(key)); }
    bool keyPressed(Key key) const { return keyPressed(int(key)); }
    bool anyKeyDown() const;
    bool anyKeyPressed() const;
    bool pauseHeld() const;
    bool pausePressed() const;

    bool hasPad(int player) const;
    bool isRawPad(int player) const;
    // The seven bindings in use: the raw list for a raw pad, the controller list otherwise.
    std::array<int, PadActionCount>& padButtonMap(int player);
    const std::array<int, PadActionCount>& padButtonMap(int player) const;
    int padButtonCount(int player) const;
    bool padButtonDown(int player, int button) const;

    // Plugs in the virtual pads on the first call and feeds them this update's steps.
    void updateVirtualPads();

    std::array<PlayerBindings, kInputPlayers> bindings;
    std::array<PlayerInput, kInputPlayers> actions;
    std::array<PadSlot, kInputPlayers> pads;
    std::vector<SDL_Joystick*> pendingJoysticks; // raw joysticks that no player has taken yet
    std::array<std::array<uint8_t, kPadButtonSlots>, kInputPlayers> padButtons{};
    std::array<bool, kInputPlayers> pause{};
    std::array<bool, kInputPlayers> pausePrev{};
    std::array<bool, kInputPlayers> stickActive{};
    std::array<uint8_t, 512> keysPrev{};
    std::array<uint8_t, 512> keys{};
    bool anyPad = false;
    bool anyPadPrev = false;
    int updateCount = 0;
    std::vector<ScriptedStep> scriptedSteps;
    bool virtualPadsPlugged = false;
    SDL_Joystick* virtualPad = nullptr;      // the recognised virtual pad
    SDL_Joystick* virtualJoystick = nullptr; // the raw virtual joystick

private:
    void readScriptedKeys();
    // Scripted keys go down and up through the window's events as real keys do (F12, F9,
    // Alt+Return are taken from those): each key's key-down event is queued for the pump
    // before the update in which it is held, its key-up for the pump before the update in
    // which it is let go.
    void queueScriptedKeyEvents();
    bool holdsDevice(SDL_JoystickID id) const;
    void readPlayer(int p);
};

// The stick step of the update: the stick turns active above 8000 from rest and stays active
// above 6000; only while active are the stick bytes filled. Answers the new active state.
bool stickFromAxes(int x, int y, bool wasActive, PlayerInput& out);

// Whether a raw joystick's axis 0 or 1 is read as a direction: not when SDL reports that it
// started far off centre (a trigger resting at one end).
bool rawAxisUsable(bool hasInitialState, int initialState);

// VORN_VIRTUAL_PAD: 0 off, 1 the recognised virtual pad, 2 the raw virtual joystick, 3 both.
int virtualPadMode();
// The same (the switch is read once and kept for the run).
inline int virtualPadSetting() { return virtualPadMode(); }

// Attaches and opens an SDL virtual pad (recognised) or joystick (raw); null on failure.
SDL_Joystick* createVirtualPad(bool recognised);

bool controllerIgnoredByHints(int deviceIndex);
bool hintListsDevice(const char* hintName, int vendor, int product);

} // namespace vorn
