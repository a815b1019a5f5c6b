// The sounds: PCM WAV written by hand, and the waiting and first-stage music, looped tunes
// encoded to MP3 by the ffmpeg program (skipped with a warning when ffmpeg is not installed).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "assetgen/assetgen.h"
#include "platform/process.h"

namespace vorn::assetgen {
namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void putLe(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

std::string wavBytes(const std::vector<int16_t>& samples) {
    std::string out = "RIFF";
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    putLe(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    putLe(out, 16, 4);
    putLe(out, 1, 2); // PCM
    putLe(out, 1, 2); // mono
    putLe(out, kRate, 4);
    putLe(out, kRate * 2, 4);
    putLe(out, 2, 2);
    putLe(out, 16, 2);
    out += "data";
    putLe(out, dataBytes, 4);
    for (int16_t s : samples) putLe(out, uint16_t(s), 2);
    return out;
}

int16_t sample(double v) { return int16_t(std::lround(std::max(-1.0, std::min(1.0, v)) * 32000.0)); }

// A short thud: a falling tone under a decaying noise burst.
std::vector<int16_t> blow() {
    std::vector<int16_t> s(size_t(kRate * 0.25));
    uint32_t noise = 7;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        noise = noise * 214013u + 2531011u;
        const double n = double((noise >> 16) & 0x7FFF) / 16384.0 - 1.0;
        const double env = std::exp(-t * 18.0);
        s[i] = sample(env * (0.6 * std::sin(2 * kPi * (160.0 - 300.0 * t) * t) + 0.4 * n));
    }
    return s;
}

// A short effect: a tone sliding from one pitch to another under a share of noise, with a
// fast attack and an exponential decay.
struct Effect {
    const char* file;
    double from, to; // Hz
    double seconds;
    double noise; // 0 .. 1
    double decay; // per second
};

std::vector<int16_t> effect(const Effect& e, uint32_t seed) {
    std::vector<int16_t> s(size_t(kRate * e.seconds));
    uint32_t noise = seed;
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        noise = noise * 214013u + 2531011u;
        const double n = double((noise >> 16) & 0x7FFF) / 16384.0 - 1.0;
        phase += 2 * kPi * (e.from + (e.to - e.from) * t / e.seconds) / kRate;
        const double env = std::min(1.0, t * 400.0) * std::exp(-t * e.decay);
        s[i] = sample(0.8 * env * ((1 - e.noise) * std::sin(phase) + e.noise * n));
    }
    return s;
}

// The stage's fixed sounds (blows, whooshes, hits on objects, points and lives), the
// heroes' first voice lines, the plain enemies' voices, the shots and the scripts' engines.
constexpr Effect kEffects[] = {
    {"hblow2.wav", 190, 90, 0.22, 0.45, 20},
    {"hblow3.wav", 140, 70, 0.28, 0.5, 16},
    {"hblow4.wav", 240, 100, 0.2, 0.4, 22},
    {"hwind1.wav", 900, 500, 0.25, 0.9, 12},
    {"hwind2.wav", 700, 350, 0.3, 0.9, 10},
    {"hoblow1.wav", 320, 160, 0.25, 0.6, 18},
    {"hoblow2.wav", 260, 120, 0.3, 0.6, 15},
    {"hexplosion1.wav", 90, 30, 1.2, 0.85, 3.5},
    {"hblood1.wav", 500, 200, 0.3, 0.7, 14},
    {"hmetal1.wav", 1800, 1750, 0.6, 0.15, 6},
    {"hfall1.wav", 110, 60, 0.5, 0.6, 7},
    {"hpoints1.wav", 880, 1320, 0.25, 0, 9},
    {"hlifeup.wav", 523, 1046, 0.5, 0, 5},
    {"honelife.wav", 660, 990, 0.6, 0, 4},
    {"hmaxv1.wav", 180, 140, 0.35, 0.2, 6},
    {"halfredv1.wav", 150, 120, 0.35, 0.2, 6},
    {"hbrucev1.wav", 130, 100, 0.35, 0.2, 6},
    {"hlisav1.wav", 260, 220, 0.35, 0.2, 6},
    // The plain enemies' four voice lines: hurt, hurt hard, dying, reacting.
    {"gv0.wav", 120, 90, 0.3, 0.3, 6},
    {"gv1.wav", 140, 100, 0.3, 0.3, 6},
    {"gv2.wav", 110, 60, 0.5, 0.3, 5},
    {"gv3.wav", 160, 130, 0.25, 0.3, 7},
    {"hbullet1.wav", 1200, 300, 0.15, 0.7, 30},
    {"hbullet2.wav", 1000, 250, 0.15, 0.7, 30},
    {"hbulletwall1.wav", 2400, 1800, 0.1, 0.6, 40},
    {"hbulletwall2.wav", 2100, 1600, 0.1, 0.6, 40},
    {"hbulletwall3.wav", 2600, 2000, 0.1, 0.6, 40},
    // The menu's confirm and move sounds.
    {"hosel1.wav", 660, 880, 0.18, 0.05, 14},
    {"hosel2.wav", 520, 500, 0.08, 0.1, 30},
    // The heroes' two lines when chosen on the selection page.
    {"hmaxv3.wav", 200, 150, 0.6, 0.2, 3},
    {"hmaxv4.wav", 170, 210, 0.6, 0.2, 3},
    {"halfredv3.wav", 160, 120, 0.6, 0.2, 3},
    {"halfredv4.wav", 140, 170, 0.6, 0.2, 3},
    {"hbrucev3.wav", 140, 100, 0.6, 0.2, 3},
    {"hbrucev4.wav", 120, 150, 0.6, 0.2, 3},
    {"hlisav3.wav", 280, 220, 0.6, 0.2, 3},
    {"hlisav4.wav", 250, 300, 0.6, 0.2, 3},
    // Each hero's intro video sound.
    {"maxintro.wav", 300, 200, 0.4, 0.2, 5},
    {"alfredintro.wav", 250, 180, 0.4, 0.2, 5},
    {"bruceintro.wav", 220, 160, 0.4, 0.2, 5},
    {"lisaintro.wav", 400, 300, 0.4, 0.2, 5},
    // The stage scripts' engines: stage 1b's helicopter (looped while it flies) and stage
    // 4c's bulldozer. Last, so that the sounds above keep their seeds.
    {"ha1stage1b.wav", 70, 70, 2.0, 0.6, 0},
    {"ha1stage4c.wav", 55, 48, 1.5, 0.5, 0.4},
};

// Four seconds of wind: filtered noise whose loudness swells and falls; the end meets the
// start, so it loops.
std::vector<int16_t> wind() {
    std::vector<int16_t> s(size_t(kRate * 4));
    uint32_t noise = 17;
    double low = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        noise = noise * 214013u + 2531011u;
        const double n = double((noise >> 16) & 0x7FFF) / 16384.0 - 1.0;
        low += (n - low) * 0.04;
        const double swell = 0.55 + 0.45 * std::sin(2 * kPi * t / 4.0);
        s[i] = sample(2.2 * low * swell);
    }
    return s;
}

