/*
 * Creates the SDL window with its OpenGL context, moves it between windowed, borderless and
 * exclusive fullscreen, and drains its events. The wanted state lives in the Window's fields:
 * callers set fullscreen and the fullscreen size, then applyMode drives SDL and records the result
 * in the mode and drawable sizes. The settings page, Alt+Return and the exclusive start in
 * createWindow share that path, while a borderless start gets its flag at creation. On X11 the
 * server's own window size overrules SDL's, and the rectangle is set directly where no window
 * manager grants it. The size is read again after window events, and an exclusive mode that was
 * lost is applied again from there.
 */
#include "app/device/window.h"

#include <GL/glew.h>

#include <algorithm>
#include <climits>

#include <SDL2/SDL_syswm.h>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/device/gl_debug.h"
#include "platform/paths.h"
#include "platform/x11_window.h"

namespace vorn {
namespace {

// With this switch set, fullscreen requests are logged and kept in the fields while the window
// itself stays as it is.
bool dryRun() { return switches::set(Switch::FullscreenDryRun); }

// Falls back to display 0 without a window and when SDL answers with a negative index (an error),
// so the result can go straight into the other display calls.
int displayOf(SDL_Window* w) {
    if (!w) return 0;
    int d = SDL_GetWindowDisplayIndex(w);
    return d < 0 ? 0 : d;
}

// 0 x 0 when the mode cannot be read. In applyMode such a desktop matches no real size, so a
// request with both sides above 0 then counts as exclusive.
DisplayMode desktopOf(int display) {
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(display, &m) != 0) return {};
    return {m.w, m.h};
}

// SDL reads these hints while its video subsystem starts, so they have to be set before
// SDL_InitSubSystem or SDL_Init; set later they would have no effect. They matter on Windows
// alone.
void setDisplayHints() {
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
}

// For the log: two modes give "1920x1080, 1280x720", an empty list gives an empty text.
std::string modesText(const std::vector<DisplayMode>& modes) {
    std::string out;
    for (const auto& m : modes) {
        if (!out.empty()) out += ", ";
        out += fmt::format("{}x{}", m.width, m.height);
    }
    return out;
}

// The X11 side of the window as SDL reports it (invalid when the window is not an X11 one).
platform::X11Window x11Of(SDL_Window* w) {
    platform::X11Window x;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks this version against its own before it fills the struct, so it
    // has to be set first.
    SDL_VERSION(&info.version);
    // The subsystem is checked before info.x11 is read, because that member shares a union with
    // the other window systems' data.
    if (w && SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) {
        x.display = info.info.x11.display;
        x.window = info.info.x11.window;
    }
#else
    (void)w;
#endif
    return x;
}

// Shows a window that must not come to the front. On X11 the window is mapped (SDL has
// been told not to activate it), put at the bottom of the stacking order (the counterpart
// of showing it at the bottom of the z-order without activation), and the keyboard focus
// goes back to whoever held it before, should the mapping have moved it (as it does on a
// display without a window manager).
void showBehind(SDL_Window* w) {
    const platform::X11Window x = x11Of(w);
    if (!x.valid()) {
        SDL_ShowWindow(w);
        return;
    }
    if (!platform::x11WindowManagerRuns(x)) {
        // Without a window manager SDL hands the keyboard focus to every window it shows;
        // mapping the window here instead leaves the focus where it is. SDL learns that the
        // window is shown from the map event.
        platform::x11MapLowered(x);
        // Waits until SDL has taken in the map event and dropped the hidden flag: at most 100
        // rounds with about 1 ms of sleep each, so a server that does not answer cannot hang the
        // start.
        for (int i = 0; i < 100 && (SDL_GetWindowFlags(w) & SDL_WINDOW_HIDDEN); ++i) {
            SDL_PumpEvents();
            if (SDL_GetWindowFlags(w) & SDL_WINDOW_HIDDEN) SDL_Delay(1);
        }
        return;
    }
    // The focus has to be read before SDL_ShowWindow: the mapping may move it, and the earlier
    // holder could not be found afterwards.
    const platform::X11Focus before = platform::x11Focus(x);
    SDL_ShowWindow(w);
    platform::x11LowerKeepingFocus(x, before);
    SDL_PumpEvents();
}

struct GlVersion {
    int major, minor;
};

// The size the X server has given the window. SDL reports the size it asked for, which a
// display without a window manager never grants when the request goes through the window
// manager (fullscreen states), so the drawable would be smaller than the frame drawn.
bool x11WindowSize(SDL_Window* w, int& width, int& height) { return platform::x11WindowSize(x11Of(w), width, height); }

// Gives the X window the rectangle itself when the server has not granted it (no window
// manager to act on the fullscreen request or its end).
void x11Grant(SDL_Window* w, const SDL_Rect& r) {
    if (platform::x11Grant(x11Of(w), r.x, r.y, r.w, r.h)) SDL_PumpEvents();
}

} // namespace

