// The bindings reader on hostile copies of the shipped bindings file: a clean load or its
// documented error, within a few seconds and a bounded allocation, and only key and button
// codes that the input layer knows.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/device/bindings.h"
#include "app/device/input.h"
#include "support/mutate.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::test;
namespace fs = std::filesystem;

TEST(BindingsFuzz, HostileCopiesLoadOrFailCleanly) {
    const fs::path shipped = fs::path(VORN_BINARY_DIR) / "bin/data/TheVorn/assets/gamedata/input_default.json";
    const std::string seed = readFile(shipped);
    ASSERT_FALSE(seed.empty()) << shipped;
    TempDir dir;
    const fs::path path = dir / "input.json";
    QuietConsole quiet;
    fuzzReader("bindings", seed, 31, {}, [&](const std::string& text) {
        dir.write("input.json", text);
        Input input;
        loadBindings(input, path); // may throw its std::runtime_error
        for (const auto& player : input.bindings) {
            for (int code : player.pad) ASSERT_TRUE(code >= -1 && code < kPadCodeCount) << code;
            for (int code : player.raw) ASSERT_TRUE(code >= -1 && code <= 31) << code;
        }
        ASSERT_TRUE(saveBindings(input, dir / "out.json"));
    });
}
