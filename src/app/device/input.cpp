/*
 * Gathers keyboard, pads and scripted input into one set of actions per player, once per update.
 * Device events fill the pad slots: a recognised controller takes the first free player at once,
 * while a raw joystick waits in pendingJoysticks until its first press. update() then copies the
 * key state, lays the scripted steps over it, feeds the virtual pads, reads every slot's buttons
 * and lastly has readPlayer apply the bindings. The previous state of keys, pads and pause is kept
 * beside the current one, so that the "pressed" queries can tell a new press from a held one.
 */
#include "app/device/input.h"

#include <SDL_events.h>
#include <SDL_gamecontroller.h>
#include <SDL_joystick.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <type_traits>

#include <SDL_hints.h>
#include <SDL_keyboard.h>
#include <SDL_timer.h>
#include <SDL_video.h>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/core/text_list.h"
#include "app/device/bindings.h"
#include "platform/paths.h"

// Keys index SDL's keyboard state directly, with no translation table, so the game's codes must
// equal SDL's; a sample of them is checked here.
static_assert(int(vorn::Key::Return) == SDL_SCANCODE_RETURN && int(vorn::Key::Escape) == SDL_SCANCODE_ESCAPE &&
                  int(vorn::Key::Up) == SDL_SCANCODE_UP && int(vorn::Key::F12) == SDL_SCANCODE_F12 &&
                  int(vorn::Key::A) == SDL_SCANCODE_A && int(vorn::Key::Pause) == SDL_SCANCODE_PAUSE,
              "the game's key codes are SDL's scancodes");
static_assert(std::is_same_v<SDL_JoystickID, int32_t>);