// SDL lists a size once for each refresh rate and pixel format; here it remains once. For example
// 1280x720, 1920x1080, 1920x1080, 1920x1200 becomes 1920x1200, 1920x1080, 1280x720. The search
// through the result for each mode is fine for lists this short.
std::vector<DisplayMode> foldDisplayModes(const std::vector<DisplayMode>& modes) {
    std::vector<DisplayMode> out;
    for (const auto& m : modes)
        if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    std::stable_sort(out.begin(), out.end(), [](const DisplayMode& a, const DisplayMode& b) {
        if (a.width != b.width) return a.width > b.width;
        return a.height > b.height;
    });
    return out;
}

// Displays at (0, 0) with 1920 x 1080 and at (1920, -200) with 2560 x 1440 give right = 4480 and
// top = -200, so the window goes to (4680, -200). An empty list gives (200, 0).
ScreenPoint offscreenPosition(const std::vector<SDL_Rect>& displayBounds) {
    int right = 0, top = 0;
    for (const auto& b : displayBounds) {
        right = std::max(right, b.x + b.w);
        top = std::min(top, b.y);
    }
    return {right + 200, top};
}

// Each side is limited by itself, so the proportions may change: 200 x 9000 becomes 320 x 8192.
DisplayMode saneWindowSize(int width, int height) {
    // Smaller than this leaves no room for the 640 x 480 overlay to be read; larger than
    // an 8K display only costs memory for a drawable nobody can see whole.
    return {std::clamp(width, 320, 8192), std::clamp(height, 240, 8192)};
}

// The sizes are copied unchecked; createWindow limits the windowed one through saneWindowSize and
// applyMode looks for the closest fullscreen mode.
WindowOptions windowOptionsFrom(const Settings& s, const std::string& title, bool screenshotNamed) {
    WindowOptions o;
    o.title = title;
    o.width = s.windowWidth;
    o.height = s.windowHeight;
    o.fullscreen = s.fullscreen;
    o.vsync = s.vsync;
    o.fullscreenWidth = s.fullscreenWidth;
    o.fullscreenHeight = s.fullscreenHeight;
    o.behind = screenshotNamed || switches::set(Switch::WindowBehind);
    return o;
}

// The context goes before the window it was made for. Either may be null after a createWindow that
// failed halfway, hence the two checks.
Window::~Window() {
    if (glContext) SDL_GL_DeleteContext(glContext);
    if (sdlWindow) SDL_DestroyWindow(sdlWindow);
    glContext = nullptr;
    sdlWindow = nullptr;
}

DisplayMode Window::desktopSize() const { return desktopOf(displayOf(sdlWindow)); }

// An error from SDL gives a negative count, which skips the loop and yields an empty list; a
// single mode that cannot be read is left out.
std::vector<DisplayMode> Window::displayModes() const {
    int display = displayOf(sdlWindow);
    int n = SDL_GetNumDisplayModes(display);
    std::vector<DisplayMode> all;
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(display, i, &m) == 0) all.push_back({m.w, m.h});
    }
    return foldDisplayModes(all);
}

