#pragma once
// File-system calls whose guarantees differ between systems: durable writes, moves that
// never replace what they find, free space.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::platform {

// Writes the whole of data to the descriptor, going on after short writes and interrupts.
// Returns 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view data);

// Flushes a folder's entries (new, renamed and removed names) to the disk. Returns 0 or an
// errno value.
int syncFolder(const std::filesystem::path& folder);

// Renames from to to, failing with EEXIST when to exists (renameat2 with RENAME_NOREPLACE;
// on a file system without it, a hard link and an unlink, which never replace either), then
// flushes both folders. Returns 0 or an errno value.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Bytes that the current user may still write on the volume that holds path; none when
// the system cannot tell.
std::optional<uint64_t> freeDiskSpace(const std::filesystem::path& path);

// The system's text for an errno value.
std::string errorText(int error);

} // namespace vorn::platform
