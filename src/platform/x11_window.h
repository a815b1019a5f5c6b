#pragma once
// The few X11 requests the window needs beyond what SDL offers: a display without a window
// manager never grants fullscreen requests or keeps the focus where it was, so the window
// layer acts on the X window itself. Every call does nothing on a window that is not X11.
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::platform {

// An X display connection and a window on it, as SDL reports them (null / 0 when the window
// is not an X11 window).
struct X11Window {
    void* display = nullptr;
    unsigned long window = 0;
    bool valid() const { return display && window; }
};

// Whether a window manager runs on the display (it names its check window on the root).
bool x11WindowManagerRuns(const X11Window& w);

// Maps the window at the bottom of the stacking order and waits for the server.
void x11MapLowered(const X11Window& w);

// The window that holds the keyboard focus now, and how it gives it back.
struct X11Focus {
    unsigned long window = 0;
    int revertTo = 0;
};
X11Focus x11Focus(const X11Window& w);

// Puts the window at the bottom of the stacking order; when that (or the show before it)
// moved the focus to the window, gives it back to `before`. Errors of that request are
// dropped: the window that held the focus may be gone by now, and the default error handler
// would end the process for that.
void x11LowerKeepingFocus(const X11Window& w, const X11Focus& before);

// The size the X server has given the window; false when it cannot be read.
bool x11WindowSize(const X11Window& w, int& width, int& height);

// Gives the window the rectangle itself when the server has not granted it; true when it
// moved or resized the window.
bool x11Grant(const X11Window& w, int x, int y, int width, int height);

// The X window and display of the calling thread's current GLX context (empty without one,
// or when the context is not GLX's).
X11Window x11CurrentGlWindow();

// What the server shows of the window now: rows from the top, 4 bytes (R, G, B, 255) a pixel.
// False when it cannot be read (not mapped, or not wholly on its screen).
// Moves the window to (x, y) on its screen and above the others, and has the server keep what
// is drawn into it, so that it reads back whole while another window covers it.
void x11ShowAt(const X11Window& w, int x, int y);
bool x11WindowPixels(const X11Window& w, int& width, int& height, std::vector<uint8_t>& rgba);

// A Vulkan surface of the window, made through the instance's own vkCreateXlibSurfaceKHR
// (looked up with getInstanceProcAddr): the Vulkan result, and the surface handle on success.
int x11MakeVulkanSurface(const X11Window& w, void* instance, void* getInstanceProcAddr, uint64_t& surface);

// One monitor as RandR reports it: the output's name, the monitor's place on the screen in
// pixels, its size in millimetres and the refresh of its current mode in hertz (0: unknown).
struct X11Monitor {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    int widthMm = 0, heightMm = 0;
    double refresh = 0;
};
// Every monitor of the window's screen; empty without RandR (or without a window).
std::vector<X11Monitor> x11Monitors(const X11Window& w);

} // namespace vorn::platform
