/*
 * Fills the table of makers that a stage draws on for its heroes, enemies, script, replay and
 * bots, so the stage code can create them without including their concrete classes.
 */
#include "gameplay/scripts/stage_extras.h"

#include <cstdlib>

#include "app/core/log.h"
#include "gameplay/autoplay/stage_bots.h"
#include "gameplay/enemies/enemy_maker.h"
#include "gameplay/hero/hero_maker.h"
#include "gameplay/replay/input_replay.h"
#include "gameplay/scripts/script_kinds.h"
#include "gameplay/stage/stage_fighters.h"
#include "gameplay/stage/stage_makers.h"
#include "gameplay/stage/stage_replay.h"
#include "gameplay/stage/stage_script.h"

namespace vorn::gameplay {

std::unique_ptr<Replay> openStageReplay(GameContext& ctx, const std::string& stageId) {
    // A null result passes straight through; the stage tests its replay before each use and runs
    // without one.
    return InputReplay::open(ctx, stageId);
}

StageMakers stageMakersOfThisBuild() {
    StageMakers makers;
    makers.heroes.add("", makeHero);
    makers.enemies.add("", makeStageEnemy);
    // Every kind by its name; any other name (none included) gets the base script.
    for (const auto& kind : stageScriptKinds().entries()) makers.scripts.add(kind.name, kind.make, kind.available);
    makers.scripts.add("", makeStageScript);
    makers.replays.add("", openStageReplay);
    // The stage argument is ignored here: the bots are built without it and receive the stage with
    // every step instead.
    makers.autoplays.add("", [](Stage&) -> std::unique_ptr<StageAutoplay> { return std::make_unique<StageBots>(); });
    return makers;
}

} // namespace vorn::gameplay
