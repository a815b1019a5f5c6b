// The classic and the modern frame against a minimal one. The game runs the sandbox and
// stage1 in the classic pipeline and stage1 in the modern pipeline at 1280 x 720, and this program itself (with --minimal) runs a plain
// SDL2 + OpenGL 3.3 window of the same size that clears, draws one triangle and swaps. Each
// is its own process, run once for a short and once for a long count of frames: the
// difference between the two runs is what the extra frames cost, with the start-up, the
// loading and the closing screenshot left out. Wall time from start to exit, CPU time as the
// kernel counts it for the child (every thread: the game's, the loader's and llvmpipe's).
//
//   bench_frames [--frames N] [--short N] [--runs N] [--game EXECUTABLE] [--only NAME,NAME...]
//                [--modern JSON]
//
// --only keeps the named scenarios (minimal, sandbox, stage1, stage1-modern); the minimal
// frame is always run, as the ratios need it. --modern gives the runs' settings a modern
// block (a JSON object, e.g. {"lensFlare": false}): the modern frame with passes switched
// off by their settings, against the frame without it.
// Needs a display (Xvfb will do). Prints wall and CPU ms per frame (min / median over the
// runs: the long runs' less the short runs'), the two ratios to the minimal frame, and the
// time stage1's load steps took.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/figures.h"

namespace fs = std::filesystem;
using vorn::bench::medianOf;
using vorn::bench::minOf;
using vorn::bench::textArgument;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// ---- The minimal frame: its own process, so that it is measured as the game is.

GLuint compile(GLenum stage, const char* text) {
    const GLuint s = glCreateShader(stage);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = GL_FALSE;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) std::fprintf(stderr, "minimal: a shader does not compile\n");
    return s;
}

int runMinimal(int frames) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "minimal: SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    // The attributes the game asks for.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("minimal frame", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                          kHeight, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "minimal: no OpenGL 3.3 context: %s\n", SDL_GetError());
        return 1;
    }
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) return 1;
    while (glGetError() != GL_NO_ERROR) {}
    SDL_GL_SetSwapInterval(0);

    const GLuint program = glCreateProgram();
    const GLuint vs = compile(GL_VERTEX_SHADER, "#version 330 core\n"
                                                "layout(location = 0) in vec2 p;\n"
                                                "void main() { gl_Position = vec4(p, 0.0, 1.0); }\n");
    const GLuint fs = compile(GL_FRAGMENT_SHADER, "#version 330 core\n"
                                                  "out vec4 colour;\n"
                                                  "void main() { colour = vec4(1.0, 0.5, 0.2, 1.0); }\n");
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    const float triangle[6] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.0f, 0.5f};
    GLuint array = 0, buffer = 0;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glUseProgram(program);

    bool quit = false;
    for (int n = 0; n < frames && !quit; ++n) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) quit = true;
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        SDL_GL_SwapWindow(window);
    }
    glFinish();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// ---- Running and timing the children.

struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
    std::string output; // what the child printed
};

double milliseconds(const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; }

// Runs the program in the folder with its output in a file there; empty when it could not
// be run or did not end with 0.
std::optional<Cost> runChild(const std::vector<std::string>& args, const fs::path& folder) {
    const fs::path outFile = folder / "child-output.txt";
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::close(out);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
    const auto end = std::chrono::steady_clock::now();
    Cost c;
    c.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    c.cpuMs = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    std::ifstream in(outFile);
    std::ostringstream text;
    text << in.rdbuf();
    c.output = text.str();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d; its output:\n%s\n", args[0].c_str(), status, c.output.c_str());
        return std::nullopt;
    }
    return c;
}

