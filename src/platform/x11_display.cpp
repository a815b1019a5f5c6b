// The window's pixels, its GLX context's window, a Vulkan surface on it and the monitors of
// its screen: the X11 requests the Vulkan presentation and the monitor query need.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#define VK_NO_PROTOTYPES
#define VK_USE_PLATFORM_XLIB_KHR
#include <vulkan/vulkan.h>

#include "platform/x11_window.h"

namespace vorn::platform {
namespace {

Display* displayOf(const X11Window& w) { return static_cast<Display*>(w.display); }

// Bits above the lowest set one of a channel mask, to shift a pixel's channel down to 8 bits.
uint8_t channel(unsigned long pixel, unsigned long mask) {
    // An empty mask has no set bit, and the search for the lowest one below would never end.
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    int bits = 0;
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
    const unsigned long value = (pixel >> shift) & ((1ul << bits) - 1);
    // Wide channels drop their low bits, narrow ones are stretched to the full range. Mask 0xF800
    // gives shift 11 and 5 bits, so 31 becomes 31 * 255 / 31 = 255 and 16 becomes 131; an 8-bit
    // channel passes unchanged.
    return bits >= 8 ? uint8_t(value >> (bits - 8)) : uint8_t(value * 255 / ((1ul << bits) - 1));
}

} // namespace

// Reads the window back as tightly packed RGBA rows, top row first. The size and the buffer are
// written only once the image is in hand, so a false return leaves the caller's values as they
// were.
bool x11WindowPixels(const X11Window& w, int& width, int& height, std::vector<uint8_t>& rgba) {
    if (!w.valid()) return false;
    Display* display = displayOf(w);
    // Waits until the server has handled the requests already sent on this connection, so the
    // attributes and pixels read next reflect them.
    XSync(display, False);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, w.window, &a) || a.width <= 0 || a.height <= 0 || a.map_state != IsViewable)
        return false;
    // Only a window wholly on its screen can be read.
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, w.window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    // XGetImage on a window that reaches past the screen raises a BadMatch error, which Xlib's
    // default handler answers by ending the process; the edges are compared first to avoid that.
    if (x < 0 || y < 0 || x + a.width > DisplayWidth(display, DefaultScreen(display)) ||
        y + a.height > DisplayHeight(display, DefaultScreen(display)))
        return false;
    XImage* image = XGetImage(display, w.window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return false;
    width = a.width;
    height = a.height;
    rgba.resize(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Four bytes a pixel: in a window 640 wide, the pixel at x 2, y 1 starts at (640 + 2)
            // * 4 = 2568.
            uint8_t* out = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            out[0] = channel(pixel, image->red_mask);
            out[1] = channel(pixel, image->green_mask);
            out[2] = channel(pixel, image->blue_mask);
            // The alpha is set to opaque rather than taken from the pixel, whose spare bits carry
            // no promised value.
            out[3] = 255;
        }
    XDestroyImage(image);
    return true;
}

void x11ShowAt(const X11Window& w, int x, int y) {
    if (!w.valid()) return;
    // The server keeps the window's pixels even where another window comes over it (without a
    // backing store, what a covered part reads back is undefined: black on Xvfb).
    XSetWindowAttributes keep{};
    keep.backing_store = Always;
    XChangeWindowAttributes(displayOf(w), w.window, CWBackingStore, &keep);
    XMoveWindow(displayOf(w), w.window, x, y);
    XRaiseWindow(displayOf(w), w.window);
    // Xlib only queues the calls above; this sends them and waits until the server has processed
    // them.
    XSync(displayOf(w), False);
}

// Returns a VkResult as an int and writes the surface only on VK_SUCCESS. The new surface belongs
// to the caller, who must destroy it before the instance and while the window still exists.
int x11MakeVulkanSurface(const X11Window& w, void* instance, void* getInstanceProcAddr, uint64_t& surface) {
    if (!w.valid() || !instance || !getInstanceProcAddr) return VK_ERROR_INITIALIZATION_FAILED;
    auto getProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(getInstanceProcAddr);
    // VK_NO_PROTOTYPES leaves no function to call directly, so it is looked up through the
    // loader's pointer. The lookup gives null when the instance was made without the Xlib surface
    // extension, reported below as an extension that is not present.
    auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
        getProc(static_cast<VkInstance>(instance), "vkCreateXlibSurfaceKHR"));
    if (!create) return VK_ERROR_EXTENSION_NOT_PRESENT;
    VkXlibSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
    info.dpy = displayOf(w);
    info.window = w.window;
    VkSurfaceKHR made = VK_NULL_HANDLE;
    const VkResult r = create(static_cast<VkInstance>(instance), &info, nullptr, &made);
    if (r == VK_SUCCESS) surface = uint64_t(made);
    return r;
}

std::vector<X11Monitor> x11Monitors(const X11Window& w) {
    std::vector<X11Monitor> out;
    if (!w.valid()) return out;
    Display* display = displayOf(w);
    int event = 0, error = 0;
    if (!XRRQueryExtension(display, &event, &error)) return out;
    const ::Window root = DefaultRootWindow(display);
    // The Current form returns what the server already knows, without the slow probing of the
    // outputs that XRRGetScreenResources may start.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    int count = 0;
    // True asks for active monitors only. The result can be null, which the loop tests along with
    // the count.
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    for (int i = 0; monitors && i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        X11Monitor mon;
        // The server hands out the name as an atom; the text got for it is Xlib's allocation, so
        // it is copied and then freed.
        if (char* name = XGetAtomName(display, m.name)) {
            mon.name = name;
            XFree(name);
        }
        mon.x = m.x;
        mon.y = m.y;
        mon.width = m.width;
        mon.height = m.height;
        mon.widthMm = m.mwidth;
        mon.heightMm = m.mheight;
        // The refresh of the first output's current mode.
        if (resources && m.noutput > 0) {
            if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, m.outputs[0])) {
                // An output with no CRTC shows no picture, so the refresh keeps its default value.
                if (output->crtc)
                    if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
                        // The CRTC tells only the id of its mode; the timings stand in the
                        // screen's mode list. A pixel clock of 148500000 over 2200 * 1125 total
                        // dots gives 60 Hz. Modes with a zero total are skipped, as they would
                        // divide by zero.
                        for (int k = 0; k < resources->nmode; ++k) {
                            const XRRModeInfo& mode = resources->modes[k];
                            if (mode.id == crtc->mode && mode.hTotal && mode.vTotal)
                                mon.refresh = double(mode.dotClock) / (double(mode.hTotal) * double(mode.vTotal));
                        }
                        XRRFreeCrtcInfo(crtc);
                    }
                XRRFreeOutputInfo(output);
            }
        }
        out.push_back(mon);
    }
    // Frees the whole array at once, the output lists inside it included, so nothing in the loop
    // frees a single monitor.
    if (monitors) XRRFreeMonitors(monitors);
    if (resources) XRRFreeScreenResources(resources);
    return out;
}

} // namespace vorn::platform
