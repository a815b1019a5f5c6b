#pragma once
// Files that must never be left half-written: the text goes to a temporary file of its own
// beside the target ("<name>.<6 hex digits>.tmp"), which then takes the final name.
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn {

// Creates the folder (with its parents), writes the temporary file to the end, flushes it to
// the disk, renames it over path and flushes the folder. False with a short reason when any
// step fails; the old file is then left as it was and the temporary file is removed.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents, std::string& error);

} // namespace vorn
