/*
 * Checks how a player's own key and pad bindings are laid over the defaults already held in an
 * Input. The fixture points a GameContext at a temporary directory and seeds a few defaults. The
 * tests then write input.json there, call loadUserBindings and compare the bindings and the
 * captured log. A load either applies what the file names or leaves the bindings as they were.
 */
#include "frontend/user_bindings.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/device/input.h"
#include "app/game/game_context.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

struct UserBindings : ::testing::Test {
    TempDir dir;
    Input input;
    GameContext ctx;
    void SetUp() override {
        ctx.input = &input;
        // Only the directory matters here: input.json is looked for beside this path, and no test
        // writes settings.json itself.
        ctx.settingsPath = dir / "TheVorn/settings.json";
        // The defaults, as the shipped file would have set them.
        input.bindings[0].keyboard[KeyUp] = SDL_SCANCODE_UP;
        input.bindings[1].keyboard[KeyUp] = SDL_SCANCODE_W;
        input.bindings[0].pad[PadPunch] = 0;
    }
};

} // namespace

TEST_F(UserBindings, LiesBesideTheSettings) { EXPECT_EQ(userBindingsPath(ctx), dir / "TheVorn/input.json"); }

TEST_F(UserBindings, AGoodFileOverridesWhatItNames) {
    auto path = dir.write("TheVorn/input.json", R"({"version": 2, "players": [
        {"keyboard": {"up": "I"}, "padButtons": {"punch": "y"}}]})");
    LogCapture log;
    loadUserBindings(ctx);
    EXPECT_EQ(input.bindings[0].keyboard[KeyUp], SDL_SCANCODE_I);
    // "y" is button 3 in SDL's controller numbering, so the seeded 0 must have been replaced.
    EXPECT_EQ(input.bindings[0].pad[PadPunch], 3);
    // The file lists one player, so the second keeps W.
    EXPECT_EQ(input.bindings[1].keyboard[KeyUp], SDL_SCANCODE_W);
    EXPECT_TRUE(log.contains("[info ] input: user bindings " + path.string()));
}

TEST_F(UserBindings, NoFileChangesNothingAndSaysNothing) {
    auto before = input.bindings;
    LogCapture log;
    loadUserBindings(ctx);
    EXPECT_EQ(input.bindings, before);
    EXPECT_TRUE(log.lines().empty()) << log.all();
}

TEST_F(UserBindings, ABrokenFileKeepsTheDefaultsAndStaysOnDisk) {
    struct Case {
        const char* text;
    } cases[] = {
        {"{\"players\": [{\"keyboard\": {\"up\": \"I\"}}"}, // cut off
        {"not json at all"},
        // The first player reads well; the second's fault must not leave the first changed.
        {R"({"players": [{"keyboard": {"up": "I"}, "padButtons": {"punch": "b"}}, {"keyboard": "W"}]})"},
        {R"({"players": [{"keyboard": {"up": "I"}}, 7]})"},
        {R"({"players": "all"})"},
    };
    for (const Case& c : cases) {
        auto path = dir.write("TheVorn/input.json", c.text);
        // Taken anew for each case, so a failure in one does not carry into the next.
        auto before = input.bindings;
        LogCapture log;
        loadUserBindings(ctx);
        EXPECT_EQ(input.bindings, before) << c.text;
        EXPECT_EQ(log.count("[WARN ] input: bindings file " + path.string()), 1) << log.all();
        EXPECT_EQ(vorn::test::readFile(path), c.text); // left as it is until a binding changes
        EXPECT_FALSE(log.contains("input: user bindings"));
    }
}
