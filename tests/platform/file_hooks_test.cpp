/*
 * Checks the function that makes a path absolute and folds it by its text, from the current folder
 * or from an open folder descriptor. Its result goes into a caller's buffer, and a false return
 * stands for no result.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "platform/file_hooks.h"

namespace {

std::string full(int folder, const char* path) {
    char out[4096];
    return vorn::platform::fullPath(folder, path, out, sizeof out) ? std::string(out) : std::string("(none)");
}

TEST(FullPath, FoldsLikeTheSystemsFullPathCall) {
    char cwd[4096];
    // Relative cases are expected under the folder the test happens to run in, so it is asked for
    // here.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    struct Case {
        const char* path;
        std::string full;
    };
    const Case cases[] = {
        {"/a/b/c.txt", "/a/b/c.txt"},
        {"/a//b/./c.txt", "/a/b/c.txt"},
        {"/a/b/../c.txt", "/a/c.txt"},
        {"/../../x", "/x"},
        {"/", "/"},
        {"/a/b/", "/a/b"},
        {"rel.txt", here + "/rel.txt"},
        {"./x/../y", here + "/y"},
    };
    for (const Case& c : cases) EXPECT_EQ(full(AT_FDCWD, c.path), c.full) << c.path;
    EXPECT_EQ(full(AT_FDCWD, ""), "(none)");
    EXPECT_EQ(full(AT_FDCWD, nullptr), "(none)");
}

TEST(FullPath, RelativeToAFolderDescriptor) {
    const int folder = open("/usr/lib", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(full(folder, "x/../libc.so"), "/usr/lib/libc.so");
    // An absolute path ignores the descriptor.
    EXPECT_EQ(full(folder, "/etc/hosts"), "/etc/hosts");
    close(folder);
}

TEST(FullPath, APathThatDoesNotFitIsRefused) {
    char out[8];
    EXPECT_FALSE(vorn::platform::fullPath(AT_FDCWD, "/abcdefgh", out, sizeof out));
    // "/abcdef" takes 7 characters and a terminator, exactly 8 bytes. "/abcdefgh" would need 10
    // and is refused, not cut.
    EXPECT_TRUE(vorn::platform::fullPath(AT_FDCWD, "/abcdef", out, sizeof out));
    EXPECT_STREQ(out, "/abcdef");
}

} // namespace
