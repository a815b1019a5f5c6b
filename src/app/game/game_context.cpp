/*
 * Turns state names into states and holds the one that waits to become current. A request by name
 * goes through the state table, and its result, null included, replaces the waiting state. The
 * configuration getters fall back to one shared default, so callers need no null test.
 */
#include "app/game/game_context.h"

#include <algorithm>

#include "app/core/log.h"

namespace vorn {

std::unique_ptr<GameState> StateTable::make(GameContext& ctx, const std::string& name) const {
    // The full name is tried first, with an empty argument; only then is it split. "stage:stage2b"
    // becomes the maker key "stage:", colon included, and the argument "stage2b".
    if (const StateMaker* m = maker(name)) return (*m)(ctx, "");
    const size_t colon = name.find(':');
    if (colon == std::string::npos) return nullptr;
    if (const StateMaker* m = maker(name.substr(0, colon + 1))) return (*m)(ctx, name.substr(colon + 1));
    return nullptr;
}

bool StateTable::knows(const std::string& name) const {
    if (maker(name)) return true;
    const size_t colon = name.find(':');
    return colon != std::string::npos && maker(name.substr(0, colon + 1));
}

const AppConfig& GameContext::build() const {
    static const AppConfig defaults;
    return config ? *config : defaults;
}

// A configured 0 gives 1, and 9 gives 4, the size of the slots array.
int GameContext::maxPlayers() const { return std::clamp(build().maxPlayers, 1, 4); }

const std::vector<GraphicsOption>* GameContext::optionRows() const {
    return build().optionRows.empty() ? nullptr : &build().optionRows;
}

const GraphicsOption* GameContext::detailRow() const {
    const GraphicsOption& row = build().detailRow;
    return row.label.empty() || !row.values ? nullptr : &row;
}

void GameContext::requestNamed(const std::string& name) {
    std::unique_ptr<GameState> next = states ? states->make(*this, name) : nullptr;
    if (!next) {
        logError("state '{}' cannot be made", name);
        // A run that was ending anyway ends as it would have.
        if (!quit) {
            missingState = name;
            quit = true;
        }
    }
    // After a failure this passes null, which also drops a state already waiting.
    requestState(std::move(next));
}

GameContext::~GameContext() = default;

void GameContext::requestState(std::unique_ptr<GameState> next) {
    nextState.reset();
    nextState = std::move(next);
}

} // namespace vorn
