/*
 * Records the four players' input of one stage step by step, or feeds a recorded file back in its
 * place and compares checksums on the way. The open call picks the mode: openPlayback parses the
 * whole file before handing out an object, while startRecording fixes a header and lets the rest
 * gather. syncSeed, applyPlayers, feedStep and checkStep then branch on playingBack. feedStep
 * counts steps_ and checkStep reads it, so a step is fed before it is checked. The destructor
 * writes a recording, or reports a playback that ended with its input.
 */
#include "gameplay/replay/input_replay.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <stdexcept>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/atomic_file.h"
#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/replay/replay_flag.h"
#include "gameplay/world/stage_world.h"

namespace vorn::gameplay {

namespace {

using Json = nlohmann::json;

std::string localTime(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // strftime returns 0 when the text does not fit the 64 bytes and then leaves the buffer
    // undefined, so the string is built from the returned length: empty in that case.
    const size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

// With the replace handler, bytes that are not UTF-8 become U+FFFD. The default handler would
// throw from dump, and hero or skin names may hold such bytes.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A run list of the file: [count, word] pairs.
std::vector<ReplayRun> readRuns(const Json& doc, const char* key) {
    const Json& list = jsonList(doc, key);
    JsonKeyScope scope(key);
    std::vector<ReplayRun> runs;
    runs.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        JsonKeyScope element(i);
        // The checked at() throws when an entry is no array or has fewer than two elements. The
        // catch in openPlayback then refuses the whole file, with the key scopes giving the place.
        runs.push_back({jsonInt(list[i].at(0)), jsonWord(list[i].at(1))});
    }
    return runs;
}

// The count comes first, as readRuns expects: 120 steps of word 5 become [120,5].
Json writeRuns(const std::vector<ReplayRun>& runs) {
    Json list = Json::array();
    for (const ReplayRun& r : runs) list.push_back(Json::array({r.count, r.value}));
    return list;
}

// The ranges a slot's numbers are held to: a hero's whole life, and counts far beyond any
// game's that still leave the hero's sums (life + 8, points + a blow's, another life) room
// in 32 bits.
constexpr int32_t kMostSlotLife = 100, kMostSlotPoints = 999999999, kMostSlotLives = 999;

// Keys the slot lacks stay nullopt, which applyPlayers takes as "keep the stage's own value".
// Numbers out of range are clamped with a warning rather than refused: a life of 250 is read as
// 100, points of -5 as 0.
InputReplay::RecordedSlot readSlot(const Json& slot, const std::string& path, size_t index) {
    InputReplay::RecordedSlot s;
    if (!slot.is_object()) throw std::runtime_error("a player slot is not an object");
    auto number = [&](const char* key, int32_t most, std::optional<int32_t>& into) {
        if (!slot.contains(key)) return;
        const int32_t read = jsonInteger(slot, key, 0);
        into = std::clamp(read, 0, most);
        if (*into != read)
            logWarn("replay: {} at \"players\".\"slots\"[{}].\"{}\": {} is out of range, read as {}", path, index, key,
                    slot.at(key).dump(), *into);
    };
    if (slot.contains("hero")) s.hero = jsonText(slot, "hero", "");
    if (slot.contains("skin")) s.skin = jsonText(slot, "skin", "");
    number("life", kMostSlotLife, s.life);
    number("points", kMostSlotPoints, s.points);
    number("lives", kMostSlotLives, s.lives);
    number("credits", kMostCredits, s.credits);
    if (slot.contains("active")) s.active = jsonFlag(slot, "active", false);
    return s;
}

// The keys must stay those that readSlot looks for, since a playback gets the slots back through
// them.
Json slotJson(const StagePlayerSlot& s) {
    return {{"hero", s.hero},   {"skin", s.skin},       {"life", s.life},    {"points", s.points},
            {"lives", s.lives}, {"credits", s.credits}, {"active", s.active}};
}

// The order is that of the offered flags in editionSlot, which pairs the two arrays by index.
const char* const kEditionHeroes[4] = {"max", "alfred", "bruce", "lisa"};

} // namespace

InputReplay::InputReplay(GameContext& ctx, std::string stageId) : ctx_(ctx), stageId_(std::move(stageId)) {
    // A recording keeps this step throughout; a playback replaces it with the file's "dt".
    stepLength = kRecordingStep;
}

InputReplay::~InputReplay() {
    // A recording made to the stage's end holds exactly the steps of the stage, which then
    // ends in the step that uses up the input: the playback is over all the same.
    if (playingBack && !over) {
        // The look ahead runs on a copy of the cursor, so inputCursor_ itself does not move. No
        // further value means that the last recorded step has been played.
        RunCursor rest = inputCursor_;
        uint64_t word = 0;
        if (!nextRunValue(inputs_, rest, word)) reportOver();
    }
    // An exception leaving a destructor would end the program, so a failed write is only logged
    // here.
    try {
        write();
    } catch (const std::exception& e) {
        logError("record: stage {} not written: {}", stageId_, e.what());
    }
}

std::unique_ptr<InputReplay> InputReplay::open(GameContext& ctx, const std::string& stageId) {
    // Playback is asked for first and its result returned as it is, so with both switches set
    // nothing is recorded. The nonEmpty test also ensures there is a text to build the path from.
    if (switches::nonEmpty(Switch::Replay)) return openPlayback(ctx, stageId, switches::text(Switch::Replay));
    if (replayRecordingOn()) return startRecording(ctx, stageId, switches::text(Switch::Record));
    return nullptr;
}

std::unique_ptr<InputReplay> InputReplay::openPlayback(GameContext& ctx, const std::string& stageId,
                                                       const std::filesystem::path& file) {
    const std::string path = file.string();
    Json doc;
    std::string error;
    if (!readJsonFile(file, doc, error, kMaxRecordingBytes)) {
        logError("replay: {} unreadable: {}", path, error);
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<InputReplay> r(new InputReplay(ctx, stageId));
    r->playingBack = true;
    r->path_ = path;
    Json recordedSettings = Json::object(), recordedEnv = Json::object();
    // Clears the trail of keys first, so that a key taken in the catch below belongs to this file.
    resetJsonKeyTrail();
    try {
        if (!doc.is_object()) throw std::runtime_error("not a JSON object");
        if (jsonText(doc, "format", "") != kRecordingFormat) {
            logError("replay: {} is not a recording ({})", path, kRecordingFormat);
            return nullptr;
        }
        const std::string recordedStage = jsonText(doc, "stage", "");
        // Input only makes sense in the stage it was made in, so another stage's recording is
        // turned down rather than tried.
        if (recordedStage != stageId) {
            logError("replay: {} records stage {}, this is {}: not played", path, recordedStage, stageId);
            return nullptr;
        }
        r->stepLength = jsonNumber(doc, "dt", kRecordingStep);
        // A step the stage cannot take (none, backwards, or longer than a frame may be) is
        // refused for the recording's own.
        if (!(r->stepLength > 0 && r->stepLength <= kLongestRecordingStep)) {
            logWarn("replay: {} \"dt\" {} is out of range (above 0, at most {} s), read as {}", path,
                    doc.at("dt").dump(), kLongestRecordingStep, kRecordingStep);
            r->stepLength = kRecordingStep;
        }
        if (const Json* seed = jsonMember(doc, "seed")) {
            JsonKeyScope scope("seed");
            // The cast keeps the low 32 bits: 4294967297 is read as 1, and -1 as 4294967295.
            r->seed_ = uint32_t(jsonWord(*seed));
        }
        if (const Json* players = jsonMember(doc, "players")) {
            JsonKeyScope scope("players");
            if (!players->is_object()) throw std::runtime_error("\"players\" is not an object");
            // Kept as the file has it. applyPlayers clamps it later and can then warn with the
            // recorded number.
            if (players->contains("numPlayers")) r->recordedPlayers_ = jsonInteger(*players, "numPlayers", 1);
            const Json& slots = jsonList(*players, "slots");
            JsonKeyScope slotsScope("slots");
            for (size_t i = 0; i < slots.size(); ++i) {
                JsonKeyScope element(i);
                r->recordedSlots_.push_back(readSlot(slots[i], path, i));
            }
            r->playersText_ = compact(*players);
        } else {
            r->playersText_ = "{}";
        }
        r->inputs_ = readRuns(doc, "inputs");
        // write leaves "sticks" out when no stick was moved; feedStep then reads both axes as 0.
        r->sticks_ = readRuns(doc, "sticks");
        const Json& checks = jsonList(doc, "checks");
        {
            JsonKeyScope scope("checks");
            for (size_t i = 0; i < checks.size(); ++i) {
                JsonKeyScope element(i);
                const int32_t step = jsonInt(checks[i].at(0));
                // A malformed checksum throws std::invalid_argument, which refuses the whole file
                // instead of dropping one check.
                r->checks_.push_back({step, parseCheckHex(checks[i].at(1).get<std::string>())});
            }
        }
        if (const Json* settings = jsonMember(doc, "settings")) {
            JsonKeyScope scope("settings");
            if (!settings->is_object()) throw std::runtime_error("\"settings\" is not an object");
            // Only the settings compared below are taken over; the lives and credits that a
            // recording also stores are not read here.
            for (const char* key : {"difficulty", "violence"})
                if (settings->contains(key)) recordedSettings[key] = jsonInteger(*settings, key, 0);
        }
        if (const Json* env = jsonMember(doc, "env")) {
            if (!env->is_object()) throw std::runtime_error("\"env\" is not an object");
            recordedEnv = *env;
        }
    } catch (const std::exception& e) {
        const std::string key = takeFailedJsonKey();
        logError("replay: {} unreadable: {}", path, key.empty() ? std::string(e.what()) : key + ": " + e.what());
        return nullptr;
    }

    const Settings present = ctx.settings ? *ctx.settings : Settings{};
    // A setting the file lacks falls back to the present one and so counts as equal. If the other
    // setting differs, the warning shows the missing one as -1. The present settings are not
    // changed, only the difference reported.
    const int difficulty = recordedSettings.value("difficulty", present.difficulty);
    const int violence = recordedSettings.value("violence", present.violence);
    if (difficulty != present.difficulty || violence != present.violence)
        logWarn("replay: recorded at difficulty {} violence {}, now {} {}: it may diverge",
                recordedSettings.value("difficulty", -1), recordedSettings.value("violence", -1), present.difficulty,
                present.violence);
    const Json env = replayEnvironment();
    // The whole objects are compared, so a switch set on one side only is a difference as well. A
    // file without "env" counts as one recorded with none of these switches set.
    if (recordedEnv != env)
        logWarn("replay: recorded with {}, now {}: it may diverge", compact(recordedEnv), compact(env));
    if (switches::set(Switch::Autoplay)) logWarn("replay: VORN_AUTOPLAY is set - the recording's input wins");

    int64_t total = 0;
    // Negative counts add nothing, matching nextRunValue, which passes such runs by. The sum is 64
    // bits wide because many runs of 32-bit counts may exceed an int32_t; only the value for
    // formatStepTime is capped.
    for (const ReplayRun& run : r->inputs_) total += std::max(run.count, 0);
    const int32_t steps = int32_t(std::min<int64_t>(total, INT32_MAX));
    logInfo("replay: {} - stage {}, {} steps ({}), {} checks, seed {}", path, stageId, total,
            formatStepTime(steps, r->stepLength), r->checks_.size(), r->seed_);
    return r;
}

std::unique_ptr<InputReplay> InputReplay::startRecording(GameContext& ctx, const std::string& stageId,
                                                         const std::filesystem::path& folder) {
    std::unique_ptr<InputReplay> r(new InputReplay(ctx, stageId));
    r->playingBack = false;
    r->folder_ = folder;
    // Taken at the start, so the file's name carries the time the stage began, not the time it was
    // written.
    r->path_ = localTime("%Y%m%d-%H%M%S");
    const Settings settings = ctx.settings ? *ctx.settings : Settings{};
    // The settings and switches are captured now, as they may change before write runs. Widening
    // the float step to double is exact, so "dt" narrows back to the same step on playback.
    const Json header = {{"format", kRecordingFormat},
                         {"date", localTime("%Y-%m-%d %H:%M:%S")},
                         {"stage", stageId},
                         {"dt", double(r->stepLength)},
                         {"settings",
                          {{"difficulty", settings.difficulty},
                           {"violence", settings.violence},
                           {"lives", settings.lives},
                           {"credits", settings.credits}}},
                         {"env", replayEnvironment()}};
    // Held as text, which write parses again and completes with the seed, players, runs and
    // checks.
    r->header_ = compact(header);
    logInfo("record: stage {} is recorded (a step = {:.4f} s, the frame rate capped at 60)", stageId, r->stepLength);
    return r;
}

// The reference goes both ways: a playback overwrites the caller's seed with the recorded one, a
// recording copies the caller's for the file.
void InputReplay::syncSeed(uint32_t& seed) {
    if (playingBack) seed = seed_;
    else seed_ = seed;
}

// Missing or empty names pass, as they ask for no particular hero. A skin has to be an offered
// hero's name plus ".bmp", such as "max.bmp", but it need not belong to the slot's own hero.
bool InputReplay::editionSlot(const RecordedSlot& slot) const {
    const EditionLimits& edition = ctx_.edition();
    const bool offered[4] = {edition.max, edition.alfred, edition.bruce, edition.lisa};
    auto editionHero = [&](const std::string& name) {
        for (int i = 0; i < 4; ++i)
            if (offered[i] && name == kEditionHeroes[i]) return true;
        return false;
    };
    auto editionSkin = [&](const std::string& name) {
        for (int i = 0; i < 4; ++i)
            if (offered[i] && name == std::string(kEditionHeroes[i]) + ".bmp") return true;
        return false;
    };
    if (slot.hero && !slot.hero->empty() && !editionHero(*slot.hero)) return false;
    if (slot.skin && !slot.skin->empty() && !editionSkin(*slot.skin)) return false;
    return true;
}

// A recording takes its picture of the slots here, so the call belongs before play changes them. A
// playback overlays the recorded values on what the stage has already put into its slots.
void InputReplay::applyPlayers(StageWorld& world) {
    if (!playingBack) {
        Json slots = Json::array();
        for (const StagePlayerSlot& s : world.slots) slots.push_back(slotJson(s));
        playersText_ = compact(Json{{"numPlayers", world.numPlayers}, {"slots", std::move(slots)}});
        return;
    }
    if (recordedPlayers_) {
        // The stage has four slots; a number beyond them would reach past its lists.
        world.numPlayers = std::clamp(*recordedPlayers_, 1, 4);
        if (world.numPlayers != *recordedPlayers_)
            logWarn("replay: {} records {} players: {} play", path_, *recordedPlayers_, world.numPlayers);
    }
    // Slots past the fourth in the file are ignored; with fewer than four, the remaining world
    // slots stay untouched.
    for (size_t i = 0; i < std::min<size_t>(4, recordedSlots_.size()); ++i) {
        const RecordedSlot& from = recordedSlots_[i];
        if (!editionSlot(from)) {
            logWarn("replay: slot {} names the hero '{}' with the skin '{}', which this edition does not have: the "
                    "slot keeps its own",
                    i + 1, from.hero.value_or(""), from.skin.value_or(""));
            // The whole slot is skipped, its life, points, lives, credits and active flag
            // included, not just the two names.
            continue;
        }
        StagePlayerSlot& s = world.slots[i];
        s.hero = from.hero.value_or(s.hero);
        s.skin = from.skin.value_or(s.skin);
        s.life = from.life.value_or(s.life);
        s.points = from.points.value_or(s.points);
        s.lives = from.lives.value_or(s.lives);
        s.credits = from.credits.value_or(s.credits);
        s.active = from.active.value_or(s.active);
    }
    logInfo("replay: players {}", playersText_);
}

// Both modes fill four records in inputs and set pause. False comes only from a playback whose
// runs are used up, and then inputs and pause are left as they were.
bool InputReplay::feedStep(StageWorld& world, bool pausePressed, PlayerInput* inputs, bool& pause) {
    if (!playingBack) {
        for (int p = 0; p < 4; ++p) {
            const PlayerInput* live = world.playerInput[p];
            // An input set on the world for a player goes before the device's. With neither there,
            // the player gets an empty record, so the step still has a value for all four.
            if (!live && ctx_.input) live = &ctx_.input->actions[size_t(p)];
            inputs[p] = live ? *live : PlayerInput{};
        }
        pause = pausePressed;
        // The words are taken from the records just handed to the stage. Controls are stored as
        // pressed or not, so a byte of 2 is recorded like a 1.
        appendRunValue(inputs_, inputWord(inputs, pause));
        const uint64_t sticks = stickWord(inputs);
        appendRunValue(sticks_, sticks);
        // One moved stick is enough to make write store the stick list, whose runs then cover the
        // steps from the first on.
        if (sticks != 0) sticksUsed_ = true;
        ++steps_;
        return true;
    }
    uint64_t word = 0;
    if (!nextRunValue(inputs_, inputCursor_, word)) {
        if (!over) reportOver();
        over = true;
        return false;
    }
    // The pause comes from the recording too; pausePressed has no effect during a playback.
    applyInputWord(word, inputs, pause);
    uint64_t sticks = 0;
    // The stick list may end before the input does, or be empty; the sticks then rest at 0 while
    // the controls play on.
    if (!nextRunValue(sticks_, stickCursor_, sticks)) sticks = 0;
    applyStickWord(sticks, inputs);
    ++steps_;
    return true;
}

void InputReplay::reportOver() const {
    logInfo("replay: over at step {} ({}), all {} checks matched", steps_, formatStepTime(steps_, stepLength),
            matched_);
}

// Steps 60, 120 and so on are checked. The sum describes the stage after steps_ fed steps, so a
// playback has to call this at the same point of the step as the recording did.
void InputReplay::checkStep(StageWorld& world) {
    if (steps_ % kCheckEvery != 0) return;
    const uint64_t sum = stageChecksum(world);
    if (!playingBack) {
        checks_.push_back({steps_, sum});
        return;
    }
    while (checkCursor_ < checks_.size() && checks_[checkCursor_].first < steps_) ++checkCursor_;
    // The cursor now stands at the first check not before this step. If that one lies ahead,
    // nothing is compared: with checks at 60 and 180, step 120 passes without a verdict.
    if (checkCursor_ >= checks_.size() || checks_[checkCursor_].first > steps_) return;
    if (checks_[checkCursor_].second == sum) {
        ++matched_;
        return;
    }
    logError("replay: diverged at step {}, {} into the stage (check {:016x}, recorded {:016x}): the game plays "
             "differently since the recording - play it again",
             steps_, formatStepTime(steps_, stepLength), sum, checks_[checkCursor_].second);
    // Besides marking the end, this keeps feedStep and the destructor from reporting that all
    // checks matched.
    over = true;
}

bool InputReplay::write() {
    if (playingBack || writtenOnce_ || steps_ < 1) return false;
    // Set before the attempt, so a write that failed is not tried again by the destructor.
    writtenOnce_ = true;
    Json doc = Json::parse(header_);
    doc["seed"] = seed_;
    // The text is still empty if applyPlayers was never called; the file's name then ends in
    // "nobody".
    doc["players"] = playersText_.empty() ? Json::object() : Json::parse(playersText_);
    doc["steps"] = steps_;
    doc["length"] = formatStepTime(steps_, stepLength);
    doc["inputs"] = writeRuns(inputs_);
    if (sticksUsed_) doc["sticks"] = writeRuns(sticks_);
    Json checks = Json::array();
    // Sums are stored as 16 hexadecimal digits with leading zeros, the longest text parseCheckHex
    // takes.
    for (const auto& [step, sum] : checks_) checks.push_back(Json::array({step, fmt::format("{:016x}", sum)}));
    doc["checks"] = std::move(checks);

    // The stage and hero names go through fileNamePart, so neither can add a folder to the path: a
    // stage "a/b" becomes "a_b".
    const std::filesystem::path file =
        folder_ / fmt::format("{}_{}_{}.vornrec.json", path_, fileNamePart(stageId_), recordingHeroes(doc["players"]));
    std::string error;
    if (!writeFileAtomically(file, recordingText(doc), error)) {
        logError("record: {} not written", file.string());
        logDebug("record: {}", error);
        return false;
    }
    // Set only after success, so writtenFile stays empty when the write failed.
    written_ = file;
    logInfo("record: stage {} - {} steps ({}), {} input runs -> {}", stageId_, steps_, doc["length"].get<std::string>(),
            inputs_.size(), file.string());
    return true;
}

} // namespace vorn::gameplay
