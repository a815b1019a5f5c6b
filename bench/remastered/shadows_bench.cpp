// The shadows' cost in the modern frame: the GPU time of the shadow tiles (their timer
// section) in a still scene, where the tile cache keeps every tile, against the same scene
// with every prop moving each frame, where every tile is drawn again; and the processor time
// of gathering a frame's 64 lights (world lights recoloured by lamp types, with the stage's
// lamps, moves and copies). The tiles need a display (scripts/xvfb.sh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/switches.h"
#include "remastered/lighting/frame_lights.h"
#include "remastered/pipeline/light_units.h"
#include "remastered/pipeline/scene_harness.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::test;

namespace {

// Laid out by Scene::place in rows of 12, so 120 props make 10 full rows.
constexpr int kProps = 120;

// Builds the lights of both benchmarks here. The sun gets a slanted direction and a range of 1e30,
// in effect no limit; lamps point mostly down and reach 9. The cone angles are set whatever the
// type.
render::SceneLight lightOf(render::LightType type, const Vec3& at, const Vec3& colour) {
    render::SceneLight l;
    l.type = type;
    l.position = at;
    l.direction = type == render::LightType::Directional ? normalize(Vec3{0.4f, -1, 0.6f}) : Vec3{0, -1, 0.3f};
    l.diffuse = l.specular = {colour.x, colour.y, colour.z, 1};
    l.range = type == render::LightType::Directional ? 1e30f : 9;
    l.attenuation0 = 1;
    l.attenuation2 = 0.05f;
    l.phi = 0.9f;
    l.theta = 0.5f;
    return l;
}

// A ground of 40 x 40 m with boxes on it, a sun, eight point lamps and four spots.
struct Scene {
    std::unique_ptr<TestMesh> cube = makeCube(), ground = makeGround(20);
    // MeshInstance points to its part and material, so these members must live as long as the
    // world and a Scene must not be moved once built.
    MeshMaterial grey, floor;
    render::RenderWorld world;

