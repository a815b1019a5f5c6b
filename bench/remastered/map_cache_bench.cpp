// The material maps' cache against the PNGs, in one process: for every material folder of
// the generated sample data, and for the third-party test textures taken as colour maps, the
// wall time of a map's load made now (PNG decoded, BC7 encoded, file written), read from its
// cache file, and decoded from its PNG alone (the cache off); and the bytes on disk of the
// cache files against those of the PNGs.
//   bench_map_cache [sample data folder] [folder of PNG images]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/switches.h"
#include "remastered/assets/dds_cache.h"
#include "remastered/assets/material_library.h"

using namespace vorn::remastered;
namespace fs = std::filesystem;

namespace {

double seconds(const std::chrono::steady_clock::time_point& since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Totals {
    int maps = 0, bc7 = 0;
    double made = 0, cached = 0, plain = 0;
    uintmax_t png = 0, dds = 0;
    void print(const char* what) const {
        std::printf("%-28s %5d maps (%d BC7): made now %8.1f ms, from the cache %7.1f ms, PNG only %7.1f ms; "
                    "PNGs %8.1f KiB, cache files %8.1f KiB\n",
                    what, maps, bc7, made * 1e3, cached * 1e3, plain * 1e3, double(png) / 1024, double(dds) / 1024);
    }
};

// One map three ways; the cache file is made in cacheFolder.
void measure(const fs::path& png, const fs::path& cacheFile, int kind, Totals& t) {
    MaterialMap map;
    std::string message;
    auto start = std::chrono::steady_clock::now();
    if (!DdsCache::load(png, cacheFile, kind, true, 1 << 30, map, &message) || map.fromCache) {
        std::fprintf(stderr, "bench_map_cache: %s not made now (%s)\n", png.c_str(), message.c_str());
        return;
    }
    t.made += seconds(start);
    t.bc7 += map.bc7 ? 1 : 0;
    start = std::chrono::steady_clock::now();
    if (!DdsCache::load(png, cacheFile, kind, true, 1 << 30, map, &message) || !map.fromCache) {
        std::fprintf(stderr, "bench_map_cache: %s not read from its file (%s)\n", png.c_str(), message.c_str());
        return;
    }
    t.cached += seconds(start);
    start = std::chrono::steady_clock::now();
    DdsCache::load(png, {}, kind, false, 1 << 30, map, &message);
    t.plain += seconds(start);
    ++t.maps;
    std::error_code ec;
    t.png += fs::file_size(png, ec);
    t.dds += fs::file_size(cacheFile, ec);
}

fs::path sharedTextures() {
    if (vorn::switches::nonEmpty(vorn::Switch::SharedData))
        return fs::path(vorn::switches::text(vorn::Switch::SharedData)) / "textures";
    return fs::path(VORN_SHARED_DATA_DIR) / "textures";
}

} // namespace

int main(int argc, char** argv) {
    const fs::path sample = argc > 1 ? fs::path(argv[1]) : fs::path(VORN_SAMPLE_DATA);
    const fs::path textures = argc > 2 ? fs::path(argv[2]) : sharedTextures();
    char name[] = "/tmp/bench_map_cache_XXXXXX";
    const char* made = ::mkdtemp(name);
    if (!made) return 1;
    const fs::path scratch = made;

    Totals materials;
    const fs::path folder = sample / "TheVornRemastered" / "assets" / "materials";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!e.is_directory() || !fs::exists(e.path() / "albedo.png")) continue;
        const std::string set = e.path().filename().string();
        for (const auto& [file, kind] : {std::pair{"albedo.png", 0}, {"packed_nh.png", 1}, {"packed_orms.png", 1}})
            measure(e.path() / file, DdsCache::cachePath(scratch / "materials", set, file), kind, materials);
    }
    materials.print("sample material sets");

    Totals photos;
    for (const auto& e : fs::directory_iterator(textures, ec))
        if (e.path().extension() == ".png")
            measure(e.path(), scratch / "textures" / (e.path().stem().string() + ".dds"), 0, photos);
    photos.print("test textures as colour maps");
    std::printf("(cache files hold the whole mip chain; a PNG only its first level)\n");
    fs::remove_all(scratch, ec);
    return 0;
}