namespace vorn {
namespace {

// For the four direction flags, each axis on its own; about a quarter of the full deflection of
// 32767.
constexpr int kDirectionThreshold = 8000;
// Half of an axis's range. It decides when a trigger counts as a held button and when a raw axis
// is too far off centre at rest to be a stick.
constexpr int kTriggerThreshold = 16383;

// Keys that do not count as "any key": the modifiers, F9 and F12. They still work as ordinary keys
// in keyDown and keyPressed.
bool isAnyKeyExcluded(int sc) {
    switch (sc) {
    case SDL_SCANCODE_F9:
    case SDL_SCANCODE_F12:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_RGUI: return true;
    default: return false;
    }
}

bool validPlayer(int p) { return p >= 0 && p < kInputPlayers; }

std::string guidText(SDL_JoystickGUID guid) {
    char text[64] = {};
    SDL_JoystickGetGUIDString(guid, text, sizeof text);
    return text;
}

// A whole text read as a decimal number; false when anything is left over.
bool parseWholeDouble(std::string_view text, double& out) {
    if (text.empty()) return false;
    std::string s(text);
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // The end must have moved and must stand on the terminator, so "0.5x" and "x" both fail.
    return end && *end == '\0' && end != s.c_str();
}

// The leading decimal integer of a text, 0 when there is none (as atoi reads it).
int leadingInt(std::string_view text) { return std::atoi(std::string(text).c_str()); }

// A C integer: hexadecimal after "0x", decimal otherwise; false when it is no number.
bool parseCInteger(std::string_view text, long& out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    int base = 10;
    // from_chars does not take a "0x" prefix itself, so it is cut off first. A bare "0x" is too
    // short for this branch and fails below, because the decimal read stops at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Scales by 32767 on both sides, so -1 gives -32767 and 0 stays exactly centred; 0.5 gives 16384.
Sint16 axisFromUnit(float v) { return static_cast<Sint16>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

} // namespace

// Measures the stick by its distance from the centre, with a gap between switching on and off: it
// becomes active beyond 8000 and stays so until it falls to 6000 or less, so a stick trembling
// near one limit does not flicker. The caller must hand back the previous result as wasActive. At
// (6000, 6000) the squared distance is 72 million, above 64 million, so the stick turns active
// though neither axis reaches 8000.
bool stickFromAxes(int x, int y, bool wasActive, PlayerInput& out) {
    // Two full deflections of -32768 add up to 2^31, one more than an int holds, hence the wide
    // type.
    long long r2 = static_cast<long long>(x) * x + static_cast<long long>(y) * y;
    bool active = wasActive ? r2 > 6000LL * 6000LL : r2 > 8000LL * 8000LL;
    out.stickX = 0;
    out.stickY = 0;
    if (active) {
        // Brings the axis to -127..127: 16384 gives 64. The clamp holds the result within that
        // range before it is narrowed to eight bits.
        out.stickX = static_cast<int8_t>(std::clamp<long>(std::lround(x * 127.0 / 32767.0), -127, 127));
        out.stickY = static_cast<int8_t>(std::clamp<long>(std::lround(y * 127.0 / 32767.0), -127, 127));
    }
    return active;
}

// An axis that already stands beyond half its range when first seen, as a trigger resting at
// -32768 does, would push a direction all the time. An axis without a known initial state is
// accepted.
bool rawAxisUsable(bool hasInitialState, int initialState) {
    return !(hasInitialState && std::abs(initialState) > kTriggerThreshold);
}

// The result is a pair of bits that updateVirtualPads tests: 1 for the recognised pad, 2 for the
// raw one, 3 for both. Any other text that is neither empty nor "0" means 1.
int virtualPadMode() {
    const char* v = switches::text(Switch::VirtualPad);
    if (!v || !*v || std::string_view(v) == "0") return 0;
    std::string_view s(v);
    if (s == "raw") return 2;
    if (s == "both") return 3;
    return 1;
}

SDL_Joystick* createVirtualPad(bool recognised) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    // Plugs in a device for one of the two paths of onDeviceAdded: the game controller type gives
    // it SDL's controller mapping, the unknown type leaves it to be read raw.
    if (recognised) {
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 21;
        desc.nhats = 0;
        desc.button_mask = (1u << 21) - 1;
        desc.axis_mask = (1u << 6) - 1;
        desc.name = "VORN virtual pad";
    } else {
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = 2;
        desc.nbuttons = 12;
        desc.nhats = 1;
        desc.name = "VORN virtual joystick";
    }
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        logWarn("input: no virtual pad ({})", SDL_GetError());
        return nullptr;
    }
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    if (!joy) {
        logWarn("input: no virtual pad ({})", SDL_GetError());
        // Attached but not opened, the device would stay in SDL's list with nobody holding it, so
        // it is detached again.
        SDL_JoystickDetachVirtual(index);
        return nullptr;
    }
    return joy;
}

// The hint is a list of vendor/product pairs, in hexadecimal or decimal. Entries without a slash
// or with an unreadable number are passed over, and a missing hint lists nothing.
bool hintListsDevice(const char* hintName, int vendor, int product) {
    const char* hint = SDL_GetHint(hintName);
    if (!hint) return false;
    bool listed = false;
    forEachListItem(hint, [&](std::string_view entry) {
        size_t slash = entry.find('/');
        if (slash == std::string_view::npos) return;
        long v = 0, p = 0;
        if (parseCInteger(entry.substr(0, slash), v) && parseCInteger(entry.substr(slash + 1), p) && v == vendor &&
            p == product)
            listed = true;
    });
    return listed;
}

bool controllerIgnoredByHints(int deviceIndex) {
    int vendor = SDL_JoystickGetDeviceVendor(deviceIndex);
    int product = SDL_JoystickGetDeviceProduct(deviceIndex);
    const char* except = SDL_GetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT);
    // A non-empty exception list decides alone: every device not on it is ignored, and the
    // ordinary ignore list is not consulted.
    if (except && *except) return !hintListsDevice(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT, vendor, product);
    return hintListsDevice(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES, vendor, product);
}

Input::Input() = default;

bool Input::keyDown(int sc) const { return sc >= 1 && sc < 512 && keys[sc]; }

// True for the one update in which the key goes down. Scancode 0, unbound, is never down, because
// the valid range starts at 1.
bool Input::keyPressed(int sc) const { return sc >= 1 && sc < 512 && keys[sc] && !keysPrev[sc]; }

