// Sprung bone chains and the ceiling clearance.
#include <cmath>

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "gameplay/characters/test_model.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;

namespace {

// Checks two things a character does on top of its clip: chains of nodes that swing when the body
// turns, and the downward push that keeps the head out of a box hanging above. Each test builds an
// in-memory biped in a stage world of its own, so no fighter state passes from one test to the
// next. The spring tests add a tail to the model, feed a facing and a pelvis place step by step,
// and read the chain's offset and node rotations. The ceiling tests hang one box over the fighter,
// call clearCeiling directly and read the fighter's height.
constexpr float kPi = 3.14159265f;

// The biped with a two-node ponytail under the head whose first node carries the extras.
std::shared_ptr<scene::Model> withTail(const std::string& extras, int tailNodes = 2) {
    // The biped fills indices 0 to kBipNodes - 1 and its body mesh node takes kBipNodes, so the
    // first tail node is kBipNodes + 1 and the second kBipNodes + 2. The tests below address the
    // tail by these numbers.
    auto m = bipModel();
    int parent = kHead;
    for (int i = 0; i < tailNodes; ++i) {
        scene::Model::Node& n = m->nodes.emplace_back();
        n.name = "BIP01 PONYTAIL" + std::to_string(i + 1);
        n.parent = parent;
        n.translation = i == 0 ? Vec3{0, 0.1f, 0.1f} : Vec3{0, -0.15f, 0.05f};
        const int index = int(m->nodes.size()) - 1;
        // Only the parent's child list grows here, not the node array, so the reference n is still
        // valid on the next line.
        m->nodes[size_t(parent)].children.push_back(index);
        if (i == 0) n.extras = extras;
        parent = index;
    }
    return m;
}

const std::string kSpring = R"({"spring":{"freq":2.5,"damping":0.6,"maxDeg":35,"counter":1}})";

// A fighter with a tail in its own world, advanced by hand. The bones can be replaced so that a
// test can leave one out.
struct Tail {
    // The fighter holds on to this world, so the world is declared first: it is built before the
    // fighter and destroyed after it.
    FighterWorld w;
    std::unique_ptr<TestFighter> f;
    explicit Tail(const std::string& extras = kSpring, nlohmann::json bones = bipBones()) {
        f = std::make_unique<TestFighter>(w.world, w.assets(withTail(extras), {{"bones", bones}}));
    }
    // One orientation step at a facing, the pelvis moved by the clip to a place.
    void step(float facing, const Vec3& pelvis = {}) {
        // Each step starts from a fresh rest pose, as a clip would supply one, so that rotations
        // written by the springs in one step do not add up in the next.
        f->pose = f->model()->restPose();
        f->pose.translations[kPelvis] = bipLocal(kPelvis) + pelvis;
        f->applyFacing(facing);
        f->springs.pushTurn(facing);
        f->springs.simulate(facing);
    }
    const SprungChain& chain() const { return f->springs.chains.at(0); }
};

} // namespace

