// The file-access trace in a child process: a known sequence of file calls against the
// records it leaves, and the switch's failures.
#include <functional>
#include <map>
#include <sys/stat.h>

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

// The switch names a file by mistake (the settings file) or through a link: nothing is
// written over and no link is followed; only an earlier trace is emptied for the new one.
TEST(FileTrace, OnlyAnEarlierTraceIsWrittenOverAndNoLinkIsFollowed) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<fs::path(const TempDir&)> make; // the path the switch names
        const char* warning;                           // empty: the trace starts
    } cases[] = {
        {"the settings file",
         [](const TempDir& d) { return d.write("settings.json", "{\"musicVolume\": 7}\n"); },
         " holds something other than a trace: not written over - not traced"},
        {"a file with a trace's first line and then other text",
         [](const TempDir& d) { return d.write("mixed.txt", "R /etc/passwd\nsomething else\n"); },
         " holds something other than a trace: not written over - not traced"},
        {"a link to a file that does not exist",
         [](const TempDir& d) {
             fs::create_symlink(d / "created-through-the-link.txt", d / "link.txt");
             return d / "link.txt";
         },
         " is a symbolic link: not followed - not traced"},
        {"a link to an earlier trace",
         [](const TempDir& d) {
             fs::create_symlink(d.write("old-trace.txt", "R /a\n"), d / "link.txt");
             return d / "link.txt";
         },
         " is a symbolic link: not followed - not traced"},
        {"a pipe",
         [](const TempDir& d) {
             mkfifo((d / "pipe").c_str(), 0600);
             return d / "pipe";
         },
         " is not a regular file - not traced"},
        {"an earlier trace, cut short by a crash",
         [](const TempDir& d) { return d.write("trace.txt", "R /a/b\nW /a/c\nM /x y\nL /d\nS /e\nQ /f.png\nR /g"); },
         ""},
        {"an empty file", [](const TempDir& d) { return d.write("empty.txt", ""); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path target = c.make(dir);
        const std::map<std::string, std::string> before = [&] {
            std::map<std::string, std::string> files;
            for (const auto& e : fs::directory_iterator(dir.path()))
                if (!e.is_symlink() && e.is_regular_file()) files[e.path().filename()] = vorn::test::readFile(e.path());
            return files;
        }();
        vorn::test::ScopedEnv on("VORN_FILE_TRACE", target.string());
        const auto run = vorn::test::runChild(dir, {"trace", "install", dir.path().string()});
        EXPECT_EQ(run.status, 0) << run.err;
        if (*c.warning) {
            EXPECT_NE(run.err.find("[WARN ] file trace: " + target.string() + c.warning + "\n"), std::string::npos)
                << run.err;
            EXPECT_NE(run.out.find("on 0"), std::string::npos);
            for (const auto& [name, content] : before) EXPECT_EQ(vorn::test::readFile(dir / name), content) << name;
            EXPECT_FALSE(fs::exists(dir / "created-through-the-link.txt"));
        } else {
            EXPECT_NE(run.out.find("on 1"), std::string::npos) << run.err;
            const std::string trace = vorn::test::readFile(target);
            EXPECT_EQ(trace.find("/a/b"), std::string::npos) << "the old trace is gone";
            EXPECT_EQ(trace.rfind("M " + (dir / "after.txt").string() + "\n", 0), 0u)
                << "the new trace from the file's first byte: " << trace.size() << " bytes";
        }
    }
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
