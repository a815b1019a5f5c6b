// Short video clips made by the ffmpeg program from its own test sources (skipped with a
// warning when ffmpeg is not installed): H.264 ".mp4" clips for the remaster, an MPEG-1
// ".mpg" clip for the classic tree. Each frame is one flat colour whose brightness counts the
// frames (frame n has luma 16 + 8 n), so a reader can tell which frame it shows.
#include <cstdio>
#include <string>
#include <vector>

#include "assetgen/assetgen.h"
#include "platform/process.h"

namespace vorn::assetgen {
namespace {

struct Clip {
    const char* codec; // ffmpeg's encoder
    int width, height, fps;
    double seconds;
    int cb, cr; // the colour of every frame
};

void encodeClip(Output& out, const std::filesystem::path& target, const Clip& c) {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    const std::string source = "nullsrc=s=" + std::to_string(c.width) + "x" + std::to_string(c.height) +
                               ":r=" + std::to_string(c.fps) + ":d=" + std::to_string(c.seconds);
    const std::string colour = "geq=lum='16+8*N':cb=" + std::to_string(c.cb) + ":cr=" + std::to_string(c.cr);
    std::vector<std::string> args = {"-nostdin",      "-hide_banner", "-loglevel", "error",   "-y",       "-f",
                                     "lavfi",         "-i",           source,      "-vf",     colour,     "-an",
                                     "-c:v",          c.codec,        "-pix_fmt",  "yuv420p", "-threads", "1",
                                     "-map_metadata", "-1",           "-bitexact"};
    if (std::string(c.codec) == "libx264") args.insert(args.end(), {"-preset", "veryfast", "-crf", "10", "-g", "25"});
    else args.insert(args.end(), {"-q:v", "2"});
    args.push_back(target.string());
    const platform::SpawnResult p = platform::spawnProcess("ffmpeg", args);
    if (p.pid < 0) {
        std::fprintf(stderr, "assetgen: warning: ffmpeg cannot be started; %s not written\n", target.string().c_str());
        return;
    }
    const int status = platform::waitProcess(p.pid, 120000);
    if (status != 0) reportFailure(out, "ffmpeg ended with " + std::to_string(status) + " for " + target.string());
}

} // namespace

void writeVideos(Output& out) {
    if (!out.media) return;
    encodeClip(out, out.remaster / "video" / "clip1.mp4", {"libx264", 64, 48, 25, 1.0, 128, 128});
    encodeClip(out, out.remaster / "video" / "clip2.mp4", {"libx264", 64, 48, 25, 1.0, 96, 160});
    encodeClip(out, out.classic / "video" / "harnoxlogos.mpg", {"mpeg1video", 64, 48, 25, 1.0, 128, 128});
    encodeClip(out, out.classic / "video" / "harnoxlogob.mpg", {"mpeg1video", 128, 96, 25, 1.0, 128, 128});
    // Each hero's intro video, small and big, short.
    const char* const heroes[4] = {"max", "alfred", "bruce", "lisa"};
    for (int h = 0; h < 4; ++h) {
        const int cb = 90 + 30 * h, cr = 170 - 30 * h;
        encodeClip(out, out.classic / "video" / (std::string(heroes[h]) + "intros.mpg"),
                   {"mpeg1video", 64, 48, 25, 0.4, cb, cr});
        encodeClip(out, out.classic / "video" / (std::string(heroes[h]) + "introb.mpg"),
                   {"mpeg1video", 128, 96, 25, 0.4, cb, cr});
    }
}

} // namespace vorn::assetgen
