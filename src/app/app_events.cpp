/*
 * Passes each event to the input hook, then acts on a fresh F12 or F9 press; hooks left empty are
 * skipped.
 */
#include "app/app_events.h"

#include "app/loop_switches.h"

namespace vorn {

void handleAppEvent(const SDL_Event& event, const AppEventHooks& hooks) {
    if (hooks.input) hooks.input(event);
    // Auto-repeats stop here, so holding F12 asks for one screenshot.
    if (event.type != SDL_KEYDOWN || event.key.repeat) return;
    if (event.key.keysym.sym == SDLK_F12) {
        if (hooks.screenshot) hooks.screenshot(nextShotName());
    } else if (event.key.keysym.sym == SDLK_F9) {
        if (hooks.switchPipeline) hooks.switchPipeline();
    }
}

} // namespace vorn
