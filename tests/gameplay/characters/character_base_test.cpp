// The fighter base: its clip table, bone queries, root motion, the model's fighting extras
// and the blood emitter, on the synthetic biped.
#include <cmath>

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "gameplay/characters/test_model.h"
#include "render/effects/particle_emitter.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;

namespace {

constexpr float kHalfPi = 1.5707964f;

// Compares each component on its own, so a failure shows which axis is off; the tolerance is
// absolute.
void expectNear(const Vec3& got, const Vec3& want, const char* what, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// The left arm raised sideways: the upper arm turned 90 degrees about z.
scene::Model::Animation raise() {
    // A single key at time 0 holds the turn. It takes −y to +x, so the hanging arm points
    // sideways.
    return testAnimation("raise", {{kLUpperArm, 1, {0}, {quatFromAxisAngle({0, 0, 1}, kHalfPi)}, {}}});
}

// The pelvis travelling half a metre along x in one second.
scene::Model::Animation step() {
    // The keys start from the pelvis's rest offset, so the clip adds travel along x and leaves the
    // height alone.
    return testAnimation("step", {{kPelvis, 0, {0, 1}, {}, {bipLocal(kPelvis), bipLocal(kPelvis) + Vec3{0.5f, 0, 0}}}});
}

// Each name serves as both the clip's key and its motion. The json object sorts its keys, so clip
// numbers follow the alphabet and not the order of the list: "raise" is 0 and "walk" is 1.
nlohmann::json anims(std::initializer_list<const char*> names) {
    nlohmann::json a = nlohmann::json::object();
    for (const char* n : names) a[n] = {{"motion", n}, {"start", 0}, {"end", 1}};
    return a;
}

} // namespace

TEST(CharacterClips, TheTableFollowsTheKeyOrder) {
    FighterWorld w;
    // Has to exist before the fighter, which logs the missing motion while it is being made.
    LogCapture log;
    // Written as b, a, c but stored as a, b, c, so clip 0 is "a" with the motion "raise".
    const nlohmann::json a = {{"b", {{"motion", "step"}, {"end", 1}, {"hitTime", 0.2}, {"endHit", 0.4}}},
                              {"a", {{"motion", "raise"}, {"start", 0.1}}},
                              {"c", {{"motion", "fly"}}}};
    TestFighter f(w.world, w.assets(bipModel({raise(), step()}), {{"anims", a}}));
    ASSERT_EQ(f.clips.size(), 3u);
    EXPECT_EQ(f.clips[0].name, "raise");
    EXPECT_EQ(f.clips[0].start, 0.1f);
    EXPECT_EQ(f.clips[0].modelClip, 0);
    EXPECT_EQ(f.clips[1].name, "step");
    EXPECT_EQ(f.clips[1].modelClip, 1);
    EXPECT_EQ(f.clips[1].hitTime, 0.2f);
    EXPECT_EQ(f.clips[1].endHit, 0.4f);
    // A clip whose motion is missing keeps its place in the table, so the numbers of the others do
    // not shift; −1 marks that it has no animation.
    EXPECT_EQ(f.clips[2].modelClip, -1);
    EXPECT_TRUE(log.contains("[WARN ] bip: motion 'fly' missing in model")) << log.all();
    EXPECT_EQ(f.clipIndex("c"), 2);
    EXPECT_EQ(f.clipIndex("a"), 0);
    EXPECT_EQ(f.clipIndex("raise"), -1); // a motion is no key

    // With three clips, 3 is the first number past the end. Such a number yields an empty spare
    // clip that callers may write to without touching the table.
    for (int32_t outside : {-1, 3, 99}) {
        CharacterClip& spare = f.clip(outside);
        EXPECT_TRUE(spare.name.empty());
        EXPECT_EQ(spare.modelClip, -1);
        EXPECT_EQ(spare.time, 0);
        EXPECT_EQ(spare.end, 0);
        spare.time = 5; // the next call empties it again
        spare.name = "x";
    }
    EXPECT_TRUE(f.clip(-1).name.empty());
    EXPECT_EQ(f.clip(-1).time, 0);
    // Inside the range the reference is to the table's own entry, so the write lasts.
    f.clip(1).time = 0.7f;
    EXPECT_EQ(f.clips[1].time, 0.7f);

    // Posing a clip without an animation, or out of range, changes nothing.
    const std::vector<Quat> before = f.pose.rotations;
    f.poseAt(2, 0.5f);
    f.poseAt(7, 0.5f);
    f.blendClip(-1, 0, 1);
    EXPECT_EQ(f.pose.rotations, before);
    // poseAt(2) makes the clip current even though it has no animation to pose; the two calls with
    // numbers out of range leave that as it was.
    EXPECT_EQ(f.currentClip, 2);
}

TEST(CharacterBones, PositionsAndAttachPointsAgainstHandValues) {
    FighterWorld w;
    TestFighter f(w.world, w.assets(bipModel({raise()}), {{"anims", anims({"raise"})}}));
    f.poseAt(0, 0);
    f.applyFacing(kHalfPi);
    EXPECT_EQ(f.modelOrigin, Vec3{});
    EXPECT_EQ(f.bonePosition(-1), Vec3{});
    // Set after applyFacing and still effective: the bone queries add the origin when asked, so
    // moving it needs no new pose.
    f.modelOrigin = {1, 0, 2};
    // Upper arm at (0.21, 1.44, 0); turned 90 degrees about z the forearm and hand stretch
    // out along +x: (0.48, 1.44, 0), (0.71, 1.44, 0); the facing turn carries x onto −z.
    expectNear(f.bonePosition(f.lHandBone), {1, 1.44f, 2 - 0.71f}, "hand");
    expectNear(f.bonePosition(kLForeArm), {1, 1.44f, 2 - 0.48f}, "forearm");
    // The foot lies at x −0.1 in the model; as +x is carried onto −z, it ends at z 2 + 0.1.
    expectNear(f.bonePosition(f.rFootBone), {1, 0.1f, 2 + 0.1f}, "right foot");
    EXPECT_EQ(f.bonePosition(-1), (Vec3{1, 0, 2}));
    EXPECT_EQ(f.bonePosition(9999), (Vec3{1, 0, 2}));
    // The matrix has the origin in it as well, and for a missing bone it sits at the origin, just
    // as bonePosition does.
    const Mat4 hand = f.boneWorld(f.lHandBone);
    expectNear(translationOf(hand), {1, 1.44f, 2 - 0.71f}, "boneWorld");
    expectNear(translationOf(f.boneWorld(-1)), {1, 0, 2}, "boneWorld(-1)");

    // A sphere without a node answers with the origin, and its offset is ignored. Otherwise the
    // offset turns with the bone: the raised arm carries the bone's y axis onto −x and the facing
    // carries that onto +z, so 0.1 along y gives z 2 − 0.71 + 0.1 = 2 − 0.61.
    struct Case {
        const char* what;
        HitSphere sphere;
        Vec3 want;
    } cases[] = {
        {"no node", {-1, {0.1f, 0, 0}, true, 0}, {1, 0, 2}},
        {"no offset", {kLHand, {}, false, 0}, {1, 1.44f, 2 - 0.71f}},
        // The hand's x axis points up once the arm is raised.
        {"offset along the bone's x", {kLHand, {0.1f, 0, 0}, true, 0}, {1, 1.54f, 2 - 0.71f}},
        {"offset along the bone's y", {kLHand, {0, 0.1f, 0}, true, 0}, {1, 1.44f, 2 - 0.61f}},
    };
    for (const Case& c : cases) expectNear(f.attachPoint(c.sphere), c.want, c.what);

    // A world matrix whose w row gives 0 leaves the point undivided; 2 halves it.
    Mat4 odd;
    odd.m[15] = 0;
    f.pose.world[kLHand] = odd;
    expectNear(f.attachPoint({kLHand, {0.5f, 0, 0}, true, 0}), {1.5f, 0, 2}, "w 0");
    // The division comes before the origin is added: 0.5 / 2 + 1 = 1.25. Dividing the sum would
    // give 0.75.
    odd.m[15] = 2;
    f.pose.world[kLHand] = odd;
    expectNear(f.attachPoint({kLHand, {0.5f, 0, 0}, true, 0}), {1.25f, 0, 2}, "w 2");
}

// The order matters: pose the start, apply the facing, anchor; then pose the later time, apply the
// facing, commit. The commit moves the fighter by the pelvis's travel since the anchor and returns
// the new z.
TEST(CharacterBones, RootMotionFollowsThePelvis) {
    FighterWorld w;
    TestFighter f(w.world, w.assets(bipModel({step()}), {{"anims", anims({"step"})}}));
    f.position = {3, 0, 4};
    f.poseAt(0, 0);
    f.applyFacing(0);
    f.anchorRoot();
    EXPECT_NEAR(f.rootAnchor.x, 0, 1e-6);
    f.poseAt(0, 1);
    f.applyFacing(0);
    EXPECT_NEAR(f.commitRootMotion(), 4, 1e-6);
    EXPECT_NEAR(f.position.x, 3.5f, 1e-5);
    // Facing +x (a quarter turn), the same travel moves the fighter along −z.
    f.position = {3, 0, 4};
    // Rewinds and anchors again under the new facing, as the anchor and the commit must see the
    // pelvis in the same turned axes. The travel (0.5, 0, 0) becomes (0, 0, −0.5), so z goes from
    // 4 to 3.5 and x stays 3.
    f.poseAt(0, 0);
    f.applyFacing(kHalfPi);
    f.anchorRoot();
    f.poseAt(0, 1);
    f.applyFacing(kHalfPi);
    EXPECT_NEAR(f.commitRootMotion(), 3.5f, 1e-5);
    EXPECT_NEAR(f.position.x, 3, 1e-5);
}

TEST(CharacterExtras, HitsMotionBlurAndReach) {
    // A move may hold one hit or a list. In "combo.1" the first entry is the move's hit and the
    // later ones are extras, with the text entry skipped: powers 4 and 5 make the two extra hits.
    // The number under "ignored" is no move, which leaves seven. The blur range {1, 2} lacks its
    // third value, and "odd" is no list of ranges, so one clip has blur.
    const std::string extras = nlohmann::json{
        {"hits",
         {{"combo.1",
           {{{"power", 3},
             {"from", 0.1},
             {"to", 0.2},
             {"spheres", {{{"bone", "BIP01 R HAND"}, {"tolSq", 0.1}, {"offset", {0.1, 0, 0.2}}}}}},
            {{"power", 4}},
            "not a hit",
            {{"power", 5}}}},
          {"kick", {{"off", true}, {"power", 9}}},
          {"jab", {{"power", 2}, {"warp", 7}}},
          {"chop", {{"warp", -1}}},
          {"poke", {{"warp", 1.5}}},
          {"push", {{"warp", "strong"}}},
          {"pull", {{"warp", "sideways"}}},
          {"ignored", 12}}},
        {"motionBlur", {{"walk", {{0.1, 0.3, 0.5}, {0.2, 0.4, 0.8}, {1, 2}}}, {"odd", 3}}},
        {"holdReach", {{"front", 0.3}, {"back", 0.1}}},
        {"heldLean",
         {{"front", 0.2}}}}.dump();
    FighterWorld w;
    LogCapture log;
    TestFighter f(w.world, w.assets(bipModel({raise(), testAnimation("walk", {})}, extras),
                                    {{"family", "enemy"}, {"anims", anims({"raise", "walk"})}}));
    EXPECT_TRUE(log.contains("[info ] enemy bip: the model's hits: 7 moves, 2 extra hits, 1 off")) << log.all();
    EXPECT_TRUE(log.contains("character bip: motion blur on 1 clips (the model's)")) << log.all();
    const ModelHit* combo = f.findModelHit("combo.1");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->power, 3);
    EXPECT_EQ(combo->to, 0.2f);
    // A time the model does not give stays −1, which keeps it apart from a real time of 0.
    EXPECT_EQ(combo->end, -1);
    ASSERT_EQ(combo->spheres.size(), 1u);
    EXPECT_EQ(combo->spheres[0].node, kRHand);
    EXPECT_EQ(combo->spheres[0].offset, (Vec3{0.1f, 0, -0.2f})); // the third value's sign flipped
    EXPECT_TRUE(combo->spheres[0].hasOffset);
    EXPECT_EQ(combo->spheres[0].tolSq, 0.1f);
    ASSERT_EQ(f.modelExtraHits.at("combo.1").size(), 2u);
    EXPECT_EQ(f.modelExtraHits.at("combo.1")[1].power, 5);
    const ModelHit* kick = f.findModelHit("kick");
    ASSERT_NE(kick, nullptr);
    EXPECT_TRUE(kick->off);
    EXPECT_EQ(kick->from, -1);
    EXPECT_EQ(kick->power, 0); // nothing else is read from an off hit
    // Whole numbers are clamped to 0..3, so 7 becomes 3 and −1 becomes 0. The word "strong" means
    // 2. A fraction, an unknown word or no entry at all gives −1, meaning no warp was set.
    const std::pair<const char*, int> warps[] = {{"jab", 3},  {"chop", 0},  {"poke", -1},
                                                 {"push", 2}, {"pull", -1}, {"combo.1", -1}};
    for (const auto& [move, warp] : warps) EXPECT_EQ(f.findModelHit(move)->warp, warp) << move;
    EXPECT_EQ(f.findModelHit("ignored"), nullptr);
    EXPECT_EQ(f.findModelHit("nothing"), nullptr);
    // Index 0 is the front and 1 the back; a side that is not given stays 0.
    EXPECT_EQ(f.holdReach[0], 0.3f);
    EXPECT_EQ(f.holdReach[1], 0.1f);
    EXPECT_EQ(f.heldLean[0], 0.2f);
    EXPECT_EQ(f.heldLean[1], 0);

