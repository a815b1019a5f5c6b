#pragma once
// The handler that the main loop gives the window's event pump: every event reaches the
// input first (pads and joysticks plugged in or out), then F12 writes a screenshot and F9
// switches to the next render pipeline.
#include <functional>
#include <string>

#include <SDL2/SDL.h>

namespace vorn {

struct AppEventHooks {
    std::function<void(const SDL_Event&)> input;        // Input::handleEvent
    std::function<void(const std::string&)> screenshot; // writeScreenshot to that file
    std::function<void()> switchPipeline;               // the pipeline switch
};

void handleAppEvent(const SDL_Event& event, const AppEventHooks& hooks);

} // namespace vorn
