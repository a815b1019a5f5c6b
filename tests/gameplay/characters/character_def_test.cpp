/*
 * Pins down how character JSON becomes a CharacterDef: small documents go through readCharacterDef
 * and the resulting fields are compared one by one. The cases run from defaults, through one
 * document that fills nearly every section, to values that are tolerated, values that throw, and
 * asset names that are blanked. Strict failures are checked together with the key trail, a state
 * outside the reader that must be reset before a read and taken after the throw. The last test
 * goes through loadCharacterDef, which turns such failures into a null result and a log line
 * naming the character.
 */
#include "gameplay/characters/character_def.h"

#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using nlohmann::json;

namespace {
// json::parse throws on malformed text, so a typing error in a test's literal ends that test
// before the reader is reached.
std::shared_ptr<CharacterDef> read(const char* text) { return readCharacterDef(json::parse(text)); }
} // namespace

TEST(CharacterDef, DefaultsFromAnIdAlone) {
    auto d = read(R"({"id": "x"})");
    EXPECT_EQ(d->id, "x");
    // With no "displayName" the id stands in for it.
    EXPECT_EQ(d->displayName, "x");
    EXPECT_EQ(d->family, "");
    EXPECT_EQ(d->model, "");
    EXPECT_EQ(d->skinMode, "random");
    EXPECT_EQ(d->bloodLook, "blood");
    // Exact float comparison works here because a default and the literal beside it round to the
    // same float; nothing has been computed from them.
    EXPECT_EQ(d->bloodRadius, 0.0095f);
    EXPECT_EQ(d->bloodTheta, 0.1256f);
    EXPECT_EQ(d->bloodRate, 15.0f);
    EXPECT_EQ(d->bloodParticleLife, 1.0f);
    EXPECT_EQ(d->bloodSparkLife, 2.5f);
    EXPECT_EQ(d->bloodBaseColor, 0xFFFFFFFFu);
    EXPECT_EQ(d->bloodFadeColor, 0xFF777777u);
    EXPECT_EQ(d->bloodPlaneOffset, 0.02f);
    EXPECT_EQ(d->gravity, -15.44f);
    EXPECT_EQ(d->translationY, 0.12f);
    EXPECT_EQ(d->footDrop, 0);
    EXPECT_EQ(d->walkSpeed, 0);
    // The outer parentheses keep the commas of the template arguments and braces from splitting
    // this into extra macro arguments.
    EXPECT_EQ(d->fallTakedH, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(d->hurtRadiusSq, 0.35f);
    EXPECT_EQ(d->unhitTime, 0);
    EXPECT_EQ(d->thrownPower, 8);
    EXPECT_EQ(d->thrownToleranceSq, 0.4f);
    EXPECT_EQ(d->points, 0);
    EXPECT_EQ(d->thinkFactor, 0.08f);
    EXPECT_EQ(d->fightDistSq, 1.5f);
    EXPECT_EQ(d->facingTolerance, 0.594f);
    EXPECT_EQ(d->changeDirTime, 9.0f);
    EXPECT_EQ(d->changeDirDistSq, 9.0f);
    EXPECT_EQ(d->strategy, "melee");
    EXPECT_EQ(d->escapeTime, 4.0f);
    EXPECT_TRUE(d->holdable);
    EXPECT_EQ(d->lifeBarSegments, 1);
    EXPECT_EQ(d->lifeBarStarsY, 55.0f);
    EXPECT_EQ(d->lifeBarAlpha, 255);
    EXPECT_FALSE(d->combo);
    EXPECT_EQ(d->faceUv, (std::array<float, 4>{0.7617f, 0.0078f, 0.9531f, 0.2187f}));
    EXPECT_EQ(d->holdToleranceSq, 0.5f);
    EXPECT_EQ(d->shortComboDistance, 1.5f);
    EXPECT_EQ(d->superBlowLifeCost, 6);
    EXPECT_EQ(d->idleJokeLoops, 6);
    EXPECT_TRUE(d->skinFiles.empty() && d->textureFlags.empty() && d->voiceFiles.empty() && d->hooks.empty());
    EXPECT_TRUE(d->bones.empty() && d->anims.empty() && d->blows.empty() && d->constants.empty());
    EXPECT_TRUE(d->attacks.empty() && d->combos.empty());
    // Absent "features" and "hero" still point at an empty JSON object, so a lookup in them needs
    // no null check.
    EXPECT_TRUE(d->features->is_object() && d->features->empty());
    EXPECT_TRUE(d->hero->is_object() && d->hero->empty());
    // An unknown bone key gives an empty name and not an exception.
    EXPECT_EQ(d->find("head"), "");
}

// Besides well-formed values, the document carries misfits on purpose, such as text among numbers,
// lists too long or too short and a bare number among blows, to show that they leave their
// neighbours intact.
TEST(CharacterDef, AFullFile) {
    auto d = read(R"({
      "id": "billy", "family": "enemy", "displayName": "BILLY", "model": "grunt.x",
      "skins": {"mode": "fixed", "files": ["grunt.bmp", "grunt2.bmp"], "textureFlags": "shiny"},
      "bones": {"rHand": "BIP01 R HAND", "head": "BIP01 HEAD"},
      "voices": {"files": ["gv0.wav", "gv1.wav"]},
      "blood": {"emitter": "spark", "radius": 0.02, "rate": 30, "baseColor": "0xff0000ff", "fadeColor": 255,
                "planeOffset": 0.05},
      "translationY": 0.2, "gravity": -10,
      "speeds": {"walk": 1.6, "run": 3.5, "rotation": 6, "moveHit": 1, "backShift": 0.5},
      "fall": {"isHit": [1, "x", 3], "isHitH": [0.03, 0.03], "taked": [3], "takedH": [3, 2, 1]},
      "anims": {"walk": {}, "punch": {"motion": "punch01", "start": 0.5, "end": 1.5, "hitTime": 0.2, "endHit": 0.6},
                "Guard": {"start": "1"}},
      "hurt": {"radiusSq": 0.5}, "unhitTime": 0.5,
      "thrown": {"power": 9.7, "toleranceSq": 0.6}, "points": 500.9,
      "blows": {"punch": {"anim": "punch", "sources": [{"bone": "rHand", "offset": [0, 0.1, 0]}, 3, {"bone": "head"}],
                          "toleranceSq": 0.2, "power": 5, "blood": true, "hitsEnemies": true, "blowId": 12,
                          "pelvisCollision": true, "extra": 1},
                "kick": {"power": 2}, "leap": {"airborne": {}}, "slam": {"airborne": {"vy0": 4, "groundEps": 0.3}}},
      "constants": {"a": 1, "b": "x", "c": -2.5},
      "features": {"run": true}, "hooks": ["h1", "h2"],
      "ai": {"thinkFactor": 0.1, "fightDistSq": 2, "facingTolerance": 0.5, "changeDir": {"time": 4, "distSq": 16},
             "strategy": "ranged",
             "attacks": [{"blow": "punch", "weight": 2, "minDistSq": 0.5, "behaviour": 1, "requiresWeapon": true,
                          "leadIn": "walk", "leadInMaxDistSq": 4, "voice": 2}, {}]},
      "held": {"escapeTime": 2, "holdable": false},
      "lifeBar": {"segments": 3, "starsY": 60, "alpha": 128},
      "combo": {"index": 1, "button": 2, "hitEnd": 0.7, "blows": [{"power": 3, "limb": 1, "start": 0.1, "end": 0.4, "hit": 0.2}, 7]},
      "traits": {"power": 3, "speed": 2, "technique": 1},
      "face": {"uv": [0.1, 0.2, true, 0.4]},
      "holdToleranceSq": 0.7, "shortComboDistance": 2, "superBlowLifeCost": 8, "idleJokeLoops": 2,
      "combos": [{"index": 0, "endHitTime": 0.9, "hitEnd": 0.1, "blows": [{"power": 3}]}],
      "hero": {"jump": {}}
    })");
    EXPECT_EQ(d->family, "enemy");
    EXPECT_EQ(d->displayName, "BILLY");
    EXPECT_EQ(d->model, "grunt.x");
    EXPECT_EQ(d->skinMode, "fixed");
    EXPECT_EQ(d->skinFiles, (std::vector<std::string>{"grunt.bmp", "grunt2.bmp"}));
    EXPECT_EQ(d->textureFlags, (std::vector<std::string>{"shiny"})); // one text counts as a list of one
    EXPECT_EQ(d->find("rHand"), "BIP01 R HAND");
    EXPECT_EQ(d->find("lHand"), "");
    EXPECT_EQ(d->voiceFiles.size(), 2u);
    EXPECT_EQ(d->bloodLook, "spark");
    EXPECT_EQ(d->bloodRate, 30);
    // Text is read as hexadecimal, while the plain number 255 is used as it is, so the fade colour
    // gets no alpha bits: 0x000000ff.
    EXPECT_EQ(d->bloodBaseColor, 0xff0000ffu);
    EXPECT_EQ(d->bloodFadeColor, 0x000000ffu);
    EXPECT_EQ(d->bloodPlaneOffset, 0.05f);
    EXPECT_EQ(d->translationY, 0.2f);
    EXPECT_EQ(d->backShiftSpeed, 0.5f);
    // From [1, "x", 3] the text counts as 0 and the third entry is dropped, because the field
    // holds two. The shorter [3] below is filled up with 0.
    EXPECT_EQ(d->fallIsHit, (std::array<float, 2>{1, 0}));
    EXPECT_EQ(d->fallTaked, (std::array<float, 2>{3, 0}));
    EXPECT_EQ(d->fallTakedH, (std::array<float, 3>{3, 2, 1}));

    // Clips numbered by the byte order of their names: "Guard" < "punch" < "walk".
    ASSERT_EQ(d->anims.size(), 3u);
    // The iterator is moved by the ++clip inside later expectations, so these lines depend on
    // their order.
    auto clip = d->anims.begin();
    EXPECT_EQ(clip->first, "Guard");
    // "start" is the text "1" here, and text is not converted to a number, so the default 0 stays.
    EXPECT_EQ(clip->second.start, 0);
    EXPECT_EQ((++clip)->first, "punch");
    EXPECT_EQ(clip->second.motion, "punch01");
    EXPECT_EQ(clip->second.end, 1.5f);
    EXPECT_EQ(clip->second.endHit, 0.6f);
    EXPECT_EQ((++clip)->first, "walk");
    // A clip without a "motion" uses its own name as the motion.
    EXPECT_EQ(clip->second.motion, "walk");
    EXPECT_EQ(clip->second.hitTime, 0);

    EXPECT_EQ(d->hurtRadiusSq, 0.5f);
    EXPECT_EQ(d->unhitTime, 0.5f); // "hurt" has none: the top level's
    // Fractions are cut off, not rounded: 9.7 gives 9, and 500.9 below gives 500.
    EXPECT_EQ(d->thrownPower, 9);
    EXPECT_EQ(d->points, 500);

    const BlowDef& punch = d->blows.at("punch");
    // This has to be an ASSERT: with a shorter list the indexing below would run past its end.
    ASSERT_EQ(punch.sources.size(), 3u);
    EXPECT_EQ(punch.sources[0].bone, "rHand");
    EXPECT_EQ(punch.sources[0].offset, (Vec3{0, 0.1f, 0}));
    EXPECT_EQ(punch.sources[1].bone, ""); // not an object: all defaults
    EXPECT_EQ(punch.sources[2].offset, Vec3{});
    EXPECT_EQ(punch.toleranceSq, 0.2f);
    EXPECT_TRUE(punch.blood && punch.hitsEnemies && punch.pelvisCollision);
    EXPECT_EQ(punch.blowId, 12);
    EXPECT_FALSE(punch.airborne);
    // The blow's own JSON stays reachable through raw, which is how a key without a field, such as
    // "extra", can still be looked up.
    EXPECT_EQ(punch.raw->at("extra"), 1);
    const BlowDef& kick = d->blows.at("kick");
    // A blow without "anim" takes its own name as the clip, and one without "blowId" gets -1.
    EXPECT_EQ(kick.anim, "kick");
    EXPECT_EQ(kick.power, 2);
    EXPECT_EQ(kick.blowId, -1);
    EXPECT_TRUE(kick.sources.empty());
    EXPECT_FALSE(kick.airborne);
    // The presence of an "airborne" object sets the flag, even when it is empty; the numbers then
    // keep their defaults, 0 and 0.15.
    EXPECT_TRUE(d->blows.at("leap").airborne);
    EXPECT_EQ(d->blows.at("leap").airborneVy0, 0);
    EXPECT_EQ(d->blows.at("leap").airborneGroundEps, 0.15f);
    EXPECT_EQ(d->blows.at("slam").airborneVy0, 4);
    EXPECT_EQ(d->blows.at("slam").airborneGroundEps, 0.3f);

    // Entries that are not numbers are left out altogether: "b" holds text, so it has no key here
    // at all, not a 0.
    EXPECT_EQ(d->constants, (std::map<std::string, float>{{"a", 1}, {"c", -2.5f}}));
    EXPECT_EQ(d->features->at("run"), true);
    EXPECT_EQ(d->hooks, (std::vector<std::string>{"h1", "h2"}));
    EXPECT_EQ(d->changeDirDistSq, 16);
    EXPECT_EQ(d->strategy, "ranged");
    ASSERT_EQ(d->attacks.size(), 2u);
    EXPECT_EQ(d->attacks[0].blow, "punch");
    EXPECT_EQ(d->attacks[0].weight, 2);
    // A missing "maxDistSq" is marked by -1, a value no squared distance can have.
    EXPECT_EQ(d->attacks[0].maxDistSq, -1);
    EXPECT_TRUE(d->attacks[0].requiresWeapon);
    EXPECT_EQ(d->attacks[0].leadIn, "walk");
    EXPECT_EQ(d->attacks[0].voice, 2);
    // The empty object is still an attack of its own, made of defaults, so it can be picked with
    // weight 1.
    EXPECT_EQ(d->attacks[1].weight, 1);
    EXPECT_EQ(d->attacks[1].behaviour, -1);
    EXPECT_EQ(d->escapeTime, 2);
    EXPECT_FALSE(d->holdable);
    EXPECT_EQ(d->lifeBarSegments, 3);
    EXPECT_EQ(d->lifeBarAlpha, 128);
    // The combo may be absent, so it must be tested before it is dereferenced.
    ASSERT_TRUE(d->combo);
    EXPECT_EQ(d->combo->button, 2);
    EXPECT_EQ(d->combo->endHitTime, 0.7f); // from "hitEnd" when "endHitTime" is missing
    ASSERT_EQ(d->combo->blows.size(), 2u);
    EXPECT_EQ(d->combo->blows[0].limb, 1);
    EXPECT_EQ(d->combo->blows[0].hit, 0.2f);
    // The bare 7 in the list becomes a blow of defaults and is not skipped, so later blows would
    // keep their positions.
    EXPECT_EQ(d->combo->blows[1].power, 0);
    EXPECT_EQ(d->traitTechnique, 1);
    // A boolean is accepted in this list and counts as 1, unlike in "points", where true leaves
    // the default.
    EXPECT_EQ(d->faceUv, (std::array<float, 4>{0.1f, 0.2f, 1, 0.4f}));
    EXPECT_EQ(d->superBlowLifeCost, 8);
    ASSERT_EQ(d->combos.size(), 1u);
    // When both keys are given, "endHitTime" (0.9) wins over "hitEnd" (0.1).
    EXPECT_EQ(d->combos[0].endHitTime, 0.9f);
    EXPECT_EQ(d->combos[0].blows[0].power, 3);
    EXPECT_EQ(d->combos[0].blows[0].limb, 0);
    EXPECT_TRUE(d->hero->contains("jump"));
}

