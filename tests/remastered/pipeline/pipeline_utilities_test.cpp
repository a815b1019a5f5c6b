/*
 * Checks the pipeline's free helpers against results worked out by hand: hashing, random numbers,
 * a wrapping lattice, the parsers of debug texts, JSON vectors and default records. The tests
 * share no data, so their order does not matter. The hide list and the hero camera request take no
 * argument but read a switch, so a SwitchOverride in a block of its own supplies the text for the
 * checks inside that block.
 */
#include "remastered/pipeline/pipeline_utilities.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/core/switches.h"

using namespace vorn;
using namespace vorn::remastered;

TEST(HashMix64, NeverZero) {
    // Zero stays zero through xor-shifts and multiplications, so the 1 has to come from a separate
    // step for that case.
    EXPECT_EQ(hashMix64(0), 1u);
    // x ^= x >> 33; x *= 0xc4ceb9fe1a85ec53; x ^= x >> 33, by hand for x = 1: 1 * k, then k ^ (k >> 33).
    const uint64_t k = 0xc4ceb9fe1a85ec53ull;
    EXPECT_EQ(hashMix64(1), k ^ (k >> 33));
    EXPECT_NE(hashMix64(2), hashMix64(3));
}

TEST(NextRandom, TheSequence) {
    uint32_t state = 0;
    EXPECT_FLOAT_EQ(nextRandom(state), float(1013904223u >> 8) / 16777216.0f);
    EXPECT_EQ(state, 1013904223u);
    uint32_t fog = 12345;
    // The state is advanced first and the number is taken from the new state. The product here is
    // about 20.5 billion and wraps modulo 2^32, which unsigned arithmetic defines.
    const uint32_t first = 12345u * 1664525u + 1013904223u;
    EXPECT_FLOAT_EQ(nextRandom(fog), float(first >> 8) / 16777216.0f);
    const uint32_t second = first * 1664525u + 1013904223u;
    EXPECT_FLOAT_EQ(nextRandom(fog), float(second >> 8) / 16777216.0f);
    for (int i = 0; i < 1000; ++i) {
        const float v = nextRandom(fog);
        ASSERT_GE(v, 0.0f);
        // The top 24 bits over 2^24 give at most 16777215 / 16777216, which a float holds exactly,
        // so nothing rounds up to 1.
        ASSERT_LT(v, 1.0f);
    }
    EXPECT_FLOAT_EQ(smoothstep01(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(smoothstep01(0.25f), 0.15625f);
}

TEST(Lattice, WrapsOnEveryAxis) {
    std::vector<float> v(8);
    // Every cell holds its own index, so equal values prove that the same cell was read. With a
    // side of 2, (3, 2, 5) wraps to (1, 0, 1).
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(i);
    const Lattice l{2, v.data()};
    EXPECT_EQ(l.at(1, 1, 1), 7.0f);
    EXPECT_EQ(l.at(2, 0, 0), l.at(0, 0, 0));
    EXPECT_EQ(l.at(3, 2, 5), l.at(1, 0, 1));
}

TEST(DebugOverrides, StageKeepCutoutHideAndRotorSway) {
    EXPECT_EQ(stageKeepDefines("ABFZ"), (std::vector<std::string>{"STAGE_KEEP_A", "STAGE_KEEP_B"}));
    // Lower case letters are dropped.
    EXPECT_EQ(stageKeepDefines("hGa"), (std::vector<std::string>{"STAGE_KEEP_G"}));
    EXPECT_TRUE(stageKeepDefines("").empty());

    // A suffix that is neither a number nor starts with "blend" leaves the defaults: value 0, no
    // blending, blend value 1.
    struct Cutout {
        const char* text;
        std::string name;
        float value;
        bool blend;
        float blendValue;
    } cutouts[] = {
        {"wire:blend0.4", "wire", 0, true, 0.4f},
        {"wire:0.6", "wire", 0.6f, false, 1},
        {"wire", "wire", 0, false, 1},
        {"wire:blend", "wire", 0, true, 1},
        {"wire:x", "wire", 0, false, 1},
        {"wire:blen", "wire", 0, false, 1},
    };
    for (const Cutout& c : cutouts) {
        const CutoutTrial t = parseCutoutTrial(c.text);
        EXPECT_EQ(t.name, c.name) << c.text;
        EXPECT_FLOAT_EQ(t.value, c.value) << c.text;
        EXPECT_EQ(t.blend, c.blend) << c.text;
        EXPECT_FLOAT_EQ(t.blendValue, c.blendValue) << c.text;
    }
    EXPECT_TRUE(parseCutoutTrial(nullptr).name.empty());

    {
        SwitchOverride hide(Switch::ModernHide, "door,,lamp,");
        // Empty pieces have to go: every name contains the empty text, so one left in the list
        // would hide everything.
        EXPECT_EQ(hideDebugObjects(), (std::vector<std::string>{"door", "lamp"}));
        EXPECT_TRUE(containsAny(hideDebugObjects(), "stages/stage1:big_lamp_02"));
        EXPECT_FALSE(containsAny(hideDebugObjects(), "stages/stage1:wall"));
    }
    {
        SwitchOverride empty(Switch::ModernHide, "");
        EXPECT_TRUE(hideDebugObjects().empty());
    }

    RotorSway sway;
    applyRotorSway(sway, "1,2,x,4", "a,,b");
    EXPECT_FLOAT_EQ(sway.params[0], 1);
    EXPECT_FLOAT_EQ(sway.params[1], 2);
    EXPECT_FLOAT_EQ(sway.params[2], 0.8f); // did not parse: the default stays, and the rest
    EXPECT_FLOAT_EQ(sway.params[3], 1.2f);
    EXPECT_FLOAT_EQ(sway.params[5], 5);
    EXPECT_EQ(sway.skip, (std::vector<std::string>{"a", "b"}));
    // The record is changed in place. Zeros in the third and fourth numbers switch the sway off;
    // 0.5 in the fourth alone switches it on again below.
    applyRotorSway(sway, "1,2,0,0,3,4", nullptr);
    EXPECT_FALSE(sway.on()) << "no lean and no gust";
    EXPECT_EQ(sway.skip, (std::vector<std::string>{"a", "b"})) << "no skip list given: kept";
    applyRotorSway(sway, "1,2,0,0.5,3,4", nullptr);
    EXPECT_TRUE(sway.on());
    EXPECT_FLOAT_EQ(sway.params[5], 4);

    {
        SwitchOverride eyes(Switch::HeroCameraOn, "face");
        EXPECT_TRUE(heroCameraRequested());
    }
    {
        SwitchOverride other(Switch::HeroCameraOn, "Eyes");
        EXPECT_FALSE(heroCameraRequested());
    }
}

TEST(JsonVec3, ARequiredKeyAndADefault) {
    const nlohmann::json o = {{"pos", {1, 2, 3, 4}}, {"short", {1, 2}}, {"text", "x"}};
    EXPECT_EQ(jsonVec3Field(o, "pos"), (Vec3{1, 2, 3}));
    // The checks name the library's base exception, so a missing key, a short array and a wrong
    // type may each throw a different derived class.
    EXPECT_THROW(jsonVec3Field(o, "missing"), nlohmann::json::exception);
    EXPECT_THROW(jsonVec3Field(o, "short"), nlohmann::json::exception);
    EXPECT_THROW(jsonVec3Field(o, "text"), nlohmann::json::exception);
}

TEST(DefaultRecords, FogAndFineNets) {
    const FogSettings f;
    EXPECT_FLOAT_EQ(f.density, 0.3f);
    EXPECT_FLOAT_EQ(f.wind[1], 0.25f);
    EXPECT_FLOAT_EQ(f.lampReach, 2.0f);
    const FineNetSettings n;
    EXPECT_FLOAT_EQ(n.gain, 1.5f);
    EXPECT_FLOAT_EQ(n.depthRef, 0.15f);
    EXPECT_TRUE(n.meshes.empty());
}
