/*
 * Turns a checkpoint's spawn entry into a live enemy. makeStageEnemy copies the entry into an
 * EnemySpawn and hands it to createEnemy, which picks the class by the character definition's id.
 * A standard exception during construction ends in a log line and a null result.
 */
#include "gameplay/enemies/enemy_maker.h"

#include <exception>

#include "app/core/json_util.h"
#include "app/core/log.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/enemies/boss_cj100.h"
#include "gameplay/enemies/boss_mrdrug.h"
#include "gameplay/enemies/boss_roger.h"
#include "gameplay/enemies/enemy.h"
#include "gameplay/stage/stage_def.h"

namespace vorn::gameplay {

std::unique_ptr<Enemy> createEnemy(StageWorld& world, std::shared_ptr<CharacterAssets> character, gl::Texture* skin,
                                   const EnemySpawn& spawn) {
    // The id is copied out first, since character is moved into the constructor below. An id that
    // matches none of the three names falls through to the plain Enemy.
    const std::string id = character && character->def ? character->def->id : std::string();
    if (id == "roger") return std::make_unique<Roger>(world, std::move(character), skin, spawn);
    if (id == "mrdrug") return std::make_unique<MrDrug>(world, std::move(character), skin, spawn);
    if (id == "cj100") return std::make_unique<Cj100>(world, std::move(character), skin, spawn);
    return std::make_unique<Enemy>(world, std::move(character), skin, spawn);
}

std::unique_ptr<StageEnemy> makeStageEnemy(StageWorld& world, const std::shared_ptr<CharacterAssets>& character,
                                           gl::Texture* skin, const CheckpointEnemy& entry) {
    if (!character || !character->def) return nullptr;
    EnemySpawn spawn;
    spawn.position = entry.pos;
    spawn.facing = entry.dir;
    spawn.life = entry.life;
    spawn.behaviour = entry.behaviour;
    spawn.stupidity = entry.stupidity;
    // Cleared here so that a key named in the catch belongs to this enemy's construction.
    resetJsonKeyTrail();
    try {
        // createEnemy gets its own copy of the pointer, so the catch can still read the
        // definition's id.
        return createEnemy(world, character, skin, spawn);
    } catch (const std::exception& e) {
        const std::string key = takeFailedJsonKey();
        logError("character '{}': {}", character->def->id, key.empty() ? std::string(e.what()) : key + ": " + e.what());
        return nullptr;
    }
}

} // namespace vorn::gameplay
