/*
 * Keeps the books on sound voices and one piece of music, and turns each request into commands
 * posted to the Mixer, which produces the samples. The mixer is driven by SDL's audio callback, or
 * by mixOffline() when capture is on and no device is opened. start() must succeed before anything
 * can be loaded or played. Voice ids and music serials tie the mixer's reports to the right take,
 * and between holdNewSounds() and releaseHeldSounds() new sounds are prepared but don't begin.
 */
#include "app/device/audio.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include <SDL.h>

#include "app/core/log.h"
#include "app/core/shared_files.h"
#include "app/core/switches.h"
#include "app/device/mixer.h"
#include "app/device/sound_file.h"
#include "platform/paths.h"

namespace vorn {
namespace {

// Slot and generation together take 31 bits, which keeps a voice id non-negative and leaves -1
// free to mean failure.
constexpr int kGenerationBits = 31 - Audio::kSlotBits;
constexpr uint32_t kGenerationMask = (1u << kGenerationBits) - 1;
constexpr int kOfflineRate = 48000;

// Advanced by the device callback alone; frames mixed offline aren't counted.
std::atomic<uint64_t> framesMixed{0};

bool traceSounds() { return switches::integer(Switch::TraceSounds, 0) != 0; }

// The slot sits in the low bits and the generation above it. With 8 slot bits, say, generation 3
// in slot 5 would be 3 * 256 + 5 = 773.
VoiceId makeVoiceId(size_t slot, uint32_t generation) {
    return static_cast<VoiceId>((generation << Audio::kSlotBits) | uint32_t(slot));
}

MixCommand command(MixOp op, int slot = 0, int serial = 0) {
    MixCommand c;
    c.op = op;
    c.slot = slot;
    c.serial = serial;
    return c;
}

} // namespace

uint64_t audioFramesMixed() { return framesMixed.load(std::memory_order_relaxed); }

// Any non-empty value counts, even "0".
bool Audio::offlineMixing() { return switches::nonEmpty(Switch::Capture); }

Audio::Audio() = default;

Audio::~Audio() { shutdown(); }

int Audio::sampleRate() const { return mixer_ ? mixer_->outputRate() : 0; }

// SDL calls this on its own audio thread. It touches the mixer and an atomic counter but none of
// the voice or music records, which is why those need no lock here.
void Audio::mixCallback(void* self, uint8_t* stream, int bytes) {
    auto* audio = static_cast<Audio*>(self);
    // A frame is two floats, 8 bytes, so 8192 bytes are 1024 frames.
    uint32_t frames = static_cast<uint32_t>(bytes) / (2 * sizeof(float));
    audio->mixer_->mix(reinterpret_cast<float*>(stream), frames, false);
    framesMixed.fetch_add(frames, std::memory_order_relaxed);
}

// Calling it again while running does nothing and returns true. After a failure engineOn_ stays
// false, so loading and playing report failure, and a later call may try again.
bool Audio::start() {
    if (engineOn_) return true;
    offline_ = offlineMixing();
    int rate = kOfflineRate;
    if (!offline_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            logDebug("audio: SDL: {}", SDL_GetError());
            logError("audio: SDL2 + libsndfile engine init failed (continuing without sound)");
            return false;
        }
        SDL_AudioSpec want, have;
        SDL_zero(want);
        SDL_zero(have);
        want.freq = kOfflineRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &Audio::mixCallback;
        want.userdata = this;
        // SDL converts the format and channels; the mixer follows the device's own rate.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (device_ == 0) {
            logDebug("audio: SDL: {}", SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            logError("audio: SDL2 + libsndfile engine init failed (continuing without sound)");
            return false;
        }
        // The device may have chosen another rate than the one asked for, and the mixer must be
        // built for that one.
        rate = have.freq;
    }
    mixer_ = std::make_unique<Mixer>(rate, kMaxVoices);
    finished_.reserve(size_t(kMaxVoices));
    engineOn_ = true;
    logInfo("audio: SDL2 + libsndfile {} Hz{}", rate, offline_ ? ", no device: mixed offline (VORN_CAPTURE)" : "");
    // Posted before the device is unpaused, so the mute is already queued when the first callback
    // runs. Offline mixing ignores the switch, so a capture keeps its sound.
    if (!offline_ && switches::integer(Switch::Mute, 0) != 0) {
        MixCommand mute = command(MixOp::MasterGain);
        mute.gain = 0.0f;
        mixer_->post(std::move(mute));
        logInfo("audio: muted (VORN_MUTE)");
    }
    // SDL opens a device paused. It is released last because the callback uses mixer_ without
    // checking it.
    if (device_) SDL_PauseAudioDevice(device_, 0);
    return true;
}

