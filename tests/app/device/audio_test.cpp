/*
 * Checks the sound engine by listening to what it mixes. Small files of known content are written
 * with libsndfile, loaded or streamed, and played; the test then pulls interleaved stereo frames
 * and compares single samples or the measured period with computed values. Most cases run without
 * a device, so no time passes in the engine except through the frames pulled. The last ones start
 * it with a driver that does not exist and with one that writes to a file, where a thread of its
 * own mixes while the test changes voices.
 */
#include "app/device/audio.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <thread>

#include "app/core/switches.h"
#include "app/device/mixer.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::ScopedEnv;
using vorn::test::TempDir;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Writes a sound file with libsndfile; false when this libsndfile cannot write the format.
bool writeSound(const std::filesystem::path& path, int format, int rate, int channels, int frames,
                const std::function<float(int frame, int channel)>& sample) {
    SF_INFO info;
    // libsndfile reads this structure on opening, so fields that are not set below must be zero.
    std::memset(&info, 0, sizeof info);
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    if (!sf_format_check(&info)) return false;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    // Samples are interleaved: channel c of frame i stands at i * channels + c. The write below
    // takes a count of frames, not of samples.
    std::vector<float> data(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) data[size_t(i) * channels + c] = sample(i, c);
    sf_writef_float(f, data.data(), frames);
    sf_close(f);
    return true;
}

// Float samples are stored without rounding, so the expected levels need no allowance for the file
// format.
constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// With a constant signal each mixed sample equals the value times the gain, whichever frame is
// looked at. A failed write is recorded as a failure, but the path is still returned.
std::filesystem::path constantSound(const TempDir& dir, const std::string& name, float value, int rate, int frames) {
    auto path = dir / name;
    EXPECT_TRUE(writeSound(path, kWavFloat, rate, 1, frames, [value](int, int) { return value; }));
    return path;
}

std::filesystem::path sineSound(const TempDir& dir, const std::string& name, double hz, int rate, int frames) {
    auto path = dir / name;
    EXPECT_TRUE(writeSound(path, kWavFloat, rate, 1, frames,
                           [=](int i, int) { return float(0.5 * std::sin(2 * kPi * hz * i / rate)); }));
    return path;
}

std::vector<float> mix(Audio& audio, uint32_t frames) {
    // The buffer starts at 123, far outside the range of a sample, so frames that the mixer leaves
    // unwritten stand out.
    std::vector<float> out(size_t(frames) * 2, 123.0f);
    audio.mixOffline(out.data(), frames);
    return out;
}

// The mean distance between rising zero crossings of the left channel, in frames.
double period(const std::vector<float>& stereo) {
    std::vector<double> crossings;
    for (size_t i = 1; i < stereo.size() / 2; ++i) {
        float a = stereo[2 * (i - 1)], b = stereo[2 * i];
        // The crossing is placed between two frames by a straight line: a = -0.1 and b = 0.3 give
        // -0.1 / -0.4 = 0.25, a quarter of a frame after i - 1.
        if (a < 0 && b >= 0) crossings.push_back(double(i - 1) + a / (a - b));
    }
    if (crossings.size() < 2) return 0;
    // n crossings enclose n - 1 periods; with fewer than two there is no period and the answer is
    // 0.
    return (crossings.back() - crossings.front()) / double(crossings.size() - 1);
}

// The engine without a device, as under a video capture: the test pulls the mix.
struct OfflineAudio : ::testing::Test {
    // Members are built in the order they are declared, so both variables are in place before the
    // engine is constructed and started.
    ScopedEnv capture{"VORN_CAPTURE", "capture.mkv"};
    ScopedEnv noMute{"VORN_MUTE", std::nullopt};
    TempDir dir;
    Audio audio;
    void SetUp() override {
        ASSERT_TRUE(audio.start());
        // The cases count on this rate: files at 48000 Hz play frame for frame, and the expected
        // periods are computed from it.
        ASSERT_EQ(audio.sampleRate(), 48000);
    }
    void TearDown() override { audio.shutdown(); }
};

} // namespace

