// Voices, hit sounds and the jaw.
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "gameplay/characters/test_model.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;

namespace {

// A fighter whose clip "talk" has one mouth range from 1.0 to 2.0 s; "quiet" has none.
struct Talker {
    // The world is declared before the fighter built on it, so it is constructed first and
    // destroyed last.
    FighterWorld w;
    std::unique_ptr<TestFighter> f;
    Talker() {
        const std::string extras =
            nlohmann::json{{"mouth", {{"axis", {1, 0, 0}}, {"angle", 0.4}, {"clips", {{"talk", {{1.0, 2.0}}}}}}}}
                .dump();
        const nlohmann::json anims = {{"talk", {{"end", 3}}}, {"quiet", {{"end", 3}}}};
        f = std::make_unique<TestFighter>(
            w.world, w.assets(bipModel({testAnimation("talk", {}), testAnimation("quiet", {})}, extras),
                              {{"anims", anims}, {"voices", {{"files", {"a.wav", "b.wav", "c.wav"}}}}}));
    }
    int32_t talk() const { return f->clipIndex("talk"); }
    int32_t quiet() const { return f->clipIndex("quiet"); }
    // The jaw's opening angle after the mouth pass.
    float jawAngle() const {
        const Quat& q = f->pose.rotations[kJaw];
        // The angle comes out without a sign, so the direction of the turn has to be checked on
        // the quaternion's own components. Unlike an arc cosine of w, atan2 stays exact near a
        // closed jaw.
        return 2 * std::atan2(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), q.w);
    }
};

} // namespace

TEST(CharacterMouth, TheWeightOpensAndClosesOverItsRange) {
    Talker t;
    // The weight ramps over 0.08 s inside each end of the range: at 1.04 it is 0.04 / 0.08 = 0.5,
    // at 1.08 it is full, and at 1.96 the 0.04 s left give 0.5 again.
    const std::pair<float, float> cases[] = {{1.04f, 0.5f}, {1.5f, 1},     {0.9f, 0}, {2.1f, 0},
                                             {1.0f, 0},     {1.96f, 0.5f}, {1.08f, 1}};
    for (const auto& [time, want] : cases) EXPECT_NEAR(t.f->mouthWeight(t.talk(), time), want, 1e-5) << time;
    EXPECT_EQ(t.f->mouthWeight(t.quiet(), 1.5f), 0);
    // Neither −1 nor 9 names one of the model's two clips, and both must give a closed mouth.
    EXPECT_EQ(t.f->mouthWeight(-1, 1.5f), 0);
    EXPECT_EQ(t.f->mouthWeight(9, 1.5f), 0);
}

TEST(CharacterMouth, ThePassTurnsTheJawByTheClipsAndTheBlend) {
    Talker t;
    // The axis is stored with its first two signs flipped.
    EXPECT_EQ(t.f->jawAxis, (Vec3{-1, -0.0f, 0}));
    // applyFacing runs the mouth pass on the clip and time that poseAt set, so the order of these
    // two calls matters.
    t.f->poseAt(t.talk(), 1.5f);
    t.f->applyFacing(0);
    EXPECT_NEAR(t.jawAngle(), 0.4f, 1e-5);
    EXPECT_LT(t.f->pose.rotations[kJaw].x, 0); // about −x
    t.f->poseAt(t.quiet(), 1.5f);
    t.f->applyFacing(0);
    EXPECT_NEAR(t.jawAngle(), 0, 1e-5);
    // A speaking clip blended in at half weight opens a silent clip's mouth half way, once.
    t.f->poseAt(t.quiet(), 1.5f);
    t.f->blendClip(t.talk(), 1.5f, 0.5f);
    EXPECT_EQ(t.f->blendedClip, t.talk());
    t.f->applyFacing(0);
    // Half the blend times the full weight at 1.5 s times 0.4 rad gives 0.2.
    EXPECT_NEAR(t.jawAngle(), 0.2f, 1e-5);
    EXPECT_EQ(t.f->blendedClip, -1);
    // Without a new poseAt in between, the jaw closes again: the pass sets its rotation afresh
    // instead of adding to it, and the blended clip was used up by the pass before.
    t.f->applyFacing(0);
    EXPECT_NEAR(t.jawAngle(), 0, 1e-5);
    // A weight above 1 counts as 1.
    t.f->blendClip(t.talk(), 1.5f, 3);
    EXPECT_EQ(t.f->blendedWeight, 1);

    SwitchOverride open(Switch::MouthOpen, "0"); // set at all is enough
    // "quiet" has no mouth range, so only the switch can open the jaw here.
    t.f->poseAt(t.quiet(), 0);
    t.f->applyFacing(0);
    EXPECT_NEAR(t.jawAngle(), 0.4f, 1e-5);
}

