#pragma once
// Textures by asset name, read once from whichever asset tree holds them (the override
// tree first, then the classic tree through its index) and owned until the cache goes.
// A texture from the override tree, in a build that offers the classic pipeline, links
// to the classic tree's texture of the same name (kept under "2001:" + key), which the
// classic pipeline draws instead. Misses are remembered; nothing is evicted.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/core/fnv.h"
#include "gl/texture.h"

namespace vorn {
class AssetLocator;
}

namespace vorn::gl {

// FNV-1a over the key's bytes; transparent, so a lookup needs no string copy.
struct Fnv1aHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return size_t(fnv1a64(s)); }
};

class TextureCache {
public:
    explicit TextureCache(AssetLocator& locator);
    // Deletes every texture it made; runs with the main GL context current.
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture for the name, or null when no file was found or it cannot be read. The
    // pointer stays valid for the cache's life. Any thread with a context sharing the
    // main one's objects.
    Texture* get(const std::string& name);
    // The classic tree's texture for the name (the file the index names), never the
    // override tree's; null when there is none.
    Texture* original(const std::string& name);
    // Asks the loader to prepare the texture. True when nothing is left to wait for
    // (loaded, no loader, or no file); false while a request is outstanding. Main thread.
    bool askAhead(const std::string& name);
    // A 1 x 1 opaque white texture, made on first call.
    Texture* white();
    // Mip levels for upgraded textures (listed with an upgraded variant in the index, or
    // lying directly in the override tree's "textures" folder); repeat, linear.
    TextureDesc descFor(const std::string& name, const std::filesystem::path& path) const;

private:
    using Map = std::unordered_map<std::string, std::unique_ptr<Texture>, Fnv1aHash, std::equal_to<>>;
    // Stores the result unless the key is there already; the stored entry wins.
    Texture* store(const std::string& key, std::unique_ptr<Texture> texture);

    AssetLocator* locator_;
    std::mutex mutex_;
    Map textures_;
    std::unordered_map<std::string, std::filesystem::path, Fnv1aHash, std::equal_to<>> asked_;
    std::once_flag whiteOnce_;
    std::unique_ptr<Texture> white_;
};

} // namespace vorn::gl
