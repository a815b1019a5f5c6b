#pragma once
// The file-access trace (VORN_FILE_TRACE names its file): every file the process opens,
// reads the attributes of, lists, or asks for in vain, once each, one line a record:
//   R a file opened for reading        W a file opened for writing (or created, truncated)
//   M a file asked for that is missing S a file's attributes read
//   L a folder listed                  Q a 2001 texture shrunk to a quarter a side
// followed by a blank and the full path. Lines stand in the order they were first made and
// are flushed as written, so the file is complete up to a crash. While it is off nothing is
// swapped and no call pays anything.
#include <filesystem>

namespace vorn {

// Starts the trace when VORN_FILE_TRACE names a file and no trace runs yet: swaps the file
// calls of every module loaded (and of those loaded later) and logs
// "file trace: every file opened or asked for, into {} ({} modules swapped)". The file is
// created, or emptied when it holds an earlier trace; a symbolic link, a file that is not a
// regular one and a file with other content (the settings, a log) are left alone, with a
// warning, and nothing is traced.
void installFileTrace();

// True while the trace file is open.
bool fileTraceOn();

// One record of the given letter; a relative path is taken from the working directory.
// Nothing when the trace is off, the path empty, or the thread is making a record already.
// Paths of the kernel's device, process and system files (/dev, /proc, /sys) make none.
void traceFile(char letter, const char* path);
// `traceFile` with "R", for a reader that reads a file outside the traced calls.
void traceFileRead(const std::filesystem::path& path);
// `traceFile` with the caller's letter.
void traceFileKind(char letter, const std::filesystem::path& path);
// An "L" record of a listing's folder: a pattern whose last component holds "*" or "?" is
// cut at its last separator.
void traceListing(const char* pattern);

} // namespace vorn