// The stage's load: the sum of its load steps' times, as VORN_LOAD_TRACE logs them
// ("stage <id>: load - <step> <ms> ms"); negative when there are none.
double loadMsOf(const std::string& output, const std::string& id) {
    const std::string mark = "stage " + id + ": load - ";
    std::istringstream lines(output);
    std::string line;
    double sum = 0;
    bool any = false;
    while (std::getline(lines, line)) {
        if (line.find(mark) == std::string::npos) continue;
        // The log's own endings come after the step's time: " #f<frame>" (VORN_LOG_FRAME) and
        // " @<ms> ms" (VORN_LOG_TIME), the latter ending in " ms" just as the time does.
        if (const size_t f = line.rfind(" #f"); f != std::string::npos) line.resize(f);
        if (const size_t at = line.rfind(" @"); at != std::string::npos && at > line.find(mark)) line.resize(at);
        const size_t end = line.rfind(" ms");
        const size_t begin = end == std::string::npos ? end : line.rfind(' ', end - 1);
        if (begin == std::string::npos) continue;
        sum += std::atof(line.c_str() + begin + 1);
        any = true;
    }
    return any ? sum : -1;
}

struct Scenario {
    std::string name;
    bool minimal = false;
    std::string state;                // the game's start state
    std::string pipeline = "classic"; // --pipeline
};

struct Figures {
    std::vector<double> wall[2], cpu[2]; // ms of each run, short ones and long ones
    std::vector<double> loadMs;          // stage1's load, one per run of either length
};

