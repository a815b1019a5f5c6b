// The settle filter on a body lying on its back with its left arm and leg raised.
#include "remastered/settle/settle_filter.h"

#include <sys/stat.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using vorn::test::LogCapture;

namespace {

constexpr float kDeg = 0.017453292f;

enum Node { kPelvis, kThigh, kCalf, kFoot, kToe, kChest, kClavicle, kUpperArm, kForeArm, kHand, kFinger, kNodes };

struct Lying {
    std::vector<int32_t> parents = {-1,     kPelvis,   kThigh,    kCalf,    kFoot, kPelvis,
                                    kChest, kClavicle, kUpperArm, kForeArm, kHand};
    std::vector<int32_t> jointOf = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The trunk flat at 0.12; the left thigh rises 24 degrees to the knee, the upper arm 27.
    std::vector<Vec3> at = {{0, 0.12f, 0},          {0, 0.12f, 0.1f},     {0.4f, 0.3f, 0.1f},     {0.8f, 0.2f, 0.1f},
                            {0.8f, 0.35f, 0.1f},    {-0.4f, 0.12f, 0},    {-0.45f, 0.12f, 0.05f}, {-0.45f, 0.12f, 0.2f},
                            {-0.45f, 0.25f, 0.45f}, {-0.45f, 0.3f, 0.7f}, {-0.45f, 0.31f, 0.75f}};
    std::vector<Mat4> world, skin;
    std::vector<float> scratch = std::vector<float>(72, 0.0f);
    float clock = 0;

    // A fresh pose for this frame, as the fighter hands it in every frame.
    render::PoseFilterInput input(float lie, float rise = -1) {
        world.assign(kNodes, Mat4{});
        for (size_t i = 0; i < at.size(); ++i) world[i] = translation(at[i]);
        skin = world;
        render::PoseFilterInput in;
        in.world = world.data();
        in.parents = parents.data();
        in.jointOf = jointOf.data();
        in.nodeCount = kNodes;
        in.skin = skin.data();
        in.skinCount = kNodes;
        in.leftArm[0] = kUpperArm;
        in.leftArm[1] = kForeArm;
        in.leftArm[2] = kHand;
        in.leftLeg[0] = kThigh;
        in.leftLeg[1] = kCalf;
        in.leftLeg[2] = kFoot;
        in.floor = 0;
        in.lie = lie;
        in.rise = rise;
        in.clock = clock;
        in.scratch = scratch.data();
        in.scratchCount = int32_t(scratch.size());
        return in;
    }
    float y(int node) const { return world[size_t(node)].m[13]; }
    // Frames of lying, 12.5 ms apart.
    void lie(SettleFilter& f, int frames, float from = 0) {
        for (int i = 0; i < frames; ++i) {
            clock += 0.0125f;
            render::PoseFilterInput in = input(from + 0.0125f * float(i));
            f.apply(in);
        }
    }
};

} // namespace

TEST(SettleFilter, TheWeightRisesOverTheLieTime) {
    struct Case {
        float lie;
        bool settles;
        float weight;
    } cases[] = {{-0.3f, false, 0}, {-0.2f, true, 0}, {0.2f, true, 0.5f}, {0.6f, true, 1}, {3, true, 1}};
    for (const Case& c : cases) {
        SettleFilter f;
        Lying body;
        render::PoseFilterInput in = body.input(c.lie);
        f.apply(in);
        EXPECT_EQ(body.scratch[61], c.settles ? 1 : 0) << c.lie;
        EXPECT_NEAR(body.scratch[52], c.weight, 1e-5) << c.lie;
        if (c.weight == 0) EXPECT_NEAR(body.y(kForeArm), 0.25f, 1e-6) << c.lie;
        else EXPECT_LT(body.y(kForeArm), 0.25f) << c.lie;
    }
}