bool Input::anyKeyDown() const {
    for (int sc = 1; sc < 512; ++sc)
        if (keys[sc] && !isAnyKeyExcluded(sc)) return true;
    return anyPad;
}

bool Input::anyKeyPressed() const {
    for (int sc = 1; sc < 512; ++sc)
        if (keys[sc] && !keysPrev[sc] && !isAnyKeyExcluded(sc)) return true;
    return anyPad && !anyPadPrev;
}

bool Input::pauseHeld() const {
    // Escape pauses whatever the bindings say; the other sources are the players' pause buttons,
    // as readPlayer left them.
    if (keys[SDL_SCANCODE_ESCAPE]) return true;
    return std::any_of(pause.begin(), pause.end(), [](bool b) { return b; });
}

bool Input::pausePressed() const {
    if (keys[SDL_SCANCODE_ESCAPE] && !keysPrev[SDL_SCANCODE_ESCAPE]) return true;
    for (int p = 0; p < kInputPlayers; ++p)
        if (pause[p] && !pausePrev[p]) return true;
    return false;
}

bool Input::hasPad(int p) const { return validPlayer(p) && pads[p].joystick; }

// A slot's joystick is set for both kinds of pad and its controller only for a recognised one; a
// joystick without a controller therefore means raw.
bool Input::isRawPad(int p) const { return validPlayer(p) && pads[p].joystick && !pads[p].controller; }

std::array<int, PadActionCount>& Input::padButtonMap(int p) {
    if (!validPlayer(p)) {
        // Callers pass 0..3; anything else gets a scratch list of unbound entries.
        static std::array<int, PadActionCount> none;
        // Refilled on each call, so a write to the scratch list does not reach the next caller.
        none.fill(-1);
        return none;
    }
    return isRawPad(p) ? bindings[p].raw : bindings[p].pad;
}

const std::array<int, PadActionCount>& Input::padButtonMap(int p) const {
    return const_cast<Input*>(this)->padButtonMap(p);
}

// The number of codes a binding can take: the fixed controller codes, also for a player without a
// pad, or the raw pad's own buttons as far as padButtons can hold them.
int Input::padButtonCount(int p) const {
    if (!isRawPad(p)) return kPadCodeCount;
    return std::min(SDL_JoystickNumButtons(pads[p].joystick), kPadButtonSlots);
}

bool Input::padButtonDown(int p, int b) const {
    return validPlayer(p) && b >= 0 && b < kPadButtonSlots && padButtons[p][b];
}

// Reads KIND:NAME:LENGTH and queues the step for the next update; "pad:lefttrigger:3" holds code
// 21 for three updates. The name is what lies between the first and the last colon. Without two
// colons it fails silently; an unknown kind or name is logged.
bool Input::runScriptedInput(std::string_view text) {
    size_t first = text.find(':');
    size_t last = text.rfind(':');
    if (first == std::string_view::npos || first == last) return false;
    std::string_view kind = text.substr(0, first);
    std::string_view name = text.substr(first + 1, last - first - 1);
    ScriptedStep step;
    step.start = updateCount + 1;
    step.length = leadingInt(text.substr(last + 1));
    bool ok = false;
    if (kind == "key") {
        step.kind = ScriptKey;
        step.code = SDL_GetScancodeFromName(std::string(name).c_str());
        ok = step.code > 0;
    } else if (kind == "pad") {
        step.kind = ScriptPad;
        step.code = padButtonFromName(name);
        ok = step.code >= 0;
    } else if (kind == "raw") {
        step.kind = ScriptRaw;
        // The first character must be a digit, since leadingInt would turn a name without a number
        // into button 0.
        if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
            step.code = leadingInt(name);
            ok = step.code < 32;
        }
    } else if (kind == "hat") {
        step.kind = ScriptHat;
        if (name == "up") step.code = SDL_HAT_UP;
        else if (name == "right") step.code = SDL_HAT_RIGHT;
        else if (name == "down") step.code = SDL_HAT_DOWN;
        else if (name == "left") step.code = SDL_HAT_LEFT;
        ok = step.code != 0;
    } else if (kind == "stick") {
        step.kind = ScriptStick;
        size_t slash = name.find('/');
        double x = 0, y = 0;
        // The bounds also keep out "nan" and "inf", which strtod reads as numbers.
        if (slash != std::string_view::npos && parseWholeDouble(name.substr(0, slash), x) &&
            parseWholeDouble(name.substr(slash + 1), y) && std::fabs(x) <= 1.0 && std::fabs(y) <= 1.0) {
            step.stickX = static_cast<float>(x);
            step.stickY = static_cast<float>(y);
            ok = true;
        }
    }
    if (!ok) {
        logWarn("input: scripted '{}': no such {}", text, kind);
        return false;
    }
    scriptedSteps.push_back(step);
    logInfo("input: scripted {} {} held {} frames", kind, name, step.length);
    return true;
}

