// A download or an install cut off at each of its steps (the helper process ends itself there,
// as a crash or a power cut would end it) leaves the old release or the new one once the next
// start has run, never a mix, and loses nothing of the old release.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "update/stage_once.h"
#include "update/update_files.h"

using namespace vorn;
using vorn::test::TempDir;
namespace fs = std::filesystem;

#if VORN_TEST_HOOKS

namespace {

struct ChildRun {
    int exit = -1;
    nlohmann::json result;
};

ChildRun applyRun(const fs::path& install, const std::string& cut) {
    TempDir out;
    ChildRun r;
    std::vector<std::string> env;
    if (!cut.empty()) env.push_back("VORN_UPDATE_CUT_AFTER=" + cut);
    r.exit =
        vorn::test::runChild({"apply", install.string(), vorn::test::testPublicKey(), (out / "r.json").string()}, env);
    if (r.exit == 0) r.result = nlohmann::json::parse(vorn::test::readFile(out / "r.json"));
    return r;
}

ChildRun downloadRun(const fs::path& install, const vorn::test::TestServer& server, const std::string& cut) {
    TempDir out;
    ChildRun r;
    std::vector<std::string> env;
    if (!cut.empty()) env.push_back("VORN_UPDATE_CUT_AFTER=" + cut);
    r.exit = vorn::test::runChild({"download", install.string(), server.url(), vorn::test::testPublicKey(),
                                   vorn::test::testCertificate().cert.string(), (out / "r.json").string()},
                                  env);
    if (r.exit == 0) r.result = nlohmann::json::parse(vorn::test::readFile(out / "r.json"));
    return r;
}

enum class Stands { Old, New, Mixed };

Stands standing(const fs::path& install) {
    const auto t = vorn::test::treeOf(install);
    const auto& s = vorn::test::stagedRelease();
    if (vorn::test::treeDifference(t, s.oldTree).empty()) return Stands::Old;
    if (vorn::test::treeDifference(t, s.newTree).empty()) return Stands::New;
    return Stands::Mixed;
}

// Starts until an install has nothing more to do; the new release must then stand.
void finishInstall(const fs::path& install) {
    for (int start = 0; start < 3 && fs::exists(install / ".update"); ++start) {
        ChildRun r = applyRun(install, "");
        ASSERT_EQ(r.exit, 0);
        ASSERT_TRUE(r.result["state"] == 1 || r.result["state"] == 2) << r.result.dump();
    }
    EXPECT_FALSE(fs::exists(install / ".update"));
    EXPECT_EQ(vorn::test::treeDifference(vorn::test::treeOf(install), vorn::test::stagedRelease().newTree), "");
}

} // namespace

TEST(KilledInstall, EveryCutIsFinishedOrUndoneAtTheNextStart) {
    ASSERT_FALSE(vorn::test::stagedRelease().staged.empty()) << "the sample release was not downloaded";
    int cuts = 0;
    for (const char* step : {"attempt", "journal", "aside", "move", "remove", "moved", "done"}) {
        for (int n = 1; n <= 20; ++n) {
            SCOPED_TRACE(std::string(step) + ":" + std::to_string(n));
            TempDir dir;
            const fs::path install = vorn::test::copyStaged(dir);
            ChildRun cut = applyRun(install, std::string(step) + ":" + std::to_string(n));
            if (cut.exit == 0) break; // the step has fewer passes
            ASSERT_EQ(cut.exit, 3);
            ++cuts;
            // The next start, itself cut once the cut-off install is handled: a rollback leaves
            // the old release whole, a finished one the new release.
            ChildRun next = applyRun(install, "attempt:1");
            ASSERT_TRUE(next.exit == 3 || next.exit == 0) << next.exit;
            const Stands s = standing(install);
            EXPECT_NE(s, Stands::Mixed);
            // Once the last file has moved (the third removal is the last move), the install is
            // finished rather than undone.
            const std::string at = step;
            const bool everyMoveMade = at == "moved" || at == "done" || (at == "remove" && n == 3);
            EXPECT_EQ(s, everyMoveMade ? Stands::New : Stands::Old);
            finishInstall(install);
        }
    }
    EXPECT_GE(cuts, 20);
}

TEST(KilledInstall, ARollbackCutOffIsTakenUpAgain) {
    ASSERT_FALSE(vorn::test::stagedRelease().staged.empty());
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        TempDir dir;
        const fs::path install = vorn::test::copyStaged(dir);
        ASSERT_EQ(applyRun(install, "move:6").exit, 3);
        ChildRun rollback = applyRun(install, "rollback:" + std::to_string(n));
        if (rollback.exit == 0) break;
        ASSERT_EQ(rollback.exit, 3);
        EXPECT_TRUE(fs::exists(install / ".update/apply.json")) << "the journal stays until the rollback is done";
        ChildRun next = applyRun(install, "attempt:1");
        ASSERT_EQ(next.exit, 3);
        EXPECT_EQ(standing(install), Stands::Old);
        finishInstall(install);
    }
}

TEST(KilledDownload, ACutDownloadLeavesTheInstallAloneAndTheNextRunResumesIt) {
    const auto& staged = vorn::test::stagedRelease();
    ASSERT_FALSE(staged.staged.empty());
    vorn::test::TestServer server(staged.fixture / "server");
    ASSERT_TRUE(server.running());
    int cuts = 0;
    for (const char* step : {"part", "object", "lists"}) {
        for (int n = 1; n <= 12; ++n) {
            SCOPED_TRACE(std::string(step) + ":" + std::to_string(n));
            TempDir dir;
            const fs::path install = vorn::test::copyStaged(dir, false);
            ChildRun cut = downloadRun(install, server, std::string(step) + ":" + std::to_string(n));
            if (cut.exit == 0) break;
            ASSERT_EQ(cut.exit, 3);
            ++cuts;
            EXPECT_EQ(standing(install), Stands::Old);
            EXPECT_FALSE(update::pathExists(install / ".update/ready.json"));
            // A start in between installs nothing.
            ChildRun start = applyRun(install, "");
            ASSERT_EQ(start.exit, 0);
            EXPECT_EQ(start.result["state"], 0);
            ChildRun resumed = downloadRun(install, server, "");
            ASSERT_EQ(resumed.exit, 0);
            EXPECT_EQ(resumed.result["state"], 5);
            finishInstall(install);
        }
    }
    EXPECT_GE(cuts, 10);
}

#endif
