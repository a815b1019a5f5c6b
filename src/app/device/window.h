#pragma once
// The one game window with the main OpenGL context: creation from the player's settings,
// display modes, windowed / borderless / exclusive fullscreen, the mouse pointer and the
// event pump. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "app/core/display_mode.h"

namespace vorn {

struct Settings;

// What createWindow is given; the application fills it from the settings.
struct WindowOptions {
    std::string title;
    int width = 1280; // windowed size in points ("windowWidth", "windowHeight")
    int height = 960;
    bool fullscreen = false;
    bool vsync = true;
    int fullscreenWidth = 0; // the exclusive mode asked for; 0 x 0 is the desktop's size
    int fullscreenHeight = 0;
    bool behind = false; // shown behind the other windows without taking the focus
};

// The options the settings ask for, under the title. Behind the other windows when a
// "--screenshot" file was named or VORN_WINDOW_BEHIND is set.
WindowOptions windowOptionsFrom(const Settings& settings, const std::string& title, bool screenshotNamed);

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdlWindow = nullptr;
    bool pointerForced = false; // the pointer stays visible in fullscreen too
    int pointerState = -1;      // last visibility set: -1 unknown, 0 hidden, 1 shown
    SDL_GLContext glContext = nullptr;
    // The context came through EGL (a Wayland window, SDL's offscreen driver): the window's
    // surface is then current on one thread at a time.
    bool egl = false;
    int drawableWidth = 0; // drawable size in pixels; a reading of 0 never overwrites it
    int drawableHeight = 0;
    bool fullscreen = false;
    int fullscreenWidth = 0; // the exclusive mode requested (0 = desktop size)
    int fullscreenHeight = 0;
    int modeWidth = 0; // the exclusive mode in effect; 0 when windowed or borderless
    int modeHeight = 0;
    // Where the window stood before it went fullscreen, to go back to.
    int windowedX = 0, windowedY = 0, windowedWidth = 0, windowedHeight = 0;
    int restoreFixes = 0; // mode re-applications since the last restore (at most 2)

    // The desktop mode of the window's display (display 0 without a window); 0 x 0 when
    // SDL cannot tell.
    DisplayMode desktopSize() const;
    // The display's modes as distinct sizes, widest first, then tallest.
    std::vector<DisplayMode> displayModes() const;

    // Brings the window into the fullscreen state that the fields ask for.
    void applyMode();
    // The display-mode page's switch; switching to windowed keeps the last exclusive size.
    void setFullscreen(bool fullscreen, int width, int height);
    void showMousePointer(bool forced);
    void updateMousePointer();

    using EventHandler = std::function<void(const SDL_Event&)>;
    // Drains the event queue, handing each event to the handler (Alt+Return excepted: it
    // toggles fullscreen here). False when a quit event came.
    bool pumpEvents(const EventHandler& handler);

    void swap();
    void refreshDrawableSize();
};

// The hints for the display, then SDL's video subsystem; used before the window exists.
bool initVideo();

// SDL, the window, the OpenGL context (4.6, 4.5, 4.3, then 3.3 core), GLEW and the debug
// output. False after logging the reason.
bool createWindow(Window& window, const WindowOptions& options);

// A second OpenGL context for the window that shares the objects of the context current on
// the calling thread (the main one), which is current again afterwards. Made on the main
// thread and then used on another. Null when it cannot be made (SDL_GetError tells why).
SDL_GLContext createSharedContext(Window& window);

// A hidden window of one pixel with the window's GL configuration, for a context that must
// be current without the window's surface (in an EGL window, where one thread at a time may
// hold that surface). make(), on the main thread, makes it once; false when it cannot be
// made (SDL_GetError tells why).
struct SpareSurface {
    SDL_Window* sdlWindow = nullptr;
    SpareSurface() = default;
    ~SpareSurface();
    SpareSurface(const SpareSurface&) = delete;
    SpareSurface& operator=(const SpareSurface&) = delete;
    bool make();
};

// Distinct sizes in the order first seen, then widest first and tallest first (stable).
std::vector<DisplayMode> foldDisplayModes(const std::vector<DisplayMode>& modes);

// Where a window goes that must stay out of sight: 200 points right of the rightmost
// display edge, at the topmost display edge (each starting from 0).
struct ScreenPoint {
    int x = 0;
    int y = 0;
};
ScreenPoint offscreenPosition(const std::vector<SDL_Rect>& displayBounds);

// The windowed size from the settings, each side kept within what a display can show;
// the settings keep the player's own values.
DisplayMode saneWindowSize(int width, int height);

} // namespace vorn
