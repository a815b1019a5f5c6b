#pragma once
// The data folder stores files that several paths would hold with the same content once;
// "SHARED.txt" names, for every dropped path, the copy that was kept.
#include <filesystem>
#include <optional>
#include <string>

namespace vorn {

// Rebuilds the process-wide table from dataFolder/"SHARED.txt". Targets that would leave
// the data folder (absolute ones, or ones that climb out with "..") are refused with a warning.
void loadSharedFiles(const std::filesystem::path& dataFolder);

// The stored copy of a path inside the data folder, or nothing.
std::optional<std::filesystem::path> sharedCopyOf(const std::filesystem::path& path);

// The stored copy when there is one, else the path itself.
std::filesystem::path redirectToShared(const std::filesystem::path& path);

// A stored copy, or anything on disk at the path; never throws.
bool fileExists(const std::filesystem::path& path);

// Absolute, lexically normalised, ASCII letters lower-cased; the path's own bytes (no
// conversion, so any name folds, UTF-8 or not).
std::string foldedAbsolutePath(const std::filesystem::path& path);
std::string foldCase(std::string text);
// The path of a UTF-8 text (the bytes as they are: Linux paths are byte strings).
std::filesystem::path pathFromUtf8(const std::string& text);

} // namespace vorn