// VORN_KEYS: comma-separated FRAME:NAME:LENGTH items.
void Input::readScriptedKeys() {
    const char* v = switches::text(Switch::Keys);
    if (!v) return;
    forEachListItem(v, [this](std::string_view item) {
        size_t first = item.find(':');
        size_t last = item.rfind(':');
        if (first == std::string_view::npos || first == last) return;
        std::string_view name = item.substr(first + 1, last - first - 1);
        std::string kind = "key";
        // Splits at the first dot, so "60:stick.0.5/0:10" becomes "stick:0.5/0:10". Only the four
        // known prefixes count; a key whose own name holds a dot, such as "Keypad .", stays a key.
        if (name.find('.') != std::string_view::npos) {
            for (const char* prefix : {"pad.", "raw.", "hat.", "stick."}) {
                if (name.starts_with(prefix)) {
                    size_t dot = name.find('.');
                    kind = std::string(name.substr(0, dot));
                    name = name.substr(dot + 1);
                    break;
                }
            }
        }
        std::string stepText = kind + ":" + std::string(name) + ":" + std::string(item.substr(last + 1));
        // runScriptedInput has just appended the step with the next update as its start; the
        // item's own frame number replaces it.
        if (runScriptedInput(stepText)) scriptedSteps.back().start = leadingInt(item.substr(0, first));
    });
}

namespace {

SDL_Keymod modifierOf(int scancode) {
    switch (scancode) {
    case SDL_SCANCODE_LCTRL: return KMOD_LCTRL;
    case SDL_SCANCODE_RCTRL: return KMOD_RCTRL;
    case SDL_SCANCODE_LSHIFT: return KMOD_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return KMOD_RSHIFT;
    case SDL_SCANCODE_LALT: return KMOD_LALT;
    case SDL_SCANCODE_RALT: return KMOD_RALT;
    case SDL_SCANCODE_LGUI: return KMOD_LGUI;
    case SDL_SCANCODE_RGUI: return KMOD_RGUI;
    default: return KMOD_NONE;
    }
}

// Pushing an event does not change SDL's keyboard state. This serves code that listens to events,
// while update() sets the scripted keys in its own table.
void queueKeyEvent(int scancode, bool down, int modifiers) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.timestamp = SDL_GetTicks();
    SDL_Window* focus = SDL_GetKeyboardFocus();
    e.key.windowID = focus ? SDL_GetWindowID(focus) : 0;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = 0;
    e.key.keysym.scancode = SDL_Scancode(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
    e.key.keysym.mod = Uint16(modifiers);
    if (SDL_PushEvent(&e) < 0) logDebug("input: a scripted key's event was not queued ({})", SDL_GetError());
}

} // namespace

