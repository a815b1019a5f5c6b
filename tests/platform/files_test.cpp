/*
 * Checks that opening, checking and mapping a data file accept regular files only and refuse the
 * rest at once with a reason. A small folder with a file, links, a subfolder and pipes is built
 * for each test, and tables say what each name in it must lead to. Reading comes first, then
 * writing in each mode with links followed or refused, then memory mapping. Elapsed time is
 * checked as well, since a wrong open of a pipe shows up as waiting.
 */
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/mapped_file.h"
#include "support/test_support.h"

using namespace vorn::platform;
namespace fs = std::filesystem;

namespace {

// A folder holding one of each thing a data file's name may lead to. The pipes have nobody
// at their other end: a reader or writer that opened one the usual way would wait for ever.
struct Things {
    vorn::test::TempDir dir;
    Things() {
        // Two bytes, which the reads and the mapping below count on.
        dir.write("file.json", "{}");
        fs::create_symlink(dir / "file.json", dir / "link.json");
        // The target is never created here, so a test can tell whether a write went through the
        // link and made it.
        fs::create_symlink(dir / "nowhere.json", dir / "dangling.json");
        fs::create_directories(dir / "folder");
        EXPECT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
        fs::create_symlink(dir / "pipe", dir / "pipelink");
    }
};

// One name in the folder and what opening it for reading must answer. The text in why needs only
// to occur in the reported reason, so the empty one matches whatever is reported.
struct Case {
    const char* name;
    OpenRefusal refusal;
    const char* why;
};

const Case kCases[] = {
    {"file.json", OpenRefusal::None, ""},
    {"link.json", OpenRefusal::None, ""},
    {"missing.json", OpenRefusal::Missing, "No such file"},
    {"dangling.json", OpenRefusal::Missing, "No such file"},
    {"folder", OpenRefusal::Folder, "a folder, not a file"},
    {"pipe", OpenRefusal::NotRegular, "not a regular file"},
    {"pipelink", OpenRefusal::NotRegular, "not a regular file"},
    {"file.json/below", OpenRefusal::Error, "Not a directory"},
};

// The steady clock does not jump when the system time is set, so the bounds below stay meaningful.
double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

TEST(OpenRegularFile, ReadsOnlyRegularFilesAndNeverWaitsOnAPipe) {
    Things t;
    const auto t0 = std::chrono::steady_clock::now();
    for (const Case& c : kCases) {
        const OpenedFile f = openRegularFile(t.dir / c.name);
        EXPECT_EQ(f.refusal, c.refusal) << c.name;
        // A descriptor is handed out exactly when nothing was refused, and the caller then has to
        // close it.
        EXPECT_EQ(f.fd >= 0, c.refusal == OpenRefusal::None) << c.name;
        EXPECT_NE(f.why().find(c.why), std::string::npos) << c.name << ": " << f.why();
        if (f.fd >= 0) {
            char buffer[8];
            EXPECT_EQ(::read(f.fd, buffer, sizeof buffer), 2) << c.name;
            ::close(f.fd);
        }
        // The check gives the same verdict as the open but leaves no descriptor to close.
        const OpenedFile checked = checkRegularFile(t.dir / c.name);
        EXPECT_EQ(checked.refusal, c.refusal) << c.name;
        EXPECT_EQ(checked.fd, -1) << c.name;
    }
    EXPECT_EQ(openRegularFile("/dev/zero").refusal, OpenRefusal::NotRegular);
    // An open that blocked for good would never get here; the bound catches one that waits a while
    // and then gives up.
    EXPECT_LT(secondsSince(t0), 5.0);
}

TEST(OpenRegularFile, WritesOnlyRegularFilesEmptyingThemUnlessAppending) {
    Things t;
    const auto t0 = std::chrono::steady_clock::now();
    for (const Case& c : kCases) {
        // Opening these for writing creates them, "dangling.json" by making the file its link
        // points to, so the refusal in the table holds for reading only.
        if (c.refusal == OpenRefusal::Missing) continue; // made below
        const OpenedFile f = openRegularFileForWriting(t.dir / c.name, {WriteMode::Append});
        EXPECT_EQ(f.refusal, c.refusal) << c.name;
        if (f.fd >= 0) ::close(f.fd);
    }
    // The refused pipe must still be a pipe and not have been replaced by a file.
    EXPECT_TRUE(fs::is_fifo(t.dir / "pipe"));
    EXPECT_EQ(openRegularFileForWriting("/dev/null").refusal, OpenRefusal::NotRegular);
    EXPECT_LT(secondsSince(t0), 5.0);

    OpenedFile added = openRegularFileForWriting(t.dir / "file.json", {WriteMode::Append});
    ASSERT_GE(added.fd, 0);
    EXPECT_EQ(::write(added.fd, "x", 1), 1);
    ::close(added.fd);
    EXPECT_EQ(vorn::test::readFile(t.dir / "file.json"), "{}x");
    // With no options given, links are followed and the file behind them is emptied.
    OpenedFile emptied = openRegularFileForWriting(t.dir / "link.json");
    ASSERT_GE(emptied.fd, 0);
    ::close(emptied.fd);
    EXPECT_EQ(vorn::test::readFile(t.dir / "file.json"), "") << "emptied through the link";
    OpenedFile made = openRegularFileForWriting(t.dir / "new.log");
    ASSERT_GE(made.fd, 0);
    ::close(made.fd);
    EXPECT_TRUE(fs::is_regular_file(t.dir / "new.log"));
}

// Every mode of the one write-open, against every thing a name may hold: a writer that
// follows no link is refused by one at the name (a pipe behind it included), and nothing is
// ever waited on, emptied or made where it was refused.
TEST(OpenRegularFile, EveryWriteModeRefusesAtOnceWhatIsNoRegularFile) {
    struct WriteCase {
        const char* name;
        OpenRefusal follow, refuse, createNew;
    };
    // The first two results are for the modes that accept an existing file, with links followed or
    // refused. CreateNew has one result for both, because whatever already holds the name, even a
    // dangling link, makes it fail.
    const WriteCase cases[] = {
        {"file.json", OpenRefusal::None, OpenRefusal::None, OpenRefusal::Error},
        {"link.json", OpenRefusal::None, OpenRefusal::Link, OpenRefusal::Error},
        {"dangling.json", OpenRefusal::None, OpenRefusal::Link, OpenRefusal::Error},
        {"folder", OpenRefusal::Folder, OpenRefusal::Folder, OpenRefusal::Error},
        {"pipe", OpenRefusal::NotRegular, OpenRefusal::NotRegular, OpenRefusal::Error},
        {"pipelink", OpenRefusal::NotRegular, OpenRefusal::Link, OpenRefusal::Error},
        {"file.json/below", OpenRefusal::Error, OpenRefusal::Error, OpenRefusal::Error},
    };
    const auto t0 = std::chrono::steady_clock::now();
    for (const WriteMode mode : {WriteMode::Replace, WriteMode::Append, WriteMode::Keep, WriteMode::CreateNew}) {
        for (const WriteCase& c : cases) {
            for (const Links links : {Links::Follow, Links::Refuse}) {
                // Built anew for each combination, because an accepted open may empty "file.json"
                // or create "nowhere.json" and spoil the next round.
                Things t;
                const std::string before = vorn::test::readFile(t.dir / "file.json");
                const OpenedFile f = openRegularFileForWriting(t.dir / c.name, {mode, links});
                // CreateNew is decided first, as its result does not depend on how links are
                // treated.
                const OpenRefusal want = mode == WriteMode::CreateNew ? c.createNew
                                         : links == Links::Follow     ? c.follow
                                                                      : c.refuse;
                EXPECT_EQ(f.refusal, want) << c.name << ", mode " << int(mode) << ", links " << int(links);
                if (f.fd >= 0) ::close(f.fd);
                if (f.refusal != OpenRefusal::None) {
                    EXPECT_EQ(vorn::test::readFile(t.dir / "file.json"), before) << c.name;
                    // With links followed, "dangling.json" is accepted and does make this file,
                    // which is why the check applies to refusals only.
                    EXPECT_FALSE(fs::exists(t.dir / "nowhere.json")) << c.name << ": made through the link";
                }
                EXPECT_TRUE(fs::is_fifo(t.dir / "pipe"));
            }
        }
    }
    EXPECT_LT(secondsSince(t0), 5.0);
    Things t;
    EXPECT_EQ(openRegularFileForWriting(t.dir / "link.json", {WriteMode::Replace, Links::Refuse}).why(),
              "a symbolic link: not followed");
    // Kept: opened for reading and writing as it is; a new name is made.
    OpenedFile kept = openRegularFileForWriting(t.dir / "file.json", {WriteMode::Keep});
    ASSERT_GE(kept.fd, 0);
    char buffer[4] = {};
    // Reading both bytes shows that this mode neither emptied the file nor opened it for writing
    // only.
    EXPECT_EQ(::read(kept.fd, buffer, sizeof buffer), 2);
    ::close(kept.fd);
    OpenedFile created = openRegularFileForWriting(t.dir / "made.tmp", {WriteMode::CreateNew, Links::Refuse, 0600});
    ASSERT_GE(created.fd, 0);
    ::close(created.fd);
    struct stat st {};
    ASSERT_EQ(::stat((t.dir / "made.tmp").c_str(), &st), 0);
    // The mode can be compared exactly because 0600 has only owner bits, which a usual umask such
    // as 022 leaves alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The name was taken by the open above, and error carries the system's errno value.
    EXPECT_EQ(openRegularFileForWriting(t.dir / "made.tmp", {WriteMode::CreateNew}).error, EEXIST);
}

TEST(MappedFile, MapsRegularFilesAndRefusesEverythingElseAtOnce) {
    Things t;
    const auto t0 = std::chrono::steady_clock::now();
    for (const Case& c : kCases) {
        MappedFile m;
        std::string why;
        EXPECT_EQ(m.open(t.dir / c.name, &why), c.refusal == OpenRefusal::None) << c.name;
        if (c.refusal == OpenRefusal::None) {
            // Must stop the test on a mismatch, as the next line reads the first mapped byte.
            ASSERT_EQ(m.size(), 2u) << c.name;
            EXPECT_EQ(m.data()[0], '{');
        } else {
            EXPECT_EQ(m.data(), nullptr);
            EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        }
    }
    EXPECT_LT(secondsSince(t0), 5.0);
}