// Decoded samples are cached by resolved path, but each successful call adds an entry: loading one
// file twice gives two ids that share one buffer. A failed decode isn't cached, so the next call
// tries the file again.
SoundId Audio::loadSound(const std::filesystem::path& path) {
    if (!engineOn_) return -1;
    std::filesystem::path resolved = redirectToShared(path);
    std::string key = resolved.string();
    std::shared_ptr<const PcmBuffer> pcm;
    if (auto it = decoded_.find(key); it != decoded_.end()) {
        pcm = it->second;
    } else {
        std::string error;
        pcm = decodeSoundFile(resolved, error);
        if (!pcm) {
            logWarn("audio: cannot load {} ({})", path.string(), error);
            return -1;
        }
        decoded_[key] = pcm;
    }
    if (traceSounds()) logInfo("audio: loaded {}", path.string());
    sounds_.push_back(SoundEntry{key, pcm->sampleRate, pcm});
    return static_cast<SoundId>(sounds_.size() - 1);
}

// Finds the slot behind an id, or null if that take is over. The generation check rejects an old
// id whose slot has since been given to another sound.
Audio::VoiceSlot* Audio::slotOf(VoiceId voice) {
    if (voice < 0) return nullptr;
    size_t index = size_t(voiceSlot(voice));
    if (index >= voices_.size()) return nullptr;
    VoiceSlot& s = voices_[index];
    if (!s.inUse || s.generation != (uint32_t(voice) >> kSlotBits)) return nullptr;
    return &s;
}

// The cast is sound because the other overload changes nothing.
const Audio::VoiceSlot* Audio::slotOf(VoiceId voice) const { return const_cast<Audio*>(this)->slotOf(voice); }

bool Audio::voiceInUse(VoiceId voice) const { return slotOf(voice) != nullptr; }

// Frees the slots of voices the mixer reports as ended. Going through slotOf() keeps a late report
// on an earlier take from freeing the slot's present one. Looped and held voices stay in use until
// they are stopped or give way.
void Audio::collectFinished() {
    mixer_->takeFinished(finished_);
    for (int id : finished_) {
        VoiceSlot* s = slotOf(id);
        if (s && !s->loop && !s->held) s->inUse = false;
    }
}

// Lets go of streams whose stop the mixer has taken: with batch 7 applied, those retired with
// batches 6 and 7 go and one with 8 stays.
void Audio::dropRetired() {
    uint64_t applied = mixer_->appliedBatch();
    std::erase_if(retired_, [applied](const auto& r) { return r.first <= applied; });
}

void Audio::reapFinished() {
    if (!engineOn_) return;
    collectFinished();
    dropRetired();
}

