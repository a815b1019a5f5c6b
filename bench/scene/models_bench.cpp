// readGltf against a bare tinygltf parse of the same generated models (keeping the extras'
// text, as the reader asks tinygltf to, and parsing the file's bytes mapped into memory, as
// the reader does), with the ratio of the two printed at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <tiny_gltf.h>
#include <unistd.h>

#include "glb/glb_writer.h"
#include "platform/mapped_file.h"
#include "scene/model.h"

namespace fs = std::filesystem;
using namespace vorn;

namespace {

fs::path benchFolder() {
    static const fs::path dir = fs::temp_directory_path() / ("vorn-bench-" + std::to_string(::getpid()));
    return dir;
}

// A skinned character of the sample's kind: n boxes on a chain of joints, with a clip.
fs::path writeCharacter(int boxes) {
    glb::Document doc;
    std::vector<Vec3> pos, nrm;
    std::vector<std::array<float, 2>> uv;
    std::vector<std::array<uint8_t, 4>> joints;
    std::vector<std::array<float, 4>> weights;
    std::vector<uint32_t> idx;
    const int jointCount = 24;
    for (int b = 0; b < boxes; ++b) {
        const float x = float(b % 10) * 0.1f, y = float(b / 10) * 0.1f;
        for (int face = 0; face < 6; ++face) {
            const uint32_t base = uint32_t(pos.size());
            for (int c = 0; c < 4; ++c) {
                pos.push_back({x + float(c & 1) * 0.05f, y + float(c >> 1) * 0.05f, float(face) * 0.01f});
                nrm.push_back({0, 0, 1});
                uv.push_back({float(c & 1), float(c >> 1)});
                joints.push_back({uint8_t(b % jointCount), uint8_t((b + 1) % jointCount), 0, 0});
                weights.push_back({0.75f, 0.25f, 0, 0});
            }
            idx.insert(idx.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
        }
    }
    doc.add("materials",
            {{"name", "skin"},
             {"extras",
              {{"d3dMaterial", {{"diffuse", {1, 1, 1, 1}}}}, {"renderState", "NERS_1LT"}, {"textures", {"max.bmp"}}}}});
    nlohmann::json prim = {{"attributes",
                            {{"POSITION", doc.addVec3(pos, true)},
                             {"NORMAL", doc.addVec3(nrm)},
                             {"TEXCOORD_0", doc.addVec2(uv)},
                             {"JOINTS_0", doc.addJoints(joints)},
                             {"WEIGHTS_0", doc.addVec4(weights)}}},
                           {"indices", doc.addIndices(idx)},
                           {"material", 0}};
    const int mesh = doc.add("meshes", {{"name", "body"}, {"primitives", {prim}}});
    nlohmann::json jointList = nlohmann::json::array();
    std::vector<Mat4> ibm;
    for (int j = 0; j < jointCount; ++j) {
        nlohmann::json n = {{"name", j == 0 ? "BIP01" : "joint" + std::to_string(j)}, {"translation", {0, 0.1, 0}}};
        if (j + 1 < jointCount) n["children"] = {j + 1};
        if (j == 0) n["extras"] = {{"heightFromClip", true}};
        doc.add("nodes", n);
        jointList.push_back(j);
        ibm.push_back(translation({0, -0.1f * float(j + 1), 0}));
    }
    doc.addRoot(0);
    const int body = doc.add("nodes", {{"name", "body"}, {"mesh", mesh}, {"skin", 0}});
    doc.addRoot(body);
    doc.add("skins", {{"joints", jointList}, {"inverseBindMatrices", doc.addMat4(ibm)}});
    std::vector<float> times;
    std::vector<std::array<float, 4>> rots;
    for (int k = 0; k <= 30; ++k) {
        times.push_back(float(k) / 30.0f);
        rots.push_back({0, 0, 0.1f * float(k % 3), 1});
    }
    const int in = doc.addScalars(times);
    nlohmann::json samplers = nlohmann::json::array(), channels = nlohmann::json::array();
    for (int j = 0; j < jointCount; ++j) {
        channels.push_back({{"sampler", j}, {"target", {{"node", j}, {"path", "rotation"}}}});
        samplers.push_back({{"input", in}, {"output", doc.addVec4(rots, 0)}});
    }
    doc.add("animations", {{"name", "walk"}, {"samplers", samplers}, {"channels", channels}});
    const fs::path path = benchFolder() / "characters" / ("boxes" + std::to_string(boxes) + ".glb");
    std::string error;
    if (!doc.write(path, error)) std::fprintf(stderr, "%s\n", error.c_str());
    return path;
}

// 0: the sample hero that the build generates; otherwise a synthetic one of that many boxes.
const fs::path& model(int boxes) {
    static std::map<int, fs::path> paths = {
        {0, fs::path(VORN_SAMPLE_DATA) / "TheVorn" / "assets" / "models" / "characters" / "max.glb"}};
    auto it = paths.find(boxes);
    if (it == paths.end()) it = paths.emplace(boxes, writeCharacter(boxes)).first;
    return it->second;
}

// One timed step of each side, made and dropped, kept out of line so that a profiler (say
// callgrind's --toggle-collect=readOnce* or parseOnce*) can count exactly one step of either.
[[gnu::noinline]] bool readOnce(const fs::path& path) {
    scene::Model m;
    scene::ModelBuffers b;
    const bool ok = m.readGltf(path, b);
    benchmark::DoNotOptimize(b.parts.data());
    return ok;
}

[[gnu::noinline]] bool parseOnce(const fs::path& path) {
    tinygltf::TinyGLTF loader;
    // As the reader does: every object's extras kept as their JSON text.
    loader.SetStoreOriginalJSONForExtrasAndExtensions(true);
    tinygltf::Model m;
    std::string err, warn;
    // The reader maps the file and parses the mapped bytes: so does the bare side.
    platform::MappedFile file;
    const bool ok = file.open(path) && loader.LoadBinaryFromMemory(&m, &err, &warn, file.data(), unsigned(file.size()),
                                                                   path.parent_path().string());
    benchmark::DoNotOptimize(m.buffers.data());
    return ok;
}

void readGltf(benchmark::State& state) {
    const fs::path& path = model(int(state.range(0)));
    for (auto _ : state)
        if (!readOnce(path)) state.SkipWithError("readGltf failed");
}

void tinygltfParse(benchmark::State& state) {
    const fs::path& path = model(int(state.range(0)));
    for (auto _ : state)
        if (!parseOnce(path)) state.SkipWithError("tinygltf failed");
}

// Both sides on each iteration in turn, a batch of steps each, each batch timed by itself,
// the side that goes first changing from one iteration to the next: on a shared machine
// whatever slows one slows the other alike, so their ratio holds steadier than that of the
// two benchmarks above. A batch rather than one step, as the first step after the other
// side's pays for the heap that side left (pages given back, chunks of other sizes).
void readGltfAgainstParse(benchmark::State& state) {
    const fs::path& path = model(int(state.range(0)));
    constexpr int kBatch = 8;
    using Clock = std::chrono::steady_clock;
    double ours = 0, bare = 0;
    bool oursFirst = true;
    auto timed = [&path](bool (*step)(const fs::path&), double& sum) {
        const Clock::time_point t0 = Clock::now();
        bool ok = true;
        for (int k = 0; k < kBatch; ++k) ok = step(path) && ok;
        sum += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        return ok;
    };
    for (auto _ : state) {
        const bool ok = oursFirst ? timed(readOnce, ours) && timed(parseOnce, bare)
                                  : timed(parseOnce, bare) && timed(readOnce, ours);
        if (!ok) state.SkipWithError("a side failed");
        oursFirst = !oursFirst;
    }
    const double steps = double(state.iterations()) * kBatch;
    state.counters["read_us"] = ours / steps;
    state.counters["parse_us"] = bare / steps;
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}

BENCHMARK(readGltf)->Arg(0)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(tinygltfParse)->Arg(0)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(readGltfAgainstParse)->Arg(0)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

// Wall and CPU time per iteration by name, every repetition's; the CPU time tells more on
// a shared machine.
class Collect : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            times[r.benchmark_name()].push_back(r.GetAdjustedRealTime());
            cpuTimes[r.benchmark_name()].push_back(r.GetAdjustedCPUTime());
            if (auto it = r.counters.find("ratio"); it != r.counters.end())
                ratios[r.benchmark_name()].push_back(it->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> times, cpuTimes, ratios;
};

// The least and the median of the repetitions' times; 0 for none.
std::pair<double, double> minMedian(std::vector<double> t) {
    if (t.empty()) return {0, 0};
    std::sort(t.begin(), t.end());
    const size_t h = t.size() / 2;
    return {t.front(), t.size() % 2 ? t[h] : (t[h - 1] + t[h]) / 2};
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The reader logs a line per model; keep the standard output for the results only.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    Collect reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    ::dup2(null, 1);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(null);
    ::close(saved);
    // With --benchmark_repetitions=N (and --benchmark_enable_random_interleaving=true on a
    // busy machine) the ratios of the least and of the median times, and of the ratios in turns.
    for (int boxes : {0, 30, 300, 3000}) {
        const std::string arg = "/" + std::to_string(boxes);
        const auto [ours, oursMedian] = minMedian(reporter.times["readGltf" + arg]);
        const auto [bare, bareMedian] = minMedian(reporter.times["tinygltfParse" + arg]);
        const auto [oursCpu, oursCpuMedian] = minMedian(reporter.cpuTimes["readGltf" + arg]);
        const auto [bareCpu, bareCpuMedian] = minMedian(reporter.cpuTimes["tinygltfParse" + arg]);
        const auto [turns, turnsMedian] = minMedian(reporter.ratios["readGltfAgainstParse" + arg]);
        const std::string what = boxes == 0
                                     ? std::string("the sample hero max.glb")
                                     : std::to_string(boxes) + " boxes (" + std::to_string(boxes * 24) + " vertices)";
        if (turns > 0)
            std::printf("readGltf / tinygltf parse in turns, %s: %.2fx least, %.2fx median\n", what.c_str(), turns,
                        turnsMedian);
        if (ours <= 0 || bare <= 0 || bareCpu <= 0) continue;
        std::printf("readGltf / tinygltf parse, %s: %.2fx least (%.0f / %.0f us), %.2fx median (%.0f / %.0f us); "
                    "CPU time %.2fx, %.2fx\n",
                    what.c_str(), ours / bare, ours, bare, oursMedian / bareMedian, oursMedian, bareMedian,
                    oursCpu / bareCpu, oursCpuMedian / bareCpuMedian);
    }
    std::error_code ec;
    fs::remove_all(benchFolder(), ec);
    benchmark::Shutdown();
    return 0;
}
