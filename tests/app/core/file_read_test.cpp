/*
 * One table of paths is put through readRegularFile to show which are read, which count as missing
 * and which exist in some form but cannot be read as a file, and that the reason fits each.
 */
#include "app/core/file_read.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace vorn;
namespace fs = std::filesystem;

TEST(FileRead, RegularFilesAreReadAndEverythingElseIsToldApart) {
    vorn::test::TempDir dir;
    // The explicit length keeps the NUL byte, so a read that stopped there would give "a" and
    // fail.
    dir.write("file.json", std::string("a\0b", 3));
    fs::create_symlink(dir / "file.json", dir / "link.json");
    fs::create_symlink(dir / "nowhere.json", dir / "dangling.json");
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0); // no writer: opening must not wait
    // A file used as a folder gives "plain/below", which counts as Unreadable and not as Missing.
    dir.write("plain", "x");
    struct Case {
        fs::path path;
        FileRead expect;
        const char* why;
    } cases[] = {
        {dir / "file.json", FileRead::Read, ""},
        {dir / "link.json", FileRead::Read, ""},
        {dir / "missing.json", FileRead::Missing, "No such file"},
        {dir / "dangling.json", FileRead::Missing, "No such file"},
        {dir / "folder", FileRead::Unreadable, "a folder"},
        {dir / "pipe", FileRead::Unreadable, "not a regular file"},
        {"/dev/zero", FileRead::Unreadable, "not a regular file"},
        {dir / "plain/below", FileRead::Unreadable, "Not a directory"},
    };
    for (const Case& c : cases) {
        // The marker text shows that contents is only changed by a successful read.
        std::string contents = "untouched", why;
        EXPECT_EQ(readRegularFile(c.path, contents, why), c.expect) << c.path;
        if (c.expect == FileRead::Read) {
            EXPECT_EQ(contents, std::string("a\0b", 3));
        } else {
            EXPECT_EQ(contents, "untouched") << c.path;
            EXPECT_NE(why.find(c.why), std::string::npos) << c.path << ": " << why;
        }
    }
}
