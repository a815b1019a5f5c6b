#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/device/audio.h"
#include "app/core/log.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"

namespace vorn::gameplay {

int Stage::playSoundAt(int sound, const Vec3& at) {
    int volume = 0, pan = 0;
    if (world.positionalSoundOn && world.viewProjectionValid) {
        const Mat4& m = world.soundViewProjection;
        const float w = m[3] * at.x + m[7] * at.y + m[11] * at.z + m[15];
        const float sx = w > 0.001f ? (m[0] * at.x + m[4] * at.y + m[8] * at.z + m[12]) / w : 0.0f;
        pan = int(std::lround(std::clamp(sx, -world.maxScreenX, world.maxScreenX) * world.edgePanDb * 100));
        volume = -int(
            std::lround(std::min(std::max(std::fabs(sx) - 1, 0.0f) * world.offScreenDb, world.offScreenMaxDb) * 100));
        world.lastScreenX = sx;
        world.lastVolume = volume;
        world.lastPan = pan;
    }
    return ctx_.audio ? ctx_.audio->playSound(sound, volume, pan, 0, false) : -1;
}

int Stage::playHitSound(int kind, const Vec3& at) {
    if (kind < 0 || kind >= kHitSounds) return -1;
    return playSoundAt(world.hitSounds[kind], at);
}

// Each entry fades its own voice: the one the load started for it.
void Stage::updateAmbientSounds() {
    static const bool trace = std::getenv("VORN_TRACE_PROPANIM") != nullptr;
    if (ambientVoices.empty()) return;
    for (const AmbientEntry& e : ambientEntries) {
        if (!e.hasDistanceZ || e.checkpoint != currentCheckpoint) continue;
        const float d = -std::fabs(e.distanceZ - camera.target.z);
        const int volume = int(std::trunc(d * 200));
        const int pan = int(std::trunc(d * 1000));
        if (ctx_.audio) {
            ctx_.audio->setVoiceVolume(e.voice, volume);
            ctx_.audio->setVoicePan(e.voice, pan);
        }
        if (trace) logInfo("ambient {} volume {} pan {} (view z {:.2f})", e.file, volume, pan, camera.target.z);
    }
}

} // namespace vorn::gameplay