    Scene() {
        grey.name = "bench.grey";
        grey.diffuse = {0.7f, 0.7f, 0.7f, 1};
        floor.name = "bench.floor";
        floor.diffuse = {0.5f, 0.5f, 0.5f, 1};
        // The ground has to be instance 0: place() writes the boxes from index 1 on and would
        // otherwise move the ground and leave a box behind.
        world.instances.push_back(meshInstance(*ground, floor));
        for (int i = 0; i < kProps; ++i) world.instances.push_back(meshInstance(*cube, grey));
        // Must come after the pushes above, as place() indexes instances 1 to 120 without adding
        // them.
        place(0);
        world.lights.push_back(lightOf(render::LightType::Directional, {0, 10, 0}, {1, 0.95f, 0.9f}));
        // Two rows of four: x is -9, -3, 3 and 9, at z 2 and again at z 10.
        for (int i = 0; i < 8; ++i)
            world.lights.push_back(
                lightOf(render::LightType::Point, {float(i % 4) * 6 - 9, 3, float(i / 4) * 8 + 2}, {1, 0.7f, 0.4f}));
        for (int i = 0; i < 4; ++i)
            world.lights.push_back(lightOf(render::LightType::Spot, {float(i) * 5 - 7, 5, 12}, {0.6f, 0.8f, 1}));
        world.clearColor = {0.05f, 0.05f, 0.1f, 1};
        world.ambient = {0.2f, 0.2f, 0.2f};
        world.camera.eye = {0, 6, -12};
        world.camera.view = lookAt(world.camera.eye, {0, 0, 6}, {0, 1, 0});
        // The ratio is passed as height over width, 240 to 320, and has to follow the size given
        // to render().
        world.camera.projection = perspective(1.0f, 240.0f / 320.0f, 0.1f, 200.0f);
        world.keepAspect = false;
    }
    // The boxes on a grid, moved along x by the offset.
    void place(float offset) {
        // Positions are worked out afresh from the index, never added to the last ones, so offset
        // 0 restores the first layout. Box 13 is in column 1 of row 1: x = 2.5 - 14 = -11.5, z =
        // 2.5 - 4 = -1.5, and its height scale is 1.2 + 0.3 = 1.5.
        for (int i = 0; i < kProps; ++i) {
            const float x = float(i % 12) * 2.5f - 14 + offset, z = float(i / 12) * 2.5f - 4;
            world.instances[size_t(i) + 1].world =
                multiply(scaling({0.8f, 1.2f + 0.3f * float(i % 3), 0.8f}), translation({x, 0.5f, z}));
        }
    }
};

// Sums over the measured frames; they become means only when divided by frames.
struct TileFigures {
    double gpuMs = 0;
    double tilesDrawn = 0, tilesKept = 0;
    int frames = 0;
};
// Carries the figures past the end of a benchmark, under "still" and "moving", for main to
// compare.
std::map<std::string, TileFigures> g_tiles;

void ShadowTilePass(benchmark::State& state, bool moving) {
    GlWindow gl(320, 240);
    if (!gl.ok()) {
        state.SkipWithError("no OpenGL window (is DISPLAY set?)");
        return;
    }
    // The tile times below come from the pipeline's GPU timer, so the profile switch is set before
    // the pipeline is built.
    SwitchOverride perf(Switch::GpuProfile, "1");
    TempDir root;
    ModernPipeline pipeline(ModernSettings{}, root.path());
    if (!pipeline.init()) {
        state.SkipWithError("the modern pipeline did not initialise");
        return;
    }
    pipeline.setDrawableSize(320, 240);
    Scene scene;
    // May be null; the tile counts then stay 0 while the GPU time is still summed.
    const ShadowUnit* unit = pipeline.passUnits().find<ShadowUnit>();
    for (int i = 0; i < 6; ++i) pipeline.render(scene.world, 320, 240); // programs, cache and timer warm
    TileFigures f;
    int frame = 0;
    for (auto _ : state) {
        // The counter is raised first, so the first measured frame already differs from the
        // warm-up at offset 0. Offsets run 0.05, 0.10 up to 0.95, then 0 at frame 20: two frames
        // in a row never share one, and the boxes stay within a metre of their places.
        if (moving) scene.place(0.05f * float(++frame % 20));
        pipeline.render(scene.world, 320, 240);
        // Waiting for the GPU and reading the figures stay out of the benchmark's own time.
        state.PauseTiming();
        glFinish();
        for (const auto& section : pipeline.gpuTimer().lastFrame())
            if (std::strcmp(section.name, "shadow tiles") == 0) f.gpuMs += section.gpuMs;
        if (unit) {
            f.tilesDrawn += unit->tiles().counts().tilesDrawn;
            f.tilesKept += unit->tiles().counts().tilesReused;
        }
        ++f.frames;
        state.ResumeTiming();
    }
    // Reached only after a full run; a skipped benchmark leaves no entry, and main then prints no
    // comparison.
    g_tiles[moving ? "moving" : "still"] = f;
    state.counters["shadow_tiles_gpu_ms"] = f.gpuMs / std::max(f.frames, 1);
    state.counters["tiles_drawn"] = f.tilesDrawn / std::max(f.frames, 1);
}

// 64 world lights, 40 of them at lamps of the stage's lamp types (10 flickering), with 6
// lamp lights of the stage (2 spinning), moves and copies.
void LightGathering(benchmark::State& state) {
    std::vector<render::SceneLight> lights;
    std::vector<StageLamp> lamps;
    for (int i = 0; i < 64; ++i) {
        const Vec3 at{float(i % 8) * 3, 3, float(i / 8) * 3};
        lights.push_back(lightOf(i % 3 == 0 ? render::LightType::Spot : render::LightType::Point, at, {1, 0.8f, 0.6f}));
        // Lights 0 to 39 get a lamp at their own position; every fourth of these flickers, which
        // makes the 10.
        if (i >= 40) continue;
        StageLamp lamp;
        lamp.light = i;
        lamp.at = at;
        lamp.colour = {1, 0.6f, 0.3f};
        lamp.intensity = 1.3f;
        lamp.hasFlicker = i % 4 == 0;
        lamp.low = 0.2f;
        lamp.chance = 0.5f;
        lamp.length = 0.6f;
        lamps.push_back(lamp);
    }
    std::vector<ExtraLamp> stageLamps(6);
    for (size_t i = 0; i < stageLamps.size(); ++i) {
        stageLamps[i].light = lightOf(render::LightType::Spot, {float(i), 5, 30}, {1, 1, 1});
        stageLamps[i].behaviour.spin = i < 2 ? 0.8f : 0;
    }
    // The first position of each entry is that of a light in the grid above: (0, 3, 0) is light 0,
    // (3, 3, 0) light 1 and (6, 3, 0) light 2. Change the grid and these must follow.
    std::vector<LampOverride> moves = {{{0, 3, 0}, {0, 3.5f, 0}, {0, -1, 0}}};
    std::vector<LightPlacement> lightMoves = {{{3, 3, 0}, {3, 3.2f, 0}, false, {}, {}}};
    std::vector<LightPlacement> copies = {{{6, 3, 0}, {6, 3, 40}, false, {}, {}}};
    // Kept across the iterations, so gather() works on the same object each time, as a running
    // game would.
    FrameLighting lighting;
    LightGather in;
    in.environment = lights;
    in.stageLamps = stageLamps;
    in.stage.inUse = true;
    in.stage.lamps = lamps;
    // Plain pointers to the locals above, which must outlive the loop.
    in.stage.lampMoves = &moves;
    in.stage.lightMoves = &lightMoves;
    in.stage.copies = &copies;
    float t = 0;
    for (auto _ : state) {
        // Time moves on by a 60th of a second per iteration, so flicker and spin are not gathered
        // at one frozen moment.
        in.stage.time = t += 1.0f / 60;
        lighting.gather(in);
        benchmark::DoNotOptimize(lighting.list.lights.data());
    }
    state.counters["frame_lights"] = double(lighting.list.lights.size());
}

} // namespace

