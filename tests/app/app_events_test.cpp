/*
 * Feeds made-up SDL events to handleAppEvent and counts which hooks run: the input hook gets each
 * event, while the screenshot and the pipeline switch answer only to a fresh press of their key.
 */
#include "app/app_events.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vorn;

namespace {

SDL_Event key(SDL_Keycode k, bool repeat = false, Uint32 type = SDL_KEYDOWN) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = k;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

} // namespace

TEST(AppEvents, InputSeesEveryEventThenF12ShootsAndF9Switches) {
    std::vector<Uint32> input;
    std::vector<std::string> shots;
    int switches = 0;
    AppEventHooks hooks;
    hooks.input = [&](const SDL_Event& e) { input.push_back(e.type); };
    hooks.screenshot = [&](const std::string& f) { shots.push_back(f); };
    hooks.switchPipeline = [&] { ++switches; };

    handleAppEvent(key(SDLK_F12), hooks);
    handleAppEvent(key(SDLK_F12, true), hooks); // held down: one shot
    handleAppEvent(key(SDLK_F12, false, SDL_KEYUP), hooks);
    handleAppEvent(key(SDLK_F12), hooks);
    handleAppEvent(key(SDLK_F9), hooks);
    handleAppEvent(key(SDLK_F9, true), hooks);
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    handleAppEvent(added, hooks);

    // Seven events were sent, so repeats and the key release reach the input hook too, though they
    // take no shot.
    EXPECT_EQ(input.size(), 7u);
    EXPECT_EQ(input.back(), Uint32(SDL_CONTROLLERDEVICEADDED));
    ASSERT_EQ(shots.size(), 2u);
    // Characters 4 to 6 of the name hold the shot's number; the test checks the step of one,
    // whatever number the first shot got.
    EXPECT_EQ(std::stoi(shots[1].substr(4, 3)), std::stoi(shots[0].substr(4, 3)) + 1);
    EXPECT_EQ(switches, 1);

    handleAppEvent(key(SDLK_F9), AppEventHooks{}); // no hooks: nothing to call
}
