/*
 * Drives the input layer without hardware, by scripted items in VORN_KEYS and by SDL virtual
 * joysticks. In a frame SDL's events go to Input::handleEvent, which connects and drops devices,
 * and then update fills the actions, stick and pause state of the players, which the tests read
 * straight from the Input. Updates count from 1, and the script items refer to these numbers, so a
 * test has to run its updates one by one and in order. The rules for the stick, for raw axes and
 * for step texts are checked by tables without starting SDL.
 */
#include "app/device/input.h"

#include <SDL.h>
#include <functional>
#include <gtest/gtest.h>

#include "app/device/bindings.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::ScopedEnv;

namespace {

// SDL's joystick and controller subsystems, started and stopped around each case (stopping
// them also detaches every virtual device).
struct SdlPads : ::testing::Test {
    // Both variables are unset before SDL starts, so a value in the shell that runs the tests
    // cannot add pads or keys. A test that wants one sets it in a ScopedEnv of its own.
    ScopedEnv noVirtualPads{"VORN_VIRTUAL_PAD", std::nullopt};
    ScopedEnv noKeys{"VORN_KEYS", std::nullopt};

    void SetUp() override {
        // The video subsystem is not started: no test here needs a window.
        ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }

    // What the main loop does: every pumped event to the input, then its update.
    static void pump(Input& in) {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e)) in.handleEvent(e);
    }
    // Events go first, so a device attached since the last frame is already known when update
    // reads the pads.
    static void frame(Input& in) {
        pump(in);
        in.update();
    }

    // SDL's device indexes shift as devices come and go, while the instance id stays the same, so
    // the index is looked up anew at each use. -1 means that the device is gone.
    static int deviceIndexOf(SDL_Joystick* j) {
        SDL_JoystickID id = SDL_JoystickInstanceID(j);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
        return -1;
    }
    static void unplug(SDL_Joystick* j) {
        // The index must be found before the close below, because the lookup needs the open
        // joystick.
        int index = deviceIndexOf(j);
        ASSERT_GE(index, 0);
        SDL_JoystickClose(j);
        ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    }
};

} // namespace

// A stick at rest becomes active above a radius of 8000 and lets go at 6000 or less; the gap keeps
// a stick held near the edge from flickering. Values are scaled so that 32767 gives 127: 7000 *
// 127 / 32767 is 27.1, hence 27. For 5000 and 6300 the radius is about 8043, so the stick counts
// although neither axis passes 8000 alone.
TEST(Stick, DeadZoneAndHysteresis) {
    struct Case {
        int x, y;
        bool wasActive;
        bool active;
        int stickX, stickY;
    } cases[] = {
        {0, 0, false, false, 0, 0},
        {8000, 0, false, false, 0, 0}, // exactly 8000 is not above it
        {8001, 0, false, true, 31, 0},
        {7000, 0, false, false, 0, 0}, // inside the dead zone from rest
        {7000, 0, true, true, 27, 0},  // stays active above 6000
        {6000, 0, true, false, 0, 0},  // exactly 6000 lets go
        {0, -6001, true, true, 0, -23},
        {5000, 6300, false, true, 19, 24}, // the radius counts, not each axis
        {32767, -32768, false, true, 127, -127},
        {-32768, 32767, true, true, -127, 127},
    };
    for (const Case& c : cases) {
        PlayerInput out;
        // The 99s show that the stick is written in the inactive cases too: it has to be set to 0,
        // not left at its old value.
        out.stickX = 99;
        out.stickY = 99;
        bool active = stickFromAxes(c.x, c.y, c.wasActive, out);
        EXPECT_EQ(active, c.active) << c.x << "," << c.y << " from " << c.wasActive;
        EXPECT_EQ(out.stickX, c.stickX) << c.x << "," << c.y;
        EXPECT_EQ(out.stickY, c.stickY) << c.x << "," << c.y;
    }
}

