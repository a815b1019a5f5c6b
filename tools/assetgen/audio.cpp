// The sounds: PCM WAV written by hand, and the waiting music, a looped tune encoded to MP3
// by the ffmpeg program (skipped with a warning when ffmpeg is not installed).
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

// Eight seconds of a slow arpeggio over a drone; the end meets the start, so it loops.
std::vector<int16_t> waitingTune() {
    static const double notes[16] = {220.0,  261.63, 329.63, 440.0,  392.0,  329.63, 261.63, 293.66,
                                     196.0,  246.94, 293.66, 392.0,  349.23, 293.66, 246.94, 261.63};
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

void encodeMp3(Output& out, const std::vector<int16_t>& samples, const std::filesystem::path& target) {
    const std::filesystem::path wav = target.parent_path() / (target.stem().string() + ".assetgen.wav");
    if (!writeFile(out, wav, wavBytes(samples))) return;
    const std::vector<std::string> args = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i",
                                           wav.string(), "-codec:a", "libmp3lame", "-b:a", "96k",
                                           "-map_metadata", "-1", "-bitexact", target.string()};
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
    writeFile(out, out.classic / "audio" / "sfx" / "hblow1.wav", wavBytes(blow()));
    if (out.media)
        encodeMp3(out, waitingTune(), out.classic / "audio" / "music" / "waiting.mp3");
}

} // namespace vorn::assetgen
