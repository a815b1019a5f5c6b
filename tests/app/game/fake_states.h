/*
 * Gives a GameContext a table of states that do nothing but carry a label, so a test can see which
 * state the game's flow asked for. installRecordingMakers comes first, then the flow call under
 * test, and then waiting reads the label of the queued state.
 */
#pragma once
// Game states that only record what was asked of them.
#include <memory>
#include <string>

#include "app/game/game_context.h"

namespace vorn::test {

struct NamedState : GameState {
    explicit NamedState(std::string n, int* destroyed = nullptr) : label(std::move(n)), destroyed_(destroyed) {}
    ~NamedState() override {
        if (destroyed_) ++*destroyed_;
    }
    const char* name() const override { return label.c_str(); }
    void enter(GameContext&) override {}
    void exit(GameContext&) override {}
    void update(GameContext&, float, float) override {}
    void render(GameContext&) override {}
    std::string label;
    // Optional counter owned by the test; it must outlive the state, whose destructor raises it.
    int* destroyed_;
};

// A state table whose states are named after what was asked ("stage:stage2").
inline const StateTable& recordingStates() {
    static const StateTable table = [] {
        StateTable t;
        t.add("stage:", [](GameContext&, const std::string& s) { return std::make_unique<NamedState>("stage:" + s); });
        t.add("story:", [](GameContext&, const std::string& c) { return std::make_unique<NamedState>("story:" + c); });
        t.add("menu", [](GameContext&, const std::string&) { return std::make_unique<NamedState>("menu"); });
        // The label is not the key here: tests look for quit-credits.
        t.add("credits:quit",
              [](GameContext&, const std::string&) { return std::make_unique<NamedState>("quit-credits"); });
        t.add("demo_end", [](GameContext&, const std::string&) { return std::make_unique<NamedState>("demo_end"); });
        return t;
    }();
    return table;
}

// The context's states become the recording ones.
inline void installRecordingMakers(GameContext& ctx) { ctx.states = &recordingStates(); }

// The cast is unchecked, so the queued state must be a NamedState, as those from the recording
// table are.
inline std::string waiting(const GameContext& ctx) {
    return ctx.nextState ? static_cast<const NamedState&>(*ctx.nextState).label : std::string("none");
}

} // namespace vorn::test
