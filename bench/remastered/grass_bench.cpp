// The grass of one field of 250,000 blades (a surface of two triangles, 600 square metres at
// 450 blades a square metre, capped by "max"): the scattering with its cells on the
// processor, and the whole of GeometryLibrary::grassFor (the surface file read, the scatter,
// the cells and the upload of the instanced buffer, waited for with glFinish). Needs a
// display for the second (scripts/xvfb.sh).
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstring>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "remastered/assets/geometry_index.h"
#include "remastered/assets/geometry_library.h"
#include "remastered/assets/grass_fields.h"
#include "scene/model.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

constexpr int kBlades = 250000;

// A 20 x 30 m rectangle in two triangles, uv across it.
std::vector<SurfaceTriangle> field() {
    SurfaceTriangle a{}, b{};
    const float pa[3][3] = {{0, 0, 0}, {20, 0, 0}, {20, 0, 30}}, pb[3][3] = {{0, 0, 0}, {20, 0, 30}, {0, 0, 30}};
    const float ua[3][2] = {{0, 0}, {1, 0}, {1, 1}}, ub[3][2] = {{0, 0}, {1, 1}, {0, 1}};
    std::memcpy(a.p, pa, sizeof pa);
    std::memcpy(b.p, pb, sizeof pb);
    std::memcpy(a.uv, ua, sizeof ua);
    std::memcpy(b.uv, ub, sizeof ub);
    return {a, b};
}

GrassEntry entry() {
    GrassEntry e;
    e.triangles = 2;
    e.max = kBlades;
    return e;
}

void GrassScatter250k(benchmark::State& state) {
    const std::vector<SurfaceTriangle> surface = field();
    const GrassEntry e = entry();
    size_t blades = 0, cells = 0;
    for (auto _ : state) {
        const GrassScatter s = scatterGrass(e, surface, nullptr);
        blades = s.blades.size();
        cells = s.cells.size();
        benchmark::DoNotOptimize(s.blades.data());
    }
    state.counters["blades"] = double(blades);
    state.counters["cells"] = double(cells);
}

void GrassField250k(benchmark::State& state) {
    test::GlWindow gl;
    if (!gl.ok()) {
        state.SkipWithError("no OpenGL window (is DISPLAY set?)");
        return;
    }
    test::TempDir root;
    const std::vector<SurfaceTriangle> surface = field();
    {
        std::ofstream f(root.path() / "field.bin", std::ios::binary);
        f.write(reinterpret_cast<const char*>(surface.data()), std::streamsize(surface.size() * sizeof surface[0]));
    }
    root.write("index.json",
               nlohmann::json{{"meshes", {{"field", {{"hidden", true}}}}},
                              {"grass", {{"field", {{"surface", "field.bin"}, {"triangles", 2}, {"max", kBlades}}}}}}
                   .dump());
    scene::GpuMesh mesh;
    mesh.name = "field";
    int32_t blades = 0;
    test::QuietConsole quiet;
    for (auto _ : state) {
        // A library of its own each time (it keeps a field once made), made and let go, with
        // its buffer, outside the measured time.
        state.PauseTiming();
        auto library = std::make_unique<GeometryLibrary>(root.path(), std::filesystem::path());
        state.ResumeTiming();
        const GrassField* f = library->grassFor(&mesh);
        glFinish();
        blades = f ? f->bladeCount : 0;
        state.PauseTiming();
        library.reset();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["blades"] = double(blades);
}

} // namespace

BENCHMARK(GrassScatter250k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(GrassField250k)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
