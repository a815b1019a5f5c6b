// The file-access trace in a child process: a known sequence of file calls against the
// records it leaves, and the switch's failures.
#include <gtest/gtest.h>

#include "diagnostics/child_run.h"

namespace {

using vorn::test::TempDir;

TEST(FileTrace, RecordsAKnownSequenceOnceEachInOrder) {
    TempDir dir;
    const std::string trace = (dir / "trace.txt").string();
    vorn::test::ScopedEnv on("VORN_FILE_TRACE", trace);
    const std::string d = (dir / "d").string();
    const auto run = vorn::test::runChild(dir, {"trace", "sequence", d, vorn::test::kProbeLibrary.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("[info ] file trace: every file opened or asked for, into " + trace + " ("),
              std::string::npos)
        << run.out;
    const std::vector<std::string> expected = {
        "R " + d + "/a.bin",             // read twice, with seeks: one line
        "W " + d + "/a.bin",             // then opened for writing
        "M " + d + "/missing.bin",       // an open of a file that is not there
        "S " + d + "/b.txt",             // stat
        "M " + d + "/nothere.txt",       // stat of a file that is not there
        "M " + d + "/b.txt/inside",      // a file taken for a folder
        "L " + d + "/pictures",          // opendir; a folder opened for writing made nothing
        "W " + d + "/sub/new.txt",       // relative to the working directory
        "R " + d + "/sub/rel.txt",       // "./../sub//rel.txt" folded; /dev and /proc left out
        "R " + d + "/c.txt",             // std::ifstream
        "S " + d + "/sub/rel.txt",       // std::filesystem::exists
        "L " + d + "/sub",               // std::filesystem::directory_iterator
        "L " + d,                        // a folder opened as such
        "R " + d + "/at.txt",            // openat relative to that folder
        "Q " + d + "/textures/wall.png", // the caller's own letter; the pattern's listing is not new
        "R " + d + "/thread.txt",        // from another thread
        "R " + d + "/probe.txt",         // from a library loaded later, through its own dependency
    };
    EXPECT_EQ(vorn::test::linesOf(vorn::test::readFile(trace)), expected);
}

TEST(FileTrace, AFileThatCannotBeWrittenLeavesTheTraceOff) {
    TempDir dir;
    const std::string target = (dir / "no-such-folder" / "trace.txt").string();
    vorn::test::ScopedEnv on("VORN_FILE_TRACE", target);
    const auto run = vorn::test::runChild(dir, {"trace", "install", dir.path().string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("[WARN ] file trace: cannot write " + target + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("on 0"), std::string::npos);
    EXPECT_EQ(run.out.find("file trace: every file"), std::string::npos);
}

TEST(FileTrace, UnsetOrEmptyMeansNoTraceAndNoLine) {
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        TempDir dir;
        vorn::test::ScopedEnv off("VORN_FILE_TRACE", value ? std::optional<std::string>(value) : std::nullopt);
        const auto run = vorn::test::runChild(dir, {"trace", "install", dir.path().string()});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "on 0\n");
        EXPECT_EQ(run.err, "");
    }
}

} // namespace
