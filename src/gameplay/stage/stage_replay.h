#pragma once
// A recording or a playback of one stage's input, as the stage drives it. The recorder and
// the player are built above the stage and handed to it by the replay opener of its hooks.
#include <cstdint>

namespace vorn {
struct PlayerInput;
}

namespace vorn::gameplay {

struct StageWorld;

class Replay {
public:
    // Writes the recording if it has not been written yet.
    virtual ~Replay() = default;
    // Playback: the recorded seed replaces seed. Recording: seed is stored.
    virtual void syncSeed(uint32_t& seed) = 0;
    // Playback fills the four inputs and the pause flag of this step and answers false at the
    // end; recording stores them and answers true.
    virtual bool feedStep(StageWorld& world, bool pausePressed, PlayerInput* inputs, bool& pause) = 0;
    // After a step: compares the state checksums.
    virtual void checkStep(StageWorld& world) = 0;
    // Playback overwrites the player slots and the number of players.
    virtual void applyPlayers(StageWorld& world) = 0;

    bool playingBack = false; // false: recording
    bool over = false;        // playback has passed its last step
    float stepLength = 0;     // seconds
};

} // namespace vorn::gameplay
