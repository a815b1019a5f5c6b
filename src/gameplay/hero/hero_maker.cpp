#include "gameplay/hero/hero_maker.h"

#include "app/core/log.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/stage/stage_fighters.h"

namespace vorn::gameplay {

// This build has no player-controlled fighter: the player's slot stays without a hero and
// the stage runs without it.
std::unique_ptr<StageHero> makeHero(StageWorld&, const std::shared_ptr<CharacterAssets>& character, gl::Texture*,
                                    int player, const Vec3&, float) {
    logInfo("hero: player {} ({}) gets no hero: this build has no hero fighter", player + 1,
            character && character->def ? character->def->id : std::string("?"));
    return nullptr;
}

} // namespace vorn::gameplay