// SDL's figure is the starting point, and the X server's replaces it where there is one. When
// either side comes out as 0 both old values stay, so width and height belong to the same reading.
void Window::refreshDrawableSize() {
    if (!sdlWindow) return;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(sdlWindow, &w, &h);
    int xw = 0, xh = 0;
    if (x11WindowSize(sdlWindow, xw, xh)) {
        w = xw;
        h = xh;
    }
    if (w > 0 && h > 0) {
        drawableWidth = w;
        drawableHeight = h;
    }
}

void Window::swap() {
    if (sdlWindow) SDL_GL_SwapWindow(sdlWindow);
}

// Reads the requested state from the fields, so callers set those first. It ends windowed,
// exclusive or borderless, the last also serving as the fallback when the exclusive switch fails.
// The drawable size is read again on each of these ways, while modeWidth and modeHeight are above
// 0 only after a successful exclusive switch.
void Window::applyMode() {
    int display = displayOf(sdlWindow);
    DisplayMode desktop = desktopOf(display);
    // A request for the desktop's own size needs no mode switch and goes borderless: on a
    // 1920x1080 desktop, 1920x1080 gives false and 1280x720 gives true. A side of 0 gives false as
    // well.
    bool exclusive = fullscreen && fullscreenWidth > 0 && fullscreenHeight > 0 &&
                     !(fullscreenWidth == desktop.width && fullscreenHeight == desktop.height);
    if (dryRun()) {
        if (!fullscreen) logInfo("window: windowed (dry run)");
        else if (exclusive)
            logInfo("window: fullscreen {}x{} (exclusive; dry run: not switched)", fullscreenWidth, fullscreenHeight);
        else
            logInfo("window: fullscreen at the desktop's {}x{} (borderless; dry run: not switched)", desktop.width,
                    desktop.height);
        refreshDrawableSize();
        return;
    }
    if (!sdlWindow) return;
    // Cleared before the branches, so that the repair in pumpEvents, which needs modeWidth > 0,
    // stays off unless the exclusive branch fills these in again.
    modeWidth = 0;
    modeHeight = 0;
    if (!fullscreen) {
        SDL_SetWindowFullscreen(sdlWindow, 0);
        // The size is set after fullscreen has ended, because SDL lets a fullscreen window follow
        // its display mode instead. A remembered size of 0 means there is no place to go back to,
        // and SDL's own choice stands.
        if (windowedWidth > 0 && windowedHeight > 0) {
            SDL_SetWindowSize(sdlWindow, windowedWidth, windowedHeight);
            SDL_SetWindowPosition(sdlWindow, windowedX, windowedY);
            x11Grant(sdlWindow, SDL_Rect{windowedX, windowedY, windowedWidth, windowedHeight});
        }
        refreshDrawableSize();
        logInfo("window: windowed, {}x{}", drawableWidth, drawableHeight);
        return;
    }
    // From one fullscreen state to another the window passes through windowed first. The rectangle
    // to go back to is saved only when the window was not fullscreen; otherwise the fullscreen
    // rectangle would overwrite it.
    if (SDL_GetWindowFlags(sdlWindow) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) {
        SDL_SetWindowFullscreen(sdlWindow, 0);
        SDL_PumpEvents();
    } else {
        SDL_GetWindowPosition(sdlWindow, &windowedX, &windowedY);
        SDL_GetWindowSize(sdlWindow, &windowedWidth, &windowedHeight);
    }
    if (exclusive) {
        // The refresh rate and pixel format stay 0, which lets SDL prefer the desktop's.
        SDL_DisplayMode want{};
        want.w = fullscreenWidth;
        want.h = fullscreenHeight;
        SDL_DisplayMode closest{};
        // The three calls stop at the first failure. The display mode has to be set on the window
        // before SDL_WINDOW_FULLSCREEN, which switches to the mode stored there.
        bool ok = SDL_GetClosestDisplayMode(display, &want, &closest) != nullptr &&
                  SDL_SetWindowDisplayMode(sdlWindow, &closest) == 0 &&
                  SDL_SetWindowFullscreen(sdlWindow, SDL_WINDOW_FULLSCREEN) == 0;
        if (ok) {
            // The mode really chosen is recorded, not the one asked for: SDL may answer a request
            // for 1270x710 with 1280x720. The drawable is later compared with these values, so the
            // requested size would look like a mismatch.
            modeWidth = closest.w;
            modeHeight = closest.h;
            SDL_PumpEvents();
            SDL_Rect bounds{};
            // Read after the switch, because the display's rectangle changes with its mode. Its
            // corner keeps the window on its own display when that does not start at (0, 0).
            SDL_GetDisplayBounds(display, &bounds);
            x11Grant(sdlWindow, SDL_Rect{bounds.x, bounds.y, closest.w, closest.h});
            refreshDrawableSize();
            // At the start createWindow may call this while the window is still hidden. The
            // detailed report and the size comparison are left out then; createWindow logs the
            // drawn size once the window is shown.
            if (!(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_HIDDEN)) {
                int ww = 0, wh = 0;
                SDL_GetWindowSize(sdlWindow, &ww, &wh);
                SDL_Rect bounds{};
                SDL_GetDisplayBounds(display, &bounds);
                float ddpi = 0;
                if (SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0) ddpi = 0;
                logInfo("window: fullscreen {}x{}@{} (exclusive): window {}x{} points, drawn at {}x{}, display {}x{} "
                        "points, {:.0f} dpi",
                        closest.w, closest.h, closest.refresh_rate, ww, wh, drawableWidth, drawableHeight, bounds.w,
                        bounds.h, ddpi);
                if (drawableWidth != modeWidth || drawableHeight != modeHeight)
                    logWarn("window: drawn at {}x{}, not the mode's {}x{}", drawableWidth, drawableHeight, modeWidth,
                            modeHeight);
            } else {
                logInfo("window: fullscreen {}x{}@{} (exclusive)", closest.w, closest.h, closest.refresh_rate);
            }
            return;
        }
        logWarn("window: no fullscreen mode {}x{} ({}): the desktop's instead", fullscreenWidth, fullscreenHeight,
                SDL_GetError());
        modeWidth = 0;
        modeHeight = 0;
    }
    // Reached for a size of 0, for the desktop's own size and after a failed exclusive switch.
    SDL_SetWindowFullscreen(sdlWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_PumpEvents();
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(display, &bounds);
    x11Grant(sdlWindow, bounds);
    refreshDrawableSize();
    logInfo("window: fullscreen at the desktop's {}x{} (borderless)", drawableWidth, drawableHeight);
}

// The fields are written before applyMode, which reads them, and the pointer comes last because
// its visibility depends on the new state.
void Window::setFullscreen(bool on, int width, int height) {
    fullscreen = on;
    if (on) {
        fullscreenWidth = width;
        fullscreenHeight = height;
    }
    applyMode();
    updateMousePointer();
}

// The wish is stored, so that it still counts when a later mode change updates the pointer.
void Window::showMousePointer(bool forced) {
    pointerForced = forced;
    updateMousePointer();
}

void Window::updateMousePointer() {
    if (!sdlWindow) return;
    bool show = !fullscreen || pointerForced;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    // The visibility is read back from SDL rather than assumed, and pointerState limits the log to
    // real changes. A first reading of "shown" (-1 to 1) is the ordinary start and is not logged.
    int shown = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE ? 1 : 0;
    if (shown != pointerState) {
        if (!(pointerState == -1 && shown == 1))
            logInfo("window: mouse pointer {}", shown ? "shown" : "hidden (fullscreen)");
        pointerState = shown;
    }
}

// A quit event does not end the loop: it reaches the handler as well, and the rest of the queue is
// still drained before false is returned. An empty handler is allowed.
bool Window::pumpEvents(const EventHandler& handler) {
    const int beforeW = drawableWidth, beforeH = drawableHeight;
    bool result = true;
    bool windowEvent = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            result = false;
        } else if (e.type == SDL_WINDOWEVENT) {
            // The drawable's size is read again on these events only: asking the X server
            // every frame costs a round trip each time.
            switch (e.window.event) {
            // A restore opens a new round of up to two mode repairs, then goes on to the size
            // reading like the other events.
            case SDL_WINDOWEVENT_RESTORED: restoreFixes = 0; [[fallthrough]];
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                refreshDrawableSize();
                windowEvent = true;
                break;
            default: break;
            }
        } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)) {
            // The fullscreen size fields stay untouched, so toggling back returns to the same
            // mode. applyMode may queue further events, which this same loop then picks up. The
            // handler does not get this key press, but it does get the release of Return.
            fullscreen = !fullscreen;
            applyMode();
            updateMousePointer();
            continue;
        }
        if (handler) handler(e);
    }
    bool changed = drawableWidth != beforeW || drawableHeight != beforeH;
    if (changed) logInfo("window: drawn at {}x{} now (was {}x{})", drawableWidth, drawableHeight, beforeW, beforeH);
    // Without a new size or a window event there is nothing to repair, and the window's flags need
    // not be read.
    if (!changed && !windowEvent) return result;

    if (sdlWindow && modeWidth > 0 && fullscreen && !switches::set(Switch::RestoreFixOff)) {
        // A hidden or minimised window can report a size that has nothing to do with the mode, so
        // the comparison waits until the window is really shown in fullscreen.
        Uint32 flags = SDL_GetWindowFlags(sdlWindow);
        bool shownFullscreen =
            (flags & SDL_WINDOW_FULLSCREEN) && !(flags & SDL_WINDOW_HIDDEN) && !(flags & SDL_WINDOW_MINIMIZED);
        // With mode 1280x720 and a drawable of 1920x1080 the mode is applied again and
        // restoreFixes goes from 0 to 1. After the second attempt the size is accepted until a
        // restore resets the count. Without this limit a display that refuses the mode could cause
        // a switch on every window event, including those the switch itself brings.
        if (shownFullscreen && (drawableWidth != modeWidth || drawableHeight != modeHeight) && restoreFixes < 2) {
            ++restoreFixes;
            logWarn("window: back in fullscreen drawn at {}x{}, not the mode's {}x{}: the mode applied again",
                    drawableWidth, drawableHeight, modeWidth, modeHeight);
            applyMode();
        }
    }
    return result;
}