TEST(SprungChains, ChainsComeFromTheNodesExtras) {
    struct Case {
        const char* what;
        std::string extras;
        int tailNodes;
        size_t chains, nodes;
        float freq, damping, maxDeg, counter;
        // Null means that no warning is looked for; it does not demand a silent log.
        const char* warning;
    } cases[] = {
        {"the sample's values", kSpring, 2, 1, 2, 2.5f, 0.6f, 35, 1, nullptr},
        {"defaults", R"({"spring":{}})", 2, 1, 2, 2.5f, 0.6f, 35, 1, nullptr},
        {"a zero frequency", R"({"spring":{"freq":0}})", 2, 1, 2, 0.1f, 0.6f, 35, 1,
         "\"spring.freq\" 0 is not above 0"},
        {"a negative damping", R"({"spring":{"damping":-1}})", 2, 1, 2, 2.5f, 0, 35, 1, "\"spring.damping\" -1 is not"},
        {"clamped limits", R"({"spring":{"maxDeg":120,"counter":-1,"damping":9}})", 2, 1, 2, 2.5f, 4, 89, 0, nullptr},
        {"a one-node chain", kSpring, 1, 1, 1, 2.5f, 0.6f, 35, 1, nullptr},
        {"a spring that is text", R"({"spring":"soft"})", 2, 0, 0, 0, 0, 0, 0, nullptr},
        {"no quoted key", R"({"springy":{"freq":1}})", 2, 0, 0, 0, 0, 0, 0, nullptr},
        {"broken text", R"({"spring":{"freq":)", 2, 0, 0, 0, 0, 0, 0, nullptr},
        {"a frequency that is text", R"({"spring":{"freq":"fast"}})", 2, 0, 0, 0, 0, 0, 0,
         "node BIP01 PONYTAIL1 \"spring.freq\" is not usable"},
    };
    for (const Case& c : cases) {
        FighterWorld w;
        // The capture has to exist before the fighter, because the messages checked below are
        // logged while its assets are read and its chains are built.
        LogCapture log;
        TestFighter f(w.world, w.assets(withTail(c.extras, c.tailNodes)));
        ASSERT_EQ(f.springs.chains.size(), c.chains) << c.what;
        if (c.warning) {
            EXPECT_TRUE(log.contains(c.warning)) << c.what << "\n" << log.all();
            EXPECT_TRUE(log.contains("[WARN ] character bip: node BIP01 PONYTAIL1")) << c.what;
        }
        // The unusable extras must leave no chain at all, and chains[0] would then be out of
        // range.
        if (!c.chains) continue;
        const SprungChain& ch = f.springs.chains[0];
        EXPECT_EQ(ch.nodes.size(), c.nodes) << c.what;
        EXPECT_EQ(ch.nodes[0], kBipNodes + 1) << c.what; // after the skeleton and the body
        EXPECT_EQ(ch.freq, c.freq) << c.what;
        EXPECT_EQ(ch.damping, c.damping) << c.what;
        EXPECT_EQ(ch.maxDeg, c.maxDeg) << c.what;
        EXPECT_EQ(ch.counter, c.counter) << c.what;
        EXPECT_TRUE(log.contains(fmt::format("character bip: sprung chain BIP01 PONYTAIL1 ({} nodes;", c.nodes)))
            << log.all();
        // A single node has no child to point at, so its direction is straight up and not taken
        // from its own offset {0, 0.1, 0.1}.
        if (c.nodes == 1) EXPECT_EQ(ch.restDirections[0], (Vec3{0, 1, 0}));
        else {
            EXPECT_NEAR(length(ch.restDirections[0] - normalize(Vec3{0, -0.15f, 0.05f})), 0, 1e-6);
            // The last node has no child either, but it takes over the direction of the segment
            // before it, about (0, -0.949, 0.316).
            EXPECT_EQ(ch.restDirections[1], ch.restDirections[0]);
        }
    }
}

TEST(SprungChains, AChainEndsWhereTheTreeForks) {
    auto m = withTail(kSpring, 2);
    // The tail's second node gets two children: the chain stops at it.
    for (int i = 0; i < 2; ++i) {
        scene::Model::Node& n = m->nodes.emplace_back();
        n.name = "BIP01 BRAID" + std::to_string(i);
        n.parent = kBipNodes + 2;
        n.translation = {0.05f * float(i), -0.1f, 0};
        m->nodes[size_t(kBipNodes + 2)].children.push_back(int(m->nodes.size()) - 1);
    }
    FighterWorld w;
    TestFighter f(w.world, w.assets(m));
    ASSERT_EQ(f.springs.chains.size(), 1u);
    // The forking node still belongs to the chain; neither of its children does.
    EXPECT_EQ(f.springs.chains[0].nodes, (std::vector<int32_t>{kBipNodes + 1, kBipNodes + 2}));
}

