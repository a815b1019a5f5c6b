// The core's file readers on hostile copies of the files they read: each copy gives a
// clean load or a clean error, within a few seconds and a bounded allocation.
#include <filesystem>
#include <new>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/settings.h"
#include "app/core/shared_files.h"
#include "support/alloc_limit.h"
#include "support/mutate.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(VORN_BINARY_DIR) / "bin" / "data";

// The settings a player's file holds after a run of the modern pipeline.
std::string sampleSettingsText(const TempDir& dir) {
    Settings s;
    s.statsId = "0123456789abcdef";
    s.extra.get()["modern"] = {{"detail", "medium"}, {"upscaler", "fsr1"}, {"renderScale", 0.77}, {"ssao", 1}};
    const fs::path path = dir / "seed.json";
    EXPECT_TRUE(saveSettings(s, path));
    return readFile(path);
}

} // namespace

// The bound the fuzz tests run under: every form of operator new is counted and refused past
// it, and what is freed counts no more.
TEST(AllocationBound, RefusesPastItsBytesInEveryFormAndCountsWhatIsFreed) {
    AllocationLimit limit(1 << 20);
    EXPECT_THROW((void)std::vector<char>(2 << 20), std::bad_alloc);
    EXPECT_EQ(limit.refused(), size_t(2 << 20));
    EXPECT_EQ(new (std::nothrow) char[2 << 20], nullptr);
    struct alignas(64) Wide {
        char bytes[4096];
    };
    EXPECT_THROW((void)std::vector<Wide>(512), std::bad_alloc);    // the aligned form
    for (int i = 0; i < 8; ++i) std::vector<char> fits(512 << 10); // freed each time: never above the bound
    EXPECT_GE(limit.peak(), size_t(512) << 10);
    EXPECT_LT(limit.peak(), size_t(1) << 20);
    EXPECT_GE(limit.allocations(), 8u);
}

TEST(SettingsFuzz, HostileCopiesLoadOrFailCleanlyAndAreWrittenBackBounded) {
    TempDir dir;
    const std::string seed = sampleSettingsText(dir);
    const fs::path in = dir / "settings.json", out = dir / "out/settings.json";
    QuietConsole quiet; // the warnings of thousands of bad files
    fuzzReader("settings", seed, 31, {}, [&](const std::string& text) {
        dir.write("settings.json", text);
        Settings s;
        SettingsFile read = SettingsFile::Missing;
        ASSERT_NO_THROW(read = readSettingsFile(s, in)); // the reader reports, it never throws
        ASSERT_TRUE(read == SettingsFile::Loaded || read == SettingsFile::Invalid);
        ASSERT_GE(s.lives, 1);
        ASSERT_GE(s.credits, 0);
        bool saved = false;
        ASSERT_NO_THROW(saved = saveSettings(s, out));
        ASSERT_TRUE(saved);
        // What is written back is no bigger than what was read plus the bounded "extra".
        ASSERT_LE(fs::file_size(out), text.size() + (size_t(4) << 20));
        Settings again;
        ASSERT_EQ(readSettingsFile(again, out), SettingsFile::Loaded);
        ASSERT_EQ(again.extra.get(), s.extra.get());
    });
}

TEST(SharedFilesFuzz, HostileListsNeverRedirectOutsideTheDataFolder) {
    const std::string seed = readFile(kData / "SHARED.txt");
    ASSERT_FALSE(seed.empty()) << "the generated data folder has no SHARED.txt";
    TempDir dir;
    const fs::path data = dir / "data";
    const std::string root = fs::absolute(data).lexically_normal().string() + "/";
    QuietConsole quiet;
    fuzzReader("shared", seed, 31, {}, [&](const std::string& text) {
        dir.write("data/SHARED.txt", text);
        ASSERT_NO_THROW(loadSharedFiles(data)); // a bad list is warned about, never thrown
        // Every key the list holds: its copy, when there is one, lies inside the data folder.
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            const size_t tab = line.find('\t');
            if (tab == std::string::npos || tab == 0) continue;
            std::optional<fs::path> copy;
            ASSERT_NO_THROW(copy = sharedCopyOf(data / line.substr(0, tab)));
            if (copy) {
                const std::string target = copy->lexically_normal().string();
                ASSERT_EQ(target.compare(0, root.size(), root), 0) << target;
            }
        }
    });
    loadSharedFiles(dir / "none"); // an empty table for the tests after this one
}

TEST(TextureIndexFuzz, HostileIndexesLoadOrFailCleanlyAndNeverLeaveTheTextureFolders) {
    const std::string seed = readFile(kData / "TheVorn/assets/textures/index.json");
    ASSERT_FALSE(seed.empty());
    TempDir dir;
    const fs::path root = dir / "assets";
    QuietConsole quiet;
    fuzzReader("texture-index", seed, 31, {}, [&](const std::string& text) {
        dir.write("assets/textures/index.json", text);
        AssetLocator locator;
        if (!locator.init(root)) return; // a malformed index throws: a clean error too
        for (const std::string& name : locator.textureNames()) {
            const auto path = locator.resolveTexture(name);
            if (!path) continue; // a key not in lower case is never asked for
            const fs::path inside = path->lexically_normal().lexically_relative(root / "textures");
            ASSERT_FALSE(inside.empty()) << *path;
            ASSERT_NE(*inside.begin(), "..") << *path;
        }
    });
    loadSharedFiles(dir / "none");
}