// A millibel is a hundredth of a decibel, so the gain is 10^(mB / 2000) and -2000 gives 0.1. At
// -10000 and below the gain is exactly 0, where the formula would still give 0.00001. Pan takes
// the same curve for the far side: 2000 gives 1 - 0.1 = 0.9, with the sign naming the side. A
// frequency or file rate of 0 gives the ratio 1.
TEST(AudioConversions, MillibelsToGainPanAndPitch) {
    EXPECT_EQ(millibelGain(-10000), 0.0f);
    EXPECT_EQ(millibelGain(-20000), 0.0f);
    EXPECT_GT(millibelGain(-9999), 0.0f);
    EXPECT_NEAR(millibelGain(-2000), 0.1f, 1e-6);
    EXPECT_EQ(millibelGain(0), 1.0f);
    EXPECT_EQ(millibelGain(500), 1.0f); // no amplification
    EXPECT_NEAR(millibelPan(2000), 0.9f, 1e-6);
    EXPECT_NEAR(millibelPan(-2000), -0.9f, 1e-6);
    EXPECT_EQ(millibelPan(10000), 1.0f);
    EXPECT_EQ(millibelPan(-12000), -1.0f);
    EXPECT_EQ(millibelPan(0), 0.0f);
    EXPECT_DOUBLE_EQ(pitchRatio(22050, 44100), 0.5);
    EXPECT_DOUBLE_EQ(pitchRatio(0, 44100), 1.0);
    EXPECT_DOUBLE_EQ(pitchRatio(22050, 0), 1.0);
}

TEST_F(OfflineAudio, VolumeInMillibels) {
    SoundId s = audio.loadSound(constantSound(dir, "c.wav", 0.5f, 48000, 4800));
    ASSERT_GE(s, 0);
    struct Case {
        int volume;
        double level;
    } cases[] = {{-10000, 0.0}, {-12000, 0.0}, {-9999, 0.5 * std::pow(10.0, -9999 / 2000.0)},
                 {-2000, 0.05}, {0, 0.5},      {500, 0.5}};
    for (const Case& c : cases) {
        VoiceId v = audio.playSound(s, c.volume, 0, 0, false);
        ASSERT_GE(v, 0);
        auto out = mix(audio, 256);
        // Index 200 is the left and 201 the right sample of frame 100. The tolerance scales with
        // the level because -9999 mB leaves about 0.000005, which a fixed tolerance could not tell
        // from silence; the small constant covers the cases whose level is 0.
        EXPECT_NEAR(out[200], c.level, c.level * 1e-4 + 1e-12) << c.volume;
        EXPECT_NEAR(out[201], c.level, c.level * 1e-4 + 1e-12) << c.volume;
        if (c.volume == -9999) {
            EXPECT_GT(out[200], 0.0f); // quiet, not silent
        }
        // The sound is longer than the 256 frames pulled, so without the stop it would add to the
        // next case.
        audio.stopVoice(v);
    }
}

// Pan lowers the far side and leaves the near one alone: 2000 keeps the right at 0.5 and takes the
// left to a tenth, 0.05. Values beyond 10000 act like 10000.
TEST_F(OfflineAudio, BalancePan) {
    SoundId s = audio.loadSound(constantSound(dir, "c.wav", 0.5f, 48000, 4800));
    struct Case {
        int pan;
        double left, right;
    } cases[] = {{-10000, 0.5, 0.0}, {-20000, 0.5, 0.0}, {-2000, 0.5, 0.05}, {0, 0.5, 0.5},
                 {2000, 0.05, 0.5},  {10000, 0.0, 0.5},  {30000, 0.0, 0.5}};
    for (const Case& c : cases) {
        VoiceId v = audio.playSound(s, 0, c.pan, 0, false);
        auto out = mix(audio, 64);
        EXPECT_NEAR(out[10], c.left, 1e-5) << c.pan;
        EXPECT_NEAR(out[11], c.right, 1e-5) << c.pan;
        audio.stopVoice(v);
    }
    // Changing the pan and the volume of a playing voice.
    VoiceId v = audio.playSound(s, 0, 0, 0, true);
    audio.setVoicePan(v, 2000);
    audio.setVoiceVolume(v, -2000);
    auto out = mix(audio, 64);
    // Both changes multiply: 0.5 at -2000 mB is 0.05, and the pan takes the left down by another
    // factor of 0.1 to 0.005.
    EXPECT_NEAR(out[10], 0.005, 1e-6);
    EXPECT_NEAR(out[11], 0.05, 1e-6);
}

