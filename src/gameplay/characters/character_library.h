#pragma once
// What every fighter of one name shares on a stage, loaded once per name per stage.
#include <memory>
#include <string>
#include <vector>

namespace vorn {
struct GameContext;
}
namespace vorn::gl {
class Texture;
}
namespace vorn::scene {
class Model;
}

namespace vorn::gameplay {

struct CharacterDef;

struct CharacterAssets {
    std::shared_ptr<const CharacterDef> def; // never null in a published entry
    std::shared_ptr<scene::Model> model;
    std::vector<int> voiceIds;               // one per voice file, -1 when it failed
    std::vector<int> voiceTakeIds;           // second takes, -1 where none; empty when no slot has one
    std::vector<gl::Texture*> skins;         // one per skin file, null when missing
    std::shared_ptr<scene::Model> model2001; // the model as the 2001 game shipped it, when it differs
    bool clipsPrepared = false;
};

// The per-stage cache of characters by name.
class CharacterLibrary {
public:
    explicit CharacterLibrary(GameContext& ctx) : context(ctx) {}

    // The entry whose definition's id is the name, loading it on first request; null (with
    // the reason logged) when the character cannot be had.
    std::shared_ptr<CharacterAssets> load(const std::string& name);

    GameContext& context;
    std::vector<std::shared_ptr<CharacterAssets>> entries;

private:
    // The model, voices and skins of a read definition; may throw what the files do.
    std::shared_ptr<CharacterAssets> loadAssets(const std::string& name, std::shared_ptr<const CharacterDef> def);
};

// A voice file's second take: "_b" before its last ".", or at its end without one.
std::string secondTakeName(const std::string& file);

} // namespace vorn::gameplay