// Takes a free slot, a new one, or that of the oldest voice, in that order, and posts the Play
// command for it. Returns the voice's id, or -1 if the engine is off or the sound id is out of
// range.
VoiceId Audio::playSound(SoundId id, int volume, int pan, int frequency, bool loop) {
    if (!engineOn_ || id < 0 || size_t(id) >= sounds_.size()) return -1;
    // Done first so that ended voices make room before a sounding one has to give way.
    collectFinished();
    const SoundEntry& entry = sounds_[size_t(id)];

    size_t index = voices_.size();
    for (size_t i = 0; i < voices_.size(); ++i) {
        if (!voices_[i].inUse) {
            index = i;
            break;
        }
    }
    if (index == voices_.size()) {
        if (voices_.size() < size_t(kMaxVoices)) {
            voices_.emplace_back();
        } else {
            // Every voice is busy: the one started longest ago gives way.
            auto oldest = std::min_element(voices_.begin(), voices_.end(),
                                           [](const VoiceSlot& a, const VoiceSlot& b) { return a.order < b.order; });
            index = size_t(oldest - voices_.begin());
            logDebug("audio: {} voices in use, voice {} gives way", kMaxVoices, index);
            // Must come before the slot's generation changes below, as the Stop has to name the
            // old take.
            mixer_->post(command(MixOp::Stop, int(index), makeVoiceId(index, oldest->generation)));
        }
    }
    VoiceSlot& s = voices_[index];
    // The first take in a slot has generation 0, the next 1, and so on, wrapping to 0 after
    // kGenerationMask so that the id never reaches the sign bit.
    s.generation = s.takes & kGenerationMask;
    s.takes = (s.takes + 1) & kGenerationMask;
    s.order = ++playOrder_;
    s.sound = id;
    s.inUse = true;
    s.loop = loop;
    s.held = holdingNewSounds_;
    VoiceId voice = makeVoiceId(index, s.generation);

    MixCommand c = command(MixOp::Play, int(index), voice);
    c.pcm = entry.pcm;
    c.gain = millibelGain(volume);
    c.pan = millibelPan(pan);
    c.pitch = pitchRatio(frequency, entry.sampleRate);
    c.loop = loop;
    // A held voice is handed to the mixer now but waits for the Start command from
    // releaseHeldSounds().
    c.start = !s.held;
    mixer_->post(std::move(c));
    if (traceSounds())
        logInfo("audio: play {} (voice {}, {} mB, pan {}, {} Hz{}{})", entry.path, index, volume, pan, frequency,
                loop ? ", looped" : "", s.held ? ", held for the load's end" : "");
    return voice;
}

void Audio::setVoiceVolume(VoiceId voice, int volume) {
    if (!engineOn_ || !slotOf(voice)) return;
    MixCommand c = command(MixOp::SetGain, voiceSlot(voice), voice);
    c.gain = millibelGain(volume);
    mixer_->post(std::move(c));
}

void Audio::setVoicePan(VoiceId voice, int pan) {
    if (!engineOn_ || !slotOf(voice)) return;
    MixCommand c = command(MixOp::SetPan, voiceSlot(voice), voice);
    c.pan = millibelPan(pan);
    mixer_->post(std::move(c));
}

// The slot is free at once, without waiting for the mixer. A later Play for it is posted after
// this Stop.
void Audio::stopVoice(VoiceId voice) {
    if (!engineOn_) return;
    VoiceSlot* s = slotOf(voice);
    if (!s) return;
    mixer_->post(command(MixOp::Stop, voiceSlot(voice), voice));
    s->inUse = false;
    s->held = false;
}

// The batch number returned by post() is stored with the stream, and dropRetired() compares it
// with what the mixer has applied. Music decoded whole has no stream to keep.
void Audio::retireMusic() {
    if (!music_) return;
    uint64_t batch = mixer_->post(command(MixOp::StopMusic));
    // The mixer may still read the stream until it has taken the stop; it is let go on
    // this thread once it has.
    if (music_->stream) {
        music_->stream->stop();
        retired_.emplace_back(batch, std::move(music_->stream));
    }
    music_.reset();
    musicHeld_ = false;
}

// The old music is stopped before the new file is opened, so a file that can't be opened leaves no
// music at all.
bool Audio::playMusic(const std::filesystem::path& path, bool loop) {
    if (!engineOn_) return false;
    retireMusic();
    dropRetired();
    std::filesystem::path resolved = redirectToShared(path);
    auto state = std::make_unique<MusicState>();
    std::string error;
    // Under video capture the music is decoded whole, so the offline mix never waits for it.
    if (offline_) state->pcm = decodeSoundFile(resolved, error);
    else state->stream = MusicStream::open(resolved, loop, error);
    if (!state->pcm && !state->stream) {
        logWarn("audio: cannot stream {} ({})", path.string(), error);
        return false;
    }
    // A fresh serial for each piece keeps the end or position of an earlier one from being taken
    // for this one's.
    state->serial = ++musicSerial_;
    musicHeld_ = holdingNewSounds_;
    MixCommand c = command(MixOp::Music, 0, state->serial);
    c.pcm = state->pcm;
    c.stream = state->stream;
    c.gain = musicGain_;
    c.loop = loop;
    c.start = !musicHeld_;
    music_ = std::move(state);
    mixer_->post(std::move(c));
    return true;
}

