#pragma once
// Files that must never be left half-written: the text goes to "<name>.tmp" first, which
// then takes the final name.
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn {

// Creates the folder (with its parents), writes "<path>.tmp", flushes it and renames it over
// path. False with a short reason when any step fails; the old file is then left as it was.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents, std::string& error);

} // namespace vorn
