/*
 * Tests how applyReadyUpdate installs a downloaded release, by copying a staged sample install
 * into a temporary folder, changing it and comparing its file tree afterwards. Everything the
 * installer goes by lies under .update: ready.json names the version and its lists, the version's
 * folder holds the new files with their manifest and channel file, old holds the previous copies,
 * and apply.json is the journal of an install under way. The tests expect state 0 when there is
 * nothing to install, 1 for an install, 2 for an interrupted one finished, 3 for one refused or
 * failed, and 4 for one put off.
 */
#include "update/outcome.h"

#include <chrono>
#include <csignal>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "update/stage_once.h"
#include "update/update_files.h"
#include "update/updater.h"

using namespace vorn;
using namespace vorn::update;
using vorn::test::LogCapture;
using vorn::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Gives each test its own copy of the staged install to damage, while the expected trees come from
// the shared stagedRelease(). The helpers work on whatever install points to at the time, so a
// test that goes through several cases points it at a fresh copy for each.
class Apply : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test works
        // on an empty copy.
        ASSERT_FALSE(vorn::test::stagedRelease().staged.empty()) << "the sample release was not downloaded";
        install = vorn::test::copyStaged(dir);
    }
    // The install's own executable is the one whose running copies would put the install off.
    UpdateOutcome apply(unsigned long pid = 0) {
        return applyReadyUpdate(install, vorn::test::stagedRelease().source, pid, install / "TheVornRemastered");
    }
    // Empty when the install holds exactly the old release; otherwise the text of the difference,
    // which a failed EXPECT_EQ prints.
    std::string tree() {
        return vorn::test::treeDifference(vorn::test::treeOf(install), vorn::test::stagedRelease().oldTree);
    }
    std::string newTree() {
        return vorn::test::treeDifference(vorn::test::treeOf(install), vorn::test::stagedRelease().newTree);
    }
    // The result of the read and its reason are dropped, so this is only meaningful while a
    // readable ready.json exists.
    UpdateReady ready() {
        UpdateReady r;
        std::string why;
        readReadyFile(vorn::test::readFile(install / ".update/ready.json"), r, why);
        return r;
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next call reads it.
    void setReady(const UpdateReady& r) { std::ofstream(install / ".update/ready.json") << writeReadyFile(r); }

    TempDir dir;
    fs::path install, scratch;
};

} // namespace

TEST_F(Apply, NothingStagedChangesNothingAndClearsALeftoverOldFolder) {
    TempDir other;
    // The false leaves this copy without a staged download. The first run meets no leftovers; the
    // second finds an old folder with no journal or download beside it and must clear it.
    fs::path plain = vorn::test::copyStaged(other, false);
    UpdateOutcome o = applyReadyUpdate(plain, vorn::test::stagedRelease().source, 0, plain / "TheVornRemastered");
    EXPECT_EQ(o.state, 0);
    fs::create_directories(plain / ".update/old/x");
    o = applyReadyUpdate(plain, vorn::test::stagedRelease().source, 0, plain / "TheVornRemastered");
    EXPECT_EQ(o.state, 0);
    EXPECT_FALSE(fs::exists(plain / ".update/old"));
    EXPECT_EQ(vorn::test::treeDifference(vorn::test::treeOf(plain), vorn::test::stagedRelease().oldTree), "");
}