// The frequency is the rate at which the file's frames are consumed, and 0 means the file's own.
// At 22050 a 44100 Hz file runs at half speed, so the period doubles from 108.8 to 217.7 output
// frames; at 88200 it halves to 54.4.
TEST_F(OfflineAudio, FrequencyResamples) {
    SoundId s = audio.loadSound(sineSound(dir, "sine.wav", 441, 44100, 44100));
    ASSERT_GE(s, 0);
    struct Case {
        int frequency;
        double periodFrames; // at 48000 Hz out
    } cases[] = {{0, 48000.0 / 441}, {44100, 48000.0 / 441}, {22050, 2 * 48000.0 / 441}, {88200, 48000.0 / 882}};
    for (const Case& c : cases) {
        VoiceId v = audio.playSound(s, 0, 0, c.frequency, false);
        auto out = mix(audio, 9600);
        EXPECT_NEAR(period(out), c.periodFrames, c.periodFrames * 0.002) << c.frequency;
        audio.stopVoice(v);
    }
}

TEST_F(OfflineAudio, LoopingVoiceIsSeamless) {
    // One period of a 441 Hz sine: the loop's seam falls between frames 99 and 0 every 100 frames.
    SoundId s = audio.loadSound(sineSound(dir, "one.wav", 441, 44100, 100));
    VoiceId v = audio.playSound(s, 0, 0, 0, true);
    auto out = mix(audio, 48000);
    // Near a zero crossing the sine moves about 0.5 * 2 * pi / 100 = 0.031 from one file frame to
    // the next. A loop that repeats or skips one frame at the seam would therefore miss the limit
    // of 0.002 by far.
    double worst = 0;
    for (int i = 0; i < 48000; ++i) {
        double ideal = 0.5 * std::sin(2 * kPi * 441.0 * i / 48000.0);
        worst = std::max(worst, std::fabs(out[2 * size_t(i)] - ideal));
    }
    EXPECT_LT(worst, 0.002); // over 441 seams the tone follows the unbroken sine
    audio.reapFinished();
    EXPECT_TRUE(audio.voiceInUse(v)); // a looping voice never counts as finished
}