// Works one update ahead, because an event queued now is seen at the next pump. A step with start
// 10 and length 3 is held in updates 10, 11 and 12: its key-down is queued in update 9 and its
// key-up in update 12.
void Input::queueScriptedKeyEvents() {
    const int next = updateCount + 1;
    // The modifiers held in the next update, scripted or real.
    int modifiers = SDL_GetModState();
    for (const ScriptedStep& s : scriptedSteps)
        if (s.kind == ScriptKey && s.activeAt(next)) modifiers |= modifierOf(s.code);
    for (ScriptedStep& s : scriptedSteps) {
        if (s.kind != ScriptKey || s.code <= 0 || s.code >= 512 || s.length <= 0) continue;
        // A step held in this update or the next; one read only now that is already held
        // (one that starts at the first update) sends its key-down late, with the next pump.
        if (!s.downSent && s.start <= next && s.start + s.length > updateCount) {
            queueKeyEvent(s.code, true, modifiers);
            s.downSent = true;
        }
        // Comes after the key-down, so that a step of length 1 starting at the first update queues
        // both in one call and in the right order. The key's own modifier is removed, as the key
        // is no longer held.
        if (s.downSent && !s.upSent && s.start + s.length <= next) {
            queueKeyEvent(s.code, false, modifiers & ~modifierOf(s.code));
            s.upSent = true;
        }
    }
}

bool Input::holdsDevice(SDL_JoystickID id) const {
    if (id < 0) return false;
    for (const PadSlot& s : pads)
        if (s.joystick && s.instanceId == id) return true;
    for (SDL_Joystick* j : pendingJoysticks)
        if (SDL_JoystickInstanceID(j) == id) return true;
    return false;
}

bool Input::handleEvent(const SDL_Event& event) {
    // SDL gives a device index in the added event but an instance id in the removed one; the two
    // must not be mixed up.
    if (event.type == SDL_JOYDEVICEADDED) {
        onDeviceAdded(event.jdevice.which);
        return true;
    }
    if (event.type == SDL_JOYDEVICEREMOVED) {
        onDeviceRemoved(event.jdevice.which);
        return true;
    }
    return false;
}

void Input::onDeviceAdded(int index) {
    // While a virtual pad is set, real devices are left alone, so a scripted run does not depend
    // on what is plugged in.
    if (virtualPadSetting() != 0 && !SDL_JoystickIsVirtual(index)) return;
    // A device that is already held (an added event seen twice) is left as it is.
    if (holdsDevice(SDL_JoystickGetDeviceInstanceID(index))) return;
    const char* jname = SDL_JoystickNameForIndex(index);
    std::string name = jname ? jname : "?";
    std::string guid = guidText(SDL_JoystickGetDeviceGUID(index));

    // Only a slot without any joystick is free. With all slots taken the controller is not opened,
    // and a slot freed later does not bring it in by itself.
    if (SDL_IsGameController(index)) {
        for (int p = 0; p < kInputPlayers; ++p) {
            if (pads[p].joystick) continue;
            SDL_GameController* c = SDL_GameControllerOpen(index);
            if (!c) return;
            PadSlot& slot = pads[p];
            slot.controller = c;
            slot.joystick = SDL_GameControllerGetJoystick(c);
            slot.instanceId = SDL_JoystickInstanceID(slot.joystick);
            const char* cname = SDL_GameControllerName(c);
            logInfo("input: controller '{}' connected (type {}, {})", cname ? cname : name,
                    static_cast<int>(SDL_GameControllerGetType(c)), guid);
            return;
        }
        const char* cname = SDL_GameControllerNameForIndex(index);
        logInfo("input: controller '{}' connected, no player left for it", cname ? cname : name);
        return;
    }

    SDL_JoystickType type = SDL_JoystickGetDeviceType(index);
    bool byHint = controllerIgnoredByHints(index);
    bool leftOut = byHint;
    // SDL's types for wheels, flight sticks, throttles and the like are not read as pads, whatever
    // the hints say.
    switch (type) {
    case SDL_JOYSTICK_TYPE_WHEEL:
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
    case SDL_JOYSTICK_TYPE_DANCE_PAD:
    case SDL_JOYSTICK_TYPE_GUITAR:
    case SDL_JOYSTICK_TYPE_DRUM_KIT:
    case SDL_JOYSTICK_TYPE_THROTTLE: leftOut = true; break;
    default: break;
    }
    if (leftOut) {
        logInfo("input: joystick '{}' left out (type {}{})", name, static_cast<int>(type),
                byHint ? ", SDL_GAMECONTROLLER_IGNORE_DEVICES" : "");
        return;
    }
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    if (!joy) return;
    pendingJoysticks.push_back(joy);
    logInfo("input: joystick '{}' connected, no SDL mapping: read raw ({} buttons, {} axes, {} hats, {}) - a "
            "player's pad at its first press",
            name, SDL_JoystickNumButtons(joy), SDL_JoystickNumAxes(joy), SDL_JoystickNumHats(joy), guid);
}