// A player or code outside the range gets a plain answer instead of a read past an array: false
// for the yes/no queries, the controller's 23 codes for the count.
TEST(InputQueries, OutOfRangeAnswersAndCleanStart) {
    Input in;
    for (const PlayerBindings& b : in.bindings) {
        for (int k : b.keyboard) EXPECT_EQ(k, 0);
        for (int k : b.pad) EXPECT_EQ(k, -1);
        for (int k : b.raw) EXPECT_EQ(k, -1);
    }
    EXPECT_EQ(in.padButtonCount(4), 23);
    EXPECT_EQ(in.padButtonCount(-1), 23);
    EXPECT_EQ(in.padButtonCount(0), 23); // no pad
    EXPECT_FALSE(in.padButtonDown(0, 32));
    EXPECT_FALSE(in.padButtonDown(5, 0));
    EXPECT_FALSE(in.hasPad(7));
    EXPECT_FALSE(in.keyDown(0));
    // 512 is SDL's number of scancodes, so it is the first value past the key table.
    EXPECT_FALSE(in.keyDown(512));
    // padButtonMap returns a reference, so even a player who does not exist needs a map behind it,
    // one that reads as unbound.
    EXPECT_EQ(in.padButtonMap(9)[0], -1);
}

// A step text is kind:value:frames. An accepted text adds one step, a refused one adds none, and
// what the code holds depends on the kind: a scancode, a pad code, a raw button number or a hat
// direction bit such as 8 for left. Sticks leave it 0 and use stickX and stickY.
TEST(ScriptedInput, StepTexts) {
    struct Case {
        const char* text;
        bool accepted;
        int kind, code;
        const char* warning; // "" when none is expected
    } cases[] = {
        {"key:Return:2", true, ScriptKey, SDL_SCANCODE_RETURN, ""},
        {"key:Left Ctrl:1", true, ScriptKey, SDL_SCANCODE_LCTRL, ""},
        {"key:Nope:3", false, 0, 0, "input: scripted 'key:Nope:3': no such key"},
        {"pad:a:5", true, ScriptPad, 0, ""},
        {"pad:righttrigger:1", true, ScriptPad, 22, ""},
        {"pad:zz:1", false, 0, 0, "input: scripted 'pad:zz:1': no such pad"},
        {"raw:7:3", true, ScriptRaw, 7, ""},
        {"raw:32:5", false, 0, 0, "input: scripted 'raw:32:5': no such raw"},
        {"raw:x1:5", false, 0, 0, "no such raw"},
        {"hat:left:2", true, ScriptHat, 8, ""},
        {"hat:north:5", false, 0, 0, "input: scripted 'hat:north:5': no such hat"},
        {"stick:0.5/-1:30", true, ScriptStick, 0, ""},
        {"stick:0.5/2:3", false, 0, 0, "no such stick"},
        {"stick:0.5:3", false, 0, 0, "no such stick"},
        {"stick:0.5x/0:3", false, 0, 0, "no such stick"},
        {"mouse:left:3", false, 0, 0, "input: scripted 'mouse:left:3': no such mouse"},
        {"key:Return", false, 0, 0, ""}, // one ':' only: refused without a word
    };
    for (const Case& c : cases) {
        Input in;
        // With 10 updates done, a new step has to start at 11, the next one to run.
        in.updateCount = 10;
        LogCapture log;
        EXPECT_EQ(in.runScriptedInput(c.text), c.accepted) << c.text;
        if (c.accepted) {
            // Fatal on purpose: the lines below index the first step.
            ASSERT_EQ(in.scriptedSteps.size(), 1u) << c.text;
            EXPECT_EQ(in.scriptedSteps[0].kind, c.kind) << c.text;
            EXPECT_EQ(in.scriptedSteps[0].code, c.code) << c.text;
            EXPECT_EQ(in.scriptedSteps[0].start, 11) << c.text;
            EXPECT_TRUE(log.contains("input: scripted ")) << c.text;
        } else {
            EXPECT_TRUE(in.scriptedSteps.empty()) << c.text;
            // An empty warning demands a log with no lines at all, not merely an unchecked one.
            if (*c.warning) EXPECT_TRUE(log.contains(c.warning)) << c.text << "\n" << log.all();
            else EXPECT_TRUE(log.lines().empty()) << c.text << "\n" << log.all();
        }
    }
    Input in;
    // The value is x/y, each from -1 to 1. In the table above 2 is refused as out of range, 0.5x
    // for its trailing letter and a lone 0.5 for its missing y.
    ASSERT_TRUE(in.runScriptedInput("stick:-1/0.25:4"));
    EXPECT_FLOAT_EQ(in.scriptedSteps[0].stickX, -1.0f);
    EXPECT_FLOAT_EQ(in.scriptedSteps[0].stickY, 0.25f);
    EXPECT_EQ(in.scriptedSteps[0].length, 4);
}

