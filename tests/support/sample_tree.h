#pragma once
// The asset trees of a GL test, opened as the game opens them: a classic root with the
// remaster's as its override (by default the generated sample tree beside the test
// executables, bin/data) and a texture cache on the GL context that is current.
#include <filesystem>
#include <memory>

#include "app/core/asset_locator.h"
#include "app/game/game_context.h"
#include "gl/texture_cache.h"

namespace vorn::test {

inline std::filesystem::path sampleData() { return std::filesystem::path(VORN_BINARY_DIR) / "bin" / "data"; }

struct SampleAssets {
    AssetLocator locator;
    std::unique_ptr<gl::TextureCache> textures;

    // False when the classic root's texture index cannot be read.
    bool open(const std::filesystem::path& classic = sampleData() / "TheVorn" / "assets",
              const std::filesystem::path& remaster = sampleData() / "TheVornRemastered" / "assets") {
        if (!locator.init(classic)) return false;
        locator.overrideRoot = remaster;
        textures = std::make_unique<gl::TextureCache>(locator);
        return true;
    }
    // The context's asset locator and texture cache become these.
    void wire(GameContext& ctx) {
        ctx.assets = &locator;
        ctx.textures = textures.get();
    }
    // Before the GL context goes.
    void close() { textures.reset(); }
};

} // namespace vorn::test
