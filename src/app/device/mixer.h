#pragma once
// The sound mixer: voices of decoded sounds (gain, balance pan, pitch by linear resampling,
// loops) and one music track, mixed into interleaved stereo floats. The main thread hands it
// changes in batches under a lock it holds only to append; the mixing side (the device's
// thread, or the main thread when mixing offline) applies a whole batch at once between two
// mixes and never waits for the lock when it runs on the device.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/device/sound_file.h"

namespace vorn {

// Linear gain of a volume in hundredths of a decibel: below -9999 silent, never above 1.
float millibelGain(int millibels);
// Balance pan in -1..1 (negative left) of a pan in hundredths of a decibel.
float millibelPan(int millibels);
// Playback speed of a frequency against the sound's own rate; 1 when either is not above 0.
double pitchRatio(int frequency, int sampleRate);

enum class MixOp { Play, Start, Stop, SetGain, SetPan, Music, StartMusic, StopMusic, MusicGain, MasterGain };

struct MixCommand {
    MixOp op = MixOp::Play;
    int slot = 0;
    int serial = 0;
    std::shared_ptr<const PcmBuffer> pcm;
    std::shared_ptr<MusicStream> stream;
    float gain = 1.0f;
    float pan = 0.0f;
    double pitch = 1.0;
    bool loop = false;
    bool start = false;
};

class Mixer {
public:
    Mixer(int outputRate, int voiceCapacity);
    int outputRate() const { return outputRate_; }

    // Hands a batch of changes over; they take effect together at the start of a later mix.
    // Answers the batch's number (see appliedBatch).
    uint64_t post(std::vector<MixCommand>&& batch);
    uint64_t post(MixCommand command);

    // Fills frames stereo frames. wait: take the lock even when the main thread holds it
    // (offline mixing runs on the main thread itself).
    void mix(float* out, uint32_t frames, bool wait);

    // The serials of one-shot voices that reached their end since the last call, in place of
    // what out held; the two lists trade their storage, so that neither side allocates once
    // both have grown to the voices' number.
    void takeFinished(std::vector<int>& out);
    // The number of the last batch applied by mix.
    uint64_t appliedBatch() const { return applied_.load(std::memory_order_acquire); }
    // The music's serial once it ended (0 before), and the file frame it has reached.
    int musicEndedSerial() const { return musicEnded_.load(std::memory_order_acquire); }
    int musicSerial() const { return musicSerialApplied_.load(std::memory_order_acquire); }
    uint64_t musicCursor() const { return musicCursor_.load(std::memory_order_acquire); }

private:
    struct Voice {
        std::shared_ptr<const PcmBuffer> pcm;
        double pos = 0;
        double step = 1;
        float gain = 1, pan = 0;
        int serial = 0;
        bool loop = false;
        bool active = false;  // made and not stopped or ended
        bool playing = false; // started
    };
    struct Music {
        std::shared_ptr<const PcmBuffer> pcm; // decoded whole (offline mixing)
        std::shared_ptr<MusicStream> stream;  // or streamed
        int serial = 0;
        bool loop = false;
        bool playing = false;
        bool ended = false;
        bool primed = false;
        uint64_t nextFrame = 0; // of pcm
        double frac = 0, step = 1;
        float cur[2] = {0, 0}, next[2] = {0, 0};
        float chunk[2 * 256] = {};
        uint32_t chunkAt = 0, chunkLen = 0;
    };

    void apply(MixCommand& c);
    void mixVoice(Voice& v, float* out, uint32_t frames);
    void mixMusic(float* out, uint32_t frames);
    bool pullMusicFrame(float frame[2]);

    const int outputRate_;
    std::mutex mutex_;
    std::vector<MixCommand> pending_;  // main thread's side, under mutex_
    std::vector<MixCommand> applying_; // mixing side
    uint64_t posted_ = 0;
    std::vector<int> finished_;      // under mutex_
    std::vector<int> finishedLocal_; // mixing side, handed over at the next lock
    std::atomic<uint64_t> applied_{0};
    std::atomic<int> musicEnded_{0};
    std::atomic<int> musicSerialApplied_{0};
    std::atomic<uint64_t> musicCursor_{0};

    std::vector<Voice> voices_;
    Music music_;
    float musicGain_ = 1.0f;
    float master_ = 1.0f;
};

} // namespace vorn