TEST(SprungChains, AConstantFacingNeverDrivesTheChain) {
    Tail t;
    const Quat restFirst = t.f->pose.rotations[kBipNodes + 1];
    for (int i = 0; i < 40; ++i) {
        // The clip swings the pelvis back and forth; the facing stays.
        t.step(0.7f, {0.1f * std::sin(float(i)), 0.05f * std::cos(float(i)), 0});
        // Checked from the first step on, so taking up the facing 0.7 at the start must not count
        // as a turn.
        EXPECT_NEAR(length(t.chain().offset), 0, 1e-6) << i;
    }
    ASSERT_EQ(t.f->springRotations.size(), 2u);
    EXPECT_NEAR(quatAngleDeg(t.f->springRotations[0].rotation, restFirst), 0, 0.05);
}

TEST(SprungChains, ATurnSwingsTheChainWithinItsLimit) {
    SwitchOverride trace(Switch::TraceSpring, "");
    LogCapture log;
    Tail t;
    float facing = 0;
    float largest = 0, turned = 0;
    // One segment is about 0.158 long, so the total is about 0.316 and the largest offset allowed
    // at 35 degrees is 0.574 * 0.316, about 0.181.
    const float total = length(Vec3{0, -0.15f, 0.05f}) * 2; // the last segment counts twice
    const Quat clip = t.f->model()->nodes[kBipNodes + 1].rotation;
    for (int i = 0; i < 60; ++i) {
        // At 12.5 ms a step this is 12 radians per second, enough to press the chain toward its
        // limit.
        facing += 0.15f; // a fast turn
        t.step(facing);
        largest = std::max(largest, length(t.chain().offset));
        EXPECT_LE(length(t.chain().offset), std::sin(35 * kPi / 180) * total + 1e-5) << i;
        // One sum covers all four components, since a NaN or an infinity in any of them makes it
        // non-finite.
        for (const NodeRotation& r : t.f->springRotations)
            ASSERT_TRUE(std::isfinite(r.rotation.w + r.rotation.x + r.rotation.y + r.rotation.z));
        turned = std::max(turned, quatAngleDeg(t.f->springRotations[0].rotation, clip));
    }
    EXPECT_GT(largest, 0.01f);
    EXPECT_GT(turned, 1) << "the chain's first node turned away from its clip rotation";
    EXPECT_LE(turned, 35.5f);
    EXPECT_TRUE(log.contains("spring bip BIP01 PONYTAIL1 t ")) << log.all();
}

TEST(SprungChains, AJumpOfTheRootResetsTheSpring) {
    Tail t;
    float facing = 0;
    for (int i = 0; i < 10; ++i) t.step(facing += 0.1f);
    ASSERT_GT(length(t.chain().offset), 0);
    t.step(facing += 0.1f, {0.3f, 0, 0}); // the root jumps 0.3 m in one step
    EXPECT_EQ(length(t.chain().offset), 0);
    // The reset keeps one sample of history. The drive needs more than that, which is why the next
    // step is still at rest and the one after it swings.
    EXPECT_EQ(t.chain().history, 1);
    // The pelvis stays at 0.3, because moving it back would be a second jump and reset the chain
    // again.
    t.step(facing += 0.1f, {0.3f, 0, 0});
    EXPECT_EQ(length(t.chain().offset), 0) << "the first step after the jump has no drive";
    t.step(facing += 0.1f, {0.3f, 0, 0});
    EXPECT_GT(length(t.chain().offset), 0) << "the next one drives again";
}

TEST(SprungChains, AZeroStepResetsTheChainToItsClip) {
    Tail t;
    float facing = 0;
    for (int i = 0; i < 10; ++i) t.step(facing += 0.1f);
    // The springs take the step length from the world, so this applies from the next simulate. The
    // facing still changes, yet the chain has to fall back to the clip.
    t.w.world.step = 0;
    t.step(facing += 0.1f);
    EXPECT_EQ(length(t.chain().offset), 0);
    EXPECT_EQ(t.chain().history, 1);
    const Quat clipRotation = t.f->model()->nodes[kBipNodes + 1].rotation;
    EXPECT_NEAR(quatAngleDeg(t.f->springRotations[0].rotation, clipRotation), 0, 0.05);
}

