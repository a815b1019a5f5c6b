#pragma once
// What the stage gets from the libraries above it: heroes, enemies, its script, its
// replay and its bots. The application fills the tables once at start-up and hands them to the stage
// through the GameContext; a name without a maker, a maker that answers null, or no tables
// at all mean the stage runs without that thing.
#include <functional>
#include <memory>
#include <string>

#include "app/core/maker_table.h"
#include "app/core/math.h"

namespace vorn {
struct GameContext;
}
namespace vorn::gl {
class Texture;
}

namespace vorn::gameplay {

struct StageWorld;
struct CharacterAssets;
struct CheckpointEnemy;
class StageHero;
class StageEnemy;
class StageScript;
class Replay;
class Stage;
class StageAutoplay;

// A hero for a player slot at a position and heading.
using HeroMaker =
    std::function<std::unique_ptr<StageHero>(StageWorld&, const std::shared_ptr<CharacterAssets>&, gl::Texture* skin,
                                             int player, const Vec3& position, float heading)>;
// The enemy of the character's kind at the spawn's place, with its life, behaviour and stupidity.
using EnemyMaker = std::function<std::unique_ptr<StageEnemy>(StageWorld&, const std::shared_ptr<CharacterAssets>&,
                                                             gl::Texture* skin, const CheckpointEnemy& spawn)>;
// The script kind of that name.
using ScriptMaker = std::function<std::unique_ptr<StageScript>(const std::string& name)>;
// The replay that plays back or records this stage; null when neither is asked.
using ReplayMaker = std::function<std::unique_ptr<Replay>(GameContext&, const std::string& stageId)>;
// The bots of a stage that plays itself.
using AutoplayMaker = std::function<std::unique_ptr<StageAutoplay>(Stage&)>;

struct StageMakers {
    // By hero name; the entry "" makes every hero without an entry of its own.
    MakerTable<HeroMaker> heroes;
    // By character name; the entry "" makes every enemy without an entry of its own.
    MakerTable<EnemyMaker> enemies;
    // By script name; the entry "" answers every name without an entry of its own.
    MakerTable<ScriptMaker> scripts;
    // The entry "" opens the stage's replay.
    MakerTable<ReplayMaker> replays;
    // The entry "" makes the bots of a stage that plays itself.
    MakerTable<AutoplayMaker> autoplays;

    // The maker of that name, else the table's "" entry, else null.
    template <class Maker>
    static const Maker* pick(const MakerTable<Maker>& table, const std::string& name) {
        if (const Maker* m = table.maker(name)) return m;
        return table.maker("");
    }
};

} // namespace vorn::gameplay