    EXPECT_TRUE(f.hasMotionBlur);
    // The ranges 0.1–0.3 and 0.2–0.4 overlap, and at 0.25 the result is 0.8, the value of the
    // later and stronger one. Before, after and between clips there is no blur.
    const std::pair<float, float> blur[] = {{0.05f, 0}, {0.15f, 0.5f}, {0.25f, 0.8f}, {0.35f, 0.8f}, {0.5f, 0}};
    for (const auto& [t, want] : blur) {
        f.poseAt(1, t);
        EXPECT_EQ(f.motionBlurTarget(), want) << t;
    }
    // The same time in "raise" gives 0, because the ranges belong to the clip and not to the
    // fighter.
    f.poseAt(0, 0.25f);
    EXPECT_EQ(f.motionBlurTarget(), 0);
}

// Each case breaks one entry and gets sound ones for the rest, so the test sees both the warning
// and that the other features survive.
TEST(CharacterExtras, ExtrasOfTheWrongTypeSwitchOnlyTheirFeatureOff) {
    struct Case {
        const char* what;
        nlohmann::json extras;
        const char* warning;
    } cases[] = {
        {"a flag that is text", {{"heightFromClip", "yes"}}, "the model's \"heightFromClip\" is not usable"},
        {"a jaw angle that is text",
         {{"mouth", {{"axis", {0, 0, 1}}, {"angle", "wide"}}}},
         "the model's \"mouth.angle\" is not usable"},
        {"a hit power that is text", {{"hits", {{"jab", {{"power", "big"}}}}}}, "the model's \"hits.jab.power\""},
        {"a sphere that is no object",
         {{"hits", {{"jab", {{"spheres", {3}}}}}}},
         "the model's \"hits.jab.spheres[0]\""},
        {"a blur range of text", {{"motionBlur", {{"walk", {{"a", 1, 2}}}}}}, "the model's \"motionBlur.walk\""},
        {"a reach that is text", {{"holdReach", {{"front", "far"}}}}, "the model's \"holdReach.front\""},
        {"a mouth without its axis", {{"mouth", {{"angle", 0.3}}}}, "has no \"axis\" of three numbers; no mouth"},
    };
    for (const Case& c : cases) {
        // A new world and log for each case, so that a warning from an earlier one cannot satisfy
        // this check.
        FighterWorld w;
        LogCapture log;
        nlohmann::json extras = c.extras;
        // value() keeps the case's own entry where it has one and fills in a good one otherwise,
        // so the broken entry is not overwritten.
        extras["heightFromClip"] = extras.value("heightFromClip", nlohmann::json(true));
        extras["holdReach"] = extras.value("holdReach", nlohmann::json{{"back", 0.4}});
        TestFighter f(w.world, w.assets(bipModel({}, extras.dump())));
        EXPECT_TRUE(log.contains(c.warning)) << c.what << "\n" << log.all();
        EXPECT_TRUE(log.contains("character bip:")) << c.what;
        EXPECT_EQ(f.jawBone, -1) << c.what;
        // A hit with an unusable power or sphere is dropped whole and not kept with default
        // values.
        EXPECT_TRUE(f.modelHits.empty()) << c.what;
        EXPECT_TRUE(f.motionBlurRanges.empty()) << c.what;
        // No case gives a usable front reach: it is either absent or text.
        EXPECT_EQ(f.holdReach[0], 0) << c.what;
        // The features that were fine are still read.
        if (std::string(c.what) != "a flag that is text") EXPECT_TRUE(f.heightFromClip) << c.what;
        else EXPECT_FALSE(f.heightFromClip);
        if (std::string(c.what) != "a reach that is text") {
            EXPECT_EQ(f.holdReach[1], 0.4f) << c.what;
        }
    }
}

