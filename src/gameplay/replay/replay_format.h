#pragma once
// The pieces of an input recording ("vornrec 1"): one step's input of the four players
// packed into two 64-bit words, the run-length lists the words are kept in, the stage
// checksum that a recording stores every 60 steps, and the text of the file as it is
// written, key by key and line by line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vorn {
struct PlayerInput;
}

namespace vorn::gameplay {

struct StageWorld;

inline constexpr const char* kRecordingFormat = "vornrec 1";
// A check is taken every this many steps, the first at this step.
inline constexpr int32_t kCheckEvery = 60;
// The step of a recording unless its file says otherwise: the float nearest to 1/60 s.
inline constexpr float kRecordingStep = 1.0f / 60.0f;
// The longest step a recording may ask for: the frame clock's own bound on a frame.
inline constexpr float kLongestRecordingStep = 0.4f;
// The largest recording file that is read: a whole stage's run lists take a few megabytes.
inline constexpr size_t kMaxRecordingBytes = size_t(64) << 20;
// Bit 40 of the input word: the pause key was pressed in that step.
inline constexpr int kPauseBit = 40;
// The ten held controls of a PlayerInput, its first ten bytes; the two stick bytes follow.
inline constexpr int kControlBytes = 10;

// One value held for count consecutive steps.
struct ReplayRun {
    int32_t count = 0;
    uint64_t value = 0;
};

// Where a reader stands in a run list.
struct RunCursor {
    size_t run = 0;
    int32_t used = 0; // steps taken of that run
};

// Grows the last run by one step when it holds the value, else appends a run of one.
void appendRunValue(std::vector<ReplayRun>& runs, uint64_t value);
// The next step's value, false once the list is used up; runs of no steps are passed by.
bool nextRunValue(const std::vector<ReplayRun>& runs, RunCursor& cursor, uint64_t& value);

// Bit 10p + i: byte i of player p's record is not 0 (i below 10); bit 40 the pause flag.
uint64_t inputWord(const PlayerInput* inputs, bool pause);
// Bits 16p..16p+7 player p's stick x byte, 16p+8..16p+15 its stick y byte.
uint64_t stickWord(const PlayerInput* inputs);
// The controls of the four records (each 0 or 1) and the pause flag from an input word.
void applyInputWord(uint64_t word, PlayerInput* inputs, bool& pause);
void applyStickWord(uint64_t word, PlayerInput* inputs);

// "{minutes}:{seconds:02}" of steps × step (in single precision, truncated to seconds).
std::string formatStepTime(int32_t steps, float step);

// The switches that change play and are not part of the input, those that are set (an
// empty value counts), by name with their text.
nlohmann::json replayEnvironment();

// The 64-bit FNV-1a hash of the state that a check compares: the random generator, the
// number of players, every hero's player, body point and life, every enemy's body point and
// life, and the points, lives and credits of the four player slots.
uint64_t stageChecksum(const StageWorld& world);

// The file's text: an object per line of its own with the top-level keys in byte order,
// each non-empty array spread one element to a line, everything else compact.
std::string recordingText(const nlohmann::json& document);

// The text with every character outside A-Z, a-z, 0-9, '_' and '-' made '_', so that names
// taken from the command line or a file stay one plain part of a file name.
std::string fileNamePart(std::string_view text);

// The heroes part of a recording's name: the "hero" (missing: "x") of each slot whose
// "active" is true, joined by '-', each made a plain name part; "nobody" when none is active.
std::string recordingHeroes(const nlohmann::json& players);

// A JSON number or boolean as an unsigned 64-bit integer (a decimal truncated; a negative
// integer wraps); any other value throws the JSON library's type error.
uint64_t jsonWord(const nlohmann::json& value);
// Hexadecimal digits (at most 16, nothing else) as an unsigned 64-bit integer; throws
// std::invalid_argument for any other text.
uint64_t parseCheckHex(const std::string& text);

} // namespace vorn::gameplay
