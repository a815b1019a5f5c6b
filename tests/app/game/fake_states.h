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
    int* destroyed_;
};

// Fills the context's makers with states named after what was asked ("stage:stage2").
inline void installRecordingMakers(GameContext& ctx) {
    ctx.makers.stage = [](GameContext&, const std::string& s) { return std::make_unique<NamedState>("stage:" + s); };
    ctx.makers.story = [](GameContext&, int c) { return std::make_unique<NamedState>("story:" + std::to_string(c)); };
    ctx.makers.menu = [] { return std::make_unique<NamedState>("menu"); };
    ctx.makers.quitCredits = [](GameContext&) { return std::make_unique<NamedState>("quit-credits"); };
    ctx.makers.demoEnd = [](GameContext&) { return std::make_unique<NamedState>("demo_end"); };
}

inline std::string waiting(const GameContext& ctx) {
    return ctx.nextState ? static_cast<const NamedState&>(*ctx.nextState).label : std::string("none");
}

} // namespace vorn::test
