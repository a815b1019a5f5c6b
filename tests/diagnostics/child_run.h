#pragma once
// Runs the diagnostics tests' child process (diagnostics_child) and keeps what it printed.
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vorn::test {

struct ChildRun {
    int status = -1; // exit code, or 128 + the signal that ended it
    std::string out, err;
};

inline const std::filesystem::path kChild = std::filesystem::path(VORN_BINARY_DIR) / "bin" / "diagnostics_child";
inline const std::filesystem::path kProbeLibrary = std::filesystem::path(VORN_BINARY_DIR) / "bin" / "libtrace_probe.so";

// Starts the child with the arguments, its output kept in files of `dir`, and waits (a
// minute at most).
ChildRun runChild(const TempDir& dir, const std::vector<std::string>& args);

// The lines of a text.
std::vector<std::string> linesOf(const std::string& text);

} // namespace vorn::test
