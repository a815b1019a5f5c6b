// The modern frame's opaque pass and depth prepass beside a minimal forward PBR frame of the
// same lights and shadow taps, in one run. The game plays stage1 in the modern pipeline at
// 1280 x 720 (the bots, a fixed seed and step) with its GPU timer logging every frame; after
// each frame it logs, the game is stopped (SIGSTOP) while the reference (pbr_ref, one draw of
// 5,000 triangles over 70 % of the screen: GGX, six point lights, five with cube shadows and
// the adaptive 12-point disc, albedo, normal and roughness maps, a depth prepass, four RGBA16F
// targets) draws its frames, and then goes on (SIGCONT): each figure of the game has one of
// the reference taken a moment later on the same machine, whatever its load.
//
// Both run with finishmarks.so (LD_PRELOAD), which makes every timestamp wait for the work
// before it: on llvmpipe two plain marks see only a tail of the work between them.
// The reference programs are built here (gcc) from their folder outside the repository:
// --reference-dir, else VORN_SHARED_DATA's sibling "bench", else the first "shared/bench"
// found above the source tree.
//
//   bench_scene_cost [--game EXE] [--reference-dir DIR] [--shots F1,F2,...] [--drawn N]
//                    [--reference-frames N] [--env NAME=VALUE]... [--keep]
//
// --shots are the frames whose screenshots end the run's drawing (default 200,400,600), and
// only the --drawn frames before each are drawn (default 6); --env gives the game more
// variables (VORN_MESH_DEFINES=PROF_NO_LIGHTS, VORN_MATERIAL_BC7=0 ...); --keep keeps the run's
// folder (the game's log, its screenshots).
// Needs a display (Xvfb will do). Prints, per frame the game's timer read, the opaque pass,
// the prepass ("leaves depth"), the dynamic meshes, the grass and the reference's draw in ms
// and the two ratios, then their medians and ranges, and the machine's load before and after.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/figures.h"

