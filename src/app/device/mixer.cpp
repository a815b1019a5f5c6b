/*
 * Sums sampled voices and one music track into interleaved stereo float blocks, steered by
 * commands queued from outside the mixing call. post() puts commands in pending_ under the mutex;
 * mix() swaps that queue out, applies it in order without the lock, then renders the voices and
 * the music. Voices and music are read and changed here without a lock, so other threads should
 * reach them through commands. Results travel back through atomics for the music and through
 * finished_, which takeFinished() empties.
 */
#include "app/device/mixer.h"

#include <algorithm>
#include <cmath>

namespace vorn {

// Hundredths of a decibel to a linear factor: -2000 gives 10^-1 = 0.1. Positive values are capped
// at 0, so the result never exceeds 1, and anything below -9999 is full silence.
float millibelGain(int v) {
    if (v < -9999) return 0.0f;
    return static_cast<float>(std::pow(10.0, std::min(v, 0) / 2000.0));
}

// The result is one minus the far channel's gain, which mixVoice turns back into that gain. For b
// = -600, t is about 0.5 and the pan about -0.5, so the right channel plays at about half and the
// left stays full.
float millibelPan(int b) {
    double t = std::abs(b) < 10000 ? std::pow(10.0, -std::abs(b) / 2000.0) : 0.0;
    float pan = static_cast<float>(1.0 - t);
    return b < 0 ? -pan : pan;
}

// A frequency or sample rate that is zero or negative means unchanged pitch, which also keeps the
// division defined.
double pitchRatio(int frequency, int sampleRate) {
    return frequency > 0 && sampleRate > 0 ? static_cast<double>(frequency) / sampleRate : 1.0;
}

// The fallback rate keeps outputRate_ positive, as apply() divides by it for each playback step.
Mixer::Mixer(int outputRate, int voiceCapacity) : outputRate_(outputRate > 0 ? outputRate : 48000) {
    // Reserved up front so that the mixing side never allocates for them.
    voices_.reserve(size_t(voiceCapacity));
    pending_.reserve(256);
    applying_.reserve(256);
    finished_.reserve(size_t(voiceCapacity));
    finishedLocal_.reserve(size_t(voiceCapacity));
}

// The whole batch goes in under one lock, so a single mix() takes all of it or none. The returned
// ticket counts calls, not commands; once applied_ has reached it, the batch has been applied.
uint64_t Mixer::post(std::vector<MixCommand>&& batch) {
    std::lock_guard lock(mutex_);
    for (MixCommand& c : batch) pending_.push_back(std::move(c));
    return ++posted_;
}

uint64_t Mixer::post(MixCommand command) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(command));
    return ++posted_;
}

void Mixer::takeFinished(std::vector<int>& out) {
    // Cleared before the swap, or the caller's old entries would land in finished_ and be reported
    // again.
    out.clear();
    std::lock_guard lock(mutex_);
    out.swap(finished_);
}

