#include "app/start_states.h"

#include <cstdlib>

#include "app/core/log.h"
#include "app/game/game_context.h"
#include "app/game/game_flow.h"
#include "app/sandbox_state.h"
#include "frontend/state_makers.h"
#include "gameplay/scripts/stage_extras.h"
#include "gameplay/stage/stage_state.h"

namespace vorn {
namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Hero names end up in asset paths, so only the four heroes pass.
bool acceptHero(const std::string& state, const std::string& hero) {
    if (isHeroName(hero)) return true;
    logError("start state '{}': '{}' is not a hero (max, alfred, bruce or lisa)", state, hero);
    return false;
}

void takeFirstSlot(GameContext& ctx, int index, const std::string& hero) {
    ctx.stageIndex = index;
    ctx.players = 1;
    ctx.slots[0].hero = hero;
    ctx.slots[0].active = true;
}

} // namespace

std::unique_ptr<GameState> makeStartState(GameContext& ctx, const std::string& name) {
    if (name == "intro") return makeIntroState();
    if (name == "menu") return makeMenuState();
    if (name == "menu:graphics") return makeGraphicsMenuState(ctx);
    if (name == "credits") return makeCreditsState(ctx);
    if (name == "sandbox") return makeSandboxState();
    if (startsWith(name, "stage:")) {
        std::string rest = name.substr(6);
        std::string hero = "max";
        if (size_t colon = rest.find(':'); colon != std::string::npos) {
            hero = rest.substr(colon + 1);
            rest = rest.substr(0, colon);
        }
        int index = stageIndex(rest);
        if (index < 0) return nullptr;
        if (!acceptHero(name, hero)) return nullptr;
        takeFirstSlot(ctx, index, hero);
        return makeStageState(ctx, rest);
    }
    if (name == "playroom" || startsWith(name, "playroom:")) {
        std::string hero = name.size() > 9 ? name.substr(9) : std::string("max");
        if (!acceptHero(name, hero)) return nullptr;
        takeFirstSlot(ctx, 0, hero);
        return makeStageState(ctx, "playroom");
    }
    if (startsWith(name, "story:")) return makeStoryState(ctx, std::atoi(name.c_str() + 6));
    if (name == "demo_end") return makeDemoEndState(ctx);
    return nullptr;
}

void installStateMakers(GameContext& ctx) {
    ctx.makers.stage = [](GameContext& c, const std::string& stage) { return makeStageState(c, stage); };
    ctx.makers.story = [](GameContext& c, int chapter) { return makeStoryState(c, chapter); };
    ctx.makers.menu = [] { return makeMenuState(); };
    ctx.makers.quitCredits = [](GameContext& c) { return makeQuitCredits(c); };
    ctx.makers.demoEnd = [](GameContext& c) { return makeDemoEndState(c); };
}

} // namespace vorn
