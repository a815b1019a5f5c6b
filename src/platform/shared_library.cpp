/*
 * Holds at most one dlopen handle, released on reopening and destruction, so addresses from
 * symbol() must not be used after that.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace vorn::platform {

bool SharedLibrary::open(const std::string& name) {
    close();
    // RTLD_NOW makes unresolved functions fail here instead of at their first call.
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        error_ = e ? e : "?";
    }
    return handle_ != nullptr;
}

void SharedLibrary::close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

void* SharedLibrary::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

} // namespace vorn::platform
