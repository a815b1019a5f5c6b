/*
 * Feeds JSON blocks to the reader of the modern settings and checks the fields, log lines and
 * descriptions that come out. The block sits under "modern" in the extra JSON of the app's
 * Settings. Reading starts from the defaults, lays the preset named by "detail" over them and then
 * the block's own keys, some of them clamped; a key of the wrong type leaves what was there.
 * Writing changes one key in that same JSON. The expected presets, limits and texts are spelled
 * out here, so a change to them has to be made here too.
 */
#include "remastered/settings/modern_settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/core/settings.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using nlohmann::json;
using vorn::test::LogCapture;

namespace {

Settings withModern(const json& modern) {
    Settings s;
    s.extra.get() = json{{"modern", modern}};
    return s;
}

// Braced pairs such as {{"detail", "min"}} become a JSON object, because each inner list has two
// elements and begins with a string.
ModernSettings read(const json& modern) { return readModernSettings(withModern(modern)); }

} // namespace

TEST(ModernSettings, WithoutAModernObjectEverythingIsTheDefault) {
    Settings s;
    // The cap is taken over from the app's settings when the block gives none, unlike the fixed
    // defaults checked beside it.
    s.frameRateCap = 90;
    // No "modern" key, a "modern" that is no object, and extra JSON that is itself no object.
    // Indexing an array or a string by key throws in this library, so the type has to be checked
    // first.
    for (const json& extra : {json::object(), json{{"other", 1}}, json{{"modern", 3}}, json{{"modern", nullptr}},
                              json::array(), json("text")}) {
        s.extra.get() = extra;
        const ModernSettings m = readModernSettings(s);
        EXPECT_EQ(m.detail, "max") << extra;
        EXPECT_EQ(m.shadows, 2) << extra;
        EXPECT_EQ(m.ssao, 2) << extra;
        EXPECT_TRUE(m.parallax) << extra;
        EXPECT_EQ(m.upscaler, "fsr1") << extra;
        EXPECT_FLOAT_EQ(m.renderScale, 0.77f) << extra;
        EXPECT_EQ(m.frameRateCap, 90) << extra;
    }
}

TEST(ModernSettings, TheMinPresetAndAKeyThatWinsOverIt) {
    const ModernSettings m = read({{"detail", "min"}});
    EXPECT_EQ(m.ssao, 0);
    EXPECT_EQ(m.shadows, 1);
    for (bool off : {m.ssr, m.parallax, m.fogClouds, m.lensFlare, m.dof, m.smoke}) EXPECT_FALSE(off);
    EXPECT_FLOAT_EQ(m.lightCones, 0.0f);
    EXPECT_FLOAT_EQ(m.lodScale, 0.5f);
    EXPECT_EQ(m.lodSaveTris, 4000);
    EXPECT_EQ(m.lodMaxTris, 5000);
    EXPECT_FLOAT_EQ(m.grassDensity, 0.45f);
    EXPECT_EQ(m.grassSegments, 2);
    EXPECT_EQ(m.grassFarSegments, 1);
    // Everything else keeps its default.
    EXPECT_TRUE(m.bloom);
    EXPECT_TRUE(m.explosions);
    EXPECT_EQ(m.hdr, "auto");

    // The preset gives ssao 0 and the key then puts 2 in its place, while ssr and lodScale keep
    // the preset's values; with the steps swapped ssao would end at 0.
    const ModernSettings keyed = read({{"detail", "min"}, {"ssao", 2}});
    EXPECT_EQ(keyed.ssao, 2);
    EXPECT_FALSE(keyed.ssr);
    EXPECT_FLOAT_EQ(keyed.lodScale, 0.5f);
}