// The fixed count keeps the library from calling the function again with growing counts, each call
// with a new window, pipeline and warm-up.
BENCHMARK_CAPTURE(ShadowTilePass, still, false)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(ShadowTilePass, moving, true)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(LightGathering)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto still = g_tiles.find("still"), moving = g_tiles.find("moving");
    // A filter on the command line or a skipped run can leave one side out; that is not counted as
    // a failure.
    if (still == g_tiles.end() || moving == g_tiles.end()) return 0;
    auto mean = [](const TileFigures& f, double v) { return v / std::max(f.frames, 1); };
    std::printf("shadow tiles, %d props, a sun and 12 lamps at 320x240 (atlas 4096), per frame:\n", kProps);
    std::printf("  still:  %.2f ms GPU, %.1f tiles drawn, %.1f kept\n", mean(still->second, still->second.gpuMs),
                mean(still->second, still->second.tilesDrawn), mean(still->second, still->second.tilesKept));
    std::printf("  moving: %.2f ms GPU, %.1f tiles drawn, %.1f kept\n", mean(moving->second, moving->second.gpuMs),
                mean(moving->second, moving->second.tilesDrawn), mean(moving->second, moving->second.tilesKept));
    // Only a report: the difference is negative if the moving scene was cheaper, and the exit code
    // stays 0.
    std::printf("the tile cache saves %.2f ms of GPU time a frame while nothing moves\n",
                mean(moving->second, moving->second.gpuMs) - mean(still->second, still->second.gpuMs));
    return 0;
}
