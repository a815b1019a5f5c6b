// A fighter's voices, its hit sounds and its jaw.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gameplay/characters/character.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/world/stage_world.h"

namespace vorn::gameplay {

// A slot outside the character's voice list is ignored without a sound or a log line.
void Character::playVoice(int32_t slot) {
    if (!assets || !stage || slot < 0 || size_t(slot) >= assets->voiceIds.size()) return;
    // The second take needs its own valid id. Where the list is empty or holds -1, the first take
    // plays instead.
    const bool takeB =
        voiceTake == 1 && size_t(slot) < assets->voiceTakeIds.size() && assets->voiceTakeIds[size_t(slot)] >= 0;
    const int sound = takeB ? assets->voiceTakeIds[size_t(slot)] : assets->voiceIds[size_t(slot)];
    playSoundAt(*stage, sound, position);
    if (switches::integer(Switch::TraceSounds, 0) != 0) {
        if (stage->positionalSoundOn)
            logInfo("voice {} {} slot {} take {} at x {:.2f} vol {} pan {}", name(), static_cast<const void*>(this),
                    slot, takeB ? "B" : "A", stage->lastScreenX, stage->lastVolume, stage->lastPan);
        else logInfo("voice {} {} slot {} take {}", name(), static_cast<const void*>(this), slot, takeB ? "B" : "A");
        stageDebugEvent(*stage, "voice " + name());
    }
    lastVoice = slot;
}

// Power up to 3 picks index 0 or 1, more picks 2 or 3. Without a stage it is the first of the
// pair.
int Character::hitSoundIndex(int32_t power) {
    // Half the time each of its pair.
    return (stage ? stageRandom(*stage) % 2 : 0) + (power > 3 ? 2 : 0);
}

int32_t Character::playHitSound(int32_t power) {
    if (!stage) return -1;
    return playSoundAt(*stage, stage->hitSounds[hitSoundIndex(power)], position);
}

// Each range opens and closes over 0.08 s, and the strongest range wins. For a range of 1.0 to
// 2.0, time 1.04 gives 0.5, which the smoothing keeps at 0.5. A range shorter than 0.16 s never
// opens fully.
float Character::mouthWeight(int32_t index, float time) const {
    if (index < 0 || size_t(index) >= clipMouth_.size() || !clipMouth_[size_t(index)]) return 0;
    float d = 0;
    for (const MouthRange& r : *clipMouth_[size_t(index)])
        d = std::max(d, std::min(time - r.start, r.end - time) / 0.08f);
    const float e = std::min(d, 1.0f);
    return e * e * (3 - 2 * e);
}

void Character::mouthPass() {
    float k;
    if (switches::set(Switch::MouthOpen)) {
        k = 1;
    } else {
        k = mouthWeight(currentClip, currentClipTime);
        // The larger weight is taken, not the sum, so k stays within 1 for blend weights up to 1.
        if (blendedClip >= 0) k = std::max(k, mouthWeight(blendedClip, blendedTime) * blendedWeight);
    }
    if (jawBone >= 0 && size_t(jawBone) < pose.rotations.size()) {
        // A quaternion takes half the angle. The jaw's rotation is replaced, not added to, so k 0
        // sets it to no rotation at all.
        const float h = k * jawAngle * 0.5f;
        const float s = std::sin(h);
        pose.rotations[size_t(jawBone)] = {std::cos(h), s * jawAxis.x, s * jawAxis.y, s * jawAxis.z};
    }
    // A blend counts for one pass; it has to be set again before the next.
    blendedClip = -1;
    if (switches::set(Switch::TraceMouth)) {
        const std::string& clipText = clipName(currentClip);
        if (lastVoice >= 0)
            logInfo("mouth voice {} {} clip {} t {:.3f} k {:.3f}", name(), lastVoice, clipText, currentClipTime, k);
        lastVoice = -1;
        logInfo("mouth {} clip {} t {:.3f} k {:.3f} sim {:.3f}", name(), clipText, currentClipTime, k, stageTime());
    }
}

} // namespace vorn::gameplay
