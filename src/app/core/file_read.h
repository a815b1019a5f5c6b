#pragma once
// Reading the files that the player or a data folder supplies. Only regular files are read:
// a folder, a device, a pipe or a socket at the path is reported instead of being read
// (or waited on), and a file that is there but cannot be opened is told apart from one
// that is missing.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vorn {

enum class FileRead {
    Read,       // contents hold the whole file
    Missing,    // nothing at the path (or a symbolic link to nothing)
    Unreadable, // something is there that cannot be read; why says what
};

// Reads the whole file at path, following symbolic links. contents is changed only when the
// answer is Read; why is set (a short reason in plain words) for the other two. A file of
// more than maxBytes is Unreadable ("larger than N bytes") and is not read.
FileRead readRegularFile(const std::filesystem::path& path, std::string& contents, std::string& why,
                         size_t maxBytes = SIZE_MAX);

} // namespace vorn
