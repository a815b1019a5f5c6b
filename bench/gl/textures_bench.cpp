// The texture cache's hit path against a plain map lookup, and mip building against
// stb_image_resize's box filter on the same image.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <stb_image_resize.h>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "gl/image.h"
#include "gl/texture_cache.h"
#include "support/ratio.h"

using namespace vorn;

namespace {

constexpr int kNames = 64;

std::vector<std::string> names() {
    std::vector<std::string> n;
    for (int i = 0; i < kNames; ++i) n.push_back("Stage Wall " + std::to_string(i) + ".BMP");
    return n;
}

// Entries are stored on the first get; remembered misses take exactly the hit path (the
// lookup returns the stored pointer), so no GL context is needed.
void CacheHit(benchmark::State& state) {
    AssetLocator locator;
    gl::TextureCache cache(locator);
    const auto all = names();
    logtest::setObserver([](LogLevel, const std::string&) {});
    for (const auto& n : all) cache.get(n);
    logtest::setObserver(nullptr);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.get(all[i]));
        i = (i + 1) % all.size();
    }
}
BENCHMARK(CacheHit);

// The reference: the same number of entries in a map keyed by the already folded name,
// looked up under a mutex.
void PlainMapHit(benchmark::State& state) {
    std::unordered_map<std::string, gl::Texture*> map;
    std::mutex mutex;
    std::vector<std::string> keys;
    for (const auto& n : names()) {
        keys.push_back(assetKey(n));
        map[keys.back()] = nullptr;
    }
    size_t i = 0;
    for (auto _ : state) {
        std::lock_guard lock(mutex);
        benchmark::DoNotOptimize(map.find(keys[i]));
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(PlainMapHit);

constexpr int kSide = 1024;

std::vector<unsigned char> picture() {
    std::vector<unsigned char> px(size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = (unsigned char)((i * 2654435761u) >> 24);
    return px;
}

void BuildMips(benchmark::State& state) {
    const auto source = picture();
    for (auto _ : state) {
        gl::Image img;
        img.width = img.height = kSide;
        auto* copy = new unsigned char[source.size()];
        std::copy(source.begin(), source.end(), copy);
        img.pixels =
            gl::Image::Pixels(copy, gl::PixelRelease{[](void* p) { delete[] static_cast<unsigned char*>(p); }});
        img.buildMips();
        benchmark::DoNotOptimize(img.mips.back().data());
    }
}
BENCHMARK(BuildMips)->Unit(benchmark::kMillisecond);

// The reference: every level from the one above with stb_image_resize's box filter.
void StbResizeMips(benchmark::State& state) {
    const auto source = picture();
    for (auto _ : state) {
        auto* copy = new unsigned char[source.size()];
        std::copy(source.begin(), source.end(), copy);
        std::vector<std::vector<unsigned char>> levels;
        const unsigned char* from = copy;
        int w = kSide, h = kSide;
        while (w > 1 || h > 1) {
            const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
            levels.emplace_back(size_t(nw) * size_t(nh) * 4);
            stbir_resize_uint8_generic(from, w, h, 0, levels.back().data(), nw, nh, 0, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
                                       STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
            from = levels.back().data();
            w = nw;
            h = nh;
        }
        delete[] copy;
        benchmark::DoNotOptimize(levels.back().data());
    }
}
BENCHMARK(StbResizeMips)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return vorn::bench::runWithRatios(argc, argv, {{"CacheHit", "PlainMapHit"}, {"BuildMips", "StbResizeMips"}});
}