void Audio::stopMusic() {
    if (!engineOn_) return;
    retireMusic();
}

// Held music doesn't count as playing.
bool Audio::musicPlaying() const {
    return engineOn_ && music_ && !musicHeld_ && mixer_->musicEndedSerial() != music_->serial;
}

uint64_t Audio::musicPosition() const {
    // Until the mixer has taken the Music command its cursor belongs to an earlier piece, so the
    // position is given as 0.
    if (!engineOn_ || !music_ || mixer_->musicSerial() != music_->serial) return 0;
    return mixer_->musicCursor();
}

void Audio::setMusicVolume(float volume) {
    // Kept even while the engine is off, because playMusic() sends this gain with each new piece.
    musicGain_ = millibelGain(static_cast<int>(volume));
    if (!engineOn_) return;
    MixCommand c = command(MixOp::MusicGain);
    c.gain = musicGain_;
    mixer_->post(std::move(c));
}

// Each step is 250 millibels: level 10 gives 0, level 5 gives -1250 and level 0 gives -2500.
// Levels outside 0 to 10 are clamped first.
void Audio::setMusicLevel(int level) {
    level = std::clamp(level, 0, 10);
    setMusicVolume(static_cast<float>(level * 250 - 2500));
}

void Audio::holdNewSounds() { holdingNewSounds_ = true; }

// Ends the hold and starts whatever is still waiting. Voices stopped in the meantime are skipped,
// since stopVoice() cleared their flags. Without a hold in force it does nothing.
void Audio::releaseHeldSounds() {
    if (!holdingNewSounds_) return;
    holdingNewSounds_ = false;
    std::vector<MixCommand> batch;
    int count = 0;
    for (size_t i = 0; i < voices_.size(); ++i) {
        VoiceSlot& s = voices_[i];
        if (!s.inUse || !s.held) continue;
        s.held = false;
        batch.push_back(command(MixOp::Start, int(i), makeVoiceId(i, s.generation)));
        ++count;
    }
    uint64_t position = musicPosition();
    std::string music = "no music";
    if (music_ && musicHeld_) {
        batch.push_back(command(MixOp::StartMusic, 0, music_->serial));
        music = fmt::format("the music from frame {}", position);
    }
    musicHeld_ = false;
    // One batch, so that they all begin with the same mixed frame.
    if (engineOn_ && !batch.empty()) mixer_->post(std::move(batch));
    logInfo("audio: the load is over, {} sounds start, {}", count, music);
}

// The result is in seconds, while the switch is in milliseconds: "25" gives 0.025. The switch is
// honoured even with the engine off.
double Audio::measureOutputDelay() {
    if (const char* v = switches::text(Switch::AudioLatencyMs)) return std::strtod(v, nullptr) / 1000.0;
    if (!engineOn_) return 0;
    // SDL tells neither the device's clock nor its latency, so the delay cannot be measured.
    logInfo("audio: output delay unknown (backend {}, client {})", -1, "no");
    return 0;
}

// The buffer must hold two floats per frame. Unless the engine is running offline it is filled
// with silence, and the mixer is left to the device callback.
void Audio::mixOffline(float* buffer, uint32_t frames) {
    if (engineOn_ && offline_) {
        mixer_->mix(buffer, frames, true);
        return;
    }
    std::fill(buffer, buffer + size_t(frames) * 2, 0.0f);
}

// The device is closed first because its callback uses the mixer, which is destroyed further down.
// sounds_ and decoded_ are kept, so sound ids still work after another start().
void Audio::shutdown() {
    if (!engineOn_) return;
    if (device_) {
        SDL_CloseAudioDevice(device_); // waits for the callback to return
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    music_.reset();
    retired_.clear();
    voices_.clear();
    mixer_.reset();
    engineOn_ = false;
}

} // namespace vorn
