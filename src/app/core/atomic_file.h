#pragma once
// Files that must never be left half-written: the text goes to a temporary file of its own
// beside the target ("<name>.<6 hex digits>.tmp"), which then takes the final name.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vorn {

// Creates the folder (with its parents), writes the temporary file to the end, flushes it to
// the disk, renames it over path and flushes the folder. False with a short reason when any
// step fails; the old file is then left as it was and the temporary file is removed.
//
// What is at the path is respected: a symbolic link is followed and its target replaced (the
// link stays); only a regular file is replaced, one that this process may read and write
// and that has a write permission at all (a read-only file is left alone, also for root),
// and the new file keeps the old one's permissions and, where allowed, its owner. A folder,
// a device, a pipe, a chain of links that loops, or anything else is refused; so is a
// folder without any write permission (as a read-only file, also for root).
//
// With links refused, a symbolic link at the path is left as it is and nothing is written
// (error: "<path> is a symbolic link: not followed"); the links of its folders are followed.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents, std::string& error,
                         platform::Links links = platform::Links::Follow);

// The same write, for a caller that tells what stood at the path from a failure and that may
// want no folders made (a picture for a name that the player gave).
struct AtomicWriteOptions {
    platform::Links links = platform::Links::Follow;
    bool makeFolders = true; // false: a missing folder is a failure
};
struct AtomicWrite {
    bool written = false;
    // Folder, NotRegular or Link when what stands at the path (or where its links lead) was
    // left alone for what it is; Error for every other failure.
    platform::OpenRefusal refusal = platform::OpenRefusal::None;
    std::string error; // as writeFileAtomically words it
};
AtomicWrite replaceFileAtomically(const std::filesystem::path& path, std::string_view contents,
                                  const AtomicWriteOptions& options);

} // namespace vorn
