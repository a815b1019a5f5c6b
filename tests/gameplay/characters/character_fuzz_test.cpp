// The character reader and the character library on hostile copies of the generated hero's
// file: each copy gives a character (which can then be made) or a clean failure, a line that
// names the character, within a few seconds and a bounded allocation.
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/core/asset_locator.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/characters/sound_cache.h"
#include "gameplay/world/stage_world.h"
#include "support/mutate.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
namespace fs = std::filesystem;

TEST(CharacterFuzz, HostileCharacterFilesLoadOrFailCleanly) {
    const fs::path data = fs::path(VORN_BINARY_DIR) / "bin" / "data";
    const fs::path sample = data / "TheVorn" / "assets";
    const std::string seed = readFile(sample / "gamedata/characters/max.json");
    ASSERT_FALSE(seed.empty()) << "the generated sample hero is missing";

    // A tree of the test's own that holds the hostile file beside the sample's models,
    // textures and sounds.
    TempDir dir;
    const fs::path root = dir / "assets";
    fs::create_directories(root / "gamedata/characters");
    for (const char* folder : {"models", "textures", "audio"})
        fs::create_directory_symlink(fs::absolute(sample / folder), root / folder);
    AssetLocator locator;
    ASSERT_TRUE(locator.init(root));
    locator.overrideRoot = data / "TheVornRemastered" / "assets";
    ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    Audio audio;
    ASSERT_TRUE(audio.start());
    GameContext ctx;
    ctx.assets = &locator;
    ctx.audio = &audio;
    const fs::path file = root / "gamedata/characters/max.json";
    {
        dir.write("assets/gamedata/characters/max.json", seed);
        LogCapture log;
        CharacterLibrary library(ctx);
        ASSERT_NE(library.load("max"), nullptr) << "the generated hero itself loads\n" << log.all();
    }

    QuietConsole quiet;
    int made = 0, refused = 0;
    fuzzReader("character", seed, 31, {200, 5, size_t(512) << 20}, [&](const std::string& text) {
        dir.write("assets/gamedata/characters/max.json", text);
        LogCapture log;
        clearSoundCache();
        CharacterLibrary library(ctx);
        std::shared_ptr<CharacterAssets> loaded;
        ASSERT_NO_THROW(loaded = library.load("max")); // the library reports, it never throws
        if (!loaded) {
            // A character that does not load says so, naming it.
            ASSERT_TRUE(log.contains("character 'max'")) << log.all().substr(0, 2000);
            ++refused;
            return;
        }
        ASSERT_NE(loaded->def, nullptr);
        ASSERT_NE(loaded->model, nullptr);
        // What loaded can be made into a fighter: the definition's lists meet the model here.
        struct Fighter : Character {
            Fighter(StageWorld& world, std::shared_ptr<CharacterAssets> assets) : Character(world, assets, nullptr) {}
            void update() override {}
            int32_t receiveBlow(const Blow&) override { return 0; }
            bool isHero() const override { return true; }
        };
        StageWorld world;
        Fighter fighter(world, loaded);
        ASSERT_EQ(fighter.name(), loaded->def->id);
        ++made;
    });
    // The copies reach both ends: fighters made from damaged files, and files refused.
    EXPECT_GT(made, 0);
    EXPECT_GT(refused, 0);
    std::printf("%d fighters made, %d files refused\n", made, refused);
    clearSoundCache();
}
