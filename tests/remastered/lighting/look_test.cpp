/*
 * Exercises the reading, writing and blending of look blocks, the JSON objects that set lighting
 * values. A read starts from a base and replaces the fields the block names. A value out of a
 * field's own range is clamped, a number no look can use keeps the base's value and is reported,
 * and a wrong type throws. An overlay parses a block once and lays its fields over looks or extras
 * later, under the same rules. Writing gives a full block, so a round trip must restore the look
 * whatever the base.
 */
#include "remastered/lighting/look.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vorn::remastered {
namespace {

using nlohmann::json;

// A look whose every float differs from the defaults and from its neighbours.
Look numberedLook(float from) {
    Look l;
    // Steps of an eighth are exact in binary, so the tests can compare whole looks for equality:
    // from 0.5 the floats run 0.5, 0.625, 0.75 and so on.
    for (size_t i = 0; i < Look::kFloats; ++i) l.floats()[i] = from + float(i) * 0.125f;
    return l;
}

// A block of the wrong kind, null included, counts as an empty one and does not throw. That
// differs from a wrong type inside a block.
TEST(LookBlock, ABlockThatIsNoObjectGivesTheBase) {
    const Look base = numberedLook(0.5f);
    for (const json& block : {json::object(), json(), json::array({1, 2}), json(3.5)})
        EXPECT_EQ(readLook(block, base), base) << block.dump();
    LookExtras extras;
    extras.dirt = 7;
    EXPECT_EQ(readLookExtras(json::array(), extras), extras);
}

// One value to read under a key, and the float that must come out after the field's range is
// applied.
struct Rule {
    const char* key;
    json value;
    float expected;
};

TEST(LookBlock, ReadKeepsEachFieldsRange) {
    // Fields differ in their limits: look is held to 0..1 and dofBlur to 0..24, dofStart has a
    // floor of 0, while exposure keeps -2. A boolean counts as a number, true as 1 and false as 0.
    const Rule lookRules[] = {
        {"look", 1.7, 1},      {"look", -0.2, 0},         {"dofBlur", 30, 24},    {"dofBlur", -1, 0},
        {"dofStart", -3, 0},   {"dofMinStart", -0.5, 0},  {"exposure", -2, -2},   {"ambient", 40, 40},
        {"bloom", true, 1},    {"grain", false, 0},       {"fogEnd", 1e6, 1e6f},  {"look", 0.25, 0.25f},
    };
    const Look base;
    for (const Rule& r : lookRules) {
        const Look l = readLook(json{{r.key, r.value}}, base);
        // Writing the look back lets the table find a field by its JSON key, so no case needs to
        // name a member.
        const json back = writeLook(l);
        EXPECT_FLOAT_EQ(back[r.key].get<float>(), r.expected) << r.key << " " << r.value.dump();
    }
    // Some extras have a floor above zero: a ssaoRadius of 0 becomes 0.05 and a dirtCorner of 0
    // becomes 0.5.
    const Rule extrasRules[] = {
        {"ssaoRadius", 0, 0.05f}, {"dirtContactRadius", 1, 0.45f}, {"nearPlane", 2, 1.5f}, {"nearFade", -1, 0},
        {"ssao", -4, 0},          {"ssaoDirect", 3, 1},            {"dirtCorner", 0, 0.5f}, {"rust", 2.5, 2.5f},
    };
    for (const Rule& r : extrasRules) {
        const LookExtras e = readLookExtras(json{{r.key, r.value}}, LookExtras());
        EXPECT_FLOAT_EQ(writeLookExtras(e)[r.key].get<float>(), r.expected) << r.key;
    }
}

// A number no look can use is not taken: past a float's range (1e308 read as a float would be
// infinite), or beyond what a field without a range of its own can mean. Its field keeps the
// base's value, the rest of the block is read, and each refused key is told by name. A field
// with a range of its own takes any finite number into that range.
TEST(LookBlock, ANumberNoLookCanUseKeepsTheBaseAndIsToldByItsKey) {
    const Look base = numberedLook(0.5f);
    // The text told separates the two reasons. 3.4e38 still fits a float and fails the limit of
    // 1000, while 1e308 does not fit at all. The last case shows that the float check comes before
    // clamping, even for look with its 0..1 range.
    const struct {
        json block;
        const char* told;
    } cases[] = {
        {{{"exposure", 3.4e38}}, "\"exposure\" 3.4e+38 is beyond 1000 either way"},
        {{{"exposure", 1e308}}, "\"exposure\" 1e+308 is beyond the range of a float"},
        {{{"bloom", -1e308}}, "\"bloom\" -1e+308 is beyond the range of a float"},
        {{{"ambient", -2000}}, "\"ambient\" -2000 is beyond 1000 either way"},
        {{{"fogEnd", 1e7}}, "\"fogEnd\" 10000000 is beyond 1000000 either way"},
        {{{"dofStart", 1e9}}, "\"dofStart\" 1000000000 is beyond 1000000 either way"},
        {{{"ambientColor", {1, 1e300, 1}}}, "\"ambientColor\" 1e+300 is beyond the range of a float"},
        {{{"look", 1e300}}, "\"look\" 1e+300 is beyond the range of a float"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> refused;
        json block = c.block;
        block["grain"] = 0.25; // read all the same
        const Look l = readLook(block, base, &refused);
        Look want = base;
        want.grain = 0.25f;
        // Comparing the whole look also covers the colour: one bad component keeps all three of
        // the base's, and the key is told once.
        EXPECT_EQ(l, want) << c.block.dump();
        ASSERT_EQ(refused.size(), 1u) << c.block.dump();
        EXPECT_EQ(refused[0], c.told);
    }
    // The limits themselves are taken; a range of its own holds a large finite number.
    std::vector<std::string> refused;
    const Look edge =
        readLook(json{{"exposure", 1000}, {"ambient", -1000}, {"fogEnd", 1e6}, {"look", 1e30}, {"dofBlur", 3e38}}, base,
                 &refused);
    // The front of an empty list must not be read. It is not here, because the streamed message is
    // evaluated just when the check fails.
    EXPECT_TRUE(refused.empty()) << refused.front();
    EXPECT_EQ(edge.exposure, 1000);
    EXPECT_EQ(edge.ambient, -1000);
    EXPECT_EQ(edge.fogEnd, 1e6f);
    // 1e30 fits a float, so it is clamped to 1 instead of refused, and 3e38 likewise becomes 24.
    EXPECT_EQ(edge.look, 1);
    EXPECT_EQ(edge.dofBlur, 24);
    // The extras alike; and without a list to tell, the value is still not taken.
    const LookExtras extras = readLookExtras(json{{"ssao", 1e308}, {"rust", 5e3}, {"dirt", 2}}, LookExtras(), &refused);
    EXPECT_EQ(extras.ssao, LookExtras().ssao);
    EXPECT_EQ(extras.rust, LookExtras().rust);
    EXPECT_EQ(extras.dirt, 2);
    // The list was empty before this call, so the two entries are ssao, past a float, and rust,
    // whose 5000 is refused too.
    EXPECT_EQ(refused.size(), 2u);
    EXPECT_EQ(readLook(json{{"exposure", 1e308}}, base).exposure, base.exposure);
    const LookOverlay overlay = LookOverlay::read(json{{"exposure", 1e308}, {"bloom", 2}});
    Look laid = base;
    overlay.applyTo(laid);
    // A refused field is left out of the overlay altogether, so applying it leaves the look's own
    // exposure.
    EXPECT_EQ(laid.exposure, base.exposure);
    EXPECT_EQ(laid.bloom, 2);
}

// Ranges apply to values taken from the block, not to the base: a look of 3 passes through
// unchanged although a block could not set it.
TEST(LookBlock, AFieldNotInTheBlockKeepsTheBaseEvenOutOfRange) {
    Look base;
    base.look = 3;
    base.dofBlur = 50;
    const Look l = readLook(json{{"exposure", 2}}, base);
    EXPECT_EQ(l.look, 3);
    EXPECT_EQ(l.dofBlur, 50);
    EXPECT_EQ(l.exposure, 2);
}

// A colour of another shape is ignored without an error, be it one number or a list of two or
// four. A list of three is taken as a colour, so text inside it throws.
TEST(LookBlock, AColourIsTakenOnlyAsThreeNumbers) {
    const Look base;
    EXPECT_EQ(readLook(json{{"ambientColor", {0.5, 0.5}}}, base), base);
    EXPECT_EQ(readLook(json{{"ambientColor", 0.5}}, base), base);
    EXPECT_EQ(readLook(json{{"ambientColor", {1, 2, 3, 4}}}, base), base);
    const Look fog = readLook(json{{"fogColor", {0.1, 0.2, 0.3}}}, base);
    EXPECT_FLOAT_EQ(fog.fogColor[0], 0.1f);
    EXPECT_FLOAT_EQ(fog.fogColor[1], 0.2f);
    EXPECT_FLOAT_EQ(fog.fogColor[2], 0.3f);
    EXPECT_THROW(readLook(json{{"fogColor", {0.1, "x", 0.3}}}, base), json::type_error);
}

TEST(LookBlock, AWrongTypeFailsAndAppliesNothing) {
    const Look base = numberedLook(2);
    // Null fails here because the key is present, so it is no way to ask for the default. The
    // valid ambient beside it is lost too: the look is returned by value, and a throw returns
    // none.
    for (const json& bad : {json("bright"), json(), json::array(), json::object()})
        EXPECT_THROW(readLook(json{{"ambient", 0.5}, {"exposure", bad}}, base), json::type_error) << bad.dump();
    EXPECT_THROW(readLookExtras(json{{"ssao", 1}, {"nearPlane", "near"}}, LookExtras()), json::type_error);
}

TEST(LookBlock, WrittenAndReadBackOverAnyBaseGivesTheSameLook) {
    Look l = numberedLook(0.25f);
    // These two are set inside their ranges, since reading back would otherwise clamp them and
    // break the equality.
    l.look = 0.75f;
    l.dofBlur = 12;
    const json written = writeLook(l);
    EXPECT_EQ(written.size(), 30u);
    EXPECT_TRUE(written["ambientColor"].is_array());
    EXPECT_EQ(written["fogColor"].size(), 3u);
    EXPECT_EQ(readLook(written, Look()), l);
    // The second base shares no values with the first, so a field missing from the written block
    // would show up as a leftover 9 or more.
    EXPECT_EQ(readLook(written, numberedLook(9)), l);
    // Widened exactly: a float that is no short decimal comes back bit for bit.
    EXPECT_EQ(written["exposureKey"].get<double>(), double(l.exposureKey));

    LookExtras e;
    e.ssao = 0.3f;
    e.nearPlane = 0.07f;
    const json extras = writeLookExtras(e);
    EXPECT_EQ(extras.size(), 12u);
    EXPECT_EQ(readLookExtras(extras, LookExtras()), e);
}

TEST(LookBlock, WorldFogSetsTheRangeOnlyWhileOnButAlwaysTheColour) {
    Look l;
    WorldFog fog{true, {0.1f, 0.2f, 0.3f}, 25, 90};
    l.applyWorldFog(fog);
    EXPECT_EQ(l.fogStart, 25);
    EXPECT_EQ(l.fogEnd, 90);
    fog.on = false;
    fog.color[0] = 0.9f;
    l.applyWorldFog(fog);
    // With the fog off the range is reset to 0 and 0, not left at 25 and 90, while the changed
    // colour still arrives.
    EXPECT_EQ(l.fogStart, 0);
    EXPECT_EQ(l.fogEnd, 0);
    EXPECT_FLOAT_EQ(l.fogColor[0], 0.9f);
    EXPECT_FLOAT_EQ(l.fogColor[2], 0.3f);
}

TEST(LookBlock, LerpBlendsEveryFloatWithoutClampingT) {
    const Look a = numberedLook(0), b = numberedLook(4);
    EXPECT_EQ(lerpLook(a, b, 0), a);
    const Look mid = lerpLook(a, b, 0.5f);
    // The two looks lie 4 apart in each float, so halfway adds 2. A t of 2 goes past the second
    // look and adds 8.
    for (size_t i = 0; i < Look::kFloats; ++i) EXPECT_FLOAT_EQ(mid.floats()[i], a.floats()[i] + 2) << i;
    EXPECT_FLOAT_EQ(lerpLook(a, b, 2).ambientColor[1], a.ambientColor[1] + 8);
}

TEST(LookBlock, AnOverlayLaysTheBlocksFieldsOverAnyLook) {
    // One block serves both kinds: applying to a look takes exposure, look and fogColor, and
    // applying to extras takes ssao. The look value of 5 is clamped to 1.
    const LookOverlay o = LookOverlay::read(json{{"exposure", 1.4}, {"look", 5}, {"ssao", 0.5}, {"fogColor", {1, 0, 0}}});
    Look l = numberedLook(3);
    const Look before = l;
    o.applyTo(l);
    EXPECT_FLOAT_EQ(l.exposure, 1.4f);
    EXPECT_EQ(l.look, 1);
    EXPECT_EQ(l.fogColor[0], 1);
    EXPECT_EQ(l.ambient, before.ambient);
    LookExtras e;
    o.applyTo(e);
    EXPECT_FLOAT_EQ(e.ssao, 0.5f);
    EXPECT_EQ(e.dirt, 1);
    EXPECT_TRUE(LookOverlay::read(json::array()).empty());
    // A wrong type throws when the block is read, so an overlay that exists has already had its
    // types checked.
    EXPECT_THROW(LookOverlay::read(json{{"rust", "red"}}), json::type_error);
}

} // namespace
} // namespace vorn::remastered