void Mixer::apply(MixCommand& c) {
    // A slot can be reused, so the serial must match too: a late Stop or SetGain for an earlier
    // sound leaves the slot's new one alone.
    auto voiceOf = [&](int slot, int serial) -> Voice* {
        if (slot < 0 || size_t(slot) >= voices_.size()) return nullptr;
        Voice& v = voices_[size_t(slot)];
        return v.active && v.serial == serial ? &v : nullptr;
    };
    switch (c.op) {
    case MixOp::Play: {
        if (c.slot < 0 || !c.pcm) return;
        if (size_t(c.slot) >= voices_.size()) voices_.resize(size_t(c.slot) + 1);
        Voice& v = voices_[size_t(c.slot)];
        // Whatever held the slot is dropped without its serial being reported as finished.
        v = Voice{};
        // Source frames per output frame: 22050 Hz data at pitch 1 on a 44100 Hz output gives 0.5.
        // Must come before the move below, which empties c.pcm.
        v.step = c.pitch * c.pcm->sampleRate / outputRate_;
        v.pcm = std::move(c.pcm);
        v.gain = c.gain;
        v.pan = c.pan;
        v.serial = c.serial;
        v.loop = c.loop;
        v.active = true;
        v.playing = c.start;
        break;
    }
    case MixOp::Start:
        if (Voice* v = voiceOf(c.slot, c.serial)) v->playing = true;
        break;
    case MixOp::Stop:
        if (Voice* v = voiceOf(c.slot, c.serial)) *v = Voice{};
        break;
    case MixOp::SetGain:
        if (Voice* v = voiceOf(c.slot, c.serial)) v->gain = c.gain;
        break;
    case MixOp::SetPan:
        if (Voice* v = voiceOf(c.slot, c.serial)) v->pan = c.pan;
        break;
    case MixOp::Music: {
        music_ = Music{};
        music_.pcm = std::move(c.pcm);
        music_.stream = std::move(c.stream);
        int rate = music_.pcm ? music_.pcm->sampleRate : music_.stream ? music_.stream->sampleRate() : 0;
        music_.step = rate > 0 ? double(rate) / outputRate_ : 1.0;
        music_.serial = c.serial;
        music_.loop = c.loop;
        music_.playing = c.start;
        musicGain_ = c.gain;
        // The cursor is reset before the serial is published, so a reader that acquires the new
        // serial can't still see the previous track's cursor.
        musicCursor_.store(0, std::memory_order_release);
        musicSerialApplied_.store(c.serial, std::memory_order_release);
        break;
    }
    case MixOp::StartMusic:
        if (music_.serial == c.serial) music_.playing = true;
        break;
    case MixOp::StopMusic:
        music_ = Music{};
        musicSerialApplied_.store(0, std::memory_order_release);
        break;
    case MixOp::MusicGain: musicGain_ = c.gain; break;
    case MixOp::MasterGain: master_ = c.gain; break;
    }
}

void Mixer::mixVoice(Voice& v, float* out, uint32_t frames) {
    const uint64_t n = v.pcm ? v.pcm->frames() : 0;
    // An empty sound is reported as finished at once; otherwise its voice would stay active for
    // good.
    if (n == 0) {
        finishedLocal_.push_back(v.serial);
        v = Voice{};
        return;
    }
    const float* s = v.pcm->samples.data();
    // Balance pan: only the far channel is turned down.
    const float gl = v.gain * (v.pan > 0 ? 1.0f - v.pan : 1.0f);
    const float gr = v.gain * (v.pan < 0 ? 1.0f + v.pan : 1.0f);
    const double size = double(n);
    for (uint32_t i = 0; i < frames; ++i) {
        // Linear interpolation between two source frames: at pos 2.25, i0 is 2 and a quarter of
        // frame 3 is blended in. The last frame of a sound that doesn't loop is blended with
        // itself, so nothing past the end is read.
        uint64_t i0 = uint64_t(v.pos);
        float f = float(v.pos - double(i0));
        // A looping voice reads across its end into its start, so the seam is smooth.
        uint64_t i1 = i0 + 1 < n ? i0 + 1 : (v.loop ? 0 : i0);
        float l = s[2 * i0] + (s[2 * i1] - s[2 * i0]) * f;
        float r = s[2 * i0 + 1] + (s[2 * i1 + 1] - s[2 * i0 + 1]) * f;
        out[2 * i] += l * gl;
        out[2 * i + 1] += r * gr;
        v.pos += v.step;
        if (v.pos >= size) {
            if (v.loop) {
                // Keeps the overshoot so the loop stays in time: 100.5 in a 100-frame sound
                // becomes 0.5. fmod also copes with a step longer than the sound.
                v.pos = std::fmod(v.pos, size);
            } else {
                // The serial has to be saved before the reset wipes it.
                finishedLocal_.push_back(v.serial);
                v = Voice{};
                return;
            }
        }
    }
}