TEST(SettleFilter, LimbsComeDownOntoTheFloorButNeverThroughIt) {
    SettleFilter f;
    Lying body;
    body.lie(f, 160, 0.6f);
    const float aim = 0; // the trunk's joints lie at 0.12, trunkClear 0.12
    for (int node : {kThigh, kCalf, kFoot, kUpperArm, kForeArm, kHand}) EXPECT_GE(body.y(node), aim - 1e-3f) << node;
    EXPECT_LT(body.y(kForeArm), 0.25f - 0.1f) << "the elbow came down";
    EXPECT_LT(body.y(kCalf), 0.3f - 0.05f) << "the knee came down";
    // Down until a joint of the limb (or the limb's end) rests on the floor at its radius.
    EXPECT_LT(std::min({body.y(kForeArm) - 0.035f, body.y(kHand) - 0.03f, body.y(kFinger) - 0.015f}), 0.01f)
        << body.y(kForeArm) << " " << body.y(kHand) << " " << body.y(kFinger);
    EXPECT_LT(std::min({body.y(kCalf) - 0.05f, body.y(kFoot) - 0.045f, body.y(kToe) - 0.02f}), 0.01f)
        << body.y(kCalf) << " " << body.y(kFoot) << " " << body.y(kToe);
    EXPECT_GE(body.scratch[51], -1e-3f);
    EXPECT_GT(body.scratch[48], 1);
    // The skin turned with its joints.
    EXPECT_EQ(body.skin[kHand], body.world[kHand]);
}

TEST(SettleFilter, ACorrectionTurnsAtMost240DegreesASecondAndShrinksFaster) {
    SettleFilter f;
    Lying body;
    render::PoseFilterInput in = body.input(3);
    f.apply(in);
    EXPECT_EQ(body.scratch[54], 0);
    EXPECT_EQ(body.scratch[55], 1);
    for (int r = 0; r < 12; ++r) EXPECT_LE(body.scratch[size_t(4 * r + 3)], 240 * kDeg * 0.0125f + 1e-6f) << r;

    // A small correction that grows and one that shrinks, one step each.
    const float f1 = 1 - std::exp(-0.0125f / 0.08f);
    SettleFilter g;
    Lying grow, shrink;
    grow.lie(g, 1, 3);
    const float grown = grow.scratch[3]; // the shoulder's record after one frame
    shrink.scratch[0] = 1 * kDeg;        // a shoulder correction of 1 degree about x
    shrink.scratch[3] = 1 * kDeg;
    shrink.scratch[55] = 1;
    shrink.clock = 0;
    render::PoseFilterInput s = shrink.input(-0.2f); // weight 0: the target is no correction
    shrink.clock = 0.0125f;
    s.clock = 0.0125f;
    g.apply(s);
    EXPECT_NEAR(shrink.scratch[3], kDeg * std::pow(1 - f1, 4.0f), 1e-6);
    EXPECT_GT(grown, 0);
    EXPECT_LE(grown, 240 * kDeg * 0.0125f + 1e-6f);
}

TEST(SettleFilter, RisingReleasesTheCorrections) {
    SwitchOverride trace(Switch::TraceSettle, "1");
    SettleFilter f;
    Lying body;
    body.lie(f, 120, 0.6f);
    const float settled = body.y(kForeArm);
    ASSERT_LT(settled, 0.2f);
    struct Step {
        float rise;
        float share; // of the settled correction still applied
        float phase;
    } steps[] = {{0, 1, 2}, {0.125f, 0.5f, 2}, {0.25f, 0, 0}};
    LogCapture log;
    for (const Step& s : steps) {
        render::PoseFilterInput in = body.input(-1e9f, s.rise);
        f.apply(in);
        EXPECT_NEAR(body.y(kForeArm), 0.25f + (settled - 0.25f) * s.share, 0.03f) << s.rise;
        EXPECT_EQ(body.scratch[61], s.phase) << s.rise;
    }
    EXPECT_EQ(log.count("settle: lay "), 1) << log.all();
    EXPECT_FALSE(log.contains("settle pose id")) << "only \"pose\" traces every frame";
    // Idle again: neither lying nor rising changes nothing.
    render::PoseFilterInput in = body.input(-1e9f, -1);
    f.apply(in);
    EXPECT_NEAR(body.y(kForeArm), 0.25f, 1e-6);
}

TEST(SettleFilter, ThePoseTraceLogsEverySettledFrame) {
    SwitchOverride trace(Switch::TraceSettle, "pose");
    LogCapture log;
    SettleFilter f;
    Lying body;
    body.lie(f, 3, 1);
    EXPECT_EQ(log.count("settle pose id "), 3) << log.all();
    EXPECT_TRUE(log.contains("lie 1.000 weight 1.00 floor 0.000 aim 0.000 before ")) << log.all();
}

