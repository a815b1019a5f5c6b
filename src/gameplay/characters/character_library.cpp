#include "gameplay/characters/character_library.h"

#include "app/base/asset_locator.h"
#include "app/base/log.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/sound_cache.h"

namespace vorn::gameplay {

std::string secondTakeName(const std::string& file) {
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos) return file + "_b";
    return file.substr(0, dot) + "_b" + file.substr(dot);
}

std::shared_ptr<CharacterAssets> CharacterLibrary::load(const std::string& name) {
    for (const auto& entry : entries)
        if (entry->def->id == name) return entry;
    if (!context.assets || !acceptAssetName(name, "character")) return nullptr;
    std::shared_ptr<const CharacterDef> def =
        loadCharacterDef(name, context.assets->gamedataPath("characters/" + name + ".json"));
    if (!def) return nullptr;
    auto assets = std::make_shared<CharacterAssets>();
    assets->def = def;
    for (const std::string& file : def->voiceFiles) assets->voiceIds.push_back(soundIdForFile(context, file));
    bool anyTake = false;
    for (const std::string& file : def->voiceFiles) {
        const std::string take = secondTakeName(file);
        const bool there = !file.empty() && context.assets->overrideSoundPath(take).has_value();
        const int id = there ? soundIdForFile(context, take) : -1;
        anyTake = anyTake || id >= 0;
        assets->voiceTakeIds.push_back(id);
    }
    if (!anyTake) assets->voiceTakeIds.clear();
    assets->skins.assign(def->skinFiles.size(), nullptr);
    entries.push_back(assets);
    logInfo("character {}: {} anims, {} voices{}, {} skins", name, def->anims.size(), assets->voiceIds.size(),
            assets->voiceTakeIds.empty() ? "" : " (and their second take)", assets->skins.size());
    return assets;
}

} // namespace vorn::gameplay