TEST(SprungChains, PushedRotationsByTheCounterShare) {
    const Quat turn = quatFromAxisAngle({0, 1, 0}, 0.8f);
    struct Case {
        const char* extras;
        float share;
    } cases[] = {{R"({"spring":{"counter":1}})", 1},
                 {R"({"spring":{"counter":0.5}})", 0.5f},
                 {R"({"spring":{"counter":-1}})", 0}};
    // The counter is the share of a pushed rotation that the chain's first node takes: 0.8 radians
    // is about 45.8 degrees, so 0.5 gives about 22.9, and -1 is clamped to 0 and gives none.
    for (const Case& c : cases) {
        Tail t(c.extras);
        const Quat before = t.f->pose.rotations[kBipNodes + 1];
        t.f->springs.pushRotation(turn);
        EXPECT_NEAR(quatAngleDeg(t.f->pose.rotations[kBipNodes + 1], before), 0.8f * c.share * 180 / kPi, 0.05)
            << c.extras;
        std::vector<NodeRotation> saved;
        t.f->springs.nodeRotations(saved);
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_EQ(saved[0].rotation, t.f->pose.rotations[kBipNodes + 1]);
    }
}

TEST(SprungChains, TheChainNeverSwingsIntoTheHead) {
    nlohmann::json bones = bipBones();
    // Without a head bone the chain has nothing to keep away from. This fighter makes the same
    // turns as the other and shows that they do drive a swing.
    bones.erase("head");
    Tail headless(kSpring, bones), headed;
    float facing = 0, free = 0;
    for (int i = 0; i < 30; ++i) {
        facing -= 0.12f;
        headless.step(facing);
        headed.step(facing);
        free = std::max(free, length(headless.chain().offset));
        // The head side, in the local frame: from the tail's root toward the head.
        const float c = std::cos(facing), s = std::sin(facing);
        // Turns a world vector back by the facing, because the chain's offset is kept in the
        // fighter's own frame.
        auto local = [&](const Vec3& p) { return Vec3{p.x * c - p.z * s, p.y, p.x * s + p.z * c}; };
        // The tail's root sits 0.1 above and 0.1 behind the head, so with the height dropped the
        // side is about (0, 0, -1), and the offset may not point that way.
        Vec3 side = local(translationOf(headed.f->pose.world[kHead])) -
                    local(translationOf(headed.f->pose.world[kBipNodes + 1]));
        side.y = 0;
        EXPECT_LE(dot(normalize(side), headed.chain().offset), 1e-6) << i;
    }
    EXPECT_GT(free, 0) << "a chain without a head swings all the same";
}

namespace {

// The biped under a box whose bottom hangs at the given height over it.
struct UnderBox {
    // Declared before the fighter for the same reason as in Tail. The switch and the box are also
    // set before the fighter is made.
    FighterWorld w;
    std::unique_ptr<TestFighter> f;
    explicit UnderBox(float bottom, bool on = true) {
        w.context.gameplay.propCeilings = on;
        PropBox box;
        box.centreX = 0;
        box.centreZ = 0;
        box.halfX = box.halfZ = 0.3f;
        box.bottomY = bottom;
        box.height = 1;
        box.prop = 4;
        w.world.planes.addBox(box);
        f = std::make_unique<TestFighter>(w.world, w.assets(bipModel()));
        f->applyFacing(0);
    }
};

} // namespace

