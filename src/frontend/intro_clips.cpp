// The remaster's intro: clips one after another without a gap, one music track under them,
// the pictures held back by the sound output's delay so that picture and sound meet; the
// next clip opened and decoded about a second before it is due.
#include <filesystem>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"
#include "frontend/intro_state.h"

namespace vorn::frontend {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kOpenAhead = 1.0; // seconds before a clip is due that it is opened

// An absent key gives an empty text, the same as an empty entry, so the names are optional.
std::string textOf(const nlohmann::json& object, const char* key) {
    const auto v = object.find(key);
    if (v == object.end()) return {};
    return v->get<std::string>(); // a non-text throws the type error the caller reports
}

// A file name of the intro's file, or empty when it is refused (warned about, naming the
// file and the key).
std::string acceptedName(const std::string& name, const std::filesystem::path& file, const std::string& key) {
    // An empty name means nothing was asked for, so it passes without the check and its warning.
    if (name.empty()) return name;
    return acceptAssetName(name, "intro " + file.string() + " " + key) ? name : std::string();
}

} // namespace

// The one set of counters that the decoding, upload and menu timings share, made at the first
// call.
IntroTiming& introTiming() {
    static IntroTiming timing = [] {
        IntroTiming t;
        t.on = switches::on(Switch::Perf);
        return t;
    }();
    return timing;
}
// Made before the program's main function, so that the switch is read at that moment.
[[maybe_unused]] static IntroTiming& g_introTimingAtStart = introTiming();

void IntroTiming::addDecode(double ms) {
    decodeMs += ms;
    decodeLongestMs = std::max(decodeLongestMs, ms);
}
void IntroTiming::addUpload(double ms) {
    uploadMs += ms;
    uploadLongestMs = std::max(uploadLongestMs, ms);
}
void IntroTiming::addAhead(double ms) {
    aheadMs += ms;
    aheadLongestMs = std::max(aheadLongestMs, ms);
}

// Averages what the add methods gathered since the last report over the frames counted, then
// clears it: 120 ms of decoding in 60 frames prints 2.0. The first call sets the clocks, so its
// own frame counts as 0 ms long. The period restarts at now, so each lasts 1000 ms or a little
// more.
void IntroTiming::report(int menuStep, Clock::time_point now) {
    if (!on) return;
    if (!begun) {
        begun = true;
        secondStart = lastFrame = now;
    }
    longestFrameMs = std::max(longestFrameMs, elapsedMs(lastFrame, now));
    lastFrame = now;
    ++frames;
    if (elapsedMs(secondStart, now) < 1000) return;
    const double n = std::max(frames, 1);
    logInfo("intro: second {}, {} frames (the longest {:.0f} ms): a frame the video's decoding {:.1f} ms (at most "
            "{:.1f}), its upload {:.1f} ({:.1f}), the menu's work ahead {:.1f} ({:.1f}, step {})",
            ++seconds, frames, longestFrameMs, decodeMs / n, decodeLongestMs, uploadMs / n, uploadLongestMs,
            aheadMs / n, aheadLongestMs, menuStep);
    secondStart = now;
    frames = 0;
    longestFrameMs = decodeMs = decodeLongestMs = uploadMs = uploadLongestMs = aheadMs = aheadLongestMs = 0;
}

// Steps the player until it gives its first picture: at once, or within 15 steps of 1/60 s, a
// quarter of a second. On false the callers treat the clip as not opened.
bool primePlayer(VideoPlayer& player) {
    if (player.update(0)) return true;
    for (int i = 0; i < 15; ++i)
        if (player.update(1.0 / 60)) return true;
    return false;
}

// clips_ stays empty on any failure, and update then goes on to the story pictures. A refused name
// is no failure, but a "music" or "voices" of the wrong type throws and drops the whole list.
void IntroState::readIntroJson(GameContext& ctx) {
    clips_.clear();
    if (!ctx.assets || ctx.assets->overrideRoot.empty()) return;
    const std::filesystem::path path = ctx.assets->overrideRoot / "video" / "intro.json";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    try {
        nlohmann::json root;
        std::string error;
        if (!readJsonFile(path, root, error)) throw std::runtime_error(error);
        if (!root.is_object()) throw std::runtime_error("not an object");
        music_ = acceptedName(textOf(root, "music"), path, "\"music\"");
        voices_ = root.contains("voices") ? root["voices"].get<bool>() : true;
        background_ = {0, 0, 0};
        if (const auto b = root.find("background"); b != root.end() && b->is_array() && b->size() == 3)
            for (size_t i = 0; i < 3; ++i) {
                const nlohmann::json& e = (*b)[i];
                if (e.is_boolean()) background_[i] = e.get<bool>() ? 1.0f : 0.0f;
                else if (e.is_number()) background_[i] = e.get<float>();
                else throw std::runtime_error("a \"background\" element is neither a number nor a boolean");
            }
        const auto list = root.find("clips");
        if (list == root.end()) throw std::runtime_error("no \"clips\"");
        const std::vector<nlohmann::json> clips = list->get<std::vector<nlohmann::json>>();
        for (size_t i = 0; i < clips.size(); ++i) {
            const nlohmann::json& c = clips[i];
            if (!c.is_object()) throw std::runtime_error("a clip is not an object");
            const std::string key = fmt::format("\"clips\"[{}]", i);
            const std::string video = textOf(c, "video");
            IntroClip clip{acceptedName(video, path, key + ".\"video\""),
                           acceptedName(textOf(c, "sound"), path, key + ".\"sound\""),
                           acceptedName(textOf(c, "voice"), path, key + ".\"voice\"")};
            // A clip whose picture cannot be found is left out; a refused sound only goes silent.
            if (!video.empty() && clip.video.empty()) continue;
            clips_.push_back(std::move(clip));
        }
    } catch (const std::exception& e) {
        logWarn("intro: {} unreadable ({}): the 2001 intro", path.string(), e.what());
        clips_.clear();
        return;
    }
    logInfo("intro: {} clips after the logo ({}), music {}, voices {}", clips_.size(), path.string(), music_,
            voices_ ? "on" : "off");
}

