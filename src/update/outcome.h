#pragma once
// Installing, at start, a release that an earlier run downloaded and staged in the install
// folder's ".update" folder, under the journal "apply.json": a cut at any moment is finished
// or undone at the next start, and a failed install is tried again, three attempts in all.
#include <filesystem>
#include <string>
#include <vector>

#include "update/sources.h"

namespace vorn::update {

struct UpdateOutcome {
    int state = 0; // 0 nothing installed, 1 installed now, 2 installed at the previous start,
                   // 3 failed or given up, 4 put off (another copy of the game runs)
    std::string version;
    std::string from;
    std::string message;
};

// Installs the release staged in installDir/".update" once the process waitPid (0: none) has
// ended. The staged channel file, its signature and the manifest are checked again against
// the source's keys and every staged file against the manifest before anything moves. While
// another process runs the executable (this process's own, unless told), the install waits
// for a later start. Never throws.
UpdateOutcome applyReadyUpdate(const std::filesystem::path& installDir, const UpdateSource& source,
                               unsigned long waitPid, const std::filesystem::path& executable = {});

// Moves a file, making the target's folders; never replaces an existing target. Throws a
// std::runtime_error "cannot move {} to {} (error {})" when the move fails.
void moveFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Undoes the moves of a cut-off or failed install. False when a move that was needed failed:
// the previous copies are then still in "old" and must stay there.
bool rollBackInstall(const std::filesystem::path& install, const std::filesystem::path& staging,
                     const std::vector<std::string>& write, const std::vector<std::string>& remove);

// Removes the folders that the removed files left empty, deepest first.
void removeEmptyFolders(const std::filesystem::path& install, const std::vector<std::string>& remove);

// The names of the staged release's signed files, beside its "files" folder.
inline constexpr const char* kStagedChannel = "channel.json";
inline constexpr const char* kStagedSignature = "channel.json.sig";
inline constexpr const char* kStagedManifest = "manifest.json";

} // namespace vorn::update