TEST(CeilingClearance, PushesAreLimitedByTheRoom) {
    struct Case {
        const char* what;
        float bottom, room;
        bool on;
        // The push is the smaller of the depth and the room, and never below 0: a depth of 0.1
        // gives 0.1 with room 0.3, 0.05 with room 0.05, and 0 with room -1.
        float push;
    } cases[] = {
        {"the head 0.1 into the box, room 0.3", 1.65f, 0.3f, true, 0.1f},
        {"room 0.05", 1.65f, 0.05f, true, 0.05f},
        {"no room", 1.65f, -1, true, 0},
        {"a box below every probe point", 0.05f, 0.3f, true, 0},
        {"the change off", 1.65f, 0.3f, false, 0},
    };
    for (const Case& c : cases) {
        SwitchOverride trace(Switch::TraceCeiling, "");
        LogCapture log;
        UnderBox u(c.bottom, c.on);
        // A height kept by the caller, which has to sink by the same amount as the fighter: from 2
        // to 1.9 for a push of 0.1.
        float kept = 2;
        u.f->clearCeiling(&kept, 1, c.room, -1);
        EXPECT_NEAR(u.f->position.y, -c.push, 1e-5) << c.what;
        EXPECT_NEAR(kept, 2 - c.push, 1e-5) << c.what;
        EXPECT_EQ(log.contains("ceiling: bip t=0.0000 move=1 box=4 bottom=1.650"), c.push > 0) << c.what << log.all();
        // With less than the full push the head is still in the box, so the check for a settled
        // fighter applies only to the 0.1 case.
        if (c.push < 0.1f) continue;
        // Pushed out, the fighter no longer reaches into the box.
        u.f->clearCeiling(&kept, 1, c.room, -1);
        EXPECT_NEAR(u.f->position.y, -c.push, 1e-5) << c.what;
    }
    // Without a head nothing is pushed.
    UnderBox u(1.65f);
    u.f->headBone = -1;
    u.f->clearCeiling(nullptr, 1, 0.3f, -1);
    EXPECT_EQ(u.f->position.y, 0);
}

TEST(CeilingClearance, AFighterAlreadyInsideTheBoxIsNotPushed) {
    UnderBox u(1.65f);
    // The tops are remembered between calls, and a push is meant for a point that comes up through
    // the bottom. At 1.8 over a bottom of 1.65 it was already through.
    for (float& top : u.f->ceilingTops) top = 1.8f; // at the last call it already reached above the bottom
    u.f->clearCeiling(nullptr, 1, 0.3f, -1);
    EXPECT_EQ(u.f->position.y, 0);
}

TEST(CeilingClearance, ARisingClipLetsTheFighterUpAtItsRate) {
    // The box hangs far out of reach, so any change of height comes from the let-up and not from a
    // push.
    UnderBox u(5);
    const float step = u.w.world.step;
    // The pelvis falls for a while, then rises fast: the sunk character is let up.
    float pelvis = 0.95f;
    auto at = [&](float y) {
        u.f->pose.translations[kPelvis] = {0, y, 0};
        u.f->applyFacing(0);
    };
    at(pelvis);
    u.f->clearCeiling(nullptr, 7, 1, 0.5f); // a new move: the pelvis's direction is not known yet
    EXPECT_EQ(u.f->pelvisDirection, 0);
    for (int i = 0; i < 3; ++i) {
        at(pelvis -= 0.01f);
        u.f->clearCeiling(nullptr, 7, 1, 0.5f);
        EXPECT_EQ(u.f->pelvisDirection, -1);
    }
    // A lift of 0.5 was offered in every call, but a falling pelvis does not use it.
    EXPECT_EQ(u.f->position.y, 0);
    at(pelvis += 0.01f);
    u.f->clearCeiling(nullptr, 7, 1, 0.5f);
    EXPECT_TRUE(u.f->ceilingRelease);
    // The rate is 3 m per second, or 0.0375 in a step of 0.0125.
    EXPECT_NEAR(u.f->position.y, 3 * step, 1e-6);
    // The pelvis has not moved since the last call, and the release goes on, now limited by the
    // lift of 0.01.
    u.f->clearCeiling(nullptr, 7, 1, 0.01f); // a lift smaller than the rate
    EXPECT_NEAR(u.f->position.y, 3 * step + 0.01f, 1e-6);
    // The height already gained, 0.0475, is kept; only further rising stops.
    u.f->clearCeiling(nullptr, 8, 1, 0.5f); // a new move stops the let-up
    EXPECT_FALSE(u.f->ceilingRelease);
    EXPECT_NEAR(u.f->position.y, 3 * step + 0.01f, 1e-6);
}