SDL_GLContext createSharedContext(Window& window) {
    if (!window.sdlWindow) {
        SDL_SetError("no window");
        return nullptr;
    }
    // SDL shares objects with the context current at the moment of creation, so the caller must
    // have the main context current on this thread.
    SDL_GLContext current = SDL_GL_GetCurrentContext();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext made = SDL_GL_CreateContext(window.sdlWindow);
    // Creating a context makes it current; the error text must survive the calls below.
    std::string error = made ? std::string() : std::string(SDL_GetError());
    // Reset at once, so that contexts created later do not share by accident.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // Puts the caller's context back, bound to this window's surface.
    SDL_GL_MakeCurrent(window.sdlWindow, current);
    // The "%s" keeps percent signs inside the message from being read as format directives.
    if (!made) SDL_SetError("%s", error.c_str());
    return made;
}

SpareSurface::~SpareSurface() {
    if (sdlWindow) SDL_DestroyWindow(sdlWindow);
}

bool SpareSurface::make() {
    if (sdlWindow) return true;
    // The GL attributes still set are the window's: the same configuration, so every
    // context of the window can be current on it.
    sdlWindow = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR);
    return sdlWindow != nullptr;
}

// SDL counts the starts of each subsystem, so the SDL_Init in createWindow does not start video a
// second time. That is why the display hints have to be in place here already.
bool initVideo() {
    setDisplayHints();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logError("SDL_InitSubSystem(video) failed: {}", SDL_GetError());
        return false;
    }
    return true;
}

