#pragma once
// The process-wide cache of sound effects by normalised file name: every sound id of the
// stage and of the fighters comes from here, and a sound is loaded at most once a run.
#include <string>

namespace vorn {
struct GameContext;
}

namespace vorn::gameplay {

// The sound id of a sound effect file: the cached one for its normalised name, else the
// id the audio answers for the file (kept, -1 included, so a failure is not retried).
// A name that would leave the sound folder is refused with a warning and gives -1.
int soundIdForFile(GameContext& ctx, const std::string& name);

// Forgets every cached id (tests that swap the audio between cases).
void clearSoundCache();

} // namespace vorn::gameplay
