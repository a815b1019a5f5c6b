/*
 * Runs one stage as a state of the game: loads it on entry, steps its simulation each frame and
 * passes its result on when it ends. planSteps settles the length and number of steps, and update
 * adds up those really made in simTime_, which times the checkpoint pictures and goes into the
 * statistics. The two shot methods run after the steps, so they see the state just reached.
 * resultReported_ is shared by update and exit and keeps an end from being handled twice.
 */
#include "gameplay/stage/stage_state.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <fmt/core.h>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"
#include "app/game/game_flow.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_replay.h"
#include "render/world/render_world.h"
#include "update/stats_sender.h"

namespace vorn {

namespace {

// A steady clock has no meaningful zero, so only the difference of two readings is of use.
int64_t counterNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "boss hit:1" becomes "boss_hit_1", fit for a file name. The cast is needed because isalnum is
// undefined for negative char values.
std::string shotTag(const std::string& text) {
    std::string tag = text;
    for (char& c : tag)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return tag;
}

} // namespace

// A replay's step length wins over the fixed one, and that over the frame's own. Ticks are worked
// out again with each, so a step of 0.025 always goes with 2 ticks.
StepPlan planSteps(float dt, float ticks, int simSteps, float fixedDt, const gameplay::Replay* replay) {
    StepPlan plan{dt, ticks, simSteps < 2 ? 1 : simSteps};
    if (fixedDt > 0) {
        plan.step = fixedDt;
        plan.ticks = fixedDt / 0.0125f;
    }
    if (replay && replay->stepLength > 0) {
        plan.step = replay->stepLength;
        plan.ticks = plan.step / 0.0125f;
        // A recording makes one step a frame whatever simSteps says; playback keeps the count.
        if (!replay->playingBack) plan.count = 1;
    }
    return plan;
}

// Sorted because eventShots goes through the times with a single index: "0.5,,0.1" gives 0.1 and
// 0.5. A null text gives no times.
std::vector<float> parseShotTimes(const char* text) {
    std::vector<float> times;
    std::stringstream in(text ? text : "");
    std::string piece;
    while (std::getline(in, piece, ','))
        if (!piece.empty()) times.push_back(float(std::atof(piece.c_str())));
    std::sort(times.begin(), times.end());
    return times;
}

StageState::StageState(const std::string& stage) : name_(stage) {}

StageState::~StageState() = default;

void StageState::enter(GameContext& ctx) {
    startCounter_ = counterNow();
    const char* simSteps = switches::text(Switch::SimSteps);
    simSteps_ = simSteps ? std::atoi(simSteps) : 1;
    const char* fixedDt = switches::text(Switch::FixedDt);
    fixedDt_ = fixedDt ? float(std::atof(fixedDt)) : 0.0f;
    const char* shotAt = switches::text(Switch::ShotAt);
    // Without the switch there is one time, 0: the moment of the event itself.
    shotTimes_ = parseShotTimes(shotAt ? shotAt : "0");
    if (ctx.audio) ctx.audio->holdNewSounds();
    stage_ = std::make_unique<gameplay::Stage>(ctx, name_);
    if (!stage_->load()) {
        logError("stage {}: load failed", name_);
        // The state is not ended here; the first update does that.
        loadFailed_ = true;
    }
    if (ctx.stats) ctx.stats->stageBegin(name_, stageIndex(name_), ctx.slots[0].hero, ctx.players);
}

void StageState::exit(GameContext& ctx) {
    // Must come before stage_ is reset, since reportEnd reads the checkpoint from it.
    if (ctx.stats && !resultReported_) reportEnd(ctx, "closed");
    stage_.reset();
    if (ctx.audio) {
        logDebug("audio: music at frame {} when stage {} ended", ctx.audio->musicPosition(), name_);
        ctx.audio->stopMusic();
    }
}

void StageState::reportEnd(GameContext& ctx, const std::string& result) {
    if (!ctx.stats) return;
    const int checkpoint = stage_ && !loadFailed_ ? stage_->route.currentCheckpoint : 0;
    // Simulated seconds into minutes: 90 becomes 1.5.
    ctx.stats->stageEnd(name_, ctx.slots[0].hero, result, checkpoint, simTime_ / 60.0f);
}

void StageState::update(GameContext& ctx, float dt, float ticks) {
    if (loadFailed_ || !stage_) {
        if (!resultReported_) {
            resultReported_ = true;
            reportEnd(ctx, "load_failed");
            ctx.stateEnded(2);
        }
        return;
    }
    gameplay::Stage& stage = *stage_;
    const gameplay::Replay* replay = stage.replay.get();
    const StepPlan plan = planSteps(dt, ticks, simSteps_, fixedDt_, replay);
    float simulated = 0;
    for (int i = 0; i < plan.count; ++i) {
        // Tested before each step, so a frame with several steps does not run past the end.
        if (stage.ended || (replay && replay->playingBack && replay->over)) break;
        stage.update(plan.step, plan.ticks);
        simTime_ += plan.step;
        simulated += plan.step;
        // Once the event has come, each frame makes one step, so that eventShots can look at every
        // step after it.
        if (stage.world.shotEventTime >= 0) break;
    }
    // Only the steps really made: three planned steps of 0.0125, cut short after two, give 0.025.
    if (ctx.world) ctx.world->frameSeconds = simulated;
    if (simulated > 0 && replay && replay->playingBack) ctx.replayFrame = true;
    checkpointShots(ctx);
    eventShots(ctx);

    // Handled before the normal end: the game quits with no result sent to the statistics, and
    // exit sends none either because the flag is set.
    if (replay && replay->playingBack && replay->over) {
        if (!resultReported_) {
            resultReported_ = true;
            ctx.quit = true;
        }
        return;
    }
    if (!stage.ended || resultReported_) return;
    resultReported_ = true;
    const double wall = double(counterNow() - startCounter_) / 1e9;
    logInfo("stage {}: finished, result {} -> flow::afterStage (summary: sim {:.1f} s, wall {:.1f} s, checkpoint {})",
            name_, int(stage.result), simTime_, wall, stage.route.currentCheckpoint);
    using gameplay::StagePhase;
    using gameplay::StageResult;
    // The game-over phase comes first, whatever the result says.
    const char* text = stage.phase == StagePhase::GameOver ? "game_over"
                       : (stage.result == StageResult::NextStage || stage.result == StageResult::ChapterEnd) ? "cleared"
                                                                                                             : "quit";
    reportEnd(ctx, text);
    if (replay) {
        if (replay->playingBack)
            logInfo("replay: stage {} over - the game closes (a replay plays its one stage)", name_);
        else logInfo("record: stage {} over - the game closes (VORN_RECORD records one stage)", name_);
        // Quits without stateEnded, so no result is handed on after the one stage.
        ctx.quit = true;
        return;
    }
    ctx.stateEnded(int(stage.result));
    if (const char* quitAfter = switches::text(Switch::QuitAfter); quitAfter && name_ == quitAfter) ctx.quit = true;
}

void StageState::render(GameContext& ctx) {
    if (stage_ && !loadFailed_ && ctx.world) stage_->render(*ctx.world);
}

void StageState::checkpointShots(GameContext& ctx) {
    if (!screenshotsEnabled() || !stage_ || loadFailed_) return;
    using gameplay::StagePhase;
    const StagePhase phase = stage_->phase;
    const int checkpoint = stage_->route.currentCheckpoint;
    auto shot = [&](const std::string& suffix) { screenshotPath(ctx, name_ + "_" + suffix); };
    if (phase == StagePhase::Start && !introShotTaken_ && simTime_ > 3.0f) {
        introShotTaken_ = true;
        shot("intro");
    }
    if (checkpoint != lastCheckpoint_) {
        lastCheckpoint_ = checkpoint;
        // Another change within these 4 seconds starts the wait again, so a checkpoint passed
        // quickly gets no picture.
        nextCheckpointShot_ = simTime_ + 4.0f;
    }
    // A picture that falls due outside the Game phase stays due and is taken when that phase is
    // back; meanwhile the end pictures below can still be taken.
    if (nextCheckpointShot_ >= 0 && nextCheckpointShot_ <= simTime_) {
        if (phase == StagePhase::Game) {
            shot(fmt::format("ck{}", checkpoint));
            nextCheckpointShot_ = -1;
            nextTimedShot_ = simTime_ + 60;
            return;
        }
    } else if (phase == StagePhase::Game) {
        if (simTime_ >= nextTimedShot_) {
            nextTimedShot_ = simTime_ + 60;
            // At checkpoint 2 and 125.3 seconds the suffix is "ck2_t0125".
            shot(fmt::format("ck{}_t{:04.0f}", checkpoint, simTime_));
        }
        return;
    }
    // The game-over picture waits for the 31st call that gets here in that phase.
    if (phase == StagePhase::End && !endShotTaken_) {
        endShotTaken_ = true;
        shot("end");
    } else if (phase == StagePhase::GameOver && ++gameOverFrames_ > 30 && !gameOverShotTaken_) {
        gameOverShotTaken_ = true;
        shot("gameover");
    }
}

void StageState::eventShots(GameContext& ctx) {
    const char* on = switches::text(Switch::ShotOn);
    if (!on || !stage_ || shotsDone_ || stage_->world.shotEventTime < 0) return;
    const std::vector<float>& times = shotTimes_;
    const float since = stage_->world.time - stage_->world.shotEventTime;
    // The small margin keeps float rounding from putting a picture off by a step. At most one is
    // taken a call, as shotRequest holds one path.
    if (shotIndex_ >= times.size() || !(times[shotIndex_] <= since + 0.0001f)) return;
    const std::filesystem::path dir(switches::textOr(Switch::ShotDir, "."));
    std::error_code ec;
    // With the error code a directory that cannot be made does not throw.
    std::filesystem::create_directories(dir, ec);
    // Rounded to whole milliseconds: 0.25 gives "0250" in the file name.
    const int ms = int(times[shotIndex_] * 1000 + 0.5f);
    const std::filesystem::path path = dir / fmt::format("shot_{}_{:04d}.png", shotTag(on), ms);
    ctx.shotRequest = path.string();
    logInfo("debug: shot {} at {:.3f} s after '{}'", path.string(), since, on);
    // The game quits after the last time in the list.
    if (++shotIndex_ >= times.size()) {
        shotsDone_ = true;
        ctx.quit = true;
    }
}

std::unique_ptr<GameState> makeStageState(GameContext&, const std::string& stage) {
    return std::make_unique<StageState>(stage);
}

} // namespace vorn
