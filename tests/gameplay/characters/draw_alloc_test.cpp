// Character::draw and the fighter's per-step pose calls run for every fighter every frame:
// once warm they must never allocate (the program's operator new counts, alloc_counter.cpp).
#include <atomic>

#include <gtest/gtest.h>

#include "gameplay/characters/test_model.h"
#include "render/world/pose_filter.h"

namespace vorn::test {
// Every allocation in the program counts, so the measured loop must not build strings or
// containers of its own.
extern std::atomic<long> allocationCount;
}

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;

namespace {

// A filter that bends the body a little, as a settle filter would.
struct Bend : render::IPoseFilter {
    void apply(render::PoseFilterInput& in) override {
        // Element 13 of a matrix is its height, so this lowers each node by one percent, in place.
        for (int i = 0; i < in.nodeCount; ++i) in.world[i].m[13] *= 0.99f;
        in.scratch[0] += 1;
    }
};

struct Scene {
    const char* what;
    bool modern, lying, classic2001, fading, corpse;
};

} // namespace

TEST(DrawAllocations, OnceWarmDrawingAllocatesNothing) {
    const Scene scenes[] = {
        {"a fitted fighter over a step", false, false, false, false, false},
        {"a lying fighter under the modern pipeline's filter", true, true, false, false, false},
        {"a living fighter drawn with its 2001 model", false, false, true, false, false},
        {"a fading fighter", false, false, false, true, false},
        {"a corpse cross-fading into its 2001 model", true, true, true, false, true},
    };
    for (const Scene& s : scenes) {
        // Each scene starts with a new world and a new fighter, so its buffers are cold and it has
        // to warm up by itself.
        FighterWorld w;
        w.addFloor(-5, -5, 5, 5, 0);
        w.addFloor(0.02f, -1, 2, 1, 0.2f);
        w.context.gameplay.propCeilings = true;
        Bend bend;
        w.frame.modern = s.modern;
        if (s.modern) w.frame.poseFilter = &bend;
        if (s.classic2001) w.settings.renderPipeline = "classic";
        const std::vector<TestTrack> walk = {
            {kLThigh, 1, {0, 0.5f, 1}, {Quat{}, quatFromAxisAngle({1, 0, 0}, 0.5f), Quat{}}, {}},
            {kRThigh, 1, {0, 0.5f, 1}, {Quat{}, quatFromAxisAngle({1, 0, 0}, -0.5f), Quat{}}, {}},
            {kPelvis, 0, {0, 1}, {}, {bipLocal(kPelvis), bipLocal(kPelvis) + Vec3{0, 0.03f, 0}}}};
        // Taking the height from the clip is what lets liftFeet do its work; without it the foot
        // fitting would be skipped and not measured.
        auto m = bipModel({testAnimation("guard", walk), testAnimation("walk", walk)}, R"({"heightFromClip":true})");
        scene::Model::Node& tail = m->nodes.emplace_back();
        tail.name = "BIP01 PONYTAIL";
        tail.parent = kHead;
        tail.translation = {0, 0.1f, 0.1f};
        tail.extras = R"({"spring":{}})";
        // The new node has to be linked from its parent too. It was appended last, so its index is
        // the size less one.
        m->nodes[kHead].children.push_back(int(m->nodes.size()) - 1);
        auto a = w.assets(m, {{"anims", {{"guard", {{"end", 1}}}, {"walk", {{"end", 1}}}}}});
        if (s.classic2001) a->model2001 = bipModel();
        TestFighter f(w.world, a);
        f.bleed({0, 1, 0}, 0);
        f.headTurnOn = true;
        f.headTurnRotation = quatFromAxisAngle({0, 1, 0}, 0.3f);
        if (s.lying) f.lieTime = 0.5f;
        if (s.fading) f.setFade(0.4f);
        if (s.corpse) {
            f.isCorpse = true;
            f.corpseAge = 5.1f;
        }
        // One game step and its drawing, in an order that matters: the pose is set and blended
        // before applyFacing, the pelvis is read after it, and the feet are fitted before the
        // draw.
        auto frame = [&](int i) {
            const float t = float(i % 40) / 40;
            w.frame.clear();
            // The clip changes every 40 frames, so both the 90 warm frames and the 90 measured
            // ones run "guard" and "walk".
            f.poseAt(f.clipIndex(i % 80 < 40 ? "guard" : "walk"), t);
            f.blendClip(f.clipIndex("walk"), t, 0.3f);
            f.applyFacing(0.05f * float(i));
            f.springs.pushTurn(f.facing);
            f.springs.pushRotation(quatFromAxisAngle({0, 1, 0}, 0.01f));
            f.springs.simulate(f.facing);
            f.modelOrigin = {0, 0, 0};
            f.bodyPoint = f.bonePosition(f.pelvisBone);
            f.liftFeet(true, 0, true);
            f.clearCeiling(nullptr, i / 40, 0.3f, 0.05f);
            // The age goes from 5.1 to about 6.2 s while warming and on to about 7.35 s while
            // measured.
            if (s.corpse) f.corpseAge += 0.0125f;
            // Fades start at frames 0, 30 and 60 while warming and at 90, 120 and 150 while
            // measured, so starting one is covered as well.
            if (i % 30 == 0) f.requestPoseFade(0.2f);
            f.draw(w.frame);
        };
        for (int i = 0; i < 90; ++i) frame(i); // warm: every clip, fade and pass once
        const long before = allocationCount.load();
        // A counter that never moved would let the comparison below pass without proving anything.
        ASSERT_GT(before, 0) << "the counter counts";
        for (int i = 90; i < 180; ++i) frame(i);
        EXPECT_EQ(allocationCount.load() - before, 0) << s.what;
        // The frame is cleared only at the start of a step, so the last drawing is still in it. An
        // empty one would mean that nothing was drawn and the zero above says nothing.
        EXPECT_FALSE(w.frame.instances.empty()) << s.what;
    }
}