TEST_F(OfflineAudio, FinishedVoicesFreeTheirSlotsAndOldIdsReachNothing) {
    SoundId shortSound = audio.loadSound(constantSound(dir, "short.wav", 0.5f, 48000, 100));
    SoundId longSound = audio.loadSound(constantSound(dir, "long.wav", 0.25f, 48000, 48000));
    // Eight voices take the slots 0 to 7 in order. Each sound lasts 100 frames, so the 256 pulled
    // below run past the end of them all.
    std::vector<VoiceId> ids;
    for (int i = 0; i < 8; ++i) {
        ids.push_back(audio.playSound(shortSound, 0, 0, 0, false));
        EXPECT_EQ(Audio::voiceSlot(ids.back()), i);
    }
    mix(audio, 256);
    audio.reapFinished();
    for (VoiceId id : ids) EXPECT_FALSE(audio.voiceInUse(id));

    VoiceId fresh = audio.playSound(longSound, 0, 0, 0, false);
    EXPECT_EQ(Audio::voiceSlot(fresh), 0); // the lowest free slot, not slot 8
    // The slot is the same but the id is not, so an id must hold more than the slot's number.
    EXPECT_NE(fresh, ids[0]);
    // The id of the voice that ended must not reach the new voice in its slot.
    audio.stopVoice(ids[0]);
    audio.setVoiceVolume(ids[0], -10000);
    audio.setVoicePan(ids[0], 10000);
    EXPECT_TRUE(audio.voiceInUse(fresh));
    auto out = mix(audio, 64);
    // Unchanged level on both sides shows that neither the stop, the volume nor the pan sent with
    // the old id had an effect.
    EXPECT_NEAR(out[10], 0.25, 1e-6);
    EXPECT_NEAR(out[11], 0.25, 1e-6);
    audio.stopVoice(fresh);
    EXPECT_FALSE(audio.voiceInUse(fresh));
    out = mix(audio, 64);
    EXPECT_EQ(out[10], 0.0f);
    audio.stopVoice(-1); // ignored
}

TEST_F(OfflineAudio, SoundsAreDecodedOnceWhenLoaded) {
    auto path = constantSound(dir, "once.wav", 0.5f, 48000, 4800);
    SoundId a = audio.loadSound(path);
    SoundId b = audio.loadSound(path);
    EXPECT_GE(a, 0);
    EXPECT_NE(a, b); // the same file loaded twice gets two ids
    // With the file gone, the sound can play only from the samples that were decoded at loading.
    std::filesystem::remove(path);
    VoiceId v = audio.playSound(a, 0, 0, 0, false);
    ASSERT_GE(v, 0);
    EXPECT_NEAR(mix(audio, 16)[4], 0.5, 1e-6);
}

// The trace says every sound that plays, not only every file that is loaded: a sound loaded
// once and played three times gives three lines.
TEST_F(OfflineAudio, TheSoundTraceLogsEachSoundPlayed) {
    SwitchOverride trace(Switch::TraceSounds, "1");
    auto path = constantSound(dir, "hit.wav", 0.5f, 48000, 4800);
    LogCapture log;
    const SoundId id = audio.loadSound(path);
    ASSERT_GE(id, 0);
    EXPECT_EQ(log.count("audio: loaded "), 1);
    EXPECT_EQ(log.count("audio: play "), 0);
    audio.playSound(id, -300, 1000, 0, false);
    audio.playSound(id, 0, 0, 22050, true);
    audio.holdNewSounds();
    audio.playSound(id, 0, 0, 0, false);
    audio.releaseHeldSounds();
    // The count is taken after the release: a held sound is logged when it is asked for and gets
    // no second line when it starts.
    EXPECT_EQ(log.count("audio: play " + path.string()), 3) << log.all();
    // The numbers are the arguments as passed, so a frequency of 0 is logged as 0 Hz and not as
    // the file's rate.
    EXPECT_TRUE(log.contains("audio: play " + path.string() + " (voice 0, -300 mB, pan 1000, 0 Hz)"));
    EXPECT_TRUE(log.contains("audio: play " + path.string() + " (voice 1, 0 mB, pan 0, 22050 Hz, looped)"));
    EXPECT_TRUE(log.contains(", held for the load's end)"));
    SwitchOverride off(Switch::TraceSounds, "0");
    LogCapture quiet;
    audio.playSound(id, 0, 0, 0, false);
    EXPECT_EQ(quiet.count("audio: play "), 0) << "0 leaves the trace off";
}