TEST(SettleFilter, TheLayAngleSearch) {
    const Vec3 pivot{0, 0.5f, 0}, axis{0, 0, 1};
    // A point 0.5 out along x: turning by −90 degrees brings it down to 0.
    const LayPoint out[1] = {{{0.5f, 0.5f, 0}, 0}};
    struct Case {
        const char* what;
        const LayPoint* points;
        float target, least, most, want;
    } cases[] = {
        {"already at its target", out, 0.5f, -3, 3, 0},
        {"no room to turn", out, 0.1f, 1, 1, 0},
        {"reaching 0.25 below", out, 0.25f, -1.5f, 0, -0.5236f},
        {"a limit short of the target: the lowest allowed turn", out, 0, -0.5f, 0, -0.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(findLayAngle(pivot, axis, c.points, 1, c.target, c.least, c.most), c.want, 2e-3) << c.what;
    // A second point that would sink below its own limit stops the turn short.
    const LayPoint two[2] = {{{0.5f, 0.5f, 0}, 0}, {{0.2f, 0.45f, 0}, 0.44f}};
    const float a = findLayAngle(pivot, axis, two, 2, 0.25f, -1.5f, 0);
    EXPECT_GE((pivot + rotateAboutAxis(two[1].position - pivot, axis, a)).y, 0.44f - 1e-3f);
}

TEST(SettleFilter, DegenerateJointsStayFinite) {
    SettleFilter f;
    Lying body;
    for (Vec3& p : body.at) p = {0, 0.3f, 0}; // every joint on one point
    body.lie(f, 20, 1);
    for (const Mat4& m : body.world)
        for (float v : m.m) ASSERT_TRUE(std::isfinite(v));
    for (float v : body.scratch) ASSERT_TRUE(std::isfinite(v));
    for (const Mat4& m : body.world) EXPECT_NEAR(m.m[13], 0.3f, 1e-6);
}

// A pipe with nobody writing to it in place of "settle.json" is refused at once and said;
// the defaults stay.
TEST(SettleFilter, APipeInPlaceOfTheFileIsRefusedAtOnce) {
    vorn::test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "settle.json").c_str(), 0644), 0);
    LogCapture log;
    SettleFilter f;
    f.load(dir / "settle.json");
    EXPECT_TRUE(f.params.on);
    EXPECT_EQ(f.params.footFlatMaxDeg, 70);
    EXPECT_TRUE(log.contains("[WARN ] modern: settle.json: cannot be read (not a regular file)")) << log.all();
}

TEST(SettleFilter, SettleJsonOverTheDefaults) {
    vorn::test::TempDir dir;
    LogCapture log;
    {
        SettleFilter f;
        f.load(dir / "missing.json");
        EXPECT_TRUE(f.params.on);
        EXPECT_EQ(f.params.footFlatMaxDeg, 70);
    }
    {
        SettleFilter f;
        f.load(dir.write("settle.json", R"({"footFlatMaxDeg": 60, "armRadius": [0.04]})"));
        EXPECT_EQ(f.params.footFlatMaxDeg, 60);
        EXPECT_EQ(f.params.settleTime, 0.6f);
        EXPECT_EQ(f.params.armRadius, (std::array<float, 3>{0.04f, 0.03f, 0.015f}));
    }
    {
        SettleFilter f;
        f.load(dir.write("bad.json", R"({"settleTime": 1.5, "upperMaxDeg": "big", "riseBlend": 2})"));
        EXPECT_EQ(f.params.settleTime, 1.5f);
        EXPECT_EQ(f.params.upperMaxDeg, 35);
        EXPECT_TRUE(log.contains("[WARN ] modern: settle.json: ")) << log.all();
    }
    {
        SettleFilter f;
        f.load(dir.write("broken.json", "{"));
        EXPECT_TRUE(f.params.on);
    }
    // The switch turns it off, with or without a file.
    SwitchOverride off(Switch::NoSettle, "");
    for (const char* file : {"settle.json", "missing.json"}) {
        SettleFilter f;
        f.load(dir / file);
        EXPECT_FALSE(f.params.on) << file;
        Lying body;
        render::PoseFilterInput in = body.input(3);
        f.apply(in);
        EXPECT_NEAR(body.y(kForeArm), 0.25f, 1e-6);
    }
}

TEST(SettleFilter, TooLittleMemoryDoesNothing) {
    SettleFilter f;
    Lying body;
    render::PoseFilterInput in = body.input(3);
    in.scratchCount = 63;
    f.apply(in);
    EXPECT_NEAR(body.y(kForeArm), 0.25f, 1e-6);
    in = body.input(3);
    in.scratch = nullptr;
    f.apply(in);
    EXPECT_NEAR(body.y(kForeArm), 0.25f, 1e-6);
}
