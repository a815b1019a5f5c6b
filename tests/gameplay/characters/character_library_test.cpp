// The per-stage library of characters and the process-wide sound cache, on asset trees of the
// tests' own and on the generated sample tree.
#include "gameplay/characters/character_library.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/switches.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/sound_cache.h"
#include "glb/glb_writer.h"
#include "scene/model.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using vorn::test::LogCapture;
namespace fs = std::filesystem;

namespace {

// A short silent 16-bit mono WAV.
std::string wav() {
    // One channel of two-byte samples: 800 frames make 1600 bytes, about 36 ms at 22050 Hz.
    const uint32_t frames = 800, bytes = frames * 2;
    std::string out = "RIFF";
    // Bytes are put out lowest first, as WAV requires, whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out += char(v >> (8 * i) & 0xFF);
    };
    auto u16 = [&](uint16_t v) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    };
    // The RIFF size counts what follows this field: 36 bytes of headers and the samples, 1636
    // here.
    u32(36 + bytes);
    out += "WAVEfmt ";
    // The format block is 16 bytes long: PCM, one channel, the sample rate, the bytes per second
    // (22050 * 2 = 44100), the bytes per frame and the bits per sample. The order is fixed by the
    // format.
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(16);
    out += "data";
    u32(bytes);
    out += std::string(bytes, '\0');
    return out;
}

// A classic tree and a remaster tree of the test's own, with a context on them.
struct Trees {
    // Members are built in this order and destroyed in reverse, so the dummy driver is set before
    // the audio starts and stays set until the audio is gone. The paths likewise need dir before
    // them.
    vorn::test::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    vorn::test::TempDir dir;
    fs::path classic = dir / "M", remaster = dir / "R";
    AssetLocator locator;
    Audio audio;
    GameContext ctx;
    Trees() {
        // Written before init, so that the classic tree already exists when the locator is pointed
        // at it.
        dir.write("M/textures/index.json", R"({"textures":{}})");
        EXPECT_TRUE(locator.init(classic));
        locator.overrideRoot = remaster;
        ctx.assets = &locator;
        EXPECT_TRUE(audio.start());
        ctx.audio = &audio;
        // The cache belongs to the whole process, so ids left by an earlier test's Audio would
        // otherwise be handed out here.
        clearSoundCache();
    }
    // A destructor's body runs before its members are destroyed, so the cache is emptied while the
    // audio still exists.
    ~Trees() { clearSoundCache(); }
    void character(const std::string& file, nlohmann::json def) {
        dir.write("M/gamedata/characters/" + file + ".json", def.dump());
    }
    // A model of one root node of that name with those extras, in a tree's characters folder.
    void model(const fs::path& root, const std::string& name, const std::string& rootName = "BIP01",
               const nlohmann::json& extras = nullptr) {
        glb::Document doc;
        nlohmann::json n = {{"name", rootName}};
        // Without extras the key is left out, not written as null.
        if (!extras.is_null()) n["extras"] = extras;
        doc.addRoot(doc.add("nodes", n));
        std::string error;
        fs::create_directories(root / "models" / "characters");
        // A failed ASSERT returns from this helper only; the test that called it goes on.
        ASSERT_TRUE(doc.write(root / "models" / "characters" / (name + ".glb"), error)) << error;
    }
    void sound(const fs::path& root, const std::string& name) {
        // The directory's write takes a path relative to itself, so the full path under root is
        // cut back, for example to R/audio/sfx/g2_b.wav.
        dir.write(fs::relative(root / "audio" / "sfx" / name, dir.path()).string(), wav());
    }
};

} // namespace

// With several dots only the last one counts; with none the suffix goes at the end.
TEST(SecondTakes, TheNameGetsItsSuffixBeforeTheLastDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"grunt.wav", "grunt_b.wav"}, {"my.voice.wav", "my.voice_b.wav"}, {"grunt", "grunt_b"}, {".wav", "_b.wav"}};
    for (const auto& [file, take] : cases) EXPECT_EQ(secondTakeName(file), take) << file;
}

