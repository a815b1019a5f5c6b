/*
 * Gives the stage its random numbers, places sounds by screen position, arms debug triggers on
 * named events and turns player input into a facing angle.
 */
#include "gameplay/world/stage_world.h"

#include <algorithm>
#include <cmath>

#include "app/core/switches.h"
#include "app/device/audio.h"
#include "app/device/input.h"
#include "app/game/game_context.h"

namespace vorn::gameplay {

// Returns 0 to 32767 and advances the shared state, so the order of calls decides who gets which
// number. State 1 gives 41.
int stageRandom(StageWorld& world) {
    world.rngState = world.rngState * 214013u + 2531011u;
    return int((world.rngState >> 16) & 0x7FFFu);
}

int playSoundAt(StageWorld& world, int sound, const Vec3& at) {
    int volume = 0, pan = 0;
    if (world.positionalSoundOn && world.viewProjectionValid) {
        const Mat4& m = world.soundViewProjection;
        // w and sx come from projecting the point; -1 to 1 is on screen. A point at or behind the
        // camera counts as centred, at full volume.
        const float w = m[3] * at.x + m[7] * at.y + m[11] * at.z + m[15];
        const float sx = w > 0.001f ? (m[0] * at.x + m[4] * at.y + m[8] * at.z + m[12]) / w : 0.0f;
        pan = int(std::lround(std::clamp(sx, -world.maxScreenX, world.maxScreenX) * world.edgePanDb * 100));
        // Loudness falls only beyond the screen's edge: sx 1.5 with offScreenDb 10 gives -500,
        // unless offScreenMaxDb caps it.
        volume = -int(
            std::lround(std::min(std::max(std::fabs(sx) - 1, 0.0f) * world.offScreenDb, world.offScreenMaxDb) * 100));
        world.lastScreenX = sx;
        world.lastVolume = volume;
        world.lastPan = pan;
    }
    Audio* audio = world.context ? world.context->audio : nullptr;
    return audio ? audio->playSound(sound, volume, pan, 0, false) : -1;
}

// A negative time or delay means not yet armed, so the first matching event counts and later ones
// change nothing.
void stageDebugEvent(StageWorld& w, std::string_view name) {
    if (const char* shot = switches::text(Switch::ShotOn);
        shot && w.shotEventTime < 0 && name.find(shot) != std::string_view::npos)
        w.shotEventTime = w.time;
    if (const char* freeze = switches::text(Switch::FreezeOn);
        freeze && w.freezeDelay < 0 && name.find(freeze) != std::string_view::npos) {
        const float d = float(switches::number(Switch::FreezeDelay, 0));
        // Keeps the stored delay above zero, so a zero or negative setting still counts as armed.
        w.freezeDelay = d > 0 ? d : 0.0001f;
    }
}

// A stick off centre overrides the buttons; among these up beats down and left beats right.
// Without input, angle stays untouched.
bool inputDirection(const PlayerInput& in, bool analog, float cameraYaw, float& angle) {
    if (analog && (in.stickX != 0 || in.stickY != 0)) {
        // The stick's y grows downwards; pushed up it asks for the facing 0, like the pad's up.
        angle = std::atan2(-float(in.stickX), -float(in.stickY));
    } else if (in.up) {
        angle = in.left ? 0.785f : in.right ? -0.785f : 0.0f;
    } else if (in.down) {
        angle = in.left ? 2.356f : in.right ? -2.356f : 3.142f;
    } else if (in.left) {
        angle = 1.571f;
    } else if (in.right) {
        angle = -1.571f;
    } else {
        return false;
    }
    angle += cameraYaw;
    // One turn is enough while cameraYaw stays within ±π: 3.142 plus 1 becomes -2.1412.
    if (angle > 3.1416f) angle -= 6.2832f;
    else if (angle < -3.1416f) angle += 6.2832f;
    return true;
}

} // namespace vorn::gameplay