TEST_F(Apply, ADownloadForAnotherInstallIsRemoved) {
    // Each case changes one field of a ready.json that otherwise fits an install of 1.0.0 with
    // 1.1.0 staged. The last version would pass as newer by its leading number, but as a folder
    // under .update it climbs out: .update/9.0.0/../../x is x in the install itself. A mismatch
    // counts as nothing to install, so the state is 0 and not 3.
    struct Case {
        const char* name;
        std::function<void(UpdateReady&)> change;
    } cases[] = {
        {"another product", [](UpdateReady& r) { r.product = "Other"; }},
        {"another installed version", [](UpdateReady& r) { r.from = "0.9.0"; }},
        {"not newer", [](UpdateReady& r) { r.version = "1.0.0"; }},
        {"a version that is a path", [](UpdateReady& r) { r.version = "9.0.0/../../x"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        install = vorn::test::copyStaged(d);
        UpdateReady r = ready();
        c.change(r);
        setReady(r);
        LogCapture log;
        UpdateOutcome o = apply();
        EXPECT_EQ(o.state, 0);
        EXPECT_EQ(o.version, "");
        EXPECT_TRUE(log.contains("is not for this install")) << log.all();
        EXPECT_FALSE(fs::exists(install / ".update"));
        EXPECT_EQ(tree(), "");
    }
}

TEST_F(Apply, ListsAreCheckedBeforeAnythingMoves) {
    // Each case spoils one thing, and message is the part of the outcome's text that shows which
    // check refused it. The lambdas capture by reference, so they act on the install and scratch
    // set for their turn of the loop. The last two cases append a single space, which leaves the
    // JSON's meaning alone and changes only its bytes.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string message;
        bool kept; // the download stays for a later start (what it holds itself is never mended)
    } cases[] = {
        {"a staged file missing", [&] { fs::remove(install / ".update/1.1.0/files/docs/readme.txt"); },
         "the download lacks docs/readme.txt", false},
        {"a removal that climbs out",
         [&] {
             UpdateReady r = ready();
             // This list also differs from the manifest's, yet the message expected is the one
             // about the path: paths are checked before the lists are compared.
             r.remove.push_back("../outside.txt");
             setReady(r);
         },
         "bad path ../outside.txt", false},
        {"a written path that is absolute",
         [&] {
             UpdateReady r = ready();
             r.write.insert(r.write.begin(), "/etc/passwd");
             setReady(r);
         },
         "bad path /etc/passwd", false},
        {"a staged folder that is a link",
         [&] {
             // The files stay reachable through the link with their contents unchanged, so only a
             // check for links can refuse them.
             fs::rename(install / ".update/1.1.0/files/docs", scratch / "staged-docs");
             fs::create_directory_symlink(scratch / "staged-docs", install / ".update/1.1.0/files/docs");
         },
         "bad path docs/readme.txt", false},
        {"attempts that are not a number",
         [&] {
             std::string text = vorn::test::readFile(install / ".update/ready.json");
             // 13 is the length of "attempts": 0 with its quotes. Should the text not be found,
             // replace throws instead of leaving the file as it was.
             text.replace(text.find("\"attempts\": 0"), 13, "\"attempts\": \"0\"");
             std::ofstream(install / ".update/ready.json", std::ios::trunc) << text;
         },
         "ready.json not read: ", false},
        {"a folder of the install that is a link",
         [&] {
             // Here the obstacle is in the install and not in the download, so the download is
             // kept and a later start can use it.
             fs::rename(install / "docs", scratch / "elsewhere");
             fs::create_directory_symlink(scratch / "elsewhere", install / "docs");
         },
         "bad path docs/readme.txt", true},
        {"a staged file changed after its download",
         [&] {
             std::fstream f(install / ".update/1.1.0/files/data/levels.pak",
                            std::ios::in | std::ios::out | std::ios::binary);
             // Overwrites one byte and keeps the file's length, so a comparison of sizes would not
             // notice; opening for both reading and writing keeps the rest of the file.
             f.seekp(1000);
             f.put('#');
         },
         "data/levels.pak is not the file its manifest names", false},
        {"a list that is not the manifest's",
         [&] {
             UpdateReady r = ready();
             // Drops one removal, which would leave a file of the old release behind; the sample's
             // list must not be empty for this.
             r.remove.pop_back();
             setReady(r);
         },
         "its lists are not its manifest's", false},
        {"a staged manifest that is not the signed one",
         [&] { std::ofstream(install / ".update/1.1.0/manifest.json", std::ios::app) << " "; },
         "its manifest is not the one its channel names", false},
        {"a staged channel file that is not signed",
         [&] { std::ofstream(install / ".update/1.1.0/channel.json", std::ios::app) << " "; },
         "its channel file is not signed by a trusted key", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        install = vorn::test::copyStaged(d);
        scratch = d.path();
        c.change();
        // Taken after the change, because one case alters the install's own docs folder. The trees
        // must be equal even where ready.json is removed, so the comparison has to leave out what
        // lies under .update.
        const auto treeBefore = vorn::test::treeOf(install);
        LogCapture log;
        UpdateOutcome o = apply();
        EXPECT_EQ(o.state, 3);
        EXPECT_NE(o.message.find(c.message), std::string::npos) << o.message;
        EXPECT_EQ(vorn::test::treeDifference(vorn::test::treeOf(install), treeBefore), "") << "nothing moved";
        EXPECT_FALSE(fs::exists(install / ".update/apply.json"));
        EXPECT_EQ(fs::exists(install / ".update/ready.json"), c.kept);
        if (c.kept) {
            EXPECT_EQ(ready().attempts, 0) << "the attempt is not counted";
        }
    }
}

TEST_F(Apply, ThreeFailedAttemptsGiveUp) {
    UpdateReady r = ready();
    // Sets the count directly instead of failing three times; at 3 the next start makes no further
    // attempt and drops the download.
    r.attempts = 3;
    setReady(r);
    LogCapture log;
    UpdateOutcome o = apply();
    EXPECT_EQ(o.state, 3);
    EXPECT_EQ(o.message, "gave up");
    EXPECT_TRUE(
        log.contains("update: 1.1.0 failed to install 3 times: its download removed (the game will offer it again)"));
    EXPECT_FALSE(fs::exists(install / ".update"));
    EXPECT_EQ(tree(), "");
}

TEST_F(Apply, AMoveThatFailsIsUndoneAndTheNextStartTriesAgain) {
    // A file where the install needs a folder: the move of data/sub/deep/nëu.txt fails.
    std::ofstream(install / "data/sub") << "in the way";
    // Includes the obstructing file, so the rollback must leave that in place too.
    const auto treeBefore = vorn::test::treeOf(install);
    LogCapture log;
    UpdateOutcome o = apply();
    EXPECT_EQ(o.state, 3);
    EXPECT_NE(o.message.find("cannot move "), std::string::npos) << o.message;
    // Error 20 is ENOTDIR on Linux: a part of the target's path is a file and not a folder.
    EXPECT_NE(o.message.find("(error 20)"), std::string::npos) << o.message;
    EXPECT_TRUE(log.contains(": rolled back")) << log.all();
    EXPECT_EQ(vorn::test::treeDifference(vorn::test::treeOf(install), treeBefore), "");
    EXPECT_FALSE(fs::exists(install / ".update/apply.json"));
    // Unlike a download refused by the checks, an attempt that began to move files is counted,
    // even though it was undone.
    EXPECT_EQ(ready().attempts, 1);
    // Once the way is free, the next start installs it.
    fs::remove(install / "data/sub");
    // Works only if the rollback also put the staged files back where the download had them.
    o = apply();
    EXPECT_EQ(o.state, 1) << o.message;
    EXPECT_EQ(newTree(), "");
}

TEST_F(Apply, ARollbackThatCannotFinishKeepsTheJournalAndThePreviousCopies) {
    // A journal of an install cut off once docs/readme.txt had moved, whose staging folder
    // cannot take the new file back: the previous copy cannot come back either.
    UpdateReady r = ready();
    // The journal lists every file of the release, while the moves below carry out only the one
    // for docs/readme.txt. A rollback therefore has to find out from the disk which entries had
    // moved.
    ApplyJournal j{r.from, r.version, "moving", r.write, r.remove};
    const fs::path files = install / ".update/1.1.0/files";
    fs::create_directories(install / ".update/old/docs");
    fs::rename(install / "docs/readme.txt", install / ".update/old/docs/readme.txt");
    fs::rename(files / "docs/readme.txt", install / "docs/readme.txt");
    fs::remove_all(files / "docs");
    // With a file named docs in the staging folder, the new readme cannot return to
    // files/docs/readme.txt. It goes on filling its place in the install, so the old copy has to
    // wait in .update/old.
    std::ofstream(files / "docs") << "in the way";
    std::ofstream(install / ".update/apply.json") << writeJournal(j);
    // The second start must come to the same result as the first: giving up the journal or the old
    // copy after one failure would lose the only way back.
    for (int start = 0; start < 2; ++start) {
        LogCapture log;
        UpdateOutcome o = apply();
        EXPECT_EQ(o.state, 3);
        EXPECT_EQ(o.message, "the rollback of 1.1.0 is not complete: the journal stays");
        EXPECT_TRUE(fs::exists(install / ".update/apply.json"));
        EXPECT_TRUE(fs::exists(install / ".update/old/docs/readme.txt"));
        EXPECT_EQ(ready().attempts, 0) << "no new attempt";
    }
}

TEST_F(Apply, AJournalWithUnsafeEntriesMovesNothing) {
    // The first pair has a good version with an entry that climbs out; the second has a good
    // entry, but .update/9.0.0/../.. is the install folder itself.
    for (auto [version, entry] :
         {std::pair<std::string, std::string>{"1.1.0", "../../etc/passwd"}, {"9.0.0/../..", "docs/readme.txt"}}) {
        ApplyJournal j{"1.0.0", version, "moving", {entry}, {}};
        std::ofstream(install / ".update/apply.json") << writeJournal(j);
        UpdateOutcome o = apply();
        EXPECT_EQ(o.state, 3);
        // The valid download beside the journal is not installed either: the tree is still the old
        // release.
        EXPECT_EQ(tree(), "");
    }
}

TEST_F(Apply, AJournalThatSaysMovingAfterEveryMoveFinishesTheInstall) {
    // An install that succeeds leaves .update in place with its ready.json, which the next lines
    // rely on.
    ASSERT_EQ(apply().state, 1);
    UpdateReady r = ready();
    // Puts back a journal as it stands when a process ends after its last move but before
    // recording that. The next start must recognise that no move is left and go forward, so the
    // state is 2 and the new tree stays.
    std::ofstream(install / ".update/apply.json") << writeJournal({r.from, r.version, "moving", r.write, r.remove});
    LogCapture log;
    UpdateOutcome o = apply();
    EXPECT_EQ(o.state, 2);
    EXPECT_TRUE(log.contains("update: the install of 1.1.0 had made every move: finished")) << log.all();
    EXPECT_FALSE(fs::exists(install / ".update"));
    EXPECT_EQ(newTree(), "");
}

TEST_F(Apply, TheInstallWaitsForThePreviousProcessAndForNoOtherCopy) {
    // The process that started this one is waited for.
    platform::SpawnResult old = platform::spawnProcess("sleep", {"1"});
    ASSERT_GT(old.pid, 0);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(apply((unsigned long)old.pid).state, 1);
    // Less than the full second that sleep takes, because the child was already running when the
    // clock was read.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(700));
    platform::waitProcess(old.pid);

    // Another copy of the game's executable puts the install off.
    TempDir d;
    fs::path second = vorn::test::copyStaged(d);
    const fs::path game = d / "game";
    // A copy at a path of its own, so that the count by executable finds this process and no other
    // run of the same helper.
    fs::copy_file(VORN_UPDATE_CHILD, game);
    platform::SpawnResult copy = platform::spawnProcess(game.string(), {"sleep", "5"});
    ASSERT_GT(copy.pid, 0);
    // A spawned process may not be running the new executable at once, so the install is tried
    // only when the count shows it.
    ASSERT_TRUE(vorn::test::eventually([&] { return platform::countProcessesOf(game) == 1; }));
    LogCapture log;
    // Uses the second install, as the first one is already updated. The pid is 0, so only the
    // running copy can hold this install back.
    UpdateOutcome o = applyReadyUpdate(second, vorn::test::stagedRelease().source, 0, game);
    ::kill(copy.pid, SIGKILL);
    platform::waitProcess(copy.pid);
    EXPECT_EQ(o.state, 4);
    EXPECT_TRUE(log.contains("update: another copy of the game runs from ")) << log.all();
    EXPECT_EQ(vorn::test::treeDifference(vorn::test::treeOf(second), vorn::test::stagedRelease().oldTree), "");
    EXPECT_EQ(platform::countProcessesOf(game), 0);
}

TEST_F(Apply, MovesNeverReplaceWhatTheyFind) {
    dir.write("a", "a");
    dir.write("b", "b");
    // A plain POSIX rename would silently replace b; moveFile has to throw and leave its contents
    // alone.
    EXPECT_THROW(moveFile(dir / "a", dir / "b"), std::runtime_error);
    EXPECT_EQ(vorn::test::readFile(dir / "b"), "b");
    // The target's missing parent folders are made on the way.
    moveFile(dir / "a", dir / "deep/er/c");
    EXPECT_EQ(vorn::test::readFile(dir / "deep/er/c"), "a");
    EXPECT_FALSE(fs::exists(dir / "a"));
}

TEST_F(Apply, EmptiedFoldersGoDeepestFirstAndFullOnesStay) {
    dir.write("i/x/y/z/f", "f");
    dir.write("i/x/keep", "k");
    fs::remove(dir / "i/x/y/z/f");
    // The list names files that are already gone, and the folders above them are tried from the
    // inside out: z is empty and goes, which empties y, while x still holds keep and stays.
    removeEmptyFolders(dir / "i", {"x/y/z/f"});
    EXPECT_FALSE(fs::exists(dir / "i/x/y"));
    EXPECT_TRUE(fs::exists(dir / "i/x/keep"));
}