// Eight seconds of a slow arpeggio over a drone; the end meets the start, so it loops.
std::vector<int16_t> waitingTune() {
    static const double notes[16] = {220.0, 261.63, 329.63, 440.0, 392.0,  329.63, 261.63, 293.66,
                                     196.0, 246.94, 293.66, 392.0, 349.23, 293.66, 246.94, 261.63};
    std::vector<int16_t> s(size_t(kRate * 8));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        const int step = int(t / 0.5) % 16;
        const double local = t - step * 0.5;
        const double env = std::min(1.0, local * 40.0) * std::exp(-local * 4.0);
        const double lead = std::sin(2 * kPi * notes[step] * t) * env;
        const double drone = std::sin(2 * kPi * 110.0 * t) * 0.25 * (0.8 + 0.2 * std::sin(2 * kPi * t / 8.0));
        s[i] = sample(0.45 * lead + 0.3 * drone);
    }
    return s;
}

// Eight seconds of a marching bass under a minor riff; loops as the waiting tune does.
std::vector<int16_t> stageTune() {
    static const double bass[8] = {110.0, 110.0, 130.81, 110.0, 146.83, 130.81, 98.0, 103.83};
    static const double riff[16] = {440.0, 523.25, 659.25, 523.25, 587.33, 523.25, 493.88, 440.0,
                                    392.0, 440.0,  523.25, 440.0,  493.88, 415.30, 440.0,  329.63};
    std::vector<int16_t> s(size_t(kRate * 8));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        const int beat = int(t / 0.5) % 16, half = int(t / 1.0) % 8;
        const double local = t - int(t / 0.5) * 0.5, bar = t - int(t / 1.0) * 1.0;
        const double lead = std::sin(2 * kPi * riff[beat] * t) * std::min(1.0, local * 60.0) * std::exp(-local * 6.0);
        const double low = std::sin(2 * kPi * bass[half] * t) * std::min(1.0, bar * 80.0) * std::exp(-bar * 2.5);
        s[i] = sample(0.35 * lead + 0.45 * low);
    }
    return s;
}

