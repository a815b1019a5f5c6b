#pragma once
// The stage's sounds: the hit-sound table, the positional rule of "positional_sound.json" by
// which a sound at a point of the stage is played (playSoundAt, beside the stage's world),
// the looping ambient sounds that follow the camera, the stage's music and the crossfade to
// the boss music.
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/math.h"

namespace vorn::gameplay {

class Stage;

// An ambient sound of the stage file and the voice that plays it.
struct AmbientEntry {
    std::string file;
    int32_t checkpoint = 0;
    bool hasDistanceZ = false;
    float distanceZ = 0;
    int32_t stopWhenPropDestroyed = -1;
    int voice = -1;
};

class StageSounds {
public:
    // The positional rule, only with the remaster's assets and without
    // VORN_POSITIONAL_SOUND_OFF; false when it is not read.
    bool readPositionalSound(Stage& stage);
    // The hit-sound table and the power-up sounds into the stage's world.
    void loadHitSounds(Stage& stage);
    // "sounds"."ambient": each entry's voice started (not for the menu backdrop).
    void readAmbientSounds(Stage& stage);
    // "music", and "bossMusic" with "timing.bossMusicFade" for later.
    void startMusic(Stage& stage);
    // A looping voice that the stage stops when it goes.
    void keepLoopingVoice(int voice) { ambientVoices.push_back(voice); }
    // Stops every looping voice.
    void stop(Stage& stage);

    // The stage's hit sound of a kind at a point, by the positional rule (playSoundAt).
    int playHitSound(Stage& stage, int kind, const Vec3& at);
    // Once a tick: the ambient entries of the current checkpoint follow the camera's target.
    void updateAmbientSounds(Stage& stage);
    // Once a tick while the crossfade to the boss music runs.
    void updateBossMusic(Stage& stage);

    std::vector<AmbientEntry> ambientEntries;
    std::vector<int> ambientVoices; // the voice started last first, then the rain's
    std::string musicTrack;
    float bossMusicValue = -1; // from 0 while the crossfade runs, -1 otherwise

    std::string bossMusic = "Io.mp3"; // "bossMusic"
    float bossMusicFade = 5;          // "timing.bossMusicFade"
};

} // namespace vorn::gameplay
