// Short video clips made by the ffmpeg program from its own test sources (skipped with a
// warning when ffmpeg is not installed): H.264 ".mp4" clips for the remaster, an MPEG-1
// ".mpg" clip for the classic tree. Each frame is one colour whose brightness counts the
// frames (frame n has luma 16 + 8 n), so a reader can tell which frame it shows from the
// middle of the picture; over it, above and below the middle, the clip says in the sample
// letters what it stands for: the studio's name, the title, the hero whose clip it is.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "assetgen/assetgen.h"
#include "assetgen/image.h"
#include "platform/process.h"

namespace vorn::assetgen {
namespace {

struct Clip {
    const char* codec; // ffmpeg's encoder
    int width, height, fps;
    double seconds;
    int cb, cr;         // the colour of every frame
    std::string top;    // the line above the middle
    std::string bottom; // the line below it
};

// The clip's two lines, white on dark bands across the upper and the lower third, drawn at
// the clip's scale (64 x 48: 1); the middle rows stay the frame counter's.
Image captionLayer(const Clip& c) {
    const int scale = std::max(1, c.height / 48);
    Image img(c.width, c.height, {0, 0, 0, 0});
    const int band = 11 * scale;
    auto line = [&](const std::string& text, int top) {
        if (text.empty()) return;
        img.fillRect(0, top, c.width, band, {10, 8, 20, 215});
        int width = 0;
        for (char ch : text) width += letterAdvance(ch) * scale;
        drawText(img, (c.width - width) / 2, top + 2 * scale, text, scale, {255, 255, 255, 255});
    };
    line(c.top, 3 * scale);
    line(c.bottom, c.height - 3 * scale - band);
    return img;
}

void encodeClip(Output& out, const std::filesystem::path& target, const Clip& c) {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    const std::string source = "nullsrc=s=" + std::to_string(c.width) + "x" + std::to_string(c.height) +
                               ":r=" + std::to_string(c.fps) + ":d=" + std::to_string(c.seconds);
    const std::string colour = "geq=lum='16+8*N':cb=" + std::to_string(c.cb) + ":cr=" + std::to_string(c.cr);
    // The lines come from a picture laid over every frame; it goes once the clip is made.
    const std::filesystem::path layer = target.string() + ".lines.png";
    if (!writeFile(out, layer, pngBytes(captionLayer(c)))) return;
    const std::string graph = "[0:v]" + colour + "[frames];[frames][1:v]overlay=0:0:format=auto,format=yuv420p[out]";
    std::vector<std::string> args = {"-nostdin",  "-hide_banner",   "-loglevel", "error",   "-y",
                                     "-f",        "lavfi",          "-i",        source,    "-i",
                                     layer.string(), "-filter_complex", graph,   "-map",    "[out]",
                                     "-an",       "-c:v",           c.codec,     "-pix_fmt", "yuv420p",
                                     "-threads",  "1",              "-map_metadata", "-1",  "-bitexact"};
    if (std::string(c.codec) == "libx264") args.insert(args.end(), {"-preset", "veryfast", "-crf", "10", "-g", "25"});
    else args.insert(args.end(), {"-q:v", "2"});
    args.push_back(target.string());
    const platform::SpawnResult p = platform::spawnProcess("ffmpeg", args);
    if (p.pid < 0) {
        std::fprintf(stderr, "assetgen: warning: ffmpeg cannot be started; %s not written\n", target.string().c_str());
        std::filesystem::remove(layer, ec);
        return;
    }
    const int status = platform::waitProcess(p.pid, 120000);
    std::filesystem::remove(layer, ec);
    if (status != 0) reportFailure(out, "ffmpeg ended with " + std::to_string(status) + " for " + target.string());
}

} // namespace

void writeVideos(Output& out) {
    if (!out.media) return;
    // The remaster's intro: the title, then the night the story begins on.
    encodeClip(out, out.remaster / "video" / "clip1.mp4", {"libx264", 64, 48, 25, 1.0, 128, 128, "THE VORN", "REMASTER"});
    encodeClip(out, out.remaster / "video" / "clip2.mp4", {"libx264", 64, 48, 25, 1.0, 96, 160, "THE FIGHT", "BEGINS"});
    // The maker's logo, small and big.
    encodeClip(out, out.classic / "video" / "harnoxlogos.mpg",
               {"mpeg1video", 64, 48, 25, 1.0, 128, 128, "HARNOX", "GAMES"});
    encodeClip(out, out.classic / "video" / "harnoxlogob.mpg",
               {"mpeg1video", 128, 96, 25, 1.0, 128, 128, "HARNOX", "GAMES"});
    // Each hero's intro video, small and big, short, with his name.
    const char* const heroes[4] = {"max", "alfred", "bruce", "lisa"};
    for (int h = 0; h < 4; ++h) {
        const int cb = 90 + 30 * h, cr = 170 - 30 * h;
        std::string name = heroes[h];
        for (char& ch : name) ch = char(ch - 'a' + 'A');
        encodeClip(out, out.classic / "video" / (std::string(heroes[h]) + "intros.mpg"),
                   {"mpeg1video", 64, 48, 25, 0.4, cb, cr, name, ""});
        encodeClip(out, out.classic / "video" / (std::string(heroes[h]) + "introb.mpg"),
                   {"mpeg1video", 128, 96, 25, 0.4, cb, cr, name, ""});
    }
}

} // namespace vorn::assetgen