int intArgument(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--minimal") == 0) return runMinimal(std::max(1, std::atoi(argv[2])));
    const int extra = intArgument(argc, argv, "--frames", 300);
    const int shortRun = intArgument(argc, argv, "--short", 30);
    const int runs = intArgument(argc, argv, "--runs", 5);
    const std::string game = textArgument(argc, argv, "--game", VORN_GAME_EXE);
    const std::string only = textArgument(argc, argv, "--only", "");
    const std::string modern = textArgument(argc, argv, "--modern", "");
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_frames needs a display (DISPLAY is not set)\n");
        return 1;
    }

    nlohmann::json modernBlock;
    if (!modern.empty()) {
        modernBlock = nlohmann::json::parse(modern, nullptr, false);
        if (!modernBlock.is_object()) {
            std::fprintf(stderr, "bench_frames: --modern takes a JSON object, not %s\n", modern.c_str());
            return 1;
        }
    }

    // A private folder: the settings, the game's configuration folder, its log and screenshots.
    const fs::path folder = fs::temp_directory_path() / ("vorn-frames-" + std::to_string(::getpid()));
    fs::create_directories(folder / "config");
    {
        std::ofstream s(folder / "settings.json");
        s << "{\"windowWidth\": " << kWidth << ", \"windowHeight\": " << kHeight
          << ", \"vsync\": false, \"fullscreen\": false, \"renderPipeline\": \"classic\"";
        if (!modern.empty()) s << ", \"extra\": {\"modern\": " << modernBlock.dump() << "}";
        s << "}\n";
    }
    ::setenv("APPDATA", (folder / "config").c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("VORN_STATS_OFF", "1", 1);
    ::setenv("VORN_MUTE", "1", 1);
    ::setenv("VORN_FRAME_DT", "0.0166667", 1); // the same simulation in every run
    ::setenv("VORN_SEED", "1", 1);
    ::setenv("VORN_LOAD_TRACE", "1", 1);

    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::vector<Scenario> scenarios = {{"minimal", true, ""},
                                             {"sandbox", false, "sandbox"},
                                             {"stage1", false, "stage:stage1"},
                                             {"stage1-modern", false, "stage:stage1", "modern"}};
    auto wanted = [&only](const Scenario& sc) {
        if (sc.minimal || only.empty()) return true;
        const std::string list = "," + only + ",";
        return list.find("," + sc.name + ",") != std::string::npos;
    };
    std::vector<Figures> figures(scenarios.size());
    int failures = 0;
    for (int r = 0; r < runs; ++r) {
        // Interleaved, so that a change in the machine's load touches every scenario alike.
        for (size_t s = 0; s < scenarios.size(); ++s) {
            const Scenario& sc = scenarios[s];
            if (!wanted(sc)) continue;
            for (int k = 0; k < 2; ++k) {
                const int frames = k == 0 ? shortRun : shortRun + extra;
                std::vector<std::string> args;
                if (sc.minimal) {
                    args = {self, "--minimal", std::to_string(frames)};
                } else {
                    args = {game,
                            "--settings",
                            (folder / "settings.json").string(),
                            "--state",
                            sc.state,
                            "--pipeline",
                            sc.pipeline,
                            "--windowed",
                            "--screenshot",
                            (folder / "last.png").string(),
                            std::to_string(frames)};
                }
                const std::optional<Cost> cost = runChild(args, folder);
                if (!cost) {
                    ++failures;
                    continue;
                }
                figures[s].wall[k].push_back(cost->wallMs);
                figures[s].cpu[k].push_back(cost->cpuMs);
                if (sc.state.rfind("stage:", 0) == 0) {
                    const double ms = loadMsOf(cost->output, sc.state.substr(6));
                    if (ms >= 0) figures[s].loadMs.push_back(ms);
                }
            }
        }
    }
    // Per frame: the long runs' minimum less the short runs' minimum, and the same of the
    // medians, so that one run slowed by the machine does not turn the difference round.
    struct PerFrame {
        double wallMin = 0, wallMedian = 0, cpuMin = 0, cpuMedian = 0;
        bool valid = false;
    };
    std::vector<PerFrame> perFrame(scenarios.size());
    for (size_t s = 0; s < scenarios.size(); ++s) {
        const Figures& f = figures[s];
        if (f.wall[0].empty() || f.wall[1].empty()) continue;
        PerFrame& p = perFrame[s];
        p.wallMin = (minOf(f.wall[1]) - minOf(f.wall[0])) / extra;
        p.wallMedian = (medianOf(f.wall[1]) - medianOf(f.wall[0])) / extra;
        p.cpuMin = (minOf(f.cpu[1]) - minOf(f.cpu[0])) / extra;
        p.cpuMedian = (medianOf(f.cpu[1]) - medianOf(f.cpu[0])) / extra;
        p.valid = true;
    }

    std::printf("%d x %d, %d frames over a run of %d, %d runs each (min / median)\n", kWidth, kHeight, extra, shortRun,
                runs);
    for (size_t s = 0; s < scenarios.size(); ++s) {
        const PerFrame& p = perFrame[s];
        if (!p.valid) continue;
        std::printf("%-13s wall %6.2f / %6.2f ms a frame, CPU %6.2f / %6.2f ms a frame\n", scenarios[s].name.c_str(),
                    p.wallMin, p.wallMedian, p.cpuMin, p.cpuMedian);
    }
    const PerFrame& base = perFrame[0];
    for (size_t s = 1; s < scenarios.size(); ++s) {
        const PerFrame& p = perFrame[s];
        if (!p.valid || !base.valid || base.wallMin <= 0 || base.cpuMin <= 0 || base.wallMedian <= 0 ||
            base.cpuMedian <= 0)
            continue;
        std::printf("%-13s / minimal: wall %.2f / %.2fx, CPU %.2f / %.2fx\n", scenarios[s].name.c_str(),
                    p.wallMin / base.wallMin, p.wallMedian / base.wallMedian, p.cpuMin / base.cpuMin,
                    p.cpuMedian / base.cpuMedian);
    }
    for (size_t s = 0; s < scenarios.size(); ++s)
        if (!figures[s].loadMs.empty())
            std::printf("%-13s load %.0f / %.0f ms\n", scenarios[s].name.c_str(), minOf(figures[s].loadMs),
                        medianOf(figures[s].loadMs));
    std::error_code ec;
    fs::remove_all(folder, ec);
    return failures ? 1 : 0;
}
