/*
 * Builds one downloaded update per process and hands out copies of it. The first stagedRelease()
 * writes the fixture, runs an Updater on a copy of its install folder and records both file trees;
 * copyStaged() then copies from that result, so tests never change the shared folder.
 */
#include "update/stage_once.h"

#include <thread>

#include "update/updater.h"

namespace vorn::test {
namespace fs = std::filesystem;

const StagedRelease& stagedRelease() {
    // Declared before r, so it is built first and deleted last, after the paths in r are gone.
    static TempDir dir;
    static StagedRelease r = [] {
        StagedRelease s;
        writeFixture(dir.path());
        TestServer server(dir / "server");
        if (!server.running()) return s;
        fs::copy(dir / "install", dir / "staged", fs::copy_options::recursive);
        s.source = testSource(server);
        {
            update::Updater u(s.source, dir / "staged", "stable", "en");
            u.start();
            auto waitWhile = [&](update::UpdaterState st) {
                // At most 3000 waits of 10 ms, about 30 seconds, so a stuck state ends in the
                // check below.
                for (int i = 0; i < 3000 && u.state() == st; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            };
            waitWhile(update::UpdaterState::Checking);
            u.chooseDownload();
            waitWhile(update::UpdaterState::Offered);
            waitWhile(update::UpdaterState::Downloading);
            if (u.state() != update::UpdaterState::Downloaded) return s;
        }
        s.source.baseUrl = "https://127.0.0.1/"; // installing needs no server
        s.fixture = dir.path();
        s.staged = dir / "staged";
        s.oldTree = treeOf(dir / "install");
        s.newTree = treeOf(dir / "expected");
        return s;
    }();
    return r;
}

fs::path copyStaged(const TempDir& dir, bool downloaded) {
    const StagedRelease& s = stagedRelease();
    const fs::path target = dir / "install";
    fs::copy(downloaded ? s.staged : s.fixture / "install", target, fs::copy_options::recursive);
    return target;
}

} // namespace vorn::test
