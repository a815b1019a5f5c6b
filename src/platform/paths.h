#pragma once
// File-system locations the operating system knows about.
#include <filesystem>

namespace vorn::platform {

// Full path of the running executable (/proc/self/exe); empty when it cannot be read.
std::filesystem::path executableFile();

// The per-user folder that holds each product's settings folder: "APPDATA" when it is
// set (kept for scripts and tests written against it), else $XDG_CONFIG_HOME, else
// ~/.config; "." when none of them can be told.
std::filesystem::path userConfigFolder();

// The value of an environment variable, or nullptr when it is unset.
const char* env(const char* name);

// True when the variable is set and not empty.
bool envNonEmpty(const char* name);

} // namespace vorn::platform
