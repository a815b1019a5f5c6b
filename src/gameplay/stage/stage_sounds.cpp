#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/core/log.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"

namespace vorn::gameplay {

int Stage::playSoundAt(int sound, const Vec3& at) { return gameplay::playSoundAt(world, sound, at); }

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
