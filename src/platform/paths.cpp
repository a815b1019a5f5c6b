/*
 * Works out where the program and the user's settings live from the environment, /proc and the
 * user database; nothing is cached, so a changed variable shows on the next call.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace vorn::platform {

std::filesystem::path executableFile() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return p;
}

const char* env(const char* name) { return std::getenv(name); }

bool envNonEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

std::filesystem::path userConfigFolder() {
    if (const char* a = std::getenv("APPDATA")) return std::filesystem::path(a);
    if (envNonEmpty("XDG_CONFIG_HOME")) return std::filesystem::path(std::getenv("XDG_CONFIG_HOME"));
    if (envNonEmpty("HOME")) return std::filesystem::path(std::getenv("HOME")) / ".config";
    // Without HOME, the password entry of the real user id can still name a home folder; the path
    // copies it at once, as getpwuid's storage is reused by later calls.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return std::filesystem::path(pw->pw_dir) / ".config";
    return std::filesystem::path(".");
}

} // namespace vorn::platform
