#pragma once
// Writes what the current OpenGL context's window shows (its current read buffer) as a PNG.
#include <filesystem>

namespace vorn {

// True when the file was written; a failure is logged as one.
bool writeScreenshot(const std::filesystem::path& path);

} // namespace vorn