// The levels 0 to 10 run evenly from -2500 to 0 mB, 250 a step, so 5 gives -1250. Level 0 is quiet
// but not silent, with a gain of about 0.056. Levels outside the range are held to its ends.
TEST_F(OfflineAudio, MusicLevels) {
    auto path = constantSound(dir, "music.wav", 0.5f, 48000, 48000);
    struct Case {
        int level;
        double gain;
    } cases[] = {{0, std::pow(10.0, -2500 / 2000.0)},
                 {-1, std::pow(10.0, -2500 / 2000.0)},
                 {5, std::pow(10.0, -1250 / 2000.0)},
                 {10, 1.0},
                 {11, 1.0}};
    for (const Case& c : cases) {
        audio.setMusicLevel(c.level);
        // Starting music replaces the one that plays; if the old stream went on, the levels of the
        // cases would add up.
        ASSERT_TRUE(audio.playMusic(path, true));
        EXPECT_TRUE(audio.musicPlaying());
        auto out = mix(audio, 64);
        EXPECT_NEAR(out[20], 0.5 * c.gain, 1e-6) << c.level;
        EXPECT_NEAR(out[21], 0.5 * c.gain, 1e-6) << c.level;
    }
    // Applied at once to the music that plays.
    audio.setMusicVolume(-1000.7f);
    // The fraction of -1000.7 is dropped. The expected value is that of -1000 mB, and using the
    // full number would differ by about 0.0001, a hundred times the tolerance.
    EXPECT_NEAR(mix(audio, 64)[20], 0.5 * std::pow(10.0, -0.5), 1e-6);
    audio.stopMusic();
    EXPECT_FALSE(audio.musicPlaying());
    EXPECT_EQ(audio.musicPosition(), 0u);
    EXPECT_EQ(mix(audio, 64)[20], 0.0f);
}

TEST_F(OfflineAudio, MusicPositionLoopsAndEnds) {
    ASSERT_TRUE(audio.playMusic(constantSound(dir, "m1.wav", 0.5f, 48000, 1000), true));
    mix(audio, 4800);
    // 4800 frames are four passes of 1000 and 800 of the fifth. The position is allowed to be a
    // few frames off the number pulled.
    EXPECT_NEAR(double(audio.musicPosition()), 801, 3); // wrapped four times
    EXPECT_TRUE(audio.musicPlaying());

    ASSERT_TRUE(audio.playMusic(constantSound(dir, "m2.wav", 0.5f, 48000, 2000), false));
    EXPECT_EQ(audio.musicPosition(), 0u);
    mix(audio, 1000);
    EXPECT_NEAR(double(audio.musicPosition()), 1001, 3);
    // Together with the 1000 before, this pulls more than the 2000 frames of the file, and without
    // looping the music ends.
    mix(audio, 2000);
    EXPECT_FALSE(audio.musicPlaying()); // played to its end
}

TEST_F(OfflineAudio, HeldSoundsStartTogetherAtTheRelease) {
    SoundId left = audio.loadSound(constantSound(dir, "l.wav", 0.5f, 48000, 4800));
    SoundId right = audio.loadSound(constantSound(dir, "r.wav", 0.25f, 48000, 4800));
    audio.setMusicLevel(10);
    audio.holdNewSounds();
    VoiceId a = audio.playSound(left, 0, -10000, 0, false);
    ASSERT_TRUE(audio.playMusic(constantSound(dir, "m.wav", 0.125f, 48000, 48000), false));
    VoiceId b = audio.playSound(right, 0, 10000, 0, false);
    // playMusic has answered true, but held music does not count as playing until the release.
    EXPECT_FALSE(audio.musicPlaying());
    // The 2400 frames pulled here must not use up any of the held sounds. They are checked from
    // their first frame after the release.
    for (int frame = 0; frame < 3; ++frame) { // frames drawn while the stage loads
        auto out = mix(audio, 800);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float f) { return f == 0.0f; }));
        audio.reapFinished();
        EXPECT_TRUE(audio.voiceInUse(a) && audio.voiceInUse(b)); // held voices are not finished
    }
    LogCapture log;
    audio.releaseHeldSounds();
    EXPECT_TRUE(log.contains("[info ] audio: the load is over, 2 sounds start, the music from frame 0")) << log.all();
    EXPECT_TRUE(audio.musicPlaying());
    auto out = mix(audio, 800);
    // The first sound is panned fully left and the second fully right, so each side gets one of
    // them plus the music: 0.625 and 0.375. Indices 0 and 1 are the very first frame, so a start
    // one frame late would show.
    EXPECT_NEAR(out[0], 0.5 + 0.125, 1e-6); // all three from the first frame
    EXPECT_NEAR(out[1], 0.25 + 0.125, 1e-6);
    audio.releaseHeldSounds(); // nothing held: no second line
    EXPECT_EQ(log.count("the load is over"), 1);

    // New sounds after the release play at once.
    VoiceId c = audio.playSound(left, 0, 0, 0, false);
    // Without the new voice the right side would stay at 0.375; with it the level is 0.875.
    EXPECT_GT(mix(audio, 16)[1], 0.6f);
    audio.stopVoice(c);
}