// An item in VORN_KEYS is start:key:length, with the start first, unlike the texts of
// runScriptedInput. It holds for length updates counting the start, so 3:Return:2 is down at 3 and
// 4; 7:Space:5 would go on to 11, but the loop ends at 8.
TEST_F(SdlPads, ScriptedKeysHoldForTheirFrames) {
    struct Case {
        const char* keys;
        int scancode;
        std::vector<int> heldAt; // update numbers, within 1..8
    } cases[] = {
        {"3:Return:2", SDL_SCANCODE_RETURN, {3, 4}},   {"1:Left Ctrl:1", SDL_SCANCODE_LCTRL, {1}},
        {"x,7:Space:5", SDL_SCANCODE_SPACE, {7, 8}},   // a malformed item is skipped
        {"2:Nope:3,5:A:1", SDL_SCANCODE_A, {5}},       // an unknown key is refused, the rest read
        {"6:Keypad .:1", SDL_SCANCODE_KP_PERIOD, {6}}, // a dot alone does not make a pad item
    };
    for (const Case& c : cases) {
        ScopedEnv keys("VORN_KEYS", c.keys);
        Input in;
        std::vector<int> held, pressed;
        for (int n = 1; n <= 8; ++n) {
            // No events are pumped here: update alone is enough to hold scripted keys.
            in.update();
            EXPECT_EQ(in.updateCount, n);
            if (in.keyDown(c.scancode)) held.push_back(n);
            if (in.keyPressed(c.scancode)) pressed.push_back(n);
        }
        EXPECT_EQ(held, c.heldAt) << c.keys;
        // keyPressed is true only on the first held update, so Return, held at 3 and 4, is pressed
        // at 3 alone.
        EXPECT_EQ(pressed, std::vector<int>{c.heldAt.front()}) << c.keys;
    }
}

// F12 is left out of anyKeyPressed and anyKeyDown but still answers keyPressed and the bindings. A
// screen that waits for any key is therefore not moved on by it.
TEST_F(SdlPads, ScriptedF12IsNoKeyForAnyKeyPressed) {
    ScopedEnv keys("VORN_KEYS", "2:F12:1,4:Escape:1");
    Input in;
    in.bindings[0].keyboard[KeyUp] = SDL_SCANCODE_F12;
    for (int n = 1; n <= 4; ++n) {
        in.update();
        if (n == 2) {
            EXPECT_TRUE(in.keyPressed(SDL_SCANCODE_F12));
            EXPECT_FALSE(in.anyKeyPressed());
            EXPECT_FALSE(in.anyKeyDown());
            EXPECT_EQ(in.actions[0].up, 1); // still a key for the bindings
        }
        // Nothing is bound to pause here, so Escape pauses by itself.
        if (n == 4) {
            EXPECT_TRUE(in.anyKeyPressed());
            EXPECT_TRUE(in.pausePressed());
            EXPECT_TRUE(in.pauseHeld());
        }
    }
}