void Input::onDeviceRemoved(SDL_JoystickID id) {
    for (int p = 0; p < kInputPlayers; ++p) {
        PadSlot& slot = pads[p];
        if (!slot.joystick || slot.instanceId != id) continue;
        logInfo("input: player {}'s pad disconnected", p + 1);
        // Closing the controller also closes the joystick it owns, so exactly one of the two calls
        // is made.
        if (slot.controller) SDL_GameControllerClose(slot.controller);
        else SDL_JoystickClose(slot.joystick);
        // The whole slot is emptied, which frees the player for the next pad; the held buttons go
        // too, so none stays down until the next update. The player's bindings remain.
        slot = PadSlot{};
        padButtons[p].fill(0);
    }
    for (auto it = pendingJoysticks.begin(); it != pendingJoysticks.end();) {
        if (SDL_JoystickInstanceID(*it) == id) {
            SDL_JoystickClose(*it);
            it = pendingJoysticks.erase(it);
        } else {
            ++it;
        }
    }
}

void Input::updateVirtualPads() {
    int mode = virtualPadSetting();
    if (mode == 0) return;
    if (!virtualPadsPlugged) {
        // Set before the pads are made, so a failed attempt is not repeated in every update.
        virtualPadsPlugged = true;
        // Without this hint SDL drops joystick input while the program's window has no focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (mode & 1) virtualPad = createVirtualPad(true);
        if (mode & 2) virtualJoystick = createVirtualPad(false);
        logInfo("input: virtual pad plugged in (VORN_VIRTUAL_PAD: {})", mode == 1   ? "recognised"
                                                                        : mode == 2 ? "raw"
                                                                                    : "both");
    }
    std::array<bool, 32> padFlags{}, rawFlags{};
    int hat = 0;
    float sx = 0, sy = 0;
    // Rebuilt from nothing in each update, so a step that has run out releases its button. Hat
    // steps combine, up and left giving the diagonal; of several stick steps the last in the list
    // wins.
    for (const ScriptedStep& s : scriptedSteps) {
        if (!s.activeAt(updateCount)) continue;
        switch (s.kind) {
        case ScriptPad:
            if (s.code >= 0 && s.code < 32) padFlags[s.code] = true;
            break;
        case ScriptRaw:
            if (s.code >= 0 && s.code < 32) rawFlags[s.code] = true;
            break;
        case ScriptHat: hat |= s.code; break;
        case ScriptStick:
            sx = s.stickX;
            sy = s.stickY;
            break;
        default: break;
        }
    }
    if (virtualPad) {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) SDL_JoystickSetVirtualButton(virtualPad, b, padFlags[b]);
        // The triggers are axes, so codes 21 and 22 move them between their two ends instead of
        // setting a button.
        SDL_JoystickSetVirtualAxis(virtualPad, SDL_CONTROLLER_AXIS_TRIGGERLEFT,
                                   padFlags[kPadLeftTrigger] ? 32767 : -32768);
        SDL_JoystickSetVirtualAxis(virtualPad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
                                   padFlags[kPadRightTrigger] ? 32767 : -32768);
        SDL_JoystickSetVirtualAxis(virtualPad, 0, axisFromUnit(sx));
        SDL_JoystickSetVirtualAxis(virtualPad, 1, axisFromUnit(sy));
    }
    if (virtualJoystick) {
        int n = SDL_JoystickNumButtons(virtualJoystick);
        for (int b = 0; b < n && b < 32; ++b) SDL_JoystickSetVirtualButton(virtualJoystick, b, rawFlags[b]);
        SDL_JoystickSetVirtualHat(virtualJoystick, 0, static_cast<Uint8>(hat));
        SDL_JoystickSetVirtualAxis(virtualJoystick, 0, axisFromUnit(sx));
        SDL_JoystickSetVirtualAxis(virtualJoystick, 1, axisFromUnit(sy));
    }
    // SDL takes over the virtual values only when it updates its joysticks; done here, they are
    // already there when update() reads the pads below.
    SDL_GameControllerUpdate();
}

