#include "gameplay/scripts/stage_extras.h"

#include <cstdlib>

#include "app/core/log.h"
#include "gameplay/autoplay/stage_bots.h"
#include "gameplay/enemies/enemy_maker.h"
#include "gameplay/hero/hero_maker.h"
#include "gameplay/replay/input_replay.h"
#include "gameplay/stage/stage_fighters.h"
#include "gameplay/stage/stage_makers.h"
#include "gameplay/stage/stage_replay.h"
#include "gameplay/stage/stage_script.h"

namespace vorn::gameplay {

// No script kind is in this build: every stage gets the base script.
std::unique_ptr<StageScript> makeStageScript(const std::string& name) {
    if (!name.empty()) logInfo("script: '{}' is not in this build; the stage runs without its set pieces", name);
    return std::make_unique<StageScript>();
}

std::unique_ptr<Replay> openStageReplay(GameContext& ctx, const std::string& stageId) {
    return InputReplay::open(ctx, stageId);
}

StageMakers stageMakersOfThisBuild() {
    StageMakers makers;
    makers.heroes.add("", makeHero);
    makers.enemies.add("", createEnemy);
    makers.scripts.add("", makeStageScript);
    makers.replays.add("", openStageReplay);
    makers.autoplays.add("", [](Stage&) -> std::unique_ptr<StageAutoplay> { return std::make_unique<StageBots>(); });
    return makers;
}

} // namespace vorn::gameplay