// Scripted keys reach the window's event handling as real keys do: a key-down event in the
// pump before the update that holds the key, a key-up in the pump before the one that lets
// it go, with the scripted modifiers held (F12, F9 and Alt+Return are taken from events).
TEST_F(SdlPads, ScriptedKeysGoDownAndUpThroughTheEvents) {
    ScopedEnv keys("VORN_KEYS", "1:F9:1,3:F12:2,5:Left Alt:3,6:Return:1");
    Input in;
    // beforeUpdate is the number of the update that follows the pump in which the event was seen.
    struct Seen {
        int beforeUpdate;
        Uint32 type;
        SDL_Scancode code;
        Uint16 mod;
    };
    std::vector<Seen> seen;
    for (int n = 1; n <= 9; ++n) {
        // The pump is written out instead of calling frame because the events are recorded here
        // and not handed to the Input.
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP)
                seen.push_back({n, e.type, e.key.keysym.scancode, e.key.keysym.mod});
        in.update();
    }
    // Gives the pump of the first matching event, or -1 when there was none.
    auto at = [&](Uint32 type, SDL_Scancode code) {
        for (const Seen& s : seen)
            if (s.type == type && s.code == code) return s.beforeUpdate;
        return -1;
    };
    EXPECT_EQ(at(SDL_KEYDOWN, SDL_SCANCODE_F12), 3) << "with the update that holds it";
    EXPECT_EQ(at(SDL_KEYUP, SDL_SCANCODE_F12), 5);
    // The events for an update are queued by the update before it. F12's key-down for update 3
    // comes from update 2, but nothing runs before update 1, so F9's can only arrive in pump 2,
    // together with its key-up.
    EXPECT_EQ(at(SDL_KEYDOWN, SDL_SCANCODE_F9), 2) << "held from the first update: its event comes one pump late";
    EXPECT_EQ(at(SDL_KEYUP, SDL_SCANCODE_F9), 2);
    EXPECT_EQ(at(SDL_KEYDOWN, SDL_SCANCODE_RETURN), 6);
    size_t downs = 0;
    for (const Seen& s : seen) {
        if (s.type == SDL_KEYDOWN) ++downs;
        if (s.type == SDL_KEYDOWN && s.code == SDL_SCANCODE_RETURN) {
            // Left Alt is held for updates 5 to 7 and Return goes down at 6, so its event must
            // carry the modifier. F12 comes at 3, before Alt, and must not.
            EXPECT_TRUE(s.mod & KMOD_LALT) << "Alt+Return";
        }
        if (s.type == SDL_KEYDOWN && s.code == SDL_SCANCODE_F12) {
            EXPECT_FALSE(s.mod & KMOD_ALT);
        }
    }
    // The four are F9, F12, Left Alt and Return. F12 and Alt stay down over several updates and
    // still send one key-down each.
    EXPECT_EQ(downs, 4u) << "one key-down per press, never repeated";
}

TEST_F(SdlPads, KeyboardBindingsFillEveryPlayer) {
    ScopedEnv keys("VORN_KEYS", "1:Right:1,1:J:1,2:W:1");
    Input in;
    in.bindings[0].keyboard[KeyRight] = SDL_SCANCODE_RIGHT;
    in.bindings[0].keyboard[KeyPunch] = SDL_SCANCODE_J;
    in.bindings[1].keyboard[KeyUp] = SDL_SCANCODE_W;
    in.update();
    // Taken as a copy, since the next update overwrites the actions.
    PlayerInput p0 = in.actions[0];
    EXPECT_EQ(p0.right, 1);
    EXPECT_EQ(p0.punch, 1);
    EXPECT_EQ(p0.left + p0.up + p0.down + p0.kick, 0);
    EXPECT_EQ(in.actions[1].up, 0);
    in.update();
    EXPECT_EQ(in.actions[0].right, 0);
    EXPECT_EQ(in.actions[1].up, 1);
    // Bytes 0..3 are right, left, up, down.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&in.actions[1]);
    // Reading the struct as bytes pins the order and the one-byte size of the directions, so
    // reordering the members of PlayerInput fails here.
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[0] + bytes[1] + bytes[3], 0);
}

