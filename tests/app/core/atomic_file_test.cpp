#include "app/core/atomic_file.h"

#include <atomic>
#include <thread>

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
    EXPECT_FALSE(writeFileAtomically(path, "new", why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(vorn::test::readFile(path), "old");
    // A folder in the file's place is not replaced either.
    std::filesystem::create_directories(dir / "taken/inner");
    EXPECT_FALSE(writeFileAtomically(dir / "taken", "new", why));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken/inner"));
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2) << "the temporary files are removed";
}

TEST(AtomicFile, WritersOfOneFileNeverMixTheirTexts) {
    vorn::test::TempDir dir;
    auto path = dir / "shared.txt";
    const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
    std::atomic<int> failures{0};
    auto writer = [&](const std::string& text) {
        std::string why;
        for (int i = 0; i < 8; ++i)
            if (!writeFileAtomically(path, text, why)) ++failures;
    };
    std::thread t1(writer, a), t2(writer, b);
    t1.join();
    t2.join();
    EXPECT_EQ(failures, 0);
    const std::string got = vorn::test::readFile(path);
    EXPECT_TRUE(got == a || got == b);
}