void Input::update() {
    // Must come before the table is filled again: keyPressed compares the two.
    keysPrev = keys;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    keys.fill(0);
    if (state)
        for (int i = 0; i < count && i < 512; ++i) keys[i] = state[i];

    // Read before the count goes up, so frame 1 in VORN_KEYS is the very first update.
    if (updateCount == 0) readScriptedKeys();
    ++updateCount;
    for (const ScriptedStep& s : scriptedSteps)
        if (s.kind == ScriptKey && s.activeAt(updateCount) && s.code > 0 && s.code < 512) keys[s.code] = 1;
    queueScriptedKeyEvents();

    updateVirtualPads();

    // Raw joysticks join at their first press, as the first free player's pad.
    for (auto it = pendingJoysticks.begin(); it != pendingJoysticks.end();) {
        int free = -1;
        for (int p = 0; p < kInputPlayers && free < 0; ++p)
            if (!pads[p].joystick) free = p;
        // With no player free the remaining joysticks stay open and waiting, and are tried again
        // in the next update.
        if (free < 0) break;
        SDL_Joystick* joy = *it;
        bool pressed = false;
        int buttons = std::min(SDL_JoystickNumButtons(joy), kPadButtonSlots);
        // A button or the first hat lets the joystick join; its axes do not, since one may rest
        // away from the centre. The press itself is not lost, as the slots are read further down
        // in the same update.
        for (int b = 0; b < buttons && !pressed; ++b) pressed = SDL_JoystickGetButton(joy, b);
        if (!pressed && SDL_JoystickNumHats(joy) > 0) pressed = SDL_JoystickGetHat(joy, 0) != SDL_HAT_CENTERED;
        if (!pressed) {
            ++it;
            continue;
        }
        PadSlot& slot = pads[free];
        slot = PadSlot{};
        slot.joystick = joy;
        slot.instanceId = SDL_JoystickInstanceID(joy);
        int axes = SDL_JoystickNumAxes(joy);
        for (int a = 0; a < 2 && a < axes; ++a) {
            Sint16 initial = 0;
            bool known = SDL_JoystickGetAxisInitialState(joy, a, &initial);
            slot.axisUsable[a] = rawAxisUsable(known, initial);
        }
        const char* name = SDL_JoystickName(joy);
        logInfo("input: joystick '{}' is player {}'s pad (read raw)", name ? name : "?", free + 1);
        it = pendingJoysticks.erase(it);
    }

    // Covers the buttons and triggers of the players' pads. Sticks, the hats of raw pads and
    // joysticks still waiting do not count as "any key".
    anyPadPrev = anyPad;
    anyPad = false;
    for (int p = 0; p < kInputPlayers; ++p) {
        auto& held = padButtons[p];
        held.fill(0);
        const PadSlot& slot = pads[p];
        if (slot.controller) {
            for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < kPadButtonSlots; ++b)
                held[b] = SDL_GameControllerGetButton(slot.controller, static_cast<SDL_GameControllerButton>(b));
            held[kPadLeftTrigger] =
                SDL_GameControllerGetAxis(slot.controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kTriggerThreshold;
            held[kPadRightTrigger] =
                SDL_GameControllerGetAxis(slot.controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerThreshold;
        } else if (slot.joystick) {
            int n = std::min(SDL_JoystickNumButtons(slot.joystick), kPadButtonSlots);
            for (int b = 0; b < n; ++b) held[b] = SDL_JoystickGetButton(slot.joystick, b);
        }
        for (uint8_t h : held)
            if (h) anyPad = true;
    }

    // Runs after the loop above, because readPlayer looks up its bound buttons in padButtons.
    for (int p = 0; p < kInputPlayers; ++p) readPlayer(p);
}

void Input::readPlayer(int p) {
    const PlayerBindings& b = bindings[p];
    auto key = [this](int sc) -> uint8_t { return sc >= 1 && sc < 512 && keys[sc] ? 1 : 0; };
    PlayerInput in;
    in.up = key(b.keyboard[KeyUp]);
    in.down = key(b.keyboard[KeyDown]);
    in.right = key(b.keyboard[KeyRight]);
    in.left = key(b.keyboard[KeyLeft]);
    in.superBlow = key(b.keyboard[KeySuperBlow]);
    in.punch = key(b.keyboard[KeyPunch]);
    in.kick = key(b.keyboard[KeyKick]);
    in.jump = key(b.keyboard[KeyJump]);
    in.backJump = key(b.keyboard[KeyBackJump]);
    in.run = key(b.keyboard[KeyRun]);

    // Kept before the early return below, so that a pad pulled out with pause held ends the press.
    pausePrev[p] = pause[p];
    pause[p] = false;
    const PadSlot& slot = pads[p];
    if (!slot.joystick) {
        // A pad plugged in later starts with an idle stick and must pass the larger limit again.
        stickActive[p] = false;
        actions[p] = in;
        return;
    }
    int x = 0, y = 0;
    bool hatLeft = false, hatRight = false, hatUp = false, hatDown = false;
    const std::array<int, PadActionCount>* map = nullptr;
    if (slot.controller) {
        x = SDL_GameControllerGetAxis(slot.controller, SDL_CONTROLLER_AXIS_LEFTX);
        y = SDL_GameControllerGetAxis(slot.controller, SDL_CONTROLLER_AXIS_LEFTY);
        hatLeft = SDL_GameControllerGetButton(slot.controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        hatRight = SDL_GameControllerGetButton(slot.controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        hatUp = SDL_GameControllerGetButton(slot.controller, SDL_CONTROLLER_BUTTON_DPAD_UP);
        hatDown = SDL_GameControllerGetButton(slot.controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        map = &b.pad;
    } else {
        int hat = SDL_JoystickNumHats(slot.joystick) > 0 ? SDL_JoystickGetHat(slot.joystick, 0) : 0;
        int axes = SDL_JoystickNumAxes(slot.joystick);
        // An unusable or missing axis leaves its value at 0, the centre.
        if (slot.axisUsable[0] && axes > 0) x = SDL_JoystickGetAxis(slot.joystick, 0);
        if (slot.axisUsable[1] && axes > 1) y = SDL_JoystickGetAxis(slot.joystick, 1);
        hatLeft = hat & SDL_HAT_LEFT;
        hatRight = hat & SDL_HAT_RIGHT;
        hatUp = hat & SDL_HAT_UP;
        hatDown = hat & SDL_HAT_DOWN;
        map = &b.raw;
    }
    // The pad only adds to the keyboard, so either can hold an action. In SDL's axes negative y is
    // up.
    in.left |= (x < -kDirectionThreshold || hatLeft) ? 1 : 0;
    in.right |= (x > kDirectionThreshold || hatRight) ? 1 : 0;
    in.up |= (y < -kDirectionThreshold || hatUp) ? 1 : 0;
    in.down |= (y > kDirectionThreshold || hatDown) ? 1 : 0;
    // The last result goes back in as the previous state, which the stick's two limits depend on.
    stickActive[p] = stickFromAxes(x, y, stickActive[p], in);
    auto button = [&](int action) -> uint8_t {
        // The code comes from the table that fits the pad, controller or raw, matching the way
        // padButtons was filled. An unbound -1 reads as not held.
        int code = (*map)[action];
        return code >= 0 && code < kPadButtonSlots && padButtons[p][code] ? 1 : 0;
    };
    in.superBlow |= button(PadSuperBlow);
    in.punch |= button(PadPunch);
    in.kick |= button(PadKick);
    in.jump |= button(PadJump);
    in.backJump |= button(PadBackJump);
    in.run |= button(PadRun);
    pause[p] = button(PadPause) != 0;
    actions[p] = in;
}

} // namespace vorn