TEST(CharacterLibrary, ANameLoadsOnceAndItsVoicesWithTheirSecondTakes) {
    Trees t;
    t.character("grunt", {{"id", "grunt"},
                          {"model", "grunt.x"},
                          {"anims", {{"walk", {{"end", 1}}}}},
                          {"voices", {{"files", {"g1.wav", "g2.wav", "g3.wav"}}}},
                          {"skins", {{"files", {"grunt.bmp"}}}}});
    // The model exists in the remaster's tree alone, and its root has a name other than the
    // helper's default, to show that the extras are found there too.
    t.model(t.remaster, "grunt", "BIP02", {{"footDrop", 0.03}});
    for (const char* s : {"g1.wav", "g2.wav", "g3.wav"}) t.sound(t.classic, s);
    // Only the second voice gets a second take, which lets the test see how the gaps are marked.
    t.sound(t.remaster, "g2_b.wav");
    CharacterLibrary library(t.ctx);
    LogCapture log;
    const auto a = library.load("grunt");
    ASSERT_NE(a, nullptr) << log.all();
    // The same pointer comes back, so the second call was answered from the entries.
    EXPECT_EQ(library.load("grunt"), a);
    EXPECT_EQ(library.entries.size(), 1u);
    EXPECT_EQ(a->def->footDrop, 0.03f); // from the root "BIP02"
    // The foot drop is taken off the default height: 0.12 - 0.03 = 0.09. The result is computed,
    // hence the tolerance.
    EXPECT_NEAR(a->def->translationY, 0.12f - 0.03f, 1e-6);
    EXPECT_TRUE(log.contains("character 'grunt': footDrop 0.030, translationY 0.090")) << log.all();
    ASSERT_EQ(a->voiceIds.size(), 3u);
    for (int id : a->voiceIds) EXPECT_GE(id, 0);
    ASSERT_EQ(a->voiceTakeIds.size(), 3u);
    // The takes run parallel to the voices, with -1 where a voice has none, so one index serves
    // both lists.
    EXPECT_EQ(a->voiceTakeIds[0], -1);
    EXPECT_GE(a->voiceTakeIds[1], 0);
    EXPECT_EQ(a->voiceTakeIds[2], -1);
    EXPECT_EQ(a->skins, (std::vector<gl::Texture*>{nullptr})); // no texture cache here
    EXPECT_EQ(a->model2001, nullptr) << "the model is only in the remaster's tree";
    EXPECT_TRUE(log.contains("character grunt: 1 anims, 3 voices (and their second take), 1 skins")) << log.all();
    EXPECT_FALSE(a->clipsPrepared);
}

// With the model in both trees, the remaster's is the main one and the classic tree's becomes
// model2001.
TEST(CharacterLibrary, ItsTwinOfThe2001GameAndNoSecondTakes) {
    Trees t;
    // The extension in the definition does not matter to the lookup: boxer.skn is found as
    // boxer.glb.
    t.character("boxer", {{"id", "boxer"}, {"model", "boxer.skn"}, {"voices", {{"files", {"b1.wav"}}}}});
    t.model(t.remaster, "boxer");
    t.model(t.classic, "boxer");
    t.sound(t.classic, "b1.wav");
    CharacterLibrary library(t.ctx);
    LogCapture log;
    const auto a = library.load("boxer");
    ASSERT_NE(a, nullptr) << log.all();
    ASSERT_NE(a->model2001, nullptr);
    EXPECT_TRUE(
        log.contains("character 'boxer': its 2001 model (" + (t.classic / "models/characters/boxer.glb").string()))
        << log.all();
    // When no voice has a second take the list stays empty and is not filled with -1, so it must
    // be checked before it is indexed.
    EXPECT_TRUE(a->voiceTakeIds.empty());
    EXPECT_TRUE(log.contains("character boxer: 0 anims, 1 voices, 0 skins")) << log.all();
    // The same model only under the main root: no twin.
    fs::remove(t.remaster / "models/characters/boxer.glb");
    // A new library is needed because the first one would answer "boxer" from its entries, twin
    // included.
    CharacterLibrary again(t.ctx);
    EXPECT_EQ(again.load("boxer")->model2001, nullptr);
}

TEST(CharacterLibrary, FailuresCacheNothing) {
    Trees t;
    t.character("nomodel", {{"id", "nomodel"}, {"model", "gone.skn"}});
    t.character("broken", {{"id", "broken"}});
    // Replaces the valid file just written, as the helper can only produce well-formed JSON.
    t.dir.write("M/gamedata/characters/broken.json", "{ not json");
    t.character("typed", {{"id", "typed"}, {"held", {{"holdable", 3}}}});
    struct Case {
        const char* name;
        const char* line;
    } cases[] = {
        {"missing", "[ERROR] character 'missing': no definition"},
        {"nomodel", "[ERROR] character 'nomodel': cannot load model gone.skn"},
        {"broken", "[ERROR] character 'broken': "},
        {"typed", "character 'typed': "},
    };
    for (const Case& c : cases) {
        // Each case gets its own library, so an entry could only come from the name under test.
        CharacterLibrary library(t.ctx);
        LogCapture log;
        EXPECT_EQ(library.load(c.name), nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.line)) << c.name << "\n" << log.all();
        EXPECT_TRUE(library.entries.empty()) << c.name;
        // A fresh capture shows that the second call logs the error anew, which a remembered
        // failure would not do.
        LogCapture again;
        EXPECT_EQ(library.load(c.name), nullptr);
        EXPECT_TRUE(again.contains(c.line)) << "tried again: " << c.name;
    }
}