// Both virtual pads from VORN_VIRTUAL_PAD, driven by VORN_KEYS' pad., raw., hat. and stick. items.
TEST_F(SdlPads, VirtualPadsFollowScriptedItems) {
    // "both" plugs in a mapped controller, which becomes player 1's pad at once, and an unmapped
    // joystick, which becomes player 2's with its first press.
    ScopedEnv mode("VORN_VIRTUAL_PAD", "both");
    ScopedEnv keys("VORN_KEYS",
                   "3:pad.a:2,4:pad.lefttrigger:1,6:raw.3:1,8:hat.left:2,10:stick.0.5/-1:2,12:pad.start:1");
    LogCapture log;
    Input in;
    in.bindings[0].pad[PadPunch] = 0; // A
    in.bindings[0].pad[PadRun] = kPadLeftTrigger;
    in.bindings[0].pad[PadPause] = 6; // START
    in.bindings[1].raw[PadKick] = 3;

    struct Expect {
        int update;
        std::function<void(const Input&)> check;
    };
    // The entries must stay sorted by update: the loop below walks them once, and one that stood
    // behind a later number would not be run.
    std::vector<Expect> expects = {
        {2,
         [](const Input& i) {
             EXPECT_TRUE(i.hasPad(0));
             EXPECT_FALSE(i.isRawPad(0));
             EXPECT_FALSE(i.hasPad(1)); // the raw joystick waits for its first press
             EXPECT_FALSE(i.anyPad);
         }},
        {3,
         [](const Input& i) {
             EXPECT_EQ(i.actions[0].punch, 1);
             EXPECT_TRUE(i.padButtonDown(0, 0));
             EXPECT_TRUE(i.anyPad);
             EXPECT_TRUE(i.anyKeyPressed());
         }},
        {4,
         [](const Input& i) {
             EXPECT_EQ(i.actions[0].punch, 1);
             EXPECT_EQ(i.actions[0].run, 1);
             EXPECT_TRUE(i.padButtonDown(0, kPadLeftTrigger));
             EXPECT_FALSE(i.anyKeyPressed()); // held since the last update
             EXPECT_TRUE(i.anyKeyDown());
         }},
        {5, [](const Input& i) { EXPECT_EQ(i.actions[0].punch, 0); }},
        {6,
         [](const Input& i) {
             // raw.3 is the joystick's first press. It joins at this update, and the same press
             // already counts as player 2's kick.
             EXPECT_TRUE(i.hasPad(1));
             EXPECT_TRUE(i.isRawPad(1));
             // A raw pad reports its own number of buttons, a controller the fixed 23 codes.
             EXPECT_EQ(i.padButtonCount(1), 12);
             EXPECT_EQ(i.actions[1].kick, 1);
             // The addresses are compared, so the map has to be the player's raw list itself and
             // not a copy of it.
             EXPECT_EQ(&i.padButtonMap(1), &i.bindings[1].raw);
         }},
        {8,
         [](const Input& i) {
             // The hat item moves the raw joystick alone; player 1's controller does not see it.
             EXPECT_EQ(i.actions[1].left, 1);
             EXPECT_EQ(i.actions[0].left, 0);
         }},
        {10,
         [](const Input& i) {
             for (int p = 0; p < 2; ++p) {
                 // A stick item moves both pads. Half of 127 is 63.5 and reads as 64, and -1 gives
                 // -127, where negative is up. The stick also sets the direction actions, here
                 // right and up.
                 EXPECT_EQ(i.actions[p].stickX, 64) << p;
                 EXPECT_EQ(i.actions[p].stickY, -127) << p;
                 EXPECT_EQ(i.actions[p].right, 1) << p;
                 EXPECT_EQ(i.actions[p].up, 1) << p;
                 EXPECT_TRUE(i.stickActive[p]) << p;
             }
         }},
        {12,
         [](const Input& i) {
             // The stick item covered updates 10 and 11, so the stick is back at rest here.
             EXPECT_EQ(i.actions[0].stickX, 0);
             EXPECT_FALSE(i.stickActive[0]);
             EXPECT_TRUE(i.pause[0]);
             EXPECT_TRUE(i.pausePressed());
         }},
        {13,
         [](const Input& i) {
             // START was held at update 12 only; pausePrev still shows the state of that update.
             EXPECT_FALSE(i.pause[0]);
             EXPECT_TRUE(i.pausePrev[0]);
         }},
    };
    size_t next = 0;
    for (int n = 1; n <= 13; ++n) {
        frame(in);
        // The script items name update numbers, so the loop counter has to agree with the Input's
        // own count.
        ASSERT_EQ(in.updateCount, n);
        while (next < expects.size() && expects[next].update == n) {
            SCOPED_TRACE("update " + std::to_string(n));
            expects[next].check(in);
            ++next;
        }
    }
    EXPECT_EQ(log.count("input: virtual pad plugged in (VORN_VIRTUAL_PAD: both)"), 1);
    EXPECT_TRUE(log.contains("input: controller 'VORN virtual pad' connected (type "));
    EXPECT_TRUE(log.contains("input: joystick 'VORN virtual joystick' connected, no SDL mapping: read raw (12 buttons, "
                             "2 axes, 1 hats, "));
    EXPECT_TRUE(log.contains("input: joystick 'VORN virtual joystick' is player 2's pad (read raw)"));
    EXPECT_TRUE(log.contains("input: scripted stick 0.5/-1 held 2 frames"));
}

