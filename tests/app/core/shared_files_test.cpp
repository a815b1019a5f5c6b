/*
 * Checks the table that redirects files of a data folder to copies stored once elsewhere in it. A
 * list of tab-separated lines is written as SHARED.txt and loaded into a table that outlives the
 * call; lookups then fold and normalise the asked path and answer with the target below the data
 * folder. Because each load replaces the table for the whole process, the fixture ends by loading
 * from a folder that does not exist.
 */
#include "app/core/shared_files.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace vorn;
namespace fs = std::filesystem;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {
struct SharedFixture : ::testing::Test {
    TempDir dir;
    fs::path data() const { return dir / "data"; }
    void load(const std::string& list) {
        dir.write("data/SHARED.txt", list);
        loadSharedFiles(data());
    }
    void TearDown() override { loadSharedFiles(dir / "no-such-folder"); } // empty table for later tests
};
} // namespace

TEST_F(SharedFixture, KeysFoldCaseAndSeparatorsAndTargetsJoinTheDataFolder) {
    LogCapture cap;
    // Of five lines two count: the first is a comment although it holds a tab, the second is empty
    // and the third has no tab. The carriage return is cut from the fourth, and in the fifth only
    // the first tab separates, so the target keeps the second.
    load("# comment\twith tab\n\nno tab here\nSub\\Dir\\File.PNG\tother/file.png\r\nA/x.txt\tt/with\ttab\n");
    EXPECT_TRUE(cap.contains("shared files: 2 stored once (")) << cap.all();
    fs::path expect = fs::absolute(data()).lexically_normal() / "other/file.png";
    for (const char* asked : {"sub/dir/file.png", "SUB/DIR/FILE.PNG", "Sub/./Dir/File.png"}) {
        auto c = sharedCopyOf(data() / asked);
        ASSERT_TRUE(c) << asked;
        EXPECT_EQ(*c, expect) << asked;
    }
    EXPECT_EQ(redirectToShared(data() / "a/x.txt"), fs::absolute(data()).lexically_normal() / "t/with\ttab");
    // A path without an entry comes back unchanged.
    EXPECT_EQ(redirectToShared(data() / "nothing.txt"), data() / "nothing.txt");
}

TEST_F(SharedFixture, PathsOutsideTheDataFolderAreNeverRedirected) {
    load("x.txt\ty.txt\n");
    EXPECT_FALSE(sharedCopyOf(data()));
    fs::create_directories(dir / "data2");
    // "data2" begins with the same letters as "data", so a plain text prefix test would wrongly
    // match it; the comparison has to end at a separator.
    EXPECT_FALSE(sharedCopyOf(dir / "data2/x.txt"));
    // Normalising turns this into data/x.txt before the folder is compared.
    EXPECT_TRUE(sharedCopyOf(dir / "data2/../data/x.txt"));
}

TEST_F(SharedFixture, LaterLinesWinAndListedFilesExistWithoutBeingOnDisk) {
    load("k.txt\tfirst.txt\nK.TXT\tsecond.txt\n");
    // K.TXT folds to the same key as k.txt, so the second line overwrites the first.
    EXPECT_EQ(sharedCopyOf(data() / "k.txt")->filename(), "second.txt");
    EXPECT_TRUE(fileExists(data() / "k.txt"));
    EXPECT_FALSE(fileExists(data() / "absent.txt"));
    EXPECT_TRUE(fileExists(dir / "data/SHARED.txt"));
}

TEST_F(SharedFixture, TargetsThatLeaveTheDataFolderAreRefused) {
    LogCapture cap;
    // Targets are judged after normalising: sub/../../up.txt becomes ../up.txt and leaves,
    // sub/../fine.txt becomes fine.txt and stays. An absolute target needs refusing too, since
    // joining it to a folder with the path operator would discard the folder.
    load("a.txt\t../outside.txt\nb.txt\t/etc/passwd\nc.txt\tsub/../../up.txt\nd.txt\tsub/../fine.txt\n");
    EXPECT_FALSE(sharedCopyOf(data() / "a.txt"));
    EXPECT_FALSE(sharedCopyOf(data() / "b.txt"));
    EXPECT_FALSE(sharedCopyOf(data() / "c.txt"));
    ASSERT_TRUE(sharedCopyOf(data() / "d.txt"));
    EXPECT_EQ(sharedCopyOf(data() / "d.txt")->filename(), "fine.txt");
    EXPECT_EQ(cap.count("leaves the data folder"), 3) << cap.all();
}

TEST_F(SharedFixture, NoListMeansAnEmptyTableAndNoLine) {
    LogCapture cap;
    loadSharedFiles(dir / "empty");
    EXPECT_FALSE(sharedCopyOf(dir / "empty/x"));
    EXPECT_TRUE(cap.lines().empty());
}

TEST(SharedFiles, FoldingHelpers) {
    EXPECT_EQ(foldCase("AbC/DeF"), "abc/def");
    EXPECT_EQ(foldCase("\xc3\x89\xff"), "\xc3\x89\xff"); // bytes beyond ASCII stay as they are
    EXPECT_EQ(pathFromUtf8("caf\xc3\xa9").string(), std::string("caf\xc3\xa9"));
    // A byte that is no valid UTF-8 passes through unchanged and does not throw.
    EXPECT_EQ(pathFromUtf8("bad\xff").string(), std::string("bad\xff"));
    EXPECT_EQ(foldedAbsolutePath("/A/b/../C/./D"), "/a/c/d");
}

TEST_F(SharedFixture, NamesThatAreNotUtf8WorkInKeysAndInTheDataFolder) {
    // A data folder and a key with bytes that no UTF-8 decoder takes.
    const fs::path odd = dir /
                         "inst\xff\xfe"
                         "all" /
                         "data";
    dir.write("inst\xff\xfe"
              "all/data/SHARED.txt",
              "Sub/K\xe9y.PNG\tkept/v\xe9.png\nplain.txt\tkept/plain.txt\n");
    LogCapture cap;
    loadSharedFiles(odd);
    EXPECT_TRUE(cap.contains("shared files: 2 stored once (")) << cap.all();
    // The ASCII letters are folded around the byte \xe9, which has to match exactly.
    auto c = sharedCopyOf(odd / "sub/k\xe9y.png");
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, fs::absolute(odd).lexically_normal() / "kept/v\xe9.png");
    EXPECT_TRUE(sharedCopyOf(odd / "PLAIN.txt"));
    EXPECT_FALSE(sharedCopyOf(dir / "other\xff/plain.txt"));
    EXPECT_TRUE(fileExists(odd / "plain.txt"));
}

TEST_F(SharedFixture, OnlyARegularListFileIsRead) {
    fs::create_directories(data());
    fs::create_symlink("/dev/zero", data() / "SHARED.txt"); // would be read for ever
    LogCapture cap;
    loadSharedFiles(data());
    EXPECT_TRUE(cap.contains("SHARED.txt cannot be read (not a regular file): none used")) << cap.all();
    EXPECT_FALSE(sharedCopyOf(data() / "x"));
    // This removes the link, not /dev/zero, and frees the name for the folder.
    fs::remove(data() / "SHARED.txt");
    fs::create_directories(data() / "SHARED.txt");
    LogCapture folder;
    loadSharedFiles(data());
    EXPECT_TRUE(folder.contains("cannot be read (a folder, not a file)")) << folder.all();
}
