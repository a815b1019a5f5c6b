#pragma once
// The mouse's motion and wheel as the window's event pump sees them, handed to a callback
// from an event watch (which SDL calls for every event while the main loop pumps, before the
// state's update). Main thread only; the watch lives as long as the object.
#include <cstdint>
#include <functional>

union SDL_Event;

namespace vorn {

struct MouseEvent {
    enum class Kind { Motion, Wheel };
    Kind kind = Kind::Motion;
    uint32_t buttons = 0; // motion: the buttons held, left 1, middle 2, right 4
    float x = 0, y = 0;   // motion: the relative move in pixels; wheel: the amounts
    bool flipped = false; // wheel: the direction is reported flipped
};

class MouseWatch {
public:
    using Handler = std::function<void(const MouseEvent&)>;
    explicit MouseWatch(Handler handler);
    ~MouseWatch();
    MouseWatch(const MouseWatch&) = delete;
    MouseWatch& operator=(const MouseWatch&) = delete;

private:
    static int watch(void* self, SDL_Event* event);
    Handler handler_;
};

} // namespace vorn