// A hold that is released with nothing waiting still logs its line, whereas a release without a
// hold before it is silent.
TEST_F(OfflineAudio, AReleaseWithNothingHeldSaysSo) {
    audio.holdNewSounds();
    LogCapture log;
    audio.releaseHeldSounds();
    EXPECT_TRUE(log.contains("audio: the load is over, 0 sounds start, no music"));
}

TEST_F(OfflineAudio, FileFormatsAndChannels) {
    struct Case {
        const char* name;
        int format;
        int rate;
        int channels;
    } cases[] = {
        {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1},
        {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2},
        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
        {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2},
    };
    for (const Case& c : cases) {
        auto path = dir / c.name;
        int rate = c.rate;
        // The left channel, or the one channel of a mono file, peaks at 0.5 and a right channel at
        // 0.25, so swapped or merged channels show in the peaks.
        if (!writeSound(path, c.format, c.rate, c.channels, c.rate, [rate](int i, int ch) {
                return float((ch ? 0.25 : 0.5) * std::sin(2 * kPi * 300.0 * i / rate));
            })) {
            ADD_FAILURE() << "libsndfile cannot write " << c.name;
            continue;
        }
        SoundId s = audio.loadSound(path);
        ASSERT_GE(s, 0) << c.name;
        VoiceId v = audio.playSound(s, 0, 0, 0, false);
        auto out = mix(audio, 9600);
        float peakL = 0, peakR = 0;
        // The first 4800 frames are left out of the peaks, as an MP3 begins with a short lead-in
        // from the encoder. The tolerance of 0.03 leaves room for its lossy coding.
        for (size_t i = 4800; i < 9600; ++i) {
            peakL = std::max(peakL, std::fabs(out[2 * i]));
            peakR = std::max(peakR, std::fabs(out[2 * i + 1]));
        }
        EXPECT_NEAR(peakL, 0.5, 0.03) << c.name;
        EXPECT_NEAR(peakR, c.channels == 1 ? 0.5 : 0.25, 0.03) << c.name; // mono plays on both sides
        EXPECT_NEAR(period(out), 160.0, 1.0) << c.name;                   // 300 Hz at any file rate
        audio.stopVoice(v);
    }
}

// A pipe with nobody writing to it in place of a sound or a music file is refused at once,
// never waited on (the decoder would hold the main thread, or the music's thread, for ever).
TEST_F(OfflineAudio, APipeInPlaceOfASoundIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0644), 0);
    LogCapture log;
    const auto t0 = std::chrono::steady_clock::now();
    // A pipe without a writer blocks on opening, so the file type must be checked first, in the
    // loader and in the stream alike.
    EXPECT_EQ(audio.loadSound(dir / "pipe.wav"), -1);
    EXPECT_FALSE(audio.playMusic(dir / "pipe.wav", true));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0);
    EXPECT_TRUE(log.contains("[WARN ] audio: cannot load " + (dir / "pipe.wav").string() + " (not a regular file)"))
        << log.all();
    EXPECT_TRUE(log.contains("[WARN ] audio: cannot stream " + (dir / "pipe.wav").string())) << log.all();
}