// A model name longer than a file name may be is refused where the character's file is read,
// naming the character and its key (the stage that asked for the character is not to blame),
// and the character is not made.
TEST(CharacterLibrary, AModelNameTooLongForTheFileSystemFailsNamingTheCharacterFile) {
    Trees t;
    // 5000 letters and ".x" make the 5002 bytes in the message, which quotes only the first 32 of
    // them.
    t.character("long", {{"id", "long"}, {"model", std::string(5000, 'm') + ".x"}});
    CharacterLibrary library(t.ctx);
    LogCapture log;
    EXPECT_EQ(library.load("long"), nullptr);
    EXPECT_TRUE(log.contains("[WARN ] assets: character 'long' \"model\" refused: \"" + std::string(32, 'm') +
                             "...\" (5002 bytes) is longer than a file name may be"))
        << log.all();
    EXPECT_TRUE(log.contains("[ERROR] character 'long': cannot load model")) << log.all();
    EXPECT_TRUE(library.entries.empty());
}

// Entries are filed under the definition's id, but looked up by the name asked for. "alias"
// therefore never matches "someoneelse", and each call reads the file and adds another entry.
TEST(CharacterLibrary, ADefinitionWithAnotherIdIsReadAgainEveryTime) {
    Trees t;
    t.character("alias", {{"id", "someoneelse"}, {"model", "alias.x"}});
    t.model(t.classic, "alias");
    CharacterLibrary library(t.ctx);
    const auto a = library.load("alias");
    const auto b = library.load("alias");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(library.entries.size(), 2u);
    // Of the two entries with this id, the earlier one is returned.
    EXPECT_EQ(library.load("someoneelse"), a) << "found by its id";
}

TEST(CharacterLibrary, TheModelSwitchNamesAFileForAName) {
    Trees t;
    t.character("hero", {{"id", "hero"}, {"model", "hero.x"}});
    // Both models lie outside the classic and the remaster tree, so only the switch can lead to
    // them.
    t.model(t.dir.path(), "first");
    t.model(t.dir.path(), "second", "BIP01", {{"footDrop", 0.01}});
    const std::string first = (t.dir / "models/characters/first.glb").string();
    const std::string second = (t.dir / "models/characters/second.glb").string();
    // Items are separated by semicolons. The one without a colon and the one for another name have
    // no effect on "hero", and of the two that match, the later wins.
    const std::string items = "hero:" + first + ";nocolon;other:" + first + ";hero:" + second;
    SwitchOverride model(Switch::CharacterModel, items.c_str());
    CharacterLibrary library(t.ctx);
    LogCapture log;
    const auto a = library.load("hero");
    ASSERT_NE(a, nullptr) << log.all();
    // Both matching items leave a line, although only the second model is kept.
    EXPECT_EQ(log.count("(VORN_CHARACTER_MODEL)"), 2) << log.all();
    EXPECT_TRUE(log.contains("character 'hero': model " + second + " (VORN_CHARACTER_MODEL)"));
    EXPECT_EQ(a->def->footDrop, 0.01f) << "the second item's model was loaded";
}

TEST(SoundCache, OneIdPerNormalisedNameFailuresIncluded) {
    Trees t;
    t.sound(t.classic, "hit.wav");
    const int id = soundIdForFile(t.ctx, "hit.wav");
    EXPECT_GE(id, 0);
    // Names are compared without regard to case, so this reuses the id of the first call.
    EXPECT_EQ(soundIdForFile(t.ctx, "HIT.WAV"), id);
    EXPECT_EQ(soundIdForFile(t.ctx, "none.wav"), -1);
    t.sound(t.classic, "none.wav"); // there now, but the failure is kept for the run
    EXPECT_EQ(soundIdForFile(t.ctx, "none.wav"), -1);
}

TEST(CharacterLibrary, TheSampleHeroWithItsTwinAndItsSecondTake) {
    const fs::path data = fs::path(VORN_BINARY_DIR) / "bin" / "data";
    AssetLocator locator;
    ASSERT_TRUE(locator.init(data / "TheVorn" / "assets")) << "the sample assets are missing";
    locator.overrideRoot = data / "TheVornRemastered" / "assets";
    // Set before the Audio is declared, so that it starts on the dummy driver and a machine
    // without sound can run the test.
    vorn::test::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    Audio audio;
    ASSERT_TRUE(audio.start());
    GameContext ctx;
    ctx.assets = &locator;
    ctx.audio = &audio;
    // No Trees object is used here, so the shared cache is cleared by hand, before and after.
    clearSoundCache();
    CharacterLibrary library(ctx);
    LogCapture log;
    const auto max = library.load("max");
    ASSERT_NE(max, nullptr) << log.all();
    EXPECT_EQ(log.count("[WARN ]"), 0) << log.all();
    // The same sum as above with the sample's values: 0.12 - 0.02 = 0.10.
    EXPECT_TRUE(log.contains("character 'max': footDrop 0.020, translationY 0.100")) << log.all();
    EXPECT_TRUE(log.contains("character 'max': its 2001 model (")) << log.all();
    ASSERT_NE(max->model2001, nullptr);
    EXPECT_LT(max->model2001->nodes.size(), max->model->nodes.size()) << "the 2001 hero has no ponytail";
    ASSERT_EQ(max->voiceTakeIds.size(), 1u);
    EXPECT_GE(max->voiceTakeIds[0], 0);
    EXPECT_TRUE(log.contains(" voices (and their second take), 1 skins")) << log.all();
    clearSoundCache();
}
