// What the modern pipeline's start-up costs beside the classic one's: building every program
// the modern pipeline carries against building the classic pipeline's one program, and the two
// whole initialisations, on the driver of this machine. Mesa's shader cache is switched off so
// that every build compiles and links from the texts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "gl/program.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/program_catalogue.h"
#include "render/classic/classic_pipeline.h"
#include "shaders/classic_mesh.h"
#include "shaders/texture_alpha_weighted.h"
#include "support/gl_test_support.h"
#include "support/ratio.h"

using namespace vorn;

namespace {

// Counts the log's error lines (a program that did not build says so there).
class ErrorCount {
public:
    ErrorCount() {
        logtest::setObserver([](LogLevel level, const std::string&) {
            if (level == LogLevel::Error) ++errors();
        });
    }
    ~ErrorCount() { logtest::setObserver(nullptr); }
    static int& errors() {
        static int n = 0;
        return n;
    }
};

void ClassicProgram(benchmark::State& state) {
    const std::string fragment = std::string(shaders::kTextureAlphaWeighted) + shaders::kClassicMeshFragment;
    for (auto _ : state) {
        gl::Program p;
        if (!p.build("classic.mesh", shaders::kClassicMeshVertex, fragment)) state.SkipWithError("classic.mesh");
    }
}
BENCHMARK(ClassicProgram)->Unit(benchmark::kMillisecond);

void EveryModernProgram(benchmark::State& state) {
    const std::vector<shaders::ProgramText> all = remastered::everyModernProgram();
    int failed = 0;
    for (auto _ : state) {
        std::vector<gl::Program> built(all.size());
        for (size_t i = 0; i < all.size(); ++i)
            if (!built[i].build(all[i].name, all[i].vertex, all[i].fragment, all[i].defines)) ++failed;
    }
    state.counters["programs"] = double(all.size());
    // A program this driver cannot build (the layered shadows without viewport arrays) still
    // cost its compile; the count says how many.
    state.counters["failed"] = double(failed) / double(state.iterations());
}
BENCHMARK(EveryModernProgram)->Unit(benchmark::kMillisecond);

void ClassicInit(benchmark::State& state) {
    for (auto _ : state) {
        render::ClassicPipeline pipeline;
        if (!pipeline.init()) state.SkipWithError("classic init");
    }
}
BENCHMARK(ClassicInit)->Unit(benchmark::kMillisecond);

// The whole initialisation on an asset root with nothing in it (every effect file optional).
void ModernInit(benchmark::State& state) {
    for (auto _ : state) {
        remastered::ModernPipeline pipeline(remastered::ModernSettings{}, "/nonexistent/assets");
        if (!pipeline.init()) state.SkipWithError("modern init");
    }
}
BENCHMARK(ModernInit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    test::GlWindow gl;
    if (!gl.ok()) {
        std::fprintf(stderr, "no OpenGL window (is DISPLAY set? scripts/xvfb.sh starts Xvfb)\n");
        return 1;
    }
    ErrorCount count;
    const int rc =
        bench::runWithRatios(argc, argv, {{"EveryModernProgram", "ClassicProgram"}, {"ModernInit", "ClassicInit"}});
    if (ErrorCount::errors() > 0) std::printf("%d error line(s) in the log\n", ErrorCount::errors());
    return rc;
}
