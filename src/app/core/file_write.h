#pragma once
// Writing the files the game makes as it runs (screenshots, the capture's files, diagnostic
// dumps): only into a regular file or a new one. A folder, a pipe, a device or a socket at
// the path, and a symbolic link where the writer follows none, is refused at once and said
// so instead of being written into (or, for a pipe nobody reads, waited on for ever).
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vorn {

enum class FileWrite {
    Written, // the whole of it is in the file
    Refused, // something other than a regular file is at the path; why says what
    Failed,  // the file was opened but not written whole (a full disk); why says why
};

// Writes bytes as the whole of the file at path (made, or emptied first).
FileWrite writeRegularFile(const std::filesystem::path& path, std::string_view bytes, platform::Links links,
                           std::string& why);

// The file opened as a stream (binary), or null with why set and refused telling a refusal
// (something other than a regular file there) from a failure of the system.
std::FILE* openRegularFileStream(const std::filesystem::path& path, const platform::WriteOptions& options,
                                 std::string& why, bool* refused = nullptr);

// Writes a picture as a PNG file: width x height pixels of `channels` bytes (1 to 4), rows
// `stride` bytes apart, the first row the top one unless bottomUp (OpenGL's read-backs). The
// picture goes to a new file beside it that then takes the name (writeFileAtomically), so
// that a failed write leaves the earlier file whole; its folder must exist.
FileWrite writePngFile(const std::filesystem::path& path, int width, int height, int channels,
                       const unsigned char* pixels, int stride, bool bottomUp, platform::Links links, std::string& why);

} // namespace vorn
