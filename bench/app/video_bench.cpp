// The video player's decoding speed on a generated 640 x 360 H.264 clip, beside the ffmpeg
// program's own decode of the same file (ffmpeg -i clip -f null -), timed in the same run.
// Prints frames a second for both and their ratio.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/device/video_player.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

bool run(const std::vector<std::string>& args) {
    const vorn::platform::SpawnResult p = vorn::platform::spawnProcess("ffmpeg", args);
    return p.pid >= 0 && vorn::platform::waitProcess(p.pid, 300000) == 0;
}

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("vorn-video-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path clip = dir / "clip640.mp4";
    const int frames = 250;
    if (!run({"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              "testsrc2=s=640x360:r=25:d=10", "-an", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip.string()})) {
        std::fprintf(stderr, "video bench: ffmpeg could not make the clip\n");
        return 1;
    }

    double best = 1e9;
    int shown = 0;
    for (int round = 0; round < 3; ++round) {
        vorn::VideoPlayer player;
        const auto t0 = std::chrono::steady_clock::now();
        if (!player.open(clip)) return 1;
        shown = 0;
        // The clock runs as fast as frames come: it moves on one frame time once a frame shows.
        double step = 0;
        while (!player.finished()) {
            if (player.update(step)) {
                ++shown;
                step = 0.04;
            } else {
                step = 0;
                std::this_thread::yield();
            }
        }
        best = std::min(best, seconds(t0));
    }
    double ffmpegBest = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!run({"-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1", "-i", clip.string(), "-f", "null",
                  "-"}))
            return 1;
        ffmpegBest = std::min(ffmpegBest, seconds(t0));
    }
    std::printf("video player: %d of %d frames, %.0f frames/s (best of 3, decode and RGBA conversion)\n", shown, frames,
                shown / best);
    std::printf("ffmpeg -threads 1 -i clip -f null -: %.0f frames/s (best of 3, process start included)\n",
                frames / ffmpegBest);
    std::printf("player / ffmpeg: %.2fx the frame rate\n", (shown / best) / (frames / ffmpegBest));
    fs::remove_all(dir);
    return 0;
}