// The order matters: hints, SDL, GL attributes, window, context, GLEW, then the display mode. On
// failure, whatever was already made stays in `window`, whose destructor releases it.
bool createWindow(Window& window, const WindowOptions& options) {
    setDisplayHints();
    if (options.behind) SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        logError("SDL_Init failed: {}", SDL_GetError());
        return false;
    }

    // SDL picks the window's pixel format from these attributes, so they precede SDL_CreateWindow;
    // the context version is set later, for each attempt.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);

    const bool dry = dryRun();
    // Unlike applyMode, this does not compare with the desktop's size: such a request also starts
    // hidden, and applyMode then makes it borderless.
    const bool exclusive = options.fullscreen && options.fullscreenWidth > 0 && options.fullscreenHeight > 0;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    // An exclusive window stays hidden until its mode is set, while a borderless one is created in
    // its final state. In a dry run neither flag is added and the window starts windowed.
    if (!dry && options.fullscreen) flags |= exclusive ? SDL_WINDOW_HIDDEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
    int x = int(SDL_WINDOWPOS_CENTERED), y = int(SDL_WINDOWPOS_CENTERED);
    const bool behindWindowed = options.behind && !options.fullscreen;
    if (behindWindowed) {
        flags |= SDL_WINDOW_HIDDEN;
        // With WindowOnscreen set the window keeps its centred position and is still shown behind
        // the others.
        if (!switches::set(Switch::WindowOnscreen)) {
            std::vector<SDL_Rect> bounds;
            for (int d = 0, n = SDL_GetNumVideoDisplays(); d < n; ++d) {
                SDL_Rect r{};
                if (SDL_GetDisplayBounds(d, &r) == 0) bounds.push_back(r);
            }
            ScreenPoint p = offscreenPosition(bounds);
            x = p.x;
            y = p.y;
        }
    }

    DisplayMode size = saneWindowSize(options.width, options.height);
    if (size.width != options.width || size.height != options.height)
        logWarn("window: the settings' size {}x{} is out of range: {}x{} used", options.width, options.height,
                size.width, size.height);
    window.sdlWindow = SDL_CreateWindow(options.title.c_str(), x, y, size.width, size.height, flags);
    if (!window.sdlWindow) {
        logError("SDL_CreateWindow failed: {}", SDL_GetError());
        return false;
    }
    {
        // A window made fullscreen goes back to the size asked for, centred.
        SDL_Rect b{};
        SDL_GetDisplayBounds(displayOf(window.sdlWindow), &b);
        // Tells the centring placeholder from a real coordinate. On a 1920x1080 display at (0, 0),
        // a 1280x960 window gets (320, 60); a window placed offscreen remembers that position
        // instead.
        bool centred = x == int(SDL_WINDOWPOS_CENTERED);
        window.windowedX = centred ? b.x + (b.w - size.width) / 2 : x;
        window.windowedY = centred ? b.y + (b.h - size.height) / 2 : y;
        window.windowedWidth = size.width;
        window.windowedHeight = size.height;
    }
    if (options.behind) showBehind(window.sdlWindow);

    // Copied before applyMode runs, as that reads the request from the window and not from the
    // options.
    window.fullscreen = options.fullscreen;
    window.fullscreenWidth = options.fullscreenWidth;
    window.fullscreenHeight = options.fullscreenHeight;

    DisplayMode desktop = window.desktopSize();
    logInfo("window: display {}x{}, modes {}", desktop.width, desktop.height, modesText(window.displayModes()));

    // Tried from newest to oldest until the driver grants one: with 4.5 at most, 4.6 fails and 4.5
    // is taken. The end pointers below count the entries by hand (4 and 1), so a changed list
    // needs a changed count.
    static const GlVersion all[] = {{4, 6}, {4, 5}, {4, 3}, {3, 3}};
    static const GlVersion only33[] = {{3, 3}};
    const bool just33 = switches::set(Switch::Gl33);
    const GlVersion* begin = just33 ? only33 : all;
    const GlVersion* end = just33 ? only33 + 1 : all + 4;
    std::string lastError;
    for (const GlVersion* v = begin; v != end && !window.glContext; ++v) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v->major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v->minor);
        window.glContext = SDL_GL_CreateContext(window.sdlWindow);
        if (!window.glContext) {
            // Kept for the final error line, since the single failures are logged at debug level.
            lastError = SDL_GetError();
            logDebug("window: no OpenGL {}.{} core context ({})", v->major, v->minor, lastError);
        }
    }
    if (!window.glContext) {
        logError("OpenGL 3.3 core context not available: {}", lastError);
        return false;
    }

    // Has to be set before glewInit, which otherwise may leave out functions whose extension a
    // core context does not list in the old way. glewInit itself needs the context created above
    // to be current.
    glewExperimental = GL_TRUE;
    GLenum glew = glewInit();
    // GLEW asks for the extension string the pre-core way, which a core context answers
    // with an error that nobody else should see.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {}
    // Under EGL (a Wayland window, or SDL's offscreen driver) there is no GLX display: GLEW
    // has then loaded every GL function and fails only on GLX's own, which the game never
    // calls.
    if (glew == GLEW_ERROR_NO_GLX_DISPLAY) {
        logDebug("window: an EGL context (no GLX display): GL's functions loaded, GLX's not needed");
        glew = GLEW_OK;
        window.egl = true;
    }
    if (glew != GLEW_OK) {
        logError("glewInit failed: {}", reinterpret_cast<const char*>(glewGetErrorString(glew)));
        return false;
    }

    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);

    // KHR_debug is preferred, with the older ARB extension as the second choice; without either
    // there is no callback. Synchronous output runs the callback inside the GL call that caused
    // the message, so a breakpoint there shows the caller.
    if (GLEW_KHR_debug) {
        glEnable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(glDebugCallback, nullptr);
    } else if (GLEW_ARB_debug_output) {
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_ARB);
        glDebugMessageCallbackARB(glDebugCallback, nullptr);
    }

    // glGetString may answer null, which must not reach the formatter as a C string.
    auto glText = [](GLenum what) {
        const GLubyte* s = glGetString(what);
        return s ? reinterpret_cast<const char*>(s) : "";
    };
    logInfo("OpenGL {} | {} | GLSL {}", glText(GL_VERSION), glText(GL_RENDERER), glText(GL_SHADING_LANGUAGE_VERSION));

    // The window is shown after applyMode, so an exclusive mode is already set when it appears,
    // and the drawable is read again because showing can change its size.
    if (options.fullscreen && (exclusive || dry)) {
        window.applyMode();
        SDL_ShowWindow(window.sdlWindow);
        SDL_PumpEvents();
        window.refreshDrawableSize();
        if (exclusive && !dry) logInfo("window: drawn at {}x{}", window.drawableWidth, window.drawableHeight);
    }
    // This window has been fullscreen since its creation, so applyMode is not needed; what remains
    // is the X11 rectangle and the log line.
    if (options.fullscreen && !exclusive && !dry) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(displayOf(window.sdlWindow), &bounds) == 0) x11Grant(window.sdlWindow, bounds);
    }
    // The windowed start passes through neither branch above and gets its first drawable size
    // here.
    window.refreshDrawableSize();
    if (options.fullscreen && !exclusive && !dry)
        logInfo("window: fullscreen at the desktop's {}x{} (borderless)", window.drawableWidth, window.drawableHeight);
    window.updateMousePointer();
    return true;
}

} // namespace vorn
