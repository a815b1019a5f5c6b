#pragma once
// One screen of the game. Exactly one is current; the main loop drives it.
namespace vorn {

struct GameContext;

class GameState {
public:
    virtual ~GameState() = default;
    // Short fixed name used in logs, statistics and the scripted switches.
    virtual const char* name() const = 0;
    virtual void enter(GameContext& ctx) = 0;
    virtual void exit(GameContext& ctx) = 0;
    virtual void update(GameContext& ctx, float dt, float ticks) = 0;
    // Fills the frame's render world, which the main loop has just cleared.
    virtual void render(GameContext& ctx) = 0;
};

} // namespace vorn