TEST_F(OfflineAudio, MissingAndBrokenFilesAnswerMinusOne) {
    LogCapture log;
    auto missing = dir / "none.wav";
    EXPECT_EQ(audio.loadSound(missing), -1);
    EXPECT_TRUE(log.contains("[WARN ] audio: cannot load " + missing.string()));
    auto text = dir.write("text.wav", "this is not a sound");
    EXPECT_EQ(audio.loadSound(text), -1);
    EXPECT_TRUE(log.contains("audio: cannot load " + text.string() + " (")) << "the decoder's reason: " << log.all();
    EXPECT_FALSE(audio.playMusic(text, true));
    EXPECT_TRUE(log.contains("[WARN ] audio: cannot stream " + text.string()));
    EXPECT_FALSE(audio.musicPlaying());
    // No sound has been loaded successfully yet, so both -1 and 7 are ids that nothing answers to.
    EXPECT_EQ(audio.playSound(-1, 0, 0, 0, false), -1);
    EXPECT_EQ(audio.playSound(7, 0, 0, 0, false), -1);
    // The engine goes on.
    SoundId s = audio.loadSound(constantSound(dir, "ok.wav", 0.5f, 48000, 480));
    EXPECT_GE(audio.playSound(s, 0, 0, 0, false), 0);
}

TEST_F(OfflineAudio, MuteIsIgnoredUnderCaptureAndTheDelayIsUnknown) {
    // The fixture's capture variable is still set and takes precedence over muting. The variable
    // is set before the second engine starts.
    ScopedEnv mute("VORN_MUTE", "1");
    LogCapture log;
    Audio other;
    ASSERT_TRUE(other.start());
    EXPECT_TRUE(log.contains("[info ] audio: SDL2 + libsndfile 48000 Hz, no device: mixed offline (VORN_CAPTURE)"));
    EXPECT_FALSE(log.contains("muted"));
    SoundId s = other.loadSound(constantSound(dir, "c.wav", 0.5f, 48000, 480));
    other.playSound(s, 0, 0, 0, false);
    std::vector<float> out(32);
    other.mixOffline(out.data(), 16);
    EXPECT_NEAR(out[4], 0.5, 1e-6);

    // There is no device to ask, so the delay is 0 and the log says that it is unknown.
    EXPECT_EQ(other.measureOutputDelay(), 0.0);
    EXPECT_TRUE(log.contains("[info ] audio: output delay unknown (backend -1, client no)"));
}

TEST(AudioLatency, TheVariableAnswersWithoutMeasuring) {
    ScopedEnv latency("VORN_AUDIO_LATENCY_MS", "45");
    LogCapture log;
    Audio audio; // even with the engine off
    // The variable is in milliseconds and the answer in seconds: 45 becomes 0.045.
    EXPECT_DOUBLE_EQ(audio.measureOutputDelay(), 0.045);
    EXPECT_TRUE(log.lines().empty());
}