TEST(ModernSettings, TheMediumPresetAndAnUnknownDetail) {
    const ModernSettings medium = read({{"detail", "medium"}});
    EXPECT_EQ(medium.ssao, 1);
    EXPECT_EQ(medium.shadows, 1);
    EXPECT_FALSE(medium.ssr);
    EXPECT_FALSE(medium.parallax);
    EXPECT_TRUE(medium.dof);
    EXPECT_FLOAT_EQ(medium.lodScale, 0.75f);
    EXPECT_FLOAT_EQ(medium.grassDensity, 0.7f);
    EXPECT_EQ(medium.grassSegments, 3);
    EXPECT_EQ(medium.grassFarSegments, 2);

    // Preset names are matched by case, and an unknown one comes back as "max", not as it was
    // written.
    const ModernSettings upper = read({{"detail", "MEDIUM"}});
    EXPECT_EQ(upper.detail, "max");
    EXPECT_EQ(upper.ssao, 2);
    EXPECT_TRUE(upper.parallax);
}

TEST(ModernSettings, TheClamps) {
    // Each row sets one of the two member pointers and leaves the other null, which tells the loop
    // the field's type. The float value is converted for int fields, so 9 segments are compared
    // with int 4.
    struct Case {
        json block;
        const char* what;
        float value;
        float ModernSettings::*floatField;
        int ModernSettings::*intField;
    } cases[] = {
        {{{"grassSegments", 9}}, "grassSegments 9", 4, nullptr, &ModernSettings::grassSegments},
        {{{"grassSegments", 0}}, "grassSegments 0", 1, nullptr, &ModernSettings::grassSegments},
        {{{"grassFarSegments", -3}}, "grassFarSegments -3", 1, nullptr, &ModernSettings::grassFarSegments},
        {{{"grassDensity", 0}}, "grassDensity 0", 0.05f, &ModernSettings::grassDensity, nullptr},
        {{{"dofStart", -3}}, "dofStart -3", 0, &ModernSettings::dofStart, nullptr},
        {{{"dofMinStart", 0}}, "dofMinStart 0", 0, &ModernSettings::dofMinStart, nullptr},
        {{{"dofBlur", 30}}, "dofBlur 30", 24, &ModernSettings::dofBlur, nullptr},
        {{{"hdrKnee", 1}}, "hdrKnee 1", 0.95f, &ModernSettings::hdrKnee, nullptr},
        {{{"hdrPeak", 20000}}, "hdrPeak 20000", 10000, &ModernSettings::hdrPeak, nullptr},
        {{{"hdrPaperWhite", -1}}, "hdrPaperWhite -1", 0, &ModernSettings::hdrPaperWhite, nullptr},
        {{{"shadowMoverShare", 0.9}}, "shadowMoverShare 0.9", 0.5f, &ModernSettings::shadowMoverShare, nullptr},
        {{{"shadowProxyRatio", 0}}, "shadowProxyRatio 0", 0.01f, &ModernSettings::shadowProxyRatio, nullptr},
        {{{"shadowProxyError", 500}}, "shadowProxyError 500", 100, &ModernSettings::shadowProxyError, nullptr},
        // Only the upscaler choice clamps the render scale.
        {{{"renderScale", 3}}, "renderScale 3", 3, &ModernSettings::renderScale, nullptr},
    };
    for (const Case& c : cases) {
        const ModernSettings m = read(c.block);
        if (c.floatField) EXPECT_FLOAT_EQ(m.*c.floatField, c.value) << c.what;
        else EXPECT_EQ(m.*c.intField, int(c.value)) << c.what;
    }
}

TEST(ModernSettings, NumbersServeIntAndFloatFields) {
    // 1.9 is cut to 1, not rounded to 2, and 1e12 stops at the largest int; a plain cast of a
    // double beyond the int range would be undefined behaviour.
    const ModernSettings m = read({{"ssao", 1.9}, {"exposure", 2}, {"materialMaxSize", 1024u}, {"shadows", 1e12}});
    EXPECT_EQ(m.ssao, 1);
    EXPECT_FLOAT_EQ(m.exposure, 2.0f);
    EXPECT_EQ(m.materialMaxSize, 1024);
    EXPECT_EQ(m.shadows, 2147483647);
}