TEST(CharacterExtras, AMouthNeedsItsJawAndASphereItsBone) {
    const std::string extras =
        nlohmann::json{{"mouth", {{"axis", {0, 0, 1}}, {"angle", 0.3}, {"clips", {{"raise", {{0.1, 0.6}}}}}}},
                       {"hits", {{"jab", {{"spheres", {{{"bone", "BIP01 TAIL"}}, {{"bone", "BIP01 L HAND"}}}}}}}}}
            .dump();
    {
        FighterWorld w;
        LogCapture log;
        auto m = bipModel({}, extras);
        // The jaw is found by its node name, so renaming that node is enough to take the mouth
        // away, together with its ranges.
        m->nodes[kJaw].name = "BIP01 CHIN";
        TestFighter f(w.world, w.assets(m));
        EXPECT_EQ(f.jawBone, -1);
        EXPECT_TRUE(f.mouthRanges.empty());
        EXPECT_TRUE(log.contains("[WARN ] character bip: the model's \"mouth\" needs a node \"BIP01 JAW\"; no mouth"))
            << log.all();
        EXPECT_TRUE(log.contains("character bip: the model's hit sphere names a bone it lacks ('BIP01 TAIL')"));
        // The sphere on the unknown bone is left out, but the hit stays with its other sphere.
        ASSERT_EQ(f.findModelHit("jab")->spheres.size(), 1u);
        EXPECT_EQ(f.findModelHit("jab")->spheres[0].node, kLHand);
        // Without a jaw the mouth pass never runs: the pose keeps the clip's rotations.
        f.applyFacing(0);
        EXPECT_EQ(f.pose.rotations[kJaw], Quat{});
    }
    FighterWorld w;
    LogCapture log;
    TestFighter f(w.world, w.assets(bipModel({}, extras)));
    EXPECT_EQ(f.jawBone, kJaw);
    // The axis changes sign in x and y and keeps its z. As −0.0f compares equal to 0.0f, z is the
    // one value here that carries weight.
    EXPECT_EQ(f.jawAxis, (Vec3{-0.0f, -0.0f, 1}));
    EXPECT_EQ(f.jawAngle, 0.3f);
    // The model is built without animations, so this count comes from the "clips" entry of its
    // extras.
    EXPECT_TRUE(log.contains("character bip: mouth on 1 clips (the model's)")) << log.all();
}