// A new controller takes the lowest player without a pad, and unplugging one frees its place
// without moving the others: after player 1's pad goes, player 2 keeps the second and the third
// device becomes player 1's.
TEST_F(SdlPads, ControllersTakeTheFirstFreePlayerAcrossUnplugging) {
    LogCapture log;
    Input in;
    in.bindings[0].pad[PadJump] = 1;
    SDL_Joystick* first = createVirtualPad(true);
    SDL_Joystick* second = createVirtualPad(true);
    ASSERT_TRUE(first && second);
    frame(in);
    ASSERT_TRUE(in.hasPad(0));
    ASSERT_TRUE(in.hasPad(1));
    EXPECT_EQ(in.pads[0].instanceId, SDL_JoystickInstanceID(first));
    EXPECT_EQ(in.pads[1].instanceId, SDL_JoystickInstanceID(second));

    SDL_JoystickID secondId = SDL_JoystickInstanceID(second);
    unplug(first);
    frame(in);
    EXPECT_TRUE(log.contains("input: player 1's pad disconnected"));
    EXPECT_FALSE(in.hasPad(0));
    EXPECT_TRUE(in.hasPad(1));
    EXPECT_EQ(in.bindings[0].pad[PadJump], 1); // bindings stay with the player

    SDL_Joystick* third = createVirtualPad(true);
    frame(in);
    EXPECT_EQ(in.pads[0].instanceId, SDL_JoystickInstanceID(third)); // player 1 again
    EXPECT_EQ(in.pads[1].instanceId, secondId);

    // The jump button of the new pad is player 1's.
    SDL_JoystickSetVirtualButton(third, 1, 1);
    frame(in);
    EXPECT_EQ(in.actions[0].jump, 1);
    EXPECT_EQ(in.actions[1].jump, 0);

    // These two fill players 3 and 4, which leaves no place for the sixth.
    SDL_Joystick* fourth = createVirtualPad(true);
    SDL_Joystick* fifth = createVirtualPad(true);
    frame(in);
    EXPECT_TRUE(in.hasPad(2) && in.hasPad(3));
    SDL_Joystick* sixth = createVirtualPad(true);
    frame(in);
    EXPECT_EQ(log.count("connected, no player left for it"), 1);
    // createVirtualPad hands back a plain joystick, so a controller under this id would mean that
    // the Input had opened it.
    EXPECT_FALSE(SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(sixth))); // not opened
    (void)fourth;
    (void)fifth;
}

// An unmapped joystick waits in pendingJoysticks until something on it is pressed, and only then
// takes a player. A device that is merely plugged in therefore does not use up a place.
TEST_F(SdlPads, RawJoystickJoinsAtItsFirstPressAndAgainAfterReplugging) {
    LogCapture log;
    Input in;
    in.bindings[0].raw[PadSuperBlow] = 4;
    SDL_Joystick* joy = createVirtualPad(false);
    ASSERT_TRUE(joy);
    frame(in);
    EXPECT_EQ(in.pendingJoysticks.size(), 1u);
    EXPECT_FALSE(in.hasPad(0));
    EXPECT_FALSE(in.anyPad);

    // Still resting: nobody's pad, no anyPad.
    frame(in);
    EXPECT_FALSE(in.hasPad(0));

    SDL_JoystickSetVirtualButton(joy, 4, 1);
    frame(in);
    ASSERT_TRUE(in.isRawPad(0));
    EXPECT_TRUE(in.pendingJoysticks.empty());
    EXPECT_EQ(in.actions[0].superBlow, 1); // the joining press already counts
    EXPECT_TRUE(in.anyPad);
    // Raw buttons have no names, so they are shown by number counted from 1: button 4 reads BUTTON
    // 5.
    EXPECT_EQ(padButtonName(in, 0, 4), "BUTTON 5");
    EXPECT_EQ(padButtonName(in, 0, -1), "NONE");

    unplug(joy);
    frame(in);
    EXPECT_FALSE(in.hasPad(0));
    EXPECT_TRUE(log.contains("input: player 1's pad disconnected"));

    SDL_Joystick* again = createVirtualPad(false);
    frame(in);
    EXPECT_FALSE(in.hasPad(0));
    // The replugged joystick has to wait again; its earlier place as player 1's pad is not
    // remembered.
    EXPECT_EQ(in.pendingJoysticks.size(), 1u);
    // A hat direction counts as a first press just as a button does.
    SDL_JoystickSetVirtualHat(again, 0, SDL_HAT_UP);
    frame(in);
    EXPECT_TRUE(in.isRawPad(0));
    EXPECT_EQ(in.actions[0].up, 1);
    EXPECT_EQ(log.count("is player 1's pad (read raw)"), 2);
}