namespace fs = std::filesystem;
using vorn::bench::medianOf;
using vorn::bench::textArgument;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Runs a program to its end with its output in a file; its exit status (-1 when it could
// not be run).
int runToEnd(const std::vector<std::string>& args, const fs::path& output, const std::vector<std::string>& env = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::close(out);
        }
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readText(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sections of one "gpu frame" line: "[info ] gpu frame 5: 3909.88 ms (cpu 3909.5) = detail
// 0.33/0.3, leaves depth 500.20/19.7, ..." as GPU ms by name (a name marked twice: summed).
std::optional<std::map<std::string, double>> sectionsOf(const std::string& line) {
    if (line.find("gpu frame ") == std::string::npos) return std::nullopt;
    const size_t eq = line.find(" = ");
    if (eq == std::string::npos) return std::nullopt;
    std::map<std::string, double> out;
    std::string rest = line.substr(eq + 3);
    size_t from = 0;
    while (from < rest.size()) {
        size_t to = rest.find(", ", from);
        if (to == std::string::npos) to = rest.size();
        const std::string item = rest.substr(from, to - from);
        const size_t space = item.rfind(' ');
        if (space != std::string::npos) out[item.substr(0, space)] += std::atof(item.c_str() + space + 1);
        from = to + 2;
    }
    return out;
}

// The reference's median draw from its output ("pbr_ref draw: median 227.96 ms, ...").
std::optional<double> referenceMs(const std::string& text) {
    const size_t at = text.find("pbr_ref draw: median ");
    if (at == std::string::npos) return std::nullopt;
    return std::atof(text.c_str() + at + std::strlen("pbr_ref draw: median "));
}

fs::path findReferenceDir(const char* given) {
    std::vector<fs::path> candidates;
    if (given) candidates.emplace_back(given);
    if (const char* data = std::getenv("VORN_SHARED_DATA"); data && *data)
        candidates.push_back(fs::path(data).parent_path() / "bench");
    for (fs::path p = fs::path(VORN_SOURCE_DIR); !p.empty(); p = p.parent_path()) {
        candidates.push_back(p / "shared" / "bench");
        if (p == p.parent_path()) break;
    }
    for (const fs::path& c : candidates) {
        std::error_code ec;
        if (fs::exists(c / "pbr_ref.c", ec) && fs::exists(c / "finishmarks.c", ec)) return c;
    }
    return {};
}

struct Row {
    int frame = 0;
    double opaque = 0, prepass = 0, dynamics = 0, grass = 0, reference = 0;
};

} // namespace

int main(int argc, char** argv) {
    const std::string game = textArgument(argc, argv, "--game", VORN_GAME_EXE);
    const std::string shots = textArgument(argc, argv, "--shots", "200,400,600");
    const int drawn = std::max(2, std::atoi(textArgument(argc, argv, "--drawn", "6")));
    const int refFrames = std::max(16, std::atoi(textArgument(argc, argv, "--reference-frames", "20")));
    bool keep = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--keep") == 0) keep = true;
    std::vector<std::string> extraEnv;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--env") == 0) extraEnv.emplace_back(argv[i + 1]);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_scene_cost needs a display (DISPLAY is not set)\n");
        return 1;
    }
    const fs::path refDir = findReferenceDir(textArgument(argc, argv, "--reference-dir", nullptr));
    if (refDir.empty()) {
        std::fprintf(stderr, "bench_scene_cost: no folder with pbr_ref.c and finishmarks.c (--reference-dir)\n");
        return 1;
    }

    const fs::path folder = fs::temp_directory_path() / ("vorn-scene-cost-" + std::to_string(::getpid()));
    fs::create_directories(folder / "config" / "TheVornRemastered");
    const std::string pbrRef = (folder / "pbr_ref").string();
    const std::string marks = (folder / "finishmarks.so").string();
    if (runToEnd({"gcc", "-O2", "-o", pbrRef, (refDir / "pbr_ref.c").string(), "-lGLEW", "-lGL", "-lSDL2", "-lm"},
                 folder / "gcc.txt") != 0 ||
        runToEnd({"gcc", "-O2", "-shared", "-fPIC", "-o", marks, (refDir / "finishmarks.c").string(), "-ldl"},
                 folder / "gcc.txt") != 0) {
        std::fprintf(stderr, "bench_scene_cost: the reference programs do not build:\n%s\n",
                     readText(folder / "gcc.txt").c_str());
        return 1;
    }
    {
        std::ofstream s(folder / "config" / "TheVornRemastered" / "settings.json");
        s << "{\"windowWidth\": " << kWidth << ", \"windowHeight\": " << kHeight << "}\n";
    }
    const std::string load0 = loadAverage();
    std::printf("reference programs from %s; the machine's load %s\n", refDir.c_str(), load0.c_str());
    std::fflush(stdout);

    // The reference: stage1's opaque pass in one draw, as the reference's notes give it.
    const std::vector<std::string> refArgs = {pbrRef, std::to_string(kWidth), std::to_string(kHeight),
                                              std::to_string(refFrames), "5000", "0.70", "6", "5", "0", "1", "1", "1"};
    const std::vector<std::string> refEnv = {"LD_PRELOAD=" + marks};
    auto reference = [&]() -> std::optional<double> {
        if (runToEnd(refArgs, folder / "ref.txt", refEnv) != 0) return std::nullopt;
        return referenceMs(readText(folder / "ref.txt"));
    };

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return 1;
    const std::string lastShot = shots.substr(shots.rfind(',') == std::string::npos ? 0 : shots.rfind(',') + 1);
    const pid_t pid = ::fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[1]);
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        ::setenv("APPDATA", (folder / "config").c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        ::setenv("VORN_STATS_OFF", "1", 1);
        ::setenv("VORN_MUTE", "1", 1);
        ::setenv("VORN_AUTOPLAY", "1", 1);
        ::setenv("VORN_SEED", "3", 1);
        ::setenv("VORN_FIXEDDT", "0.0125", 1);
        ::setenv("VORN_FRAME_DT", "0.0166667", 1);
        ::setenv("VORN_PIPELINE_DT", "0.0166667", 1);
        ::setenv("VORN_GPU_PROFILE", "all", 1);
        ::setenv("VORN_DRAW_BEFORE_SHOT", std::to_string(drawn).c_str(), 1);
        ::setenv("LD_PRELOAD", marks.c_str(), 1);
        for (const std::string& e : extraEnv) ::putenv(const_cast<char*>(e.c_str()));
        const std::string shot = (folder / "shot.png").string();
        const char* args[] = {game.c_str(), "--state", "stage:stage1", "--pipeline", "modern", "--windowed",
                              "--screenshot", shot.c_str(), shots.c_str(), nullptr};
        ::execv(game.c_str(), const_cast<char* const*>(args));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    FILE* in = ::fdopen(pipeFds[0], "r");
    std::vector<Row> rows;
    int failures = 0;
    std::string log;
    char buffer[65536];
    while (in && std::fgets(buffer, sizeof buffer, in)) {
        const std::string line = buffer;
        log += line;
        const auto sections = sectionsOf(line);
        if (!sections) continue;
        ::kill(pid, SIGSTOP);
        const std::optional<double> ref = reference();
        ::kill(pid, SIGCONT);
        if (!ref) {
            ++failures;
            continue;
        }
        auto get = [&](const char* name) {
            const auto it = sections->find(name);
            return it == sections->end() ? 0.0 : it->second;
        };
        Row r;
        r.frame = std::atoi(line.c_str() + line.find("gpu frame ") + 10);
        r.opaque = get("opaque");
        r.prepass = get("leaves depth");
        r.dynamics = get("dynamics");
        r.grass = get("grass");
        r.reference = *ref;
        rows.push_back(r);
        std::printf("frame %3d: opaque %8.1f ms, prepass %7.1f ms, dynamics %7.1f ms, grass %7.1f ms | reference "
                    "%6.1f ms | opaque %5.2fx, prepass %5.2fx the reference, prepass %.3f of the opaque pass\n",
                    r.frame, r.opaque, r.prepass, r.dynamics, r.grass, r.reference, r.opaque / r.reference,
                    r.prepass / r.reference, r.opaque > 0 ? r.prepass / r.opaque : 0.0);
        std::fflush(stdout);
    }
    if (in) std::fclose(in);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ofstream(folder / "game-log.txt") << log;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the game ended with status %d; its log is in %s\n", status,
                     (folder / "game-log.txt").c_str());
        return 1;
    }
    // The first frame read back carries its programs' compiles: left out.
    if (rows.size() > 1) rows.erase(rows.begin());
    if (rows.empty()) {
        std::fprintf(stderr, "no frame of the game was timed (VORN_GPU_PROFILE)\n");
        return 1;
    }
    std::vector<double> opaque, prepass, share, ref, dyn;
    for (const Row& r : rows) {
        opaque.push_back(r.opaque / r.reference);
        prepass.push_back(r.prepass / r.reference);
        share.push_back(r.opaque > 0 ? r.prepass / r.opaque : 0.0);
        ref.push_back(r.reference);
        dyn.push_back(r.dynamics / r.reference);
    }
    auto range = [](const std::vector<double>& v) {
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        char text[64];
        std::snprintf(text, sizeof text, "%.2f-%.2f", *lo, *hi);
        return std::string(text);
    };
    std::printf("%zu frames (the first read back left out); the machine's load %s before, %s after\n", rows.size(),
                load0.c_str(), loadAverage().c_str());
    std::printf("reference draw: median %.1f ms (%s)\n", medianOf(ref), range(ref).c_str());
    std::printf("opaque pass / reference: median %.2fx (%s)\n", medianOf(opaque), range(opaque).c_str());
    std::printf("prepass / reference:     median %.2fx (%s)\n", medianOf(prepass), range(prepass).c_str());
    std::printf("prepass / opaque pass:   median %.3f (%s)\n", medianOf(share), range(share).c_str());
    std::printf("dynamics / reference:    median %.2fx (%s)\n", medianOf(dyn), range(dyn).c_str());
    std::error_code ec;
    if (!keep) fs::remove_all(folder, ec);
    else std::printf("kept %s\n", folder.c_str());
    return failures ? 1 : 0;
}