TEST(AudioWithoutDevice, OneErrorThenSilence) {
    // The capture variable has to be unset, because under it the engine starts without a device
    // and the bad driver would not matter.
    ScopedEnv capture("VORN_CAPTURE", std::nullopt);
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    TempDir dir;
    LogCapture log;
    Audio audio;
    EXPECT_FALSE(audio.start());
    EXPECT_FALSE(audio.engineOn());
    auto sound = constantSound(dir, "c.wav", 0.5f, 48000, 480);
    EXPECT_EQ(audio.loadSound(sound), -1);
    // From here on each call must accept an engine that is off and answer with its neutral value:
    // -1, false, 0 or nothing.
    EXPECT_EQ(audio.playSound(0, 0, 0, 0, false), -1);
    audio.setVoiceVolume(0, 0);
    audio.stopVoice(0);
    EXPECT_FALSE(audio.playMusic(sound, true));
    EXPECT_FALSE(audio.musicPlaying());
    EXPECT_EQ(audio.musicPosition(), 0u);
    audio.setMusicLevel(3);
    audio.reapFinished();
    EXPECT_EQ(audio.measureOutputDelay(), 0.0);
    // The buffer is filled with 1 so that the check below proves that silence was written, not
    // merely that nothing was mixed.
    std::vector<float> out(8, 1.0f);
    audio.mixOffline(out.data(), 4);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float f) { return f == 0.0f; }));
    audio.holdNewSounds();
    audio.releaseHeldSounds();
    EXPECT_TRUE(log.contains("audio: the load is over, 0 sounds start, no music"));
    EXPECT_EQ(log.count("[ERROR]"), 1) << log.all();
    EXPECT_TRUE(log.contains("[ERROR] audio: SDL2 + libsndfile engine init failed (continuing without sound)"));
    EXPECT_EQ(log.count("cannot"), 0); // the engine off answers without further messages
}

// SDL's disk driver writes what the device plays: streamed music must reach it.
TEST(AudioDevice, StreamedMusicReachesTheDevice) {
    TempDir dir;
    auto raw = dir / "device.raw";
    // The driver and its output file are chosen through the environment, which must be set before
    // start opens the device.
    ScopedEnv capture("VORN_CAPTURE", std::nullopt);
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", raw.string());
    ScopedEnv mute("VORN_MUTE", std::nullopt);
    auto music = dir / "tone.flac";
    ASSERT_TRUE(writeSound(music, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 44100 * 3,
                           [](int i, int) { return float(0.5 * std::sin(2 * kPi * 440.0 * i / 44100)); }));
    {
        LogCapture log;
        Audio audio;
        ASSERT_TRUE(audio.start()) << log.all();
        EXPECT_TRUE(log.contains("[info ] audio: SDL2 + libsndfile " + std::to_string(audio.sampleRate()) + " Hz\n"))
            << log.all();
        ASSERT_TRUE(audio.playMusic(music, true));
        // Voices started, changed and stopped while the device's thread mixes.
        SoundId blip = audio.loadSound(constantSound(dir, "blip.wav", 0.01f, 22050, 300));
        // Pans run from -2000 to 2000, frequencies are 11025, 22050 and 33075, and each second
        // voice loops. Stopping every third voice mixes ended, stopped and still looping voices
        // while the other thread reads them.
        for (int i = 0; i < 200; ++i) {
            VoiceId v = audio.playSound(blip, -500, (i % 5) * 1000 - 2000, 11025 * (1 + i % 3), i % 2 == 0);
            audio.setVoiceVolume(v, -1000);
            if (i % 3 == 0) audio.stopVoice(v);
            audio.reapFinished();
            if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The device's thread sets the pace, so the test polls until about half a second of music
        // has played and gives up after five seconds.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (audio.musicPosition() < 22050 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GE(audio.musicPosition(), 22050u);
        EXPECT_TRUE(audio.musicPlaying());
        EXPECT_GT(audioFramesMixed(), 0u);
        // The engine is shut down before the file is read, so that no thread still writes to it.
        audio.shutdown();
    }
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> samples;
    float f;
    while (in.read(reinterpret_cast<char*>(&f), sizeof f)) samples.push_back(f);
    // 44100 samples are 22050 stereo frames, the length of music waited for above.
    ASSERT_GT(samples.size(), 44100u);
    float peak = 0;
    size_t loud = 0;
    for (float s : samples) {
        peak = std::max(peak, std::fabs(s));
        if (std::fabs(s) > 0.25f) ++loud;
    }
    EXPECT_GT(peak, 0.45f); // the tone (and the quiet voices over it)
    // A sine with peak 0.5 is beyond 0.25 for two thirds of its period. Asking for a quarter
    // allows for silence before the music starts but fails if it reaches the device just in
    // scraps.
    EXPECT_GT(loud, samples.size() / 4);
}