// An axis that rests near one end, as a trigger does, would read as a direction held for good. It
// is usable when its first value is known and lies less than 16384 from the centre: 16383 passes,
// -16384 does not. With no known first value it is given the benefit of the doubt.
TEST(RawAxis, RestingFarOffCentreIsNotADirection) {
    struct Case {
        bool known;
        int initial;
        bool usable;
    } cases[] = {{true, 0, true},       {true, -32768, false}, {true, 32767, false}, {true, 16383, true},
                 {true, -16384, false}, {false, -32768, true}, {false, 0, true}};
    for (const Case& c : cases) EXPECT_EQ(rawAxisUsable(c.known, c.initial), c.usable) << c.known << " " << c.initial;
}

TEST_F(SdlPads, RawAxesAreReadOnlyWhenUsable) {
    Input in;
    SDL_Joystick* joy = createVirtualPad(false);
    ASSERT_TRUE(joy);
    frame(in);
    // The press is there only to make the joystick join; without it the joystick would still be
    // waiting and no axis would be read.
    SDL_JoystickSetVirtualButton(joy, 0, 1);
    frame(in);
    ASSERT_TRUE(in.isRawPad(0));
    EXPECT_TRUE(in.pads[0].axisUsable[0]); // it started centred
    EXPECT_TRUE(in.pads[0].axisUsable[1]);
    // Full left on axis 0 and well down on axis 1, both far outside the dead zone.
    SDL_JoystickSetVirtualAxis(joy, 0, -32768);
    SDL_JoystickSetVirtualAxis(joy, 1, 20000);
    frame(in);
    EXPECT_EQ(in.actions[0].left, 1);
    EXPECT_EQ(in.actions[0].down, 1);
    // The flag works for each axis by itself: left and stickX fall silent while axis 1 goes on
    // giving down.
    in.pads[0].axisUsable[0] = false; // as for a trigger that rested at -32768 when it joined
    frame(in);
    EXPECT_EQ(in.actions[0].left, 0);
    EXPECT_EQ(in.actions[0].down, 1);
    EXPECT_EQ(in.actions[0].stickX, 0);
    EXPECT_GT(in.actions[0].stickY, 0);
}

