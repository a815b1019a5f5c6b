#pragma once
// The sample release downloaded once per test process by the real updater from the local
// HTTPS server: a template of an install folder with 1.1.0 staged, copied afresh for each test
// that installs it.
#include <filesystem>
#include <map>
#include <string>

#include "update/fixture.h"

namespace vorn::test {

struct StagedRelease {
    std::filesystem::path fixture; // server/, install/ (1.0.0, nothing staged), expected/ (1.1.0)
    std::filesystem::path staged;  // an install folder of 1.0.0 with 1.1.0 downloaded
    std::map<std::string, std::string> oldTree, newTree;
    UpdateSource source; // the fixture's source (no server needed to install)
};

// Made at the first call; empty paths when the server or the download failed.
const StagedRelease& stagedRelease();

// A fresh copy of the staged install folder (or of the fixture's plain install) under dir.
std::filesystem::path copyStaged(const TempDir& dir, bool downloaded = true);

} // namespace vorn::test
