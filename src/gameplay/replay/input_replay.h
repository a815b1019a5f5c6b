#pragma once
// The recording and the playback of one stage's input. A recording (VORN_RECORD, a folder)
// keeps every step's input of the four players as run-length lists of 64-bit words and a
// checksum of the stage every 60 steps, and writes them as "{date}_{stage}_{heroes}.vornrec.json"
// when it goes. A playback (VORN_REPLAY, a file) feeds the recorded input to the stage in
// place of the players' and compares the checksums, stopping at the first that differs.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/device/input.h"
#include "gameplay/replay/replay_format.h"
#include "gameplay/stage/stage_replay.h"

namespace vorn {
struct GameContext;
}

namespace vorn::gameplay {

class InputReplay : public Replay {
public:
    // A player slot as a recording gives it; what it leaves out keeps the stage's value.
    struct RecordedSlot {
        std::optional<std::string> hero, skin;
        std::optional<int32_t> life, points, lives, credits;
        std::optional<bool> active;
    };

    // VORN_REPLAY set and not empty: the playback of that file, or null when it cannot be
    // played (the reason logged; nothing is recorded then either). Else with VORN_RECORD a
    // recording. Else null.
    static std::unique_ptr<InputReplay> open(GameContext& ctx, const std::string& stageId);
    // The playback of a recording file; null with the reason logged.
    static std::unique_ptr<InputReplay> openPlayback(GameContext& ctx, const std::string& stageId,
                                                     const std::filesystem::path& file);
    // A recording of the stage into the folder.
    static std::unique_ptr<InputReplay> startRecording(GameContext& ctx, const std::string& stageId,
                                                       const std::filesystem::path& folder);

    // A recording is written first.
    ~InputReplay() override;

    void syncSeed(uint32_t& seed) override;
    bool feedStep(StageWorld& world, bool pausePressed, PlayerInput* inputs, bool& pause) override;
    void checkStep(StageWorld& world) override;
    void applyPlayers(StageWorld& world) override;

    // Writes a recording of at least one step (once); false when it was not written.
    bool write();

    // What the replay holds, for its users and tests.
    int32_t steps() const { return steps_; }
    int32_t checksMatched() const { return matched_; }
    uint32_t seed() const { return seed_; }
    const std::vector<ReplayRun>& inputRuns() const { return inputs_; }
    const std::vector<ReplayRun>& stickRuns() const { return sticks_; }
    const std::vector<std::pair<int32_t, uint64_t>>& checks() const { return checks_; }
    // The file a recording was written to (empty before).
    const std::filesystem::path& writtenFile() const { return written_; }

private:
    InputReplay(GameContext& ctx, std::string stageId);
    // The end of a playback that used up its input without a divergence.
    void reportOver() const;
    // Whether a recording's slot names a hero and skin of this edition.
    bool editionSlot(const RecordedSlot& slot) const;

    GameContext& ctx_;
    std::string stageId_;
    // Playback: the file. Recording: the date stamp that begins the file's name.
    std::string path_;
    std::filesystem::path folder_;
    std::string header_; // the recording's fixed part, compact JSON
    uint32_t seed_ = 0;
    int32_t steps_ = 0;
    std::vector<ReplayRun> inputs_, sticks_;
    RunCursor inputCursor_, stickCursor_;
    bool sticksUsed_ = false;
    std::vector<std::pair<int32_t, uint64_t>> checks_;
    size_t checkCursor_ = 0;
    int32_t matched_ = 0;
    // Playback: the recorded players; recording: the players as the stage began, compact JSON.
    std::string playersText_;
    std::optional<int32_t> recordedPlayers_;
    std::vector<RecordedSlot> recordedSlots_;
    bool writtenOnce_ = false;
    std::filesystem::path written_;
};

} // namespace vorn::gameplay
