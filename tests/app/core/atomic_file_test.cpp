/*
 * These tests check that a path holds either its old text or the whole new one after
 * writeFileAtomically, and that no temporary file stays behind. They work on real files, links,
 * pipes and permission bits in a temporary directory. After a write they look at the returned
 * bool, at the reason left in why, and at what the folders then contain, since a refused write
 * must change nothing.
 */
#include "app/core/atomic_file.h"

#include <atomic>
#include <functional>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace vorn;

TEST(AtomicFile, WritesThroughATemporaryAndReplacesTheOldFile) {
    vorn::test::TempDir dir;
    // Neither deep nor er exists, so the first write has to make the folders; the second finds an
    // old file to replace.
    auto path = dir / "deep/er/file.txt";
    std::string why;
    ASSERT_TRUE(writeFileAtomically(path, "first", why)) << why;
    ASSERT_TRUE(writeFileAtomically(path, "second", why)) << why;
    EXPECT_EQ(vorn::test::readFile(path), "second");
    // Nothing but the file itself is left in its folder.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(path.parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFile) {
    vorn::test::TempDir dir;
    // A name so long that no temporary file can be made beside it.
    auto path = dir.write(std::string(250, 'f'), "old");
    std::string why;
    // 250 bytes fit the 255 that Linux file systems commonly allow, so the old file can exist, but
    // a temporary name made by adding more than five bytes to it cannot.
    EXPECT_FALSE(writeFileAtomically(path, "new", why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(vorn::test::readFile(path), "old");
    // A folder in the file's place is not replaced either.
    std::filesystem::create_directories(dir / "taken/inner");
    EXPECT_FALSE(writeFileAtomically(dir / "taken", "new", why));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken/inner"));
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    // The two are the long-named file and taken; a leftover from either failed write would be a
    // third.
    EXPECT_EQ(entries, 2) << "the temporary files are removed";
}

TEST(AtomicFile, WritersOfOneFileNeverMixTheirTexts) {
    vorn::test::TempDir dir;
    auto path = dir / "shared.txt";
    // A mebibyte each, so that the two threads' writes are likely to overlap. Any mixture or cut
    // text equals neither string.
    const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
    std::atomic<int> failures{0};
    // Each thread has its own why; only the atomic counter is shared.
    auto writer = [&](const std::string& text) {
        std::string why;
        for (int i = 0; i < 8; ++i)
            if (!writeFileAtomically(path, text, why)) ++failures;
    };
    std::thread t1(writer, a), t2(writer, b);
    // Both threads must end before the file is read, and before the locals they hold by reference
    // go away.
    t1.join();
    t2.join();
    EXPECT_EQ(failures, 0);
    const std::string got = vorn::test::readFile(path);
    EXPECT_TRUE(got == a || got == b);
}

namespace {
namespace fs = std::filesystem;

// lstat describes a link itself, not what it leads to. The result includes the file type bits, so
// callers use S_ISFIFO or mask with 07777. If lstat fails, the test is marked failed and the
// zeroed mode is returned.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode;
}
} // namespace

TEST(AtomicFile, ASymbolicLinkIsFollowedAndStaysALink) {
    vorn::test::TempDir dir;
    auto target = dir.write("real/settings.json", "old");
    fs::create_directories(dir / "config");
    // Read from config, "../real" is dir/real; read from dir it would lead outside the tree. So
    // each link has to be resolved against the folder it lies in.
    fs::create_symlink("../real/settings.json", dir / "config/settings.json"); // relative to its folder
    fs::create_symlink(dir / "config/settings.json", dir / "chain.json");      // a link to the link
    std::string why;
    ASSERT_TRUE(writeFileAtomically(dir / "chain.json", "new", why)) << why;
    EXPECT_EQ(vorn::test::readFile(target), "new");
    // A rename onto a link's own name would replace the link with a file, so the writer must first
    // find the end of the chain and replace that.
    EXPECT_TRUE(fs::is_symlink(dir / "config/settings.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "chain.json"));
    int entries = 0; // the target's folder holds nothing but the target
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir / "real")) ++entries;
    EXPECT_EQ(entries, 1);

    // A link to nothing yet: the file is made where it points.
    fs::create_symlink("made/here.json", dir / "dangling.json");
    // The folder made does not exist either and is created on the way.
    ASSERT_TRUE(writeFileAtomically(dir / "dangling.json", "first", why)) << why;
    EXPECT_EQ(vorn::test::readFile(dir / "made/here.json"), "first");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.json"));
}

// A writer that follows no link (a file beside the executable): a link at the name, whether it
// leads to a file or nowhere yet, is left as it is and its target untouched; the links of the
// folders above are followed still, and a plain name is written as ever.
TEST(AtomicFile, WithLinksRefusedALinkAtTheNameIsLeftAlone) {
    vorn::test::TempDir dir;
    const auto target = dir.write("outside/victim.json", "keep");
    fs::create_symlink(target, dir / "camera.json");
    fs::create_symlink(dir / "outside" / "later.json", dir / "dangling.json");
    for (const char* name : {"camera.json", "dangling.json"}) {
        std::string why;
        EXPECT_FALSE(writeFileAtomically(dir / name, "new", why, platform::Links::Refuse)) << name;
        // The reason is the same for both names, so the link itself decides, before anyone asks
        // whether its target exists.
        EXPECT_EQ(why, (dir / name).string() + " is a symbolic link: not followed");
        EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
    }
    EXPECT_EQ(vorn::test::readFile(target), "keep");
    EXPECT_FALSE(fs::exists(dir / "outside" / "later.json"));
    fs::create_directories(dir / "real");
    fs::create_symlink(dir / "real", dir / "folder");
    std::string why;
    ASSERT_TRUE(writeFileAtomically(dir / "folder" / "camera.json", "new", why, platform::Links::Refuse)) << why;
    EXPECT_EQ(vorn::test::readFile(dir / "real" / "camera.json"), "new");
}

TEST(AtomicFile, OnlyARegularFileThatMayBeReadAndWrittenIsReplaced) {
    vorn::test::TempDir dir;
    // make sets up the object and returns its path, check looks at it after the refused write, and
    // reason need only be a part of why. Where make takes permissions away from a folder, check
    // gives them back, as the folder's contents could not be deleted otherwise.
    struct Case {
        const char* name;
        std::function<fs::path()> make;
        std::function<void(const fs::path&)> check; // what must still be there
        const char* reason;
    };
    // The text is captured by value because the returned function runs long after this parameter
    // is gone.
    auto keepsText = [](const std::string& text) {
        return [text](const fs::path& p) { EXPECT_EQ(vorn::test::readFile(p), text) << p; };
    };
    const Case cases[] = {
        {"a folder",
         [&] {
             fs::create_directories(dir / "folder");
             return dir / "folder";
         },
         [](const fs::path& p) { EXPECT_TRUE(fs::is_directory(p)); }, "is a folder"},
        {"a pipe",
         [&] {
             // Nobody reads this pipe, so a plain open for writing would wait without end; the
             // refusal has to come from the file's type.
             EXPECT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
             return dir / "pipe";
         },
         [](const fs::path& p) { EXPECT_TRUE(S_ISFIFO(modeOf(p))); }, "is not a regular file"},
        {"a link to a pipe",
         [&] {
             EXPECT_EQ(::mkfifo((dir / "pipe2").c_str(), 0644), 0);
             // The link is followed first and the refusal is about what lies at its end.
             fs::create_symlink(dir / "pipe2", dir / "to-pipe");
             return dir / "to-pipe";
         },
         [&](const fs::path&) { EXPECT_TRUE(S_ISFIFO(modeOf(dir / "pipe2"))); }, "is not a regular file"},
        {"a read-only file",
         [&] {
             auto p = dir.write("ro.json", "kept");
             // A rename needs write permission on the folder only and would replace a read-only
             // file without complaint, so the file's own permission has to be checked separately.
             fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return p;
         },
         keepsText("kept"), "is read-only"},
        {"a file in a read-only folder",
         [&] {
             fs::create_directories(dir / "ro-folder");
             auto p = dir.write("ro-folder/kept.json", "kept");
             // The file itself stays writable here; it is the folder that can take no new entry,
             // and the reason names the folder.
             fs::permissions(dir / "ro-folder", fs::perms::owner_read | fs::perms::owner_exec);
             return p;
         },
         [&](const fs::path& p) {
             EXPECT_EQ(vorn::test::readFile(p), "kept");
             EXPECT_EQ(std::distance(fs::directory_iterator(dir / "ro-folder"), fs::directory_iterator{}), 1);
             fs::permissions(dir / "ro-folder", fs::perms::owner_all);
         },
         "ro-folder is read-only"},
        {"a file to be made in a new folder of a read-only one",
         [&] {
             fs::create_directories(dir / "ro-parent");
             fs::permissions(dir / "ro-parent", fs::perms::owner_read | fs::perms::owner_exec);
             // new does not exist, so the reason names the nearest folder that does. The check
             // below also makes sure that new was not left behind.
             return dir / "ro-parent" / "new" / "file.json";
         },
         [&](const fs::path&) {
             EXPECT_TRUE(fs::is_empty(dir / "ro-parent"));
             fs::permissions(dir / "ro-parent", fs::perms::owner_all);
         },
         "ro-parent is read-only"},
        {"a file without read permission",
         [&] {
             auto p = dir.write("wo.json", "kept");
             fs::permissions(p, fs::perms::owner_write);
             return p;
         },
         [](const fs::path& p) {
             // Read permission has to come back before the text can be compared.
             fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
             EXPECT_EQ(vorn::test::readFile(p), "kept");
         },
         "cannot be read"},
        {"a loop of links",
         [&] {
             // The first link points at a name that does not exist yet, which a symbolic link may
             // do; the second closes the loop.
             fs::create_symlink(dir / "loop-b", dir / "loop-a");
             fs::create_symlink(dir / "loop-a", dir / "loop-b");
             return dir / "loop-a";
         },
         [](const fs::path& p) { EXPECT_TRUE(fs::is_symlink(p)); }, "symbolic links"},
    };
    for (const Case& c : cases) {
        const fs::path p = c.make();
        std::string why;
        // EXPECT rather than ASSERT, so that check still runs after a failure and restores the
        // permissions.
        EXPECT_FALSE(writeFileAtomically(p, "new", why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        c.check(p);
    }
}

TEST(AtomicFile, TheNewFileKeepsTheOldPermissions) {
    vorn::test::TempDir dir;
    auto p = dir.write("private.json", "old");
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    std::string why;
    ASSERT_TRUE(writeFileAtomically(p, "new", why)) << why;
    // A new file gets its mode from its creation and the umask, not from the file it replaces, so
    // 0600 is only kept if it is carried over. The mask drops the file type bits.
    EXPECT_EQ(modeOf(p) & 07777, 0600u);
    EXPECT_EQ(vorn::test::readFile(p), "new");
}
