/*
 * Turns a character name into the shared bundle of definition, models, voices and skins that its
 * fighters use. A request is first looked up among the entries; otherwise the name is checked, its
 * JSON file read, and the assets it names are loaded. An entry is added only once everything
 * required is there, so a failed load leaves nothing behind and the next request tries again. The
 * definition and the main model are required, while voices, skins and the 2001 model may be
 * missing.
 */
#include "gameplay/characters/character_library.h"

#include <sstream>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/shared_files.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/model_file.h"
#include "gameplay/characters/sound_cache.h"
#include "gl/texture_cache.h"
#include "scene/model.h"

namespace vorn::gameplay {

// Only the last dot counts: "grunt.02.wav" becomes "grunt.02_b.wav". An empty name gives "_b", so
// loadAssets tests for an empty file itself.
std::string secondTakeName(const std::string& file) {
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos) return file + "_b";
    return file.substr(0, dot) + "_b" + file.substr(dot);
}

std::shared_ptr<CharacterAssets> CharacterLibrary::load(const std::string& name) {
    for (const auto& entry : entries)
        if (entry->def->id == name) return entry;
    // The name becomes part of a path on the next line, so it has to be accepted first.
    if (!context.assets || !acceptAssetName(name, "character")) return nullptr;
    const std::filesystem::path file = context.assets->gamedataPath("characters/" + name + ".json");
    std::shared_ptr<const CharacterDef> def = loadCharacterDef(name, file);
    if (!def) return nullptr;
    // What the definition names (a model path too long for the file system, say) fails this
    // character, naming its own file, not whatever was loading it.
    try {
        return loadAssets(name, std::move(def));
    } catch (const std::exception& e) {
        logError("character '{}': {}: {}", name, file.string(), e.what());
        return nullptr;
    }
}

// May throw, which load() turns into a logged null. The definition is shared as const, so a change
// to it goes through a copy.
std::shared_ptr<CharacterAssets> CharacterLibrary::loadAssets(const std::string& name,
                                                              std::shared_ptr<const CharacterDef> def) {
    auto assets = std::make_shared<CharacterAssets>();
    // The skins decode on the loader's workers while the model is read here.
    if (context.textures)
        for (const std::string& skin : def->skinFiles)
            if (!skin.empty()) context.textures->askAhead(skin);

    std::filesystem::path modelPath = context.assets->modelPath("characters", def->model);
    if (const char* models = switches::text(Switch::CharacterModel)) {
        std::stringstream items(models);
        std::string item;
        // The text is a list such as "a:x.glb;b:C:/y.glb". Only the first colon splits an item, so
        // a path may hold colons itself. If a name occurs twice, the last one wins.
        while (std::getline(items, item, ';')) {
            const size_t colon = item.find(':');
            if (colon == std::string::npos || item.substr(0, colon) != name) continue;
            modelPath = item.substr(colon + 1);
            logInfo("character '{}': model {} (VORN_CHARACTER_MODEL)", name, modelPath.string());
        }
    }
    // An empty model name fails even when the switch gave a path.
    assets->model = def->model.empty() ? nullptr : loadModelFile(modelPath, context.textures);
    if (!assets->model) {
        logError("character '{}': cannot load model {}", name, def->model);
        return nullptr;
    }

    const int root = scene::rootBoneIndex(*assets->model);
    if (root >= 0 && !assets->model->nodes[size_t(root)].extras.empty()) {
        // Parsing without exceptions: malformed extras yield a value that is not an object, and
        // the definition stays as it was.
        const Json extras = Json::parse(assets->model->nodes[size_t(root)].extras, nullptr, false);
        if (extras.is_object() && extras.contains("footDrop") && extras["footDrop"].is_number()) {
            auto copy = std::make_shared<CharacterDef>(*def);
            copy->footDrop = extras["footDrop"].get<float>();
            // The drop found in the model lowers the fighter by as much: translationY 0.12 with a
            // footDrop of 0.05 becomes 0.07.
            copy->translationY -= copy->footDrop;
            logInfo("character '{}': footDrop {:.3f}, translationY {:.3f}", name, copy->footDrop, copy->translationY);
            def = copy;
        }
    }
    assets->def = def;

    const std::filesystem::path classicPath = context.assets->modelPathIn("characters", def->model);
    // When both lookups end at the same file there is no separate 2001 model, and model2001 stays
    // null, which is how drawing knows to do without it.
    if (classicPath != modelPath && std::filesystem::exists(classicPath)) {
        assets->model2001 = loadModelFile(classicPath, context.textures);
        if (assets->model2001) {
            logInfo("character '{}': its 2001 model ({})", name, classicPath.string());
        } else {
            logWarn("character '{}': cannot load its 2001 model {}", name, classicPath.string());
        }
    }
    for (const std::string& file : def->voiceFiles) assets->voiceIds.push_back(soundIdForFile(context, file));
    bool anyTake = false;
    for (const std::string& file : def->voiceFiles) {
        const std::string take = secondTakeName(file);
        // A second take is looked up only if its override file exists. Slots without one get -1,
        // so that both voice lists share their indexes.
        const bool there = !file.empty() && context.assets->overrideSoundPath(take).has_value();
        const int id = there ? soundIdForFile(context, take) : -1;
        anyTake = anyTake || id >= 0;
        assets->voiceTakeIds.push_back(id);
    }
    if (!anyTake) assets->voiceTakeIds.clear();
    for (const std::string& skin : def->skinFiles)
        assets->skins.push_back(context.textures && !skin.empty() ? context.textures->get(skin) : nullptr);
    // Published last, after every step that can fail or throw.
    entries.push_back(assets);
    logInfo("character {}: {} anims, {} voices{}, {} skins", name, def->anims.size(), assets->voiceIds.size(),
            assets->voiceTakeIds.empty() ? "" : " (and their second take)", assets->skins.size());
    return assets;
}

} // namespace vorn::gameplay