// Fetches the next source frame and returns false when none is available now, which for a stream
// may mean the end or only a delay; mixMusic tells them apart with sourceDone.
bool Mixer::pullMusicFrame(float frame[2]) {
    Music& m = music_;
    if (m.pcm) {
        uint64_t n = m.pcm->frames();
        if (m.nextFrame >= n) {
            if (!m.loop || n == 0) return false;
            m.nextFrame = 0;
        }
        frame[0] = m.pcm->samples[2 * m.nextFrame];
        frame[1] = m.pcm->samples[2 * m.nextFrame + 1];
        ++m.nextFrame;
        // The modulo publishes 0 rather than n after the last frame.
        musicCursor_.store(m.nextFrame % n, std::memory_order_release);
        return true;
    }
    if (!m.stream) return false;
    // After an empty read both counters are 0, so the next call simply tries the stream again.
    if (m.chunkAt == m.chunkLen) {
        m.chunkLen = m.stream->read(m.chunk, 256);
        m.chunkAt = 0;
        if (m.chunkLen == 0) return false;
    }
    frame[0] = m.chunk[2 * m.chunkAt];
    frame[1] = m.chunk[2 * m.chunkAt + 1];
    ++m.chunkAt;
    musicCursor_.store(m.stream->position(), std::memory_order_release);
    return true;
}

void Mixer::mixMusic(float* out, uint32_t frames) {
    Music& m = music_;
    if (!m.playing || m.ended) return;
    auto sourceDone = [&] { return m.pcm ? (!m.loop && m.nextFrame >= m.pcm->frames()) : m.stream->finished(); };
    auto end = [&] {
        m.ended = true;
        musicEnded_.store(m.serial, std::memory_order_release);
    };
    if (!m.primed) {
        if (!pullMusicFrame(m.cur)) {
            if (sourceDone()) end();
            return; // the decoder is behind: silence until it catches up
        }
        if (!pullMusicFrame(m.next)) {
            // With only one frame to hand, it is held as both ends of the interpolation until more
            // arrive.
            m.next[0] = m.cur[0];
            m.next[1] = m.cur[1];
        }
        m.primed = true;
        m.frac = 0;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        // Moves the cur/next pair on by whole source frames: a step of 0.5 pulls one frame per two
        // outputs, a step of 2 pulls two per output. If a pull fails, frac stays at 1 or more, so
        // the next block resumes at this same pull and no source frame is skipped.
        while (m.frac >= 1.0) {
            float fresh[2];
            if (!pullMusicFrame(fresh)) {
                if (sourceDone()) end();
                return;
            }
            m.cur[0] = m.next[0];
            m.cur[1] = m.next[1];
            m.next[0] = fresh[0];
            m.next[1] = fresh[1];
            m.frac -= 1.0;
        }
        float f = float(m.frac);
        out[2 * i] += (m.cur[0] + (m.next[0] - m.cur[0]) * f) * musicGain_;
        out[2 * i + 1] += (m.cur[1] + (m.next[1] - m.cur[1]) * f) * musicGain_;
        m.frac += m.step;
    }
}

// With wait false a busy mutex never blocks the call: queued commands stay in pending_ for a later
// block, and this one is rendered with the current state.
void Mixer::mix(float* out, uint32_t frames, bool wait) {
    std::unique_lock lock(mutex_, std::defer_lock);
    if (wait) lock.lock();
    else (void)lock.try_lock();
    if (lock.owns_lock()) {
        // applying_ is empty here, so the swap leaves pending_ empty while both buffers keep their
        // capacity. posted_ is read under the same lock so that it matches exactly the commands
        // taken.
        applying_.swap(pending_);
        uint64_t batch = posted_;
        lock.unlock();
        for (MixCommand& c : applying_) apply(c);
        applying_.clear();
        applied_.store(batch, std::memory_order_release);
    }

    // Voices and music add to the buffer, so it must start at zero.
    std::fill(out, out + size_t(frames) * 2, 0.0f);
    for (Voice& v : voices_)
        if (v.active && v.playing) mixVoice(v, out, frames);
    mixMusic(out, frames);
    // Clamped only after everything is summed and scaled, so a low master gain can bring a loud
    // sum back into range.
    for (size_t i = 0; i < size_t(frames) * 2; ++i) out[i] = std::clamp(out[i] * master_, -1.0f, 1.0f);

    // If the lock is busy, the serials wait in finishedLocal_ and are handed over by a later
    // block.
    if (!finishedLocal_.empty()) {
        std::unique_lock hand(mutex_, std::defer_lock);
        if (wait) hand.lock();
        else (void)hand.try_lock();
        if (hand.owns_lock()) {
            finished_.insert(finished_.end(), finishedLocal_.begin(), finishedLocal_.end());
            finishedLocal_.clear();
        }
    }
}

} // namespace vorn
