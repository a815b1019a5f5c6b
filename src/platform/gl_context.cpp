#include "platform/gl_context.h"

#include <dlfcn.h>

namespace vorn::platform {

bool glContextCurrent() {
    using GetCurrent = void* (*)();
    // Looked up in the libraries already loaded: the game links the GL library, and a
    // process without one has no context either.
    static const auto glx = reinterpret_cast<GetCurrent>(dlsym(RTLD_DEFAULT, "glXGetCurrentContext"));
    static const auto egl = reinterpret_cast<GetCurrent>(dlsym(RTLD_DEFAULT, "eglGetCurrentContext"));
    if (glx && glx()) return true;
    return egl && egl();
}

} // namespace vorn::platform