// A mistyped key never throws: it keeps what the defaults and the preset gave, with a warning
// naming it, written once however often the block is read (the menu rows read it every frame).
TEST(ModernSettings, AWrongTypeWarnsOnceAndKeepsTheValue) {
    // Has to be running before the first read, since the single warning for each key is written
    // then.
    LogCapture log;
    // A null counts as a wrong type, not as a missing key, and the number 1 does not pass for
    // true.
    const json block = {{"detail", "min"},     {"ssao", "2"},        {"bloom", 1},   {"upscaler", 7},
                        {"parallax", nullptr}, {"lodScale", "half"}, {"hdr", false}, {"detailAuto", "yes"}};
    ModernSettings m;
    EXPECT_NO_THROW(m = read(block));
    EXPECT_EQ(m.ssao, 0); // the preset's
    EXPECT_TRUE(m.bloom);
    EXPECT_EQ(m.upscaler, "fsr1");
    EXPECT_FALSE(m.parallax); // the preset's
    EXPECT_FLOAT_EQ(m.lodScale, 0.5f);
    EXPECT_EQ(m.hdr, "auto");
    EXPECT_FALSE(m.detailAuto);
    for (const char* key :
         {"\"ssao\"", "\"bloom\"", "\"upscaler\"", "\"parallax\"", "\"lodScale\"", "\"hdr\"", "\"detailAuto\""})
        EXPECT_EQ(log.count(std::string("modern: the setting ") + key), 1) << key << "\n" << log.all();
    EXPECT_TRUE(log.contains("modern: the setting \"ssao\" is \"2\" where a number is wanted; it stays 0"));
    read(block);
    EXPECT_EQ(log.count("modern: the setting \"ssao\""), 1);
}

TEST(ModernSettings, WritingOneKeyKeepsTheOthers) {
    Settings s;
    s.extra.get() = json{{"modern", {{"detailAuto", true}, {"ssao", 1}}}, {"other", 5}};
    setModernKey(s, "detail", std::string("medium"));
    EXPECT_EQ(s.extra.get()["modern"], (json{{"detailAuto", true}, {"ssao", 1}, {"detail", "medium"}}));
    EXPECT_EQ(s.extra.get()["other"], 5);
    EXPECT_EQ(readModernSettings(s).ssao, 1); // a key still wins over the preset

    // A "modern" that is no object has no keys to keep, so writing replaces it with a new object.
    s.extra.get()["modern"] = 12;
    setModernKey(s, "hdr", std::string("off"));
    EXPECT_EQ(s.extra.get()["modern"], (json{{"hdr", "off"}}));
    removeModernKey(s, "hdr");
    EXPECT_EQ(s.extra.get()["modern"], json::object());

    Settings empty;
    // Even a removal with nothing to remove turns the array into an object with an empty "modern".
    empty.extra.get() = json::array();
    removeModernKey(empty, "detailAuto");
    EXPECT_EQ(empty.extra.get(), (json{{"modern", json::object()}}));
}

TEST(DescribeDetail, TheDefaultAndTheMinLines) {
    // The grass part is left out while its density and segment counts have their defaults.
    EXPECT_EQ(describeDetail(ModernSettings{}),
              "shadows 2, ssao 2, reflections on, fog banks on, depth of field on, flares on, beams 1, volumetric "
              "smoke on, parallax on, detail meshes x1.00, characters at level 1 (2 mm)");
    EXPECT_EQ(describeDetail(read({{"detail", "min"}})),
              "shadows 1, ssao 0, reflections off, fog banks off, depth of field off, flares off, beams 0, "
              "volumetric smoke off, parallax off, detail meshes x0.50 where a step saves 4000 triangles, no level 0 "
              "over 5000 triangles, characters at level 1 (2 mm), grass x0.45 in 2/1 segments");
    ModernSettings none;
    // Level 0 drops the characters part from the line. One changed grass value, the far segments,
    // brings in the whole grass part with the unchanged 1.00 and 4. Beams print as 0.35 or 1,
    // without trailing zeros, unlike the x factors.
    none.characterLod = 0;
    none.lightCones = 0.35f;
    none.grassFarSegments = 3;
    EXPECT_EQ(describeDetail(none), "shadows 2, ssao 2, reflections on, fog banks on, depth of field on, flares on, "
                                    "beams 0.35, volumetric smoke on, parallax on, detail meshes x1.00, grass x1.00 "
                                    "in 4/3 segments");
}