// With the switch unset the model's own flag decides. Once it is set, the flag no longer counts:
// "clip" turns the rule on even where the model says no, and "Clip" turns it off even where the
// model says yes, since case matters.
TEST(CharacterExtras, TheHeightRuleSwitchDecides) {
    struct Case {
        const char* rule;
        bool extras, want;
    } cases[] = {{nullptr, true, true},
                 {nullptr, false, false},
                 {"clip", false, true},
                 {"Clip", true, false},
                 {"", true, false}};
    for (const Case& c : cases) {
        // Set before the fighter is made, because the rule is settled during construction.
        SwitchOverride rule(Switch::HeightRule, c.rule);
        FighterWorld w;
        LogCapture log;
        TestFighter f(w.world, w.assets(bipModel({}, nlohmann::json{{"heightFromClip", c.extras}}.dump())));
        EXPECT_EQ(f.heightFromClip, c.want) << (c.rule ? c.rule : "unset");
        EXPECT_EQ(log.contains("character bip: standing on the clips' own height"), c.want);
    }
}

TEST(CharacterBlood, TheEmitterFollowsTheDefinitionAndTheViolence) {
    for (int violence : {0, 3}) {
        FighterWorld w;
        // Also set ahead of the fighter, whose emitter takes its size from it: 0.005 at violence 0
        // and 0.0015 · 3 + 0.005 = 0.0095 at 3.
        w.settings.violence = violence;
        TestFighter f(
            w.world, w.assets(bipModel(), {{"blood", {{"rate", 7}, {"baseColor", "ff102030"}, {"emitter", "spark"}}}}));
        EXPECT_EQ(f.bloodEmitter->type, render::ParticleEmitter::kSpark);
        EXPECT_EQ(f.bloodEmitter->rate, 7);
        EXPECT_NEAR(f.bloodEmitter->size, 0.0015f * float(violence) + 0.005f, 1e-7);
        EXPECT_NEAR(f.bloodEmitter->cone, 0.1256f, 1e-7);
        EXPECT_NEAR(f.bloodEmitter->floor, 0.02f, 1e-7);
        f.bleed({1, 1, 1}, 0);
        // At violence 0 the emitter still exists with its full setup, but bleed adds no particle
        // to it.
        EXPECT_EQ(f.bloodEmitter->count(), violence == 0 ? 0 : 50);
        if (violence) {
            EXPECT_EQ(f.bloodEmitter->position, (Vec3{1, 1, 1}));
            // The direction is the velocity scaled to length 1: −3 / √18 = −√0.5.
            EXPECT_NEAR(f.bloodEmitter->direction.z, -std::sqrt(0.5f), 1e-5); // velocity (0, 3, −3)
        }
    }
}

