#pragma once
// The game's sound: effects loaded once and played into voice slots with a volume, a pan
// (both in hundredths of a decibel), a frequency in hertz and a loop flag; one streamed music
// track with its own level; the hold of new sounds while a stage loads. It plays through
// SDL2's audio device with the project's mixer and libsndfile decoding, or without a device
// when a video capture pulls the mix itself (VORN_CAPTURE). Main thread only; the device's
// thread only mixes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorn {

using SoundId = int; // index into the sound list; -1 none
// A voice: the slot in the low bits, the slot's use count above them, so that an id kept
// after its voice ended never reaches a later voice of the same slot. -1: not playing.
using VoiceId = int;

class Mixer;
class MusicStream;
struct PcmBuffer;

// Frames mixed for the device since the start of the process (added by the device's thread).
uint64_t audioFramesMixed();

class Audio {
public:
    static constexpr int kSlotBits = 10;
    static constexpr int kMaxVoices = 1 << kSlotBits;

    Audio(); // the engine off
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    bool start();
    bool engineOn() const { return engineOn_; }
    int sampleRate() const;

    SoundId loadSound(const std::filesystem::path& path);
    VoiceId playSound(SoundId id, int volume, int pan, int frequency, bool loop);
    void setVoiceVolume(VoiceId voice, int volume);
    void setVoicePan(VoiceId voice, int pan);
    void stopVoice(VoiceId voice);
    // The voice is still in its slot (playing, held or looping).
    bool voiceInUse(VoiceId voice) const;
    static int voiceSlot(VoiceId voice) { return voice < 0 ? -1 : voice & (kMaxVoices - 1); }

    bool playMusic(const std::filesystem::path& path, bool loop);
    void stopMusic();
    bool musicPlaying() const;
    uint64_t musicPosition() const; // in the music file's frames; 0 without music

    void setMusicLevel(int level);     // 0..10: level x 250 - 2500 mB
    void setMusicVolume(float volume); // in mB

    // Sounds and music started while holding wait for releaseHeldSounds, which the main loop
    // calls after every presented frame.
    void holdNewSounds();
    void releaseHeldSounds();
    // Once a frame: frees the slots of one-shot voices that have played to their end.
    void reapFinished();

    double measureOutputDelay();

    // VORN_CAPTURE is set and not empty (read once): no device, the capture pulls the mix.
    static bool offlineMixing();
    // The next frames of the offline mix, interleaved stereo; silence where there is none.
    void mixOffline(float* buffer, uint32_t frames);

    void shutdown();

private:
    struct SoundEntry {
        std::string path; // after redirectToShared, UTF-8
        int sampleRate = 0;
        std::shared_ptr<const PcmBuffer> pcm;
    };
    struct VoiceSlot {
        SoundId sound = -1;
        bool inUse = false;
        bool held = false;
        bool loop = false;
        uint32_t takes = 0;      // how often the slot was taken
        uint32_t generation = 0; // of the voice in it
        uint64_t order = 0;      // when it was last taken
    };
    struct MusicState {
        std::shared_ptr<MusicStream> stream;
        std::shared_ptr<const PcmBuffer> pcm;
        int serial = 0;
    };

    // SDL's device callback: mixes on the device's thread.
    static void mixCallback(void* self, uint8_t* stream, int bytes);
    VoiceSlot* slotOf(VoiceId voice);
    const VoiceSlot* slotOf(VoiceId voice) const;
    void collectFinished();
    void retireMusic();
    void dropRetired();

    bool engineOn_ = false;
    bool offline_ = false;
    uint32_t device_ = 0;
    std::unique_ptr<Mixer> mixer_;
    std::vector<SoundEntry> sounds_;
    std::unordered_map<std::string, std::shared_ptr<const PcmBuffer>> decoded_; // by resolved path
    std::vector<VoiceSlot> voices_;
    std::vector<int> finished_; // the mixer's last list of finished voices, its storage reused
    uint64_t playOrder_ = 0;
    std::unique_ptr<MusicState> music_;
    int musicSerial_ = 0;
    std::vector<std::pair<uint64_t, std::shared_ptr<MusicStream>>> retired_;
    float musicGain_ = 1.0f;
    bool holdingNewSounds_ = false;
    bool musicHeld_ = false;
};

} // namespace vorn