TEST(CharacterMouth, TheTraceMarksTheFirstLineAfterAVoice) {
    Talker t;
    SwitchOverride trace(Switch::TraceMouth, "1");
    LogCapture log;
    t.f->assets->voiceIds = {10, 11};
    t.f->playVoice(1);
    t.f->poseAt(t.talk(), 1.5f);
    t.f->applyFacing(0);
    // The first pass reports the voice and resets lastVoice to −1, so this one writes the plain
    // mouth line alone.
    t.f->applyFacing(0);
    EXPECT_EQ(log.count("mouth voice bip 1 clip talk t 1.500 k 1.000"), 1) << log.all();
    EXPECT_EQ(log.count("mouth bip clip talk t 1.500 k 1.000 sim 0.000"), 2) << log.all();
    EXPECT_EQ(t.f->lastVoice, -1);
}

TEST(CharacterVoices, TheSecondTakeWhenThereIsOne) {
    struct Case {
        const char* what;
        int32_t voiceTake;
        // Second takes by slot, where −1 means the slot has none. The list may also be shorter
        // than the slots, as in the last case, and then the first take plays.
        std::vector<int> takes;
        int32_t slot;
        const char* take;
    } cases[] = {
        {"first takes", 0, {-1, 12, -1}, 1, "A"},
        {"second take of a slot that has one", 1, {-1, 12, -1}, 1, "B"},
        {"second take asked where the slot has none", 1, {-1, 12, -1}, 0, "A"},
        {"no second takes at all", 1, {}, 2, "A"},
    };
    for (const Case& c : cases) {
        Talker t;
        t.f->assets->voiceIds = {10, 11, 13};
        t.f->assets->voiceTakeIds = c.takes;
        t.f->voiceTake = c.voiceTake;
        SwitchOverride trace(Switch::TraceSounds, "1");
        LogCapture log;
        t.f->playVoice(c.slot);
        EXPECT_TRUE(log.contains(
            fmt::format("voice bip {} slot {} take {}", static_cast<const void*>(t.f.get()), c.slot, c.take)))
            << c.what << "\n"
            << log.all();
        EXPECT_EQ(t.f->lastVoice, c.slot);
    }
}

TEST(CharacterVoices, TheTraceNeedsANumberOtherThanZeroAndRunsTheEventHook) {
    Talker t;
    t.f->assets->voiceIds = {10};
    {
        SwitchOverride trace(Switch::TraceSounds, "0");
        SwitchOverride shot(Switch::ShotOn, "voice bip");
        LogCapture log;
        t.f->playVoice(0);
        // "0" turns this trace off, although the same text opens the mouth under MouthOpen. The
        // event hook looks at the traced line, so without a trace it has nothing to match and the
        // event time stays negative.
        EXPECT_FALSE(log.contains("voice bip")) << log.all();
        EXPECT_LT(t.w.world.shotEventTime, 0);
    }
    SwitchOverride trace(Switch::TraceSounds, "1");
    SwitchOverride shot(Switch::ShotOn, "voice bip");
    // A time of its own shows that the hook stores the world's clock at the matching line.
    t.w.world.time = 3;
    t.w.world.positionalSoundOn = true;
    t.w.world.lastScreenX = 0.5f;
    LogCapture log;
    t.f->playVoice(0);
    EXPECT_TRUE(log.contains("slot 0 take A at x 0.50 vol 0 pan 0")) << log.all();
    EXPECT_EQ(t.w.world.shotEventTime, 3);
    // A slot out of range plays nothing and keeps the last voice.
    t.f->playVoice(5);
    t.f->playVoice(-1);
    EXPECT_EQ(t.f->lastVoice, 0);
}

TEST(CharacterVoices, HitSoundsDrawTheirPairFromTheStageGenerator) {
    Talker t;
    t.w.world.rngState = 7;
    for (int power : {1, 3, 4, 9}) {
        std::set<int> seen;
        for (int i = 0; i < 40; ++i) {
            const uint32_t before = t.w.world.rngState;
            const int pick = t.f->hitSoundIndex(power);
            // Each call must advance the generator by exactly one step, wrapping at 32 bits; a
            // further draw would shift every later number taken from it.
            EXPECT_EQ(t.w.world.rngState, before * 214013u + 2531011u);
            // Bit 16 chooses within the pair and a power above 3 moves to the second pair. From
            // state 7 the first step gives 4029102, whose upper half is 61, so power 1 picks 1.
            EXPECT_EQ(pick, int((t.w.world.rngState >> 16) % 2) + (power > 3 ? 2 : 0));
            seen.insert(pick);
        }
        EXPECT_EQ(seen, power > 3 ? (std::set<int>{2, 3}) : (std::set<int>{0, 1})) << power;
    }
    EXPECT_EQ(t.f->playHitSound(2), -1); // no audio: no voice
}
