#include "gameplay/hero/hero_maker.h"

#include <exception>

#include "app/core/log.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/hero/hero.h"

namespace vorn::gameplay {

// A definition whose hero block cannot be read leaves that player without a hero; the stage
// and the game go on.
std::unique_ptr<StageHero> makeHero(StageWorld& world, const std::shared_ptr<CharacterAssets>& character,
                                    gl::Texture* skin, int player, const Vec3& position, float heading) {
    const std::string name = character && character->def ? character->def->id : std::string("?");
    try {
        return std::make_unique<Hero>(world, character, skin, player, position, heading);
    } catch (const std::exception& e) {
        logError("character '{}': {}", name, e.what());
        return nullptr;
    }
}

} // namespace vorn::gameplay