// Makes the clip current, with the player opened ahead when it is for this index and a newly
// opened one otherwise. On false update ends the intro or, for the first clip, falls back to the
// story.
bool IntroState::startClip(GameContext& ctx, int index, double overshoot) {
    if (index < 0 || index >= int(clips_.size())) return false;
    const IntroClip& clip = clips_[size_t(index)];
    if (ahead_ && aheadIndex_ == index) {
        current_ = std::move(ahead_);
    } else {
        auto player = std::make_unique<VideoPlayer>();
        if (clip.video.empty() || !ctx.assets || !player->open(ctx.assets->videoPath(clip.video)) ||
            !primePlayer(*player)) {
            logWarn("intro: clip {} ({}) did not open", index, clip.video);
            current_.reset();
            return false;
        }
        current_ = std::move(player);
    }
    // Already empty after the move above; otherwise this drops a player opened for another clip.
    ahead_.reset();
    aheadIndex_ = -1;
    currentClip_ = index;
    clipTime_ = 0;
    clipDuration_ = current_->duration();
    uploadFrame(ctx, *current_);
    // Only the first clip starts the music and measures the delay. With a delay of 0.12 s the
    // clip's clock starts at -0.12, and updateClips asks for no new picture until it passes 0,
    // while the sounds begin at once.
    if (index == 0) {
        if (!music_.empty() && ctx.audio) ctx.audio->playMusic(ctx.assets->musicPath(music_), false);
        outputDelay_ = ctx.audio ? ctx.audio->measureOutputDelay() : 0;
        clipTime_ = -outputDelay_;
        logInfo("intro: the pictures wait {:.0f} ms for the sound (the output's delay)", outputDelay_ * 1000);
    }
    // Does nothing when updateClips already started this clip's sounds early.
    startClipSounds(ctx, index);
    logInfo("intro: clip {} {} ({:.2f} s)", index + 1, clip.video, clipDuration_);
    // The time past the last clip's end is carried over, so the clips stay in step with the one
    // music track: a 5.00 s clip left at 5.01 starts the next at 0.01.
    if (overshoot > 0) {
        clipTime_ += overshoot;
        if (clipTime_ > 0 && current_->update(clipTime_)) uploadFrame(ctx, *current_);
    }
    return true;
}

bool IntroState::updateClips(GameContext& ctx, float dt) {
    if (!current_) return false;
    const double before = clipTime_;
    clipTime_ += dt;
    const int next = currentClip_ + 1;
    const bool hasNext = next < int(clips_.size());
    // The next sounds start early by the output's delay: after a 5.00 s clip with a delay of 0.12
    // s they start at 4.88, to be heard when the picture changes. The condition can hold for
    // several frames; startClipSounds acts on the first.
    if (hasNext && clipTime_ >= clipDuration_ - outputDelay_) startClipSounds(ctx, next);
    if (hasNext && !ahead_ && clipDuration_ - clipTime_ < kOpenAhead) {
        auto player = std::make_unique<VideoPlayer>();
        const std::string& video = clips_[size_t(next)].video;
        if (!video.empty() && ctx.assets && player->open(ctx.assets->videoPath(video)) && primePlayer(*player)) {
            // Kept only when a picture is ready; if ahead_ is still null when the clip is due,
            // startClip opens the video itself.
            ahead_ = std::move(player);
            aheadIndex_ = next;
        }
    }
    // False after the last clip as well as on a failed start; update then goes to the menu.
    if (clipTime_ >= clipDuration_) return hasNext && startClip(ctx, next, clipTime_ - clipDuration_);
    if (clipTime_ > 0) {
        const auto began = Clock::now();
        // The part of the step before 0 does not count: from -0.010 to 0.006 the player moves
        // 0.006 s.
        const bool fresh = current_->update(clipTime_ - std::max(before, 0.0));
        introTiming().addDecode(elapsedMs(began, Clock::now()));
        if (fresh) uploadFrame(ctx, *current_);
    }
    return true;
}

void IntroState::startClipSounds(GameContext& ctx, int index) {
    if (index <= soundsStarted_ || index < 0 || index >= int(clips_.size())) return;
    // Set before the audio check and kept as the highest clip started, so each clip's sounds start
    // at most once.
    soundsStarted_ = index;
    if (!ctx.audio || !ctx.assets) return;
    const IntroClip& clip = clips_[size_t(index)];
    for (const std::string* name : {&clip.sound, voices_ ? &clip.voice : nullptr}) {
        if (!name || name->empty()) continue;
        const SoundId id = ctx.audio->loadSound(ctx.assets->soundPath(*name));
        // Kept so that stopSounds can end them when the intro is skipped.
        if (id >= 0) clipVoices_.push_back(ctx.audio->playSound(id, 0, 0, 0, false));
    }
}

} // namespace vorn::frontend
