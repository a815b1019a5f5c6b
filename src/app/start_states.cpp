/*
 * Connects state names with the functions that make the states. The tables map a name, or a prefix
 * ending in a colon, to a maker, while makeStartState first interprets the names that carry a
 * hero. For those it fills the context's stage index and first slot and then asks the context's
 * table for the plain stage name. That order matters, because the maker gets only the context and
 * the stage id.
 */
#include "app/start_states.h"

#include <cstdlib>

#include "app/core/log.h"
#include "app/game/game_context.h"
#include "app/game/game_flow.h"
#include "app/sandbox_state.h"
#include "frontend/state_makers.h"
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

// The hero isn't part of the name passed on to the table, so it reaches the stage through the
// context. Only slot 0 is written; the others keep what they had.
void takeFirstSlot(GameContext& ctx, int index, const std::string& hero) {
    ctx.stageIndex = index;
    ctx.players = 1;
    ctx.slots[0].hero = hero;
    ctx.slots[0].active = true;
}

// A context without a table gives null, just as an unknown name does.
std::unique_ptr<GameState> fromTable(GameContext& ctx, const std::string& name) {
    return ctx.states ? ctx.states->make(ctx, name) : nullptr;
}

} // namespace

StateTable builtInStates() {
    StateTable t;
    t.add("intro", [](GameContext&, const std::string&) { return makeIntroState(); });
    t.add("menu", [](GameContext&, const std::string&) { return makeMenuState(); });
    t.add("menu:graphics", [](GameContext& c, const std::string&) { return makeGraphicsMenuState(c); });
    t.add("credits", [](GameContext& c, const std::string&) { return makeCreditsState(c); });
    t.add("credits:quit", [](GameContext& c, const std::string&) { return makeQuitCredits(c); });
    t.add("sandbox", [](GameContext&, const std::string&) { return makeSandboxState(); });
    t.add("stage:", [](GameContext& c, const std::string& id) { return makeStageState(c, id); });
    // The table passes on what follows the colon: "story:3" arrives as "3". Text that isn't a
    // number becomes chapter 0.
    t.add("story:", [](GameContext& c, const std::string& chapter) {
        return makeStoryState(c, std::atoi(chapter.c_str()));
    });
    t.add("demo_end", [](GameContext& c, const std::string&) { return makeDemoEndState(c); });
    return t;
}

StateTable gameStates(const AppConfig& config) {
    StateTable t = builtInStates();
    // The build's own states come first: one of a built-in name takes its place.
    for (const auto& e : config.extraStates.entries()) t.add(e.name, e.make, e.available);
    return t;
}

std::unique_ptr<GameState> makeStartState(GameContext& ctx, const std::string& name) {
    // The first colon after the prefix divides stage from hero: "stage:x:lisa" gives "x" and
    // "lisa", and "stage:x" leaves the hero as max. Any further colon becomes part of the hero's
    // name.
    if (startsWith(name, "stage:")) {
        std::string rest = name.substr(6);
        std::string hero = "max";
        if (size_t colon = rest.find(':'); colon != std::string::npos) {
            hero = rest.substr(colon + 1);
            rest = rest.substr(0, colon);
        }
        int index = stageIndex(rest);
        // Both checks come before takeFirstSlot, so a refused name leaves the context as it was.
        if (index < 0) return nullptr;
        if (!acceptHero(name, hero)) return nullptr;
        takeFirstSlot(ctx, index, hero);
        return fromTable(ctx, "stage:" + rest);
    }
    if (name == "playroom" || startsWith(name, "playroom:")) {
        // "playroom:" is nine characters long, so "playroom:lisa" gives "lisa", while "playroom"
        // and a bare "playroom:" both give max.
        std::string hero = name.size() > 9 ? name.substr(9) : std::string("max");
        if (!acceptHero(name, hero)) return nullptr;
        takeFirstSlot(ctx, 0, hero);
        return fromTable(ctx, "stage:playroom");
    }
    // Names the flow uses among its own states are not start states.
    if (name == "credits:quit") return nullptr;
    // The remaining names need no slot set up here and go to the table unchanged.
    return fromTable(ctx, name);
}

} // namespace vorn