// Twelve seconds of slow pads in a minor key over a pulsing bass, for the menu; loops.
std::vector<int16_t> menuTune() {
    static const double chords[4][3] = {
        {220.0, 261.63, 329.63}, {174.61, 220.0, 261.63}, {196.0, 246.94, 293.66}, {164.81, 207.65, 246.94}};
    std::vector<int16_t> s(size_t(kRate * 12));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        const int c = int(t / 3.0) % 4;
        const double local = t - int(t / 3.0) * 3.0;
        const double swell = std::min(1.0, local * 2.0) * std::min(1.0, (3.0 - local) * 2.0);
        double pad = 0;
        for (double f : chords[c]) pad += std::sin(2 * kPi * f * t) + 0.3 * std::sin(2 * kPi * 2 * f * t);
        const double pulse = std::exp(-std::fmod(t, 0.5) * 8.0);
        const double bass = std::sin(2 * kPi * chords[c][0] / 2 * t) * pulse;
        s[i] = sample(0.12 * pad * swell + 0.35 * bass);
    }
    return s;
}

void encodeMp3(Output& out, const std::vector<int16_t>& samples, const std::filesystem::path& target) {
    const std::filesystem::path wav = target.parent_path() / (target.stem().string() + ".assetgen.wav");
    if (!writeFile(out, wav, wavBytes(samples))) return;
    const std::vector<std::string> args = {"-nostdin", "-hide_banner",  "-loglevel", "error",      "-y",
                                           "-i",       wav.string(),    "-codec:a",  "libmp3lame", "-b:a",
                                           "96k",      "-map_metadata", "-1",        "-bitexact",  target.string()};
    const platform::SpawnResult p = platform::spawnProcess("ffmpeg", args);
    if (p.pid < 0) {
        std::fprintf(stderr, "assetgen: warning: ffmpeg cannot be started; %s not written\n", target.string().c_str());
    } else {
        const int status = platform::waitProcess(p.pid, 120000);
        if (status != 0) reportFailure(out, "ffmpeg ended with " + std::to_string(status) + " for " + target.string());
    }
    std::error_code ec;
    std::filesystem::remove(wav, ec);
}

} // namespace

void writeAudio(Output& out) {
    // Only the classic tree holds this sound; SHARED.txt names it for the remaster's path.
    const auto sfx = out.classic / "audio" / "sfx";
    writeFile(out, sfx / "hblow1.wav", wavBytes(blow()));
    uint32_t seed = 100;
    for (const Effect& e : kEffects) writeFile(out, sfx / e.file, wavBytes(effect(e, ++seed)));
    writeFile(out, sfx / "amb_wind.wav", wavBytes(wind()));
    // The remaster's second take of max's voice.
    writeFile(out, out.remaster / "audio" / "sfx" / "hmaxv1_b.wav",
              wavBytes(effect({"hmaxv1_b.wav", 200, 150, 0.35, 0.25, 6}, ++seed)));
    // The remaster's intro clip sounds.
    writeFile(out, out.remaster / "audio" / "sfx" / "clip1.wav",
              wavBytes(effect({"clip1.wav", 440, 330, 0.5, 0.1, 4}, ++seed)));
    writeFile(out, out.remaster / "audio" / "sfx" / "clip1_v.wav",
              wavBytes(effect({"clip1_v.wav", 200, 180, 0.5, 0.2, 4}, ++seed)));
    if (out.media) {
        // The intro's music: the maker's jingle, the 2001 story track and the remaster's track.
        const auto firstSeconds = [](std::vector<int16_t> s, double seconds) {
            s.resize(std::min(s.size(), size_t(kRate * seconds)));
            return s;
        };
        encodeMp3(out, firstSeconds(menuTune(), 2), out.classic / "audio" / "music" / "harnoxgames.mp3");
        encodeMp3(out, firstSeconds(waitingTune(), 4), out.classic / "audio" / "music" / "no_gates.mp3");
        encodeMp3(out, firstSeconds(stageTune(), 2), out.remaster / "audio" / "music" / "intro_music.mp3");
        encodeMp3(out, waitingTune(), out.classic / "audio" / "music" / "waiting.mp3");
        encodeMp3(out, stageTune(), out.classic / "audio" / "music" / "stage1.mp3");
        encodeMp3(out, menuTune(), out.classic / "audio" / "music" / "redorarava.mp3");
        // The last chapter's music, played once under its pictures and the credits.
        encodeMp3(out, firstSeconds(waitingTune(), 8), out.classic / "audio" / "music" / "tavu.mp3");
        // The boss music ("bossMusic" of a stage, "Io.mp3" unless it says otherwise).
        encodeMp3(out, firstSeconds(waitingTune(), 6), out.classic / "audio" / "music" / "io.mp3");
    }
}

} // namespace vorn::assetgen
