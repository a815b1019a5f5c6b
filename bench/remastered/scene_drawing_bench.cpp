// The modern pipeline's scene submission: 2,000 placed instances of 20 meshes culled,
// batched and drawn into the scene targets at 640 x 360, with instancing and without
// (VORN_NOINSTANCING). Each frame's processor time of the submission (placement, culling,
// batching and the draw calls, without waiting for the GPU) is the benchmark's CPU time; the
// GPU time of the draws comes from a timer query around them. Needs a display
// (scripts/xvfb.sh).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/switches.h"
#include "remastered/pipeline/scene_harness.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr int kMeshes = 20;
constexpr int kInstances = 2000;

struct Scene {
    std::vector<std::unique_ptr<TestMesh>> meshes;
    std::vector<MeshMaterial> materials;
};

std::unique_ptr<TestMesh> boxMesh(int k) {
    auto cube = makeCube();
    cube->part.name = "bench/box:" + std::to_string(k);
    return cube;
}

// 2,000 boxes on a grid around the camera: about half of them in view.
void fill(SceneHarness& h, Scene& s) {
    for (int k = 0; k < kMeshes; ++k) s.meshes.push_back(boxMesh(k));
    s.materials.resize(kMeshes);
    for (int k = 0; k < kMeshes; ++k)
        s.materials[size_t(k)].diffuse = {0.3f + 0.03f * float(k), 0.6f, 0.9f - 0.03f * float(k), 1};
    render::RenderWorld& w = h.world();
    for (int i = 0; i < kInstances; ++i) {
        const int k = i % kMeshes;
        const float x = float(i % 50) - 25, z = float(i / 50) - 10;
        render::MeshInstance inst;
        inst.part = &s.meshes[size_t(k)]->part;
        inst.material = &s.materials[size_t(k)];
        inst.world = multiply(scaling({0.6f, 0.6f, 0.6f}), translation({x, 0, z}));
        w.instances.push_back(inst);
    }
    render::SceneLight sun;
    sun.direction = normalize(Vec3{0.4f, -1, 0.7f});
    w.lights.push_back(sun);
    h.lookFrom({0, 6, -14}, {0, 0, 4});
}

struct Frame {
    SceneHarness& harness;
    GLuint query = 0;
    double gpuMs = 0;
    int64_t draws = 0;

    explicit Frame(SceneHarness& h) : harness(h) { glGenQueries(1, &query); }
    ~Frame() { glDeleteQueries(1, &query); }

    void run() {
        harness.pipeline().resetDrawCounters();
        glBeginQuery(GL_TIME_ELAPSED, query);
        harness.place();
        harness.draw();
        glEndQuery(GL_TIME_ELAPSED);
        draws = harness.pipeline().drawCounters(0).draws;
    }
    // Waits for the GPU outside the measured time.
    void collect() {
        GLuint64 ns = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &ns);
        gpuMs += double(ns) / 1e6;
    }
};

void SceneSubmission(benchmark::State& state, bool instancing) {
    GlWindow gl;
    if (!gl.ok()) {
        state.SkipWithError("no OpenGL window (is DISPLAY set?)");
        return;
    }
    SwitchOverride off(Switch::NoInstancing, instancing ? nullptr : "1");
    SceneHarness harness;
    if (!harness.ok()) {
        state.SkipWithError("the modern pipeline did not initialise");
        return;
    }
    Scene scene;
    fill(harness, scene);
    Frame frame(harness);
    frame.run(); // the driver compiles the programs' states on the first frame
    frame.collect();
    frame.gpuMs = 0;
    for (auto _ : state) {
        frame.run();
        state.PauseTiming();
        glFinish();
        frame.collect();
        state.ResumeTiming();
    }
    state.counters["gpu_ms"] = frame.gpuMs / double(state.iterations());
    state.counters["draws"] = double(frame.draws);
    state.counters["instances"] = double(kInstances);
}

// The console output as usual, keeping each run's CPU time and GPU counter.
class Reporter : public benchmark::ConsoleReporter {
public:
    struct Figures {
        double cpuMs = 0, gpuMs = 0, draws = 0;
    };
    std::map<std::string, Figures> runs;

    void ReportRuns(const std::vector<Run>& list) override {
        for (const Run& r : list) {
            if (r.run_type != Run::RT_Iteration || r.iterations <= 0) continue;
            Figures f;
            f.cpuMs = r.GetAdjustedCPUTime(); // the benchmarks report in milliseconds
            auto gpu = r.counters.find("gpu_ms");
            auto draws = r.counters.find("draws");
            if (gpu != r.counters.end()) f.gpuMs = gpu->second;
            if (draws != r.counters.end()) f.draws = draws->second;
            runs[r.benchmark_name()] = f;
        }
        ConsoleReporter::ReportRuns(list);
    }
};

} // namespace

BENCHMARK_CAPTURE(SceneSubmission, instancing, true)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(SceneSubmission, noInstancing, false)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto on = reporter.runs.find("SceneSubmission/instancing/iterations:20");
    auto off = reporter.runs.find("SceneSubmission/noInstancing/iterations:20");
    if (on == reporter.runs.end() || off == reporter.runs.end()) return 0;
    std::printf("%d instances of %d meshes at 640x360, per frame:\n", kInstances, kMeshes);
    std::printf("  instancing:    submission %.2f ms CPU, draws %.2f ms GPU, %.0f draw calls\n", on->second.cpuMs,
                on->second.gpuMs, on->second.draws);
    std::printf("  no instancing: submission %.2f ms CPU, draws %.2f ms GPU, %.0f draw calls\n", off->second.cpuMs,
                off->second.gpuMs, off->second.draws);
    const bool wins = on->second.cpuMs < off->second.cpuMs && on->second.gpuMs <= off->second.gpuMs * 1.05;
    std::printf("instancing wins: %s (CPU x%.1f, GPU x%.2f)\n", wins ? "yes" : "no",
                off->second.cpuMs / std::max(on->second.cpuMs, 1e-6),
                off->second.gpuMs / std::max(on->second.gpuMs, 1e-6));
    return wins ? 0 : 1;
}
