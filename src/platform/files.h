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

// Why a file was not opened.
enum class OpenRefusal {
    None,       // opened
    Missing,    // nothing at the path (or a symbolic link to nothing)
    Folder,     // a folder is there
    NotRegular, // a pipe, a device or a socket is there
    Link,       // a symbolic link, for a writer that follows none
    Error,      // the system refused (error holds its errno)
};

struct OpenedFile {
    int fd = -1; // close-on-exec, blocking; the caller closes it; -1 when refused
    OpenRefusal refusal = OpenRefusal::None;
    int error = 0; // errno, for Missing and Error

    // Plain words for the refusal: "a folder, not a file", "not a regular file", "a symbolic
    // link: not followed", or the system's text.
    std::string why() const;
};

// Opens an existing regular file for reading, following symbolic links, without ever waiting
// on what is at the path: a folder, a pipe, a device or a socket is refused before it is
// opened (and once more after, should the name have changed in between), so that a reader
// never blocks on a pipe that nobody writes to.
OpenedFile openRegularFile(const std::filesystem::path& path);

// openRegularFile for a reader that opens the file itself (a library that takes a path):
// opens, looks and closes again; the answer's fd is always -1, its refusal None for a
// regular file.
OpenedFile checkRegularFile(const std::filesystem::path& path);

// How a writer meets what is at its path.
enum class WriteMode {
    Replace,   // made when missing, else emptied (only once it is known to be a regular file)
    Append,    // made when missing; every write goes to its end
    Keep,      // made when missing; opened for reading and writing as it is
    CreateNew, // only a name that nothing holds (not even a link) is opened, and made
};
enum class Links {
    Follow, // a symbolic link leads to the file it names
    Refuse, // a symbolic link at the path is refused (one in the folders above is followed)
};
struct WriteOptions {
    WriteMode mode = WriteMode::Replace;
    Links links = Links::Follow;
    unsigned permissions = 0644; // of a file made now, less the umask
};

// The one way the game opens a file to write: a regular file or a new one, never waiting on
// what is at the path. A folder, a pipe, a device or a socket (and, when links are refused,
// a symbolic link) is refused before it is opened, and once more after it was opened without
// blocking, should the name have changed in between; a file is emptied only once it is
// known to be a regular one.
OpenedFile openRegularFileForWriting(const std::filesystem::path& path, const WriteOptions& options = {});

} // namespace vorn::platform
