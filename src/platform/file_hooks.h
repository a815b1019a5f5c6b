#pragma once
// The file calls of every loaded module, swapped for replacements that call the C library's
// own function and then tell what the call did. The swap rewrites each module's relocated
// call slots (its global offset table) for the file functions, as the dynamic loader filled
// them; the C library and the dynamic loader themselves are never swapped, so their calls
// among themselves go untraced. Libraries loaded later through dlopen are swapped as they
// come. Slots are never put back.
#include <cstddef>
#include <string>

namespace vorn::platform {

enum class FileEvent : unsigned char {
    Read,       // opened without write intent
    Write,      // opened for writing, or created, or truncated
    Missing,    // asked for and not there (ENOENT, ENOTDIR)
    Attributes, // its attributes read (stat, access ...)
    Listing,    // a folder opened for listing, whatever the outcome
};

// Called after a traced call on the thread that made it: `folder` is the descriptor a
// relative path starts from (AT_FDCWD for the working directory); `path` as the caller gave
// it. The caller's errno is put back after the sink returns.
using FileEventSink = void (*)(FileEvent event, int folder, const char* path);

// The traced functions' names, in the table's order.
std::size_t tracedFunctionCount();
const char* tracedFunctionName(std::size_t i);

// Takes the C library's own functions; false with the name of the first one it lacks (or
// "libc.so.6" when the library is not found), and then nothing may be swapped.
bool resolveFileFunctions(std::string& missing);

// Swaps the slots of every loaded module not yet swapped and returns how many modules have
// been walked so far (whether or not a slot changed). Needs resolveFileFunctions first.
int swapFileCalls(FileEventSink sink);

// The full path of `path` taken from `folder` (AT_FDCWD: the working directory), made as
// the system's full-path call does: "." and ".." folded and doubled slashes merged, no link
// followed. False when it cannot be made or does not fit in `size`.
bool fullPath(int folder, const char* path, char* out, std::size_t size);

} // namespace vorn::platform
