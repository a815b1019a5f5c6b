#pragma once
// Crash handlers and the file-access trace.
#include <filesystem>
#include <string>

namespace vorn {

// Stores the dump path (at most 259 characters kept; "crash.dmp" when empty) and routes
// fatal signals and std::terminate to a handler that logs one line and writes a text
// report (signal, address, backtrace) to that path.
void installCrashHandlers(const std::string& dumpPath);

// Starts the file-access trace into the file VORN_FILE_TRACE names, when it names one.
void installFileTrace();

// Records one read of a file in the trace; nothing when no trace runs.
void traceFileRead(const std::filesystem::path& path);

} // namespace vorn