// These misfits fall back to a default or a converted value without an exception, so a file
// containing them still loads.
TEST(CharacterDef, LenientValues) {
    EXPECT_EQ(read(R"({"points": 12.9})")->points, 12);
    // The cut goes toward zero: -2.9 gives -2, where rounding down would give -3.
    EXPECT_EQ(read(R"({"points": -2.9})")->points, -2);
    EXPECT_EQ(read(R"({"points": "12"})")->points, 0);
    EXPECT_EQ(read(R"({"points": true})")->points, 0);
    // The value inside "hurt" comes first and the top level's is the fallback, also when "hurt" is
    // empty or not an object.
    EXPECT_EQ(read(R"({"hurt": {"unhitTime": 0.2}, "unhitTime": 0.5})")->unhitTime, 0.2f);
    EXPECT_EQ(read(R"({"hurt": {}, "unhitTime": 0.5})")->unhitTime, 0.5f);
    EXPECT_EQ(read(R"({"hurt": 3, "unhitTime": 0.5})")->unhitTime, 0.5f);
    // "combo" must be an object; a list around it means no combo, although "combos" does take a
    // list.
    EXPECT_FALSE(read(R"({"combo": [{"index": 1}]})")->combo);
    // A section of the wrong type is treated as absent, so its fields keep their defaults.
    EXPECT_EQ(read(R"({"speeds": [1, 2], "blood": "x", "lifeBar": null})")->lifeBarSegments, 1);
    // A displayName that is present but not text falls back as well, and the numeric id has no
    // text to offer.
    EXPECT_EQ(read(R"({"id": 7, "displayName": 3})")->displayName, "");
    // An empty object and null both count as no entries. A plain number in the same place throws,
    // as the strict cases show.
    EXPECT_EQ(read(R"({"fall": {"isHit": {}}})")->fallIsHit, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(read(R"({"fall": {"isHit": null}})")->fallIsHit, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(read(R"({"fall": {"isHit": [1, 2, 3]}})")->fallIsHit, (std::array<float, 2>{1, 2}));
    // Null in place of a list is an empty list, but null inside one throws.
    EXPECT_TRUE(read(R"({"skins": {"files": null}, "hooks": null})")->skinFiles.empty());
}

TEST(CharacterDef, Colours) {
    struct Case {
        // This is JSON source, so a value with inner quotes is a JSON string and one without them
        // is a number, a boolean, null or a list.
        const char* value;
        uint32_t colour;
    } cases[] = {
        {R"("ff0000ff")", 0xff0000ffu}, {R"("0xff808080")", 0xff808080u},
        {R"("  0XAb")", 0xabu},         {R"("12zz")", 0x12u},
        {"255", 0x000000ffu},           {"255.9", 0x000000ffu},
        {"4294967551", 0x000000ffu},    {"-1", 0xffffffffu},
        {"true", 0x12345678u},          {"null", 0x12345678u},
        {"[1]", 0x12345678u},
    };
    // The fallback 0x12345678 matches no parsed result in the table, so its appearance proves that
    // the value was not used. Text may start with spaces and 0x, and ends at the first character
    // that is not a hex digit: "12zz" gives 0x12. Numbers lose their fraction and keep their low
    // 32 bits: 4294967551 is 4294967296 + 255 and gives 0xff.
    for (const Case& c : cases) EXPECT_EQ(readColour(json::parse(c.value), 0x12345678u), c.colour) << c.value;
    // Text with no hex digit at its start throws and does not use the fallback.
    EXPECT_THROW(readColour(json::parse(R"("zz")"), 0), std::invalid_argument);
    EXPECT_EQ(readColour(json::parse(R"("0x")"), 7), 0u); // the digit 0, then a letter that ends it
    // Nine digits need more than 32 bits. Text that large throws, whereas a JSON number that large
    // wraps.
    EXPECT_THROW(readColour(json::parse(R"("1ffffffff")"), 0), std::out_of_range);
}

// "face.uv" is strict about its length too: two entries fail at index 2, where the lists under
// "fall" would be filled up with 0.
TEST(CharacterDef, StrictValuesEndTheReadNamingTheirKey) {
    struct Case {
        const char* text;
        // The path to the failing value, with dots between keys and list indexes in brackets. It
        // is empty when the document itself has the wrong type.
        const char* key;
        const char* message;
    } cases[] = {
        {R"({"held": {"holdable": 1}})", "held.holdable", "type must be boolean, but is number"},
        {R"({"blows": {"a": {"blood": "yes"}}})", "blows.a.blood", "type must be boolean, but is string"},
        {R"({"skins": {"files": ["a.bmp", 3]}})", "skins.files[1]", "type must be string, but is number"},
        {R"({"voices": {"files": {"a": 1}}})", "voices.files", "type must be string, but is object"},
        {R"({"hooks": [null]})", "hooks[0]", "type must be string, but is null"},
        {R"({"bones": {"head": 5}})", "bones.head", "type must be string, but is number"},
        {R"({"fall": {"isHit": 2}})", "fall.isHit", "cannot use operator[] with a numeric argument with number"},
        {R"({"blows": {"a": 3}})", "blows.a", "cannot use value() with number"},
        {R"({"ai": {"attacks": [{}, "x"]}})", "ai.attacks[1]", "cannot use value() with string"},
        {R"({"combos": [[]]})", "combos[0]", "cannot use value() with array"},
        {R"({"blood": {"baseColor": "red"}})", "blood.baseColor", "invalid stoul argument"},
        {R"({"blood": {"fadeColor": "123456789"}})", "blood.fadeColor", "stoul argument out of range"},
        {R"({"face": {"uv": [0, 0, "a", 0]}})", "face.uv[2]", "type must be number, but is string"},
        {R"({"face": {"uv": [0, 0]}})", "face.uv[2]", "out of range"},
        {R"({"blows": {"a": {"sources": [{"offset": [0, "y", 0]}]}}})", "blows.a.sources[0].offset[1]",
         "type must be number, but is string"},
        {R"([1])", "", "cannot use value() with array"},
    };
    for (const Case& c : cases) {
        // Parsed outside the try, so a parse error cannot pass for a failure of the reader.
        const json doc = json::parse(c.text);
        // Clears whatever an earlier read left in the trail, so the key taken below belongs to
        // this case.
        resetJsonKeyTrail();
        try {
            readCharacterDef(doc);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.text << " was read";
        } catch (const std::exception& e) {
            EXPECT_EQ(takeFailedJsonKey(), c.key) << c.text;
            // Only a part of the message is compared, because the JSON library puts its exception
            // id in front of it.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.text << ": " << e.what();
        }
    }
}

// A refused name becomes empty and the rest of the character is still read. "sub/../../v.wav" is
// refused because it goes down one folder but up two.
TEST(CharacterDef, AssetNamesThatLeaveTheirFolderAreRefused) {
    // Must exist before the read, since it is the reader that logs the refusals.
    vorn::test::LogCapture log;
    auto d = read(R"({"id": "x", "model": "../../etc/passwd",
                      "skins": {"files": ["ok.bmp", "/abs/skin.bmp"]},
                      "voices": {"files": ["sub/../../v.wav", "fine.wav"]}})");
    EXPECT_EQ(d->model, "");
    EXPECT_EQ(d->skinFiles, (std::vector<std::string>{"ok.bmp", ""}));
    EXPECT_EQ(d->voiceFiles, (std::vector<std::string>{"", "fine.wav"})); // the slots keep their numbers
    // One warning for each refused name: the model, the second skin and the first voice.
    EXPECT_EQ(log.count("[WARN ] assets: character 'x'"), 3) << log.all();
    EXPECT_TRUE(log.contains("\"../../etc/passwd\"")) << log.all();
}

TEST(CharacterDefLoad, BadFilesAreRefusedWithALogLine) {
    vorn::test::TempDir dir;
    vorn::test::LogCapture log;
    // Nothing has been written under this name yet, so this is the case of a file that does not
    // exist.
    EXPECT_FALSE(loadCharacterDef("max", dir / "max.json"));
    EXPECT_TRUE(log.contains("[ERROR] character 'max': no definition"));

    // The comma before the closing brace makes this invalid JSON.
    const auto notJson = dir.write("bad.json", "{\"id\": \"max\",}");
    EXPECT_FALSE(loadCharacterDef("bad", notJson));
    // The match ends at the colon because the parser's own wording follows it.
    EXPECT_TRUE(log.contains("[ERROR] character 'bad': " + notJson.string() + ": ")) << log.all();

    // Valid JSON with a value the reader rejects; the log line then also names the key.
    const auto typed = dir.write("typed.json", R"({"id": "typed", "held": {"holdable": "no"}})");
    EXPECT_FALSE(loadCharacterDef("typed", typed));
    EXPECT_TRUE(log.contains("[ERROR] character 'typed': " + typed.string() + " at \"held.holdable\": ")) << log.all();

    // A sound file through the same function shows that the refusals above come from the files'
    // contents.
    const auto good = dir.write("good.json", R"({"id": "good", "anims": {"walk": {}}})");
    auto def = loadCharacterDef("good", good);
    ASSERT_TRUE(def);
    EXPECT_EQ(def->anims.size(), 1u);
}
