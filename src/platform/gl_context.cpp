#include "platform/gl_context.h"

#include <dlfcn.h>

#include <atomic>

#include "platform/x11_window.h"

namespace vorn::platform {
namespace {

using GetCurrent = void* (*)();

// The window system's "current context" query, looked up in the libraries already loaded:
// the game links the GL library, and a process without one has no context either. SDL opens
// its EGL library privately (a Wayland or offscreen window), where the process's global
// lookup does not see it: that library is then asked by its name, and only when loaded.
// A query once found keeps its library loaded (the reference of the lookup is held), so
// the address stays good; one not found yet is looked up again at the next call, as the
// window system's library may be opened later.
GetCurrent lookUp(std::atomic<GetCurrent>& found, const char* library, const char* name) {
    if (GetCurrent f = found.load(std::memory_order_acquire)) return f;
    GetCurrent f = reinterpret_cast<GetCurrent>(dlsym(RTLD_DEFAULT, name));
    if (!f) {
        void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
        if (!handle) return nullptr;
        f = reinterpret_cast<GetCurrent>(dlsym(handle, name));
        if (!f) {
            dlclose(handle);
            return nullptr;
        }
        GetCurrent none = nullptr;
        // Another thread's lookup came first: its reference holds the library already.
        if (!found.compare_exchange_strong(none, f, std::memory_order_acq_rel)) dlclose(handle);
        return f;
    }
    found.store(f, std::memory_order_release);
    return f;
}

} // namespace

void* currentGlContext() {
    static std::atomic<GetCurrent> glx{nullptr}, egl{nullptr};
    if (GetCurrent f = lookUp(glx, "libGLX.so.0", "glXGetCurrentContext"))
        if (void* context = f()) return context;
    GetCurrent f = lookUp(egl, "libEGL.so.1", "eglGetCurrentContext");
    return f ? f() : nullptr;
}

bool glContextCurrent() { return currentGlContext() != nullptr; }

X11Window x11CurrentGlWindow() {
    static std::atomic<GetCurrent> display{nullptr}, drawable{nullptr};
    X11Window w;
    GetCurrent getDisplay = lookUp(display, "libGLX.so.0", "glXGetCurrentDisplay");
    GetCurrent getDrawable = lookUp(drawable, "libGLX.so.0", "glXGetCurrentDrawable");
    if (!getDisplay || !getDrawable) return w;
    w.display = getDisplay();
    // A GLXDrawable is an X id, returned where a pointer would be.
    w.window = w.display ? reinterpret_cast<unsigned long>(getDrawable()) : 0;
    if (!w.window) w.display = nullptr;
    return w;
}

} // namespace vorn::platform
