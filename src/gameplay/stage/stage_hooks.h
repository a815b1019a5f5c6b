#pragma once
// The makers through which the stage gets the things that are built above it: heroes,
// enemies, its script and its replay. The application installs the makers of this build
// once at start-up; a maker that is not installed, or that answers null, means the stage
// runs without that thing.
#include <functional>
#include <memory>
#include <string>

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

struct StageHooks {
    // A hero for a player slot at a position and heading.
    std::function<std::unique_ptr<StageHero>(StageWorld&, const std::shared_ptr<CharacterAssets>&, gl::Texture* skin,
                                             int player, const Vec3& position, float heading)>
        makeHero;
    // The enemy of the character's kind at the spawn's place, with its life, behaviour and stupidity.
    std::function<std::unique_ptr<StageEnemy>(StageWorld&, const std::shared_ptr<CharacterAssets>&, gl::Texture* skin,
                                              const CheckpointEnemy& spawn)>
        makeEnemy;
    // The script kind of that name; the base script for a name no kind has.
    std::function<std::unique_ptr<StageScript>(const std::string& name)> makeScript;
    // The replay that plays back or records this stage; null when neither is asked.
    std::function<std::unique_ptr<Replay>(GameContext&, const std::string& stageId)> openReplay;
};

const StageHooks& stageHooks();
void installStageHooks(StageHooks hooks);

} // namespace vorn::gameplay
