/*
 * Maps, stacks, measures and resizes an X11 window, and keeps the input focus where it was. A
 * caller takes x11Focus before a step that may move the focus and hands that snapshot to
 * x11LowerKeepingFocus afterwards. An invalid window makes each public function return early with
 * false, a default or no effect.
 */
#include "platform/x11_window.h"

#include <X11/Xlib.h>

namespace vorn::platform {
namespace {

Display* displayOf(const X11Window& w) { return static_cast<Display*>(w.display); }

// Replaces Xlib's default handler, which would end the process on an error.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

} // namespace

bool x11WindowManagerRuns(const X11Window& w) {
    if (!w.valid()) return false;
    Display* display = displayOf(w);
    // True looks the atom up without creating it; None means that no client has ever named this
    // property on the server.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // One 32-bit unit is enough to see that the property exists. The call also succeeds for an
    // absent property, which then shows as type None.
    bool runs = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type,
                                   &format, &count, &after, &data) == Success &&
                type != None && count > 0;
    if (data) XFree(data);
    return runs;
}

void x11MapLowered(const X11Window& w) {
    if (!w.valid()) return;
    XMapWindow(displayOf(w), w.window);
    XLowerWindow(displayOf(w), w.window);
    XSync(displayOf(w), False);
}

X11Focus x11Focus(const X11Window& w) {
    X11Focus f;
    if (!w.valid()) return f;
    ::Window focus = None;
    int revert = RevertToParent;
    XGetInputFocus(displayOf(w), &focus, &revert);
    f.window = focus;
    f.revertTo = revert;
    return f;
}

void x11LowerKeepingFocus(const X11Window& w, const X11Focus& before) {
    if (!w.valid()) return;
    Display* display = displayOf(w);
    XLowerWindow(display, w.window);
    XSync(display, False);
    const X11Focus now = x11Focus(w);
    // The focus goes back only if this window has gained it since the snapshot; None and
    // PointerRoot are special values, not windows to return it to.
    if (now.window == w.window && before.window != w.window && before.window != None && before.window != PointerRoot) {
        // The earlier window may be gone or hidden by now, which raises an error. Errors arrive
        // later than the request, so XSync must collect them before the previous handler returns.
        XErrorHandler previous = XSetErrorHandler(ignoreXError);
        XSetInputFocus(display, before.window, before.revertTo, CurrentTime);
        XSync(display, False);
        XSetErrorHandler(previous);
    }
}

bool x11WindowSize(const X11Window& w, int& width, int& height) {
    if (!w.valid()) return false;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(displayOf(w), w.window, &a) || a.width <= 0 || a.height <= 0) return false;
    width = a.width;
    height = a.height;
    return true;
}

bool x11Grant(const X11Window& w, int x, int y, int width, int height) {
    if (!w.valid()) return false;
    Display* display = displayOf(w);
    XSync(display, False);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, w.window, &a)) return false;
    // Only the size is compared: a window that already has it is not moved, even when x and y
    // differ.
    if (a.width == width && a.height == height) return false;
    XMoveResizeWindow(display, w.window, x, y, unsigned(width), unsigned(height));
    XSync(display, False);
    return true;
}

} // namespace vorn::platform
