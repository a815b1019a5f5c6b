/*
 * Registers a static function with SDL as an event watch, turns motion and wheel events into a
 * MouseEvent and passes it to the handler; other events go by untouched.
 */
#include "app/device/mouse_watch.h"

#include <SDL.h>

namespace vorn {

MouseWatch::MouseWatch(Handler handler) : handler_(std::move(handler)) { SDL_AddEventWatch(&MouseWatch::watch, this); }

// SDL finds the watch to remove by the same function and pointer that added it.
MouseWatch::~MouseWatch() { SDL_DelEventWatch(&MouseWatch::watch, this); }

int MouseWatch::watch(void* self, SDL_Event* event) {
    auto* w = static_cast<MouseWatch*>(self);
    MouseEvent e;
    if (event->type == SDL_MOUSEMOTION) {
        e.kind = MouseEvent::Kind::Motion;
        e.buttons = event->motion.state;
        e.x = float(event->motion.xrel);
        e.y = float(event->motion.yrel);
    } else if (event->type == SDL_MOUSEWHEEL) {
        e.kind = MouseEvent::Kind::Wheel;
        e.x = float(event->wheel.x);
        e.y = float(event->wheel.y);
        e.flipped = event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED;
    } else {
        return 1;
    }
    if (w->handler_) w->handler_(e);
    return 1;
}

} // namespace vorn
