#include "app/core/atomic_file.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace vorn;

TEST(AtomicFile, WritesThroughATemporaryAndReplacesTheOldFile) {
    vorn::test::TempDir dir;
    auto path = dir / "deep/er/file.txt";
    std::string why;
    ASSERT_TRUE(writeFileAtomically(path, "first", why)) << why;
    ASSERT_TRUE(writeFileAtomically(path, "second", why)) << why;
    EXPECT_EQ(vorn::test::readFile(path), "second");
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFile) {
    vorn::test::TempDir dir;
    auto path = dir.write("f.txt", "old");
    std::filesystem::create_directory(dir / "f.txt.tmp");
    std::string why;
    EXPECT_FALSE(writeFileAtomically(path, "new", why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(vorn::test::readFile(path), "old");
}