// A joystick can be left out by SDL's ignore hint or by its type, and the log line says which.
// Hint entries are vendor/product in hex or decimal (0x1234/0x5678 is 4660/22136), and an entry
// that cannot be read does not disturb the rest. Wheels and guitars are left out by type, while
// arcade sticks are taken.
TEST_F(SdlPads, IgnoreHintsAndLeftOutTypes) {
    struct Case {
        const char* ignore;
        const char* except;
        SDL_JoystickType type;
        bool taken;
        const char* line;
    } cases[] = {
        {nullptr, nullptr, SDL_JOYSTICK_TYPE_UNKNOWN, true, "no SDL mapping: read raw"},
        {nullptr, nullptr, SDL_JOYSTICK_TYPE_ARCADE_STICK, true, "no SDL mapping: read raw"},
        {"0x1234/0x5678", nullptr, SDL_JOYSTICK_TYPE_UNKNOWN, false,
         "input: joystick 'test stick' left out (type 0, SDL_GAMECONTROLLER_IGNORE_DEVICES)"},
        {"4660/22136", nullptr, SDL_JOYSTICK_TYPE_UNKNOWN, false, "left out (type 0, SDL_GAMECONTROLLER"},
        {"0x1234/0x9999,junk", nullptr, SDL_JOYSTICK_TYPE_UNKNOWN, true, "read raw"},
        {nullptr, "0x1234/0x5678", SDL_JOYSTICK_TYPE_UNKNOWN, true, "read raw"},
        {"0x1234/0x5678", "0x0001/0x0002", SDL_JOYSTICK_TYPE_UNKNOWN, false, "left out (type 0, SDL_GAMECONTROLLER"},
        {nullptr, nullptr, SDL_JOYSTICK_TYPE_WHEEL, false, "input: joystick 'test stick' left out (type 2)"},
        {nullptr, nullptr, SDL_JOYSTICK_TYPE_GUITAR, false, "left out (type 6)"},
    };
    for (const Case& c : cases) {
        // Hints are global to SDL, so without the reset one row's lists would still hold in the
        // next.
        SDL_ResetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES);
        SDL_ResetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT);
        if (c.ignore) SDL_SetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES, c.ignore);
        if (c.except) SDL_SetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT, c.except);
        SDL_VirtualJoystickDesc desc;
        // Zeroing clears the callbacks and masks that are not set below.
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = static_cast<Uint16>(c.type);
        desc.naxes = 2;
        desc.nbuttons = 4;
        desc.vendor_id = 0x1234;
        desc.product_id = 0x5678;
        desc.name = "test stick";
        int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        LogCapture log;
        Input in;
        // Called directly with the index, so the result does not depend on events being pumped.
        in.onDeviceAdded(index);
        EXPECT_EQ(in.pendingJoysticks.size(), c.taken ? 1u : 0u) << (c.ignore ? c.ignore : "-");
        EXPECT_TRUE(log.contains(c.line)) << log.all();
        for (SDL_Joystick* j : in.pendingJoysticks) SDL_JoystickClose(j);
        SDL_JoystickDetachVirtual(index);
        // Attaching and detaching queue device events; they are drained so that the next row
        // starts with an empty queue.
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
    }
    SDL_ResetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES);
    SDL_ResetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT);
    EXPECT_FALSE(hintListsDevice(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES, 0x1234, 0x5678)); // unset names nothing
}

// Unset, empty and "0" mean no virtual pad, "raw" and "both" have modes of their own, and any
// other text, such as "yes", gives mode 1.
TEST_F(SdlPads, VirtualPadModeKeepsRealDevicesOut) {
    struct Case {
        const char* value;
        int mode;
    } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"1", 1}, {"yes", 1}, {"raw", 2}, {"both", 3}};
    for (const Case& c : cases) {
        ScopedEnv v("VORN_VIRTUAL_PAD", c.value ? std::optional<std::string>(c.value) : std::nullopt);
        EXPECT_EQ(virtualPadMode(), c.mode) << (c.value ? c.value : "unset");
        // virtualPadMode reads the variable, while virtualPadSetting returns a kept value. It
        // follows each row only because ScopedEnv renews that value; the plain setenv below does
        // not.
        EXPECT_EQ(virtualPadSetting(), c.mode);
    }
    // Read once: a later change of the variable does not count.
    {
        ScopedEnv v("VORN_VIRTUAL_PAD", "raw");
        EXPECT_EQ(virtualPadSetting(), 2);
        setenv("VORN_VIRTUAL_PAD", "0", 1); // behind the switch's back; the scope puts it back
        EXPECT_EQ(virtualPadSetting(), 2);
    }
}

TEST_F(SdlPads, ButtonNamesOfTheControllerFamily) {
    Input in;
    // With no pad connected the Xbox names are used, so code 4 reads BACK.
    EXPECT_EQ(padButtonName(in, 0, 4), "BACK"); // no pad: the default family
    EXPECT_EQ(padButtonName(in, 0, 23), "NONE");
    SDL_Joystick* pad = createVirtualPad(true);
    ASSERT_TRUE(pad);
    frame(in);
    ASSERT_TRUE(in.hasPad(0));
    EXPECT_EQ(padButtonName(in, 0, 0), "A"); // a virtual controller is of no named family
    EXPECT_EQ(padButtonName(in, 0, 22), "RT");
    EXPECT_EQ(padButtonName(in, 0, -1), "NONE");
}
