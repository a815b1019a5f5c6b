#pragma once
// The sample game data of the first stage: its stage file, its planes overlay and the four
// heroes' character files. The heroes' models must carry the motions listed here, with at
// least these lengths, for the clips to play as written.
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

struct SampleHeroMotion {
    const char* name;
    double length;  // seconds
    double hitTime; // the clip's blow becomes live (0 for clips without a blow)
    double endHit;  // the blow's window closes
    bool clip;      // listed under "anims"; the others are model animations found by name
};

// The heroes' motions: the move clips first, then the animations the code finds by name.
const std::vector<SampleHeroMotion>& sampleHeroMotions();

struct SampleEnemyMotion {
    const char* name;
    double length;  // seconds
    double hitTime; // the clip's blow becomes live (0 for clips without a blow)
    double endHit;  // the blow's window closes
};

// The plain enemies' motions on grunt.glb: every clip an enemy looks up and the clips of its
// features (run, hold, weapon, gun, defense, counter reaction, entrance, jump).
const std::vector<SampleEnemyMotion>& sampleEnemyMotions();

// The bosses' own motions on their models (cj100.glb, mrdrug.glb, roger.glb), beside the
// plain enemies' (those of the same name replace them).
const std::vector<SampleEnemyMotion>& sampleBossMotions();

// Writes gamedata/stages/stage1.json, gamedata/characters/{max,alfred,bruce,lisa}.json and
// the 22 plain enemies' character files under the classic root, and gamedata/stages/stage1.planes.json under the remaster root.
void writeStageDefinitions(const std::filesystem::path& classicRoot, const std::filesystem::path& remasterRoot);

// The key frames of an explosion's fire: the stage's sprite frames of it, which the remaster's
// fireball flip-book plays as its keys.
inline constexpr int kSampleFireKeys = 9;

// A stage's "gfx" object: the sprite flip-books of the fight's effects (hit flashes, bursts,
// dust, trails, blocked blows), the smoke puffs' and the explosion fire's frames, with the
// smoke columns standing at the places given (the first ones a stage's "smokes" count takes, then the wrecks').
nlohmann::json gfxFramesAt(const nlohmann::json& places);
// The 2001 sky dome of the outdoor stages.
nlohmann::json sampleSkyDome();
