#pragma once
// Writes what the current OpenGL context's window shows (its current read buffer) as a PNG.
#include <filesystem>

#include "platform/files.h"

namespace vorn {

// True when the file was written; a failure is logged as one. Only a regular file or a new
// one is written: anything else at the path (a pipe, a folder, a device, and a symbolic link
// when links are refused) is left as it is, with a warning.
bool writeScreenshot(const std::filesystem::path& path, platform::Links links = platform::Links::Follow);

} // namespace vorn