TEST(CharacterBase, AFighterWithoutAModelAnswersAtItsOrigin) {
    FighterWorld w;
    // The smallest concrete fighter: it gets a world but no assets, so it has no model, clips or
    // bones.
    struct Bare : Character {
        explicit Bare(StageWorld& world) : Character(&world) {}
        void update() override {}
        int32_t receiveBlow(const Blow&) override { return 0; }
        bool isHero() const override { return true; }
    } bare(w.world);
    bare.modelOrigin = {1, 2, 3};
    EXPECT_EQ(bare.bonePosition(0), (Vec3{1, 2, 3}));
    EXPECT_EQ(bare.boneIndex("head"), -1);
    EXPECT_EQ(bare.clipIndex("guard"), -1);
    // None of these calls may rely on a model being there; draw must leave the frame empty rather
    // than add an instance without a mesh.
    bare.poseAt(0, 1);
    bare.applyFacing(1);
    bare.liftFeet(true, 0, true);
    bare.draw(w.frame);
    EXPECT_TRUE(w.frame.instances.empty());
    EXPECT_EQ(bare.receiveTake(TakeInfo{}), 0);
}

TEST(CharacterBones, ABoneTheModelLacksIsNamedAndLeftOut) {
    FighterWorld w;
    nlohmann::json bones = bipBones();
    bones["lFoot"] = "BIP01 L PAW";
    LogCapture log;
    TestFighter f(w.world, w.assets(bipModel(), {{"bones", bones}}));
    EXPECT_TRUE(log.contains("[WARN ] character bip: \"bones\".\"lFoot\" names BIP01 L PAW, which its model lacks"))
        << log.all();
    EXPECT_EQ(f.lFootBone, -1);
    // A leg is kept whole or not at all: the thigh and calf exist in the model, but without the
    // foot all three entries are −1.
    EXPECT_EQ(f.limbs.leftLeg, (std::array<int32_t, 3>{-1, -1, -1}));
    EXPECT_NE(f.limbs.rightLeg[2], -1);
    f.applyFacing(0);
    f.liftFeet(true, 0, true);
    f.draw(w.frame);
    // Counted after posing, lifting and drawing, so the one warning is that of the construction,
    // and using the fighter adds no further ones.
    EXPECT_EQ(log.count("[WARN ]"), 1) << log.all();
}
