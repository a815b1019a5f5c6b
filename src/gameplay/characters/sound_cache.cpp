/*
 * Turns a sound file name into an audio id, asking the audio device only on a cache miss; the
 * cache is keyed by assetKey's result, while loading uses the name as given.
 */
#include "gameplay/characters/sound_cache.h"

#include <unordered_map>

#include "app/core/asset_locator.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"

namespace vorn::gameplay {
namespace {

std::unordered_map<std::string, int>& cache() {
    static std::unordered_map<std::string, int> ids;
    return ids;
}

} // namespace

int soundIdForFile(GameContext& ctx, const std::string& name) {
    const std::string key = assetKey(name);
    auto& ids = cache();
    if (auto it = ids.find(key); it != ids.end()) return it->second;
    // Also stored when audio or assets is null, and then returned until clearSoundCache.
    int id = -1;
    if (acceptAssetName(name, "sound") && ctx.audio && ctx.assets)
        id = ctx.audio->loadSound(ctx.assets->soundPath(name));
    ids.emplace(key, id);
    return id;
}

void clearSoundCache() { cache().clear(); }

} // namespace vorn::gameplay
