/*
 * Resolves asset names to textures, reading a file on the first request and answering from a map
 * afterwards. askAhead records a path in asked_ and passes it to the loader; get later takes the
 * loader's result for that path, or reads the file itself if there is none, and store ends the
 * request. mutex_ guards both maps but is released while files are located and read, so two
 * threads may load the same name at once, and the first to store it wins. A null entry in the map
 * stands for a miss.
 */
#include "gl/texture_cache.h"

#include <chrono>
#include <optional>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "gl/loader.h"
#include "platform/paths.h"

namespace vorn::gl {
namespace {

constexpr std::string_view kOriginalPrefix = "2001:";

bool loadTrace() { return switches::set(Switch::LoadTrace); }

std::unique_ptr<Texture> readHere(const std::filesystem::path& file, const TextureDesc& desc) {
    auto texture = std::make_unique<Texture>();
    if (!texture->loadFile(file, desc)) return nullptr;
    return texture;
}

// Both lexically normal, without a trailing separator.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    // A path such as "a/b/" has an empty filename, so its parent "a/b" is taken and compares equal
    // to "a/b" written without the slash. The comparison is of text alone; links are not resolved.
    auto clean = [](const std::filesystem::path& p) {
        std::filesystem::path n = p.lexically_normal();
        return n.has_filename() ? n : n.parent_path();
    };
    return clean(a) == clean(b);
}

} // namespace

TextureCache::TextureCache(AssetLocator& locator) : locator_(&locator) {}

TextureCache::~TextureCache() = default;

Texture* TextureCache::store(const std::string& key, std::unique_ptr<Texture> texture) {
    std::lock_guard lock(mutex_);
    // Erasing the request and storing the result under one lock means askAhead finds the name in
    // one map or the other, with no gap in which it would ask again.
    asked_.erase(key);
    auto [it, inserted] = textures_.try_emplace(key, std::move(texture));
    // When another caller stored the key meanwhile, ours is dropped with the local pointer.
    return it->second.get();
}

TextureDesc TextureCache::descFor(const std::string& name, const std::filesystem::path& path) const {
    TextureDesc d;
    d.clamp = false;
    d.linear = true;
    d.mipmaps = locator_->hasHiresTexture(name);
    // For root/textures/a.png two parent steps give root, which matches; root/textures/sub/a.png
    // gives root/textures and stays without levels.
    if (!d.mipmaps && !locator_->overrideRoot.empty())
        d.mipmaps = sameFolder(path.lexically_normal().parent_path().parent_path(), locator_->overrideRoot);
    return d;
}

Texture* TextureCache::get(const std::string& name) {
    // A hit folds the name into a reused buffer: no allocation, one hash, one lookup.
    thread_local std::string folded;
    folded.assign(name);
    foldAssetKey(folded);
    std::optional<std::filesystem::path> askedPath;
    {
        std::lock_guard lock(mutex_);
        if (auto it = textures_.find(folded); it != textures_.end()) return it->second.get();
        // The path is copied because another thread's store may erase the entry once the lock is
        // released.
        if (auto it = asked_.find(folded); it != asked_.end()) askedPath = it->second;
    }
    const std::string key = folded;

    std::unique_ptr<Texture> texture;
    Loader* loader = Loader::instance();
    // A null result from the loader falls through to reading the file on this thread.
    if (askedPath && loader) texture = loader->take(*askedPath);
    if (!texture) {
        const auto t0 = std::chrono::steady_clock::now();
        if (auto file = locator_->texturePath(name)) texture = readHere(*file, descFor(name, *file));
        if (loadTrace()) {
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            logInfo("texture {}: loaded here in {:.1f} ms{}", key, ms, askedPath ? " (asked ahead, not made)" : "");
        }
    }

    if (texture) {
        texture->name = key;
        if (!locator_->overrideRoot.empty() && locator_->wantOriginals) {
            auto classic = locator_->resolveTexture(name);
            auto chosen = locator_->texturePath(name);
            // Links a classic texture only when its file differs from the chosen one, so the same
            // file is not loaded twice. original locks mutex_ itself, so the lock must not be held
            // here.
            if (classic && (!chosen || *classic != *chosen)) texture->original = original(name);
        }
    } else {
        logWarn("texture not found: {}", name);
    }
    // Stores null as well, so a missing file is searched for and logged once rather than at each
    // call.
    return store(key, std::move(texture));
}

// Does not consult asked_ or the loader: a first call reads the file on the calling thread.
Texture* TextureCache::original(const std::string& name) {
    std::string key(kOriginalPrefix);
    key += assetKey(name);
    {
        std::lock_guard lock(mutex_);
        if (auto it = textures_.find(key); it != textures_.end()) return it->second.get();
    }
    std::unique_ptr<Texture> texture;
    if (auto file = locator_->resolveTexture(name)) texture = readHere(*file, descFor(name, *file));
    if (texture) texture->name = key;
    else logWarn("texture not found: {} (2001)", name);
    return store(key, std::move(texture));
}

bool TextureCache::askAhead(const std::string& name) {
    Loader* loader = Loader::instance();
    if (!loader) return true;
    const std::string key = assetKey(name);
    {
        std::lock_guard lock(mutex_);
        // A remembered miss counts as loaded, so a caller polling for it stops waiting.
        if (textures_.count(key)) return true;
        // Lock order: the cache's mutex, then the loader's.
        if (auto it = asked_.find(key); it != asked_.end()) return loader->isDone(it->second);
    }
    auto file = locator_->texturePath(name);
    if (!file) return true;
    {
        std::lock_guard lock(mutex_);
        // Checked again because a get on another thread may have stored the name while the path
        // was being looked up without the lock.
        if (textures_.count(key)) return true;
        // The entry goes in before the loader is asked, so that later calls poll isDone instead of
        // sending a second request.
        if (!asked_.emplace(key, *file).second) return false;
    }
    loader->texture(*file, descFor(name, *file));
    return false;
}

Texture* TextureCache::white() {
    // Concurrent first callers wait until one of them has made the texture; that one needs a
    // current GL context. It lives outside the map, so no asset name can reach it, and create
    // marks it as white.
    std::call_once(whiteOnce_, [this] {
        static const unsigned char texel[4] = {255, 255, 255, 255};
        auto t = std::make_unique<Texture>();
        t->create(1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, texel, TextureDesc{false, false, true});
        white_ = std::move(t);
    });
    return white_.get();
}

} // namespace vorn::gl
