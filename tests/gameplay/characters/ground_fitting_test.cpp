// Ground fitting of the synthetic biped standing with its left foot over a 0.2 m step: the
// foot lift and its speed, the trunk tilt, the two-bone limb lifts, the step turn's budgets,
// the skin push and the landing lift.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "gameplay/characters/body_parts.h"
#include "gameplay/characters/test_model.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;

namespace {

constexpr float kDeg = 3.1416f / 180;

// The biped on its clips' own height, with a "guard" clip, on a stage floor at 0 with a step
// of the given height under its left foot (x from 0.02 to 2).
struct OnStep {
    FighterWorld w;
    std::unique_ptr<TestFighter> f;
    explicit OnStep(float step = 0.2f, std::vector<scene::Model::Animation> extra = {}) {
        w.addFloor(-5, -5, 5, 5, 0);
        if (step != 0) w.addFloor(0.02f, -1, 2, 1, step);
        extra.push_back(testAnimation("guard", {}));
        nlohmann::json anims = nlohmann::json::object();
        for (const auto& a : extra) anims[a.name] = {{"end", 1}};
        f = std::make_unique<TestFighter>(
            w.world, w.assets(bipModel(std::move(extra), R"({"heightFromClip":true})"), {{"anims", anims}}));
        stand();
    }
    // The pose of a clip (none: the rest pose), then a game step of the ground fitting.
    void stand(int32_t clip = -1) {
        f->pose = f->model()->restPose();
        if (clip >= 0) f->poseAt(clip, 0);
        f->applyFacing(0);
        f->bodyPoint = f->bonePosition(f->pelvisBone);
    }
    void steps(int n, int32_t clip = -1) {
        for (int i = 0; i < n; ++i) {
            stand(clip);
            f->liftFeet(true, 0, true);
        }
    }
    int32_t guard() const { return f->clipIndex("guard"); }
};

bool finitePose(const scene::Pose& p) {
    for (const Mat4& m : p.world)
        if (!finiteMatrix(m)) return false;
    for (const Mat4& m : p.skin)
        if (!finiteMatrix(m)) return false;
    for (const Quat& q : p.rotations)
        if (!std::isfinite(q.w + q.x + q.y + q.z)) return false;
    return true;
}

} // namespace

TEST(FootLift, TheLegFollowsAStepAtItsSpeedAndIgnoresStepsTooSmallOrTooTall) {
    struct Case {
        float step;
        float target; // what the leg's step settles at
    } cases[] = {{0.2f, 0.2f}, {0.35f, 0.35f}, {0.5f, 0}, {0.405f, 0}, {0.005f, 0}, {0.012f, 0.012f}};
    for (const Case& c : cases) {
        OnStep s(c.step);
        float height = 0;
        for (int i = 1; i <= 40; ++i) {
            s.steps(1, s.guard());
            height = std::min(c.target, 1.5f * 0.0125f * float(i));
            ASSERT_NEAR(s.f->limbStepHeight[2], height, 1e-5) << c.step << " step " << i;
        }
        EXPECT_NEAR(s.f->limbGround[2], c.target, 1e-5) << c.step;
        EXPECT_EQ(s.f->limbStepPlane[2] >= 0, c.target > 0) << c.step;
        EXPECT_NEAR(s.f->limbStepHeight[3], 0, 1e-6) << "the right leg stands on the floor";
        EXPECT_TRUE(s.f->footLiftOn);
        // In guard the foot comes up by the step, less the body's own lift.
        EXPECT_NEAR(s.f->guardWeight, 1, 1e-6);
        EXPECT_NEAR(s.f->footLift[0], c.target + 0.005f - s.f->bodyLift, 1e-4) << c.step;
        EXPECT_NEAR(s.f->footLift[1], 0, 1e-4);
    }
}

TEST(FootLift, LeavingTheGuardTakesTheLiftAwayOverItsTime) {
    OnStep s(0.2f, {testAnimation("walk", {})});
    s.steps(40, s.guard());
    const float full = s.f->footLift[0];
    ASSERT_GT(full, 0.15f);
    for (int i = 1; i <= 12; ++i) {
        s.steps(1, s.f->clipIndex("walk"));
        EXPECT_NEAR(s.f->guardWeight, std::max(0.0f, 1 - float(i) * 0.0125f / 0.15f), 1e-5) << i;
        EXPECT_NEAR(s.f->footLift[0], full * s.f->guardWeight, 1e-4) << i;
    }
    EXPECT_NEAR(s.f->footLift[0], 0, 1e-6);
}

TEST(FootLift, SwitchedOffOrNotOnItsClipsHeightNothingLifts) {
    {
        OnStep s(0.2f);
        s.steps(20, s.guard());
        SwitchOverride off(Switch::NoFootLift, "");
        SwitchOverride trace(Switch::TraceFeet, "");
        LogCapture log;
        s.steps(1, s.guard());
        EXPECT_FALSE(s.f->footLiftOn);
        EXPECT_EQ(s.f->footLift[0], 0);
        EXPECT_EQ(s.f->bodyLift, 0);
        EXPECT_EQ(s.f->limbStepPlane[2], -1);
        EXPECT_FALSE(s.f->groundTiltOn);
        EXPECT_NEAR(s.f->guardWeight, 1, 1e-6); // kept
        EXPECT_TRUE(log.contains("footlift: bip t=")) << log.all();
    }
    FighterWorld w;
    w.addFloor(0.02f, -1, 2, 1, 0.2f);
    TestFighter plain(w.world, w.assets(bipModel()));
    plain.applyFacing(0);
    SwitchOverride trace(Switch::TraceFeet, "");
    LogCapture log;
    plain.fadeTimeLeft = 0.1f;
    plain.liftFeet(true, 0, true);
    EXPECT_FALSE(plain.footLiftOn);
    EXPECT_EQ(plain.fadeTimeLeft, 0.1f); // not counted down either
    EXPECT_FALSE(log.contains("footlift")) << log.all();
    EXPECT_EQ(plain.limbGround[2], 0);
}

TEST(FootLift, TheBodyRisesFastAndSinksSlowly) {
    // Knees bent forward and the hips low: the trunk sinks below the floor at 1.0.
    OnStep s(0);
    const float floor = 0.98f;
    float last = 0;
    for (int i = 1; i <= 5; ++i) {
        s.stand();
        s.f->liftFeet(false, floor, true);
        EXPECT_NEAR(s.f->bodyLift - last, 8 * 0.0125f, 1e-5) << i;
        last = s.f->bodyLift;
    }
    s.f->legLiftFilter = -1; // the straight-leg lift's own smoothing aside
    for (int i = 1; i <= 5; ++i) {
        s.stand();
        s.f->liftFeet(false, 0, true);
        EXPECT_NEAR(last - s.f->bodyLift, std::min(last, 3 * 0.0125f), 1e-5) << i;
        last = s.f->bodyLift;
    }
}

TEST(TrunkTilt, TheTiltTurnsAtItsSpeedUpToItsLimit) {
    // The spine bent far forward: the upper trunk sinks below the hips.
    std::vector<scene::Model::Animation> bow = {
        testAnimation("bow", {{kSpine, 1, {0}, {quatFromAxisAngle({1, 0, 0}, -2.4f)}, {}}})};
    struct Case {
        int steps;
        float least, most; // degrees
    } cases[] = {{1, 4.4f, 4.6f}, {3, 13.4f, 13.6f}, {200, 30, 35.01f}};
    for (const Case& c : cases) {
        OnStep s(0, bow);
        const int32_t clip = s.f->clipIndex("bow");
        for (int i = 0; i < c.steps; ++i) {
            s.stand(clip);
            s.f->liftFeet(false, 0.85f, true);
        }
        const float deg = quatAngle(s.f->groundTilt) / kDeg;
        EXPECT_GE(deg, c.least) << c.steps;
        EXPECT_LE(deg, c.most) << c.steps;
        EXPECT_TRUE(s.f->groundTiltOn);
        // The drawing bends the spine by it.
        s.f->draw(s.w.frame);
        EXPECT_TRUE(finitePose(s.f->drawPose));
        EXPECT_GT(s.f->drawPose.world[kHead].m[13] - s.f->drawPose.world[kPelvis].m[13],
                  s.f->pose.world[kHead].m[13] - s.f->pose.world[kPelvis].m[13]);
    }
    // Holding a weapon: no tilt.
    OnStep s(0, bow);
    s.f->heldWeapon = 3;
    for (int i = 0; i < 20; ++i) {
        s.stand(s.f->clipIndex("bow"));
        s.f->liftFeet(false, 0.85f, true);
    }
    EXPECT_FALSE(s.f->groundTiltOn);
    EXPECT_EQ(s.f->handLift[0], 0);
}

TEST(LimbLift, AKneeLiftKeepsTheFootsOrientation) {
    // A leg bent at the knee so that the two-bone reach has a bend to keep.
    std::vector<scene::Model::Animation> crouch = {
        testAnimation("crouch", {{kLThigh, 1, {0}, {quatFromAxisAngle({1, 0, 0}, 0.4f)}, {}},
                                 {kLCalf, 1, {0}, {quatFromAxisAngle({1, 0, 0}, -0.8f)}, {}},
                                 {kLFoot, 1, {0}, {quatFromAxisAngle({0, 1, 0}, 0.3f)}, {}}})};
    struct Case {
        const char* what;
        float foot, knee;
    } cases[] = {{"knee and foot", 0.05f, 0.1f}, {"foot alone", 0.1f, 0}, {"out of reach", 2.0f, 0}};
    for (const Case& c : cases) {
        OnStep s(0, crouch);
        s.stand(s.f->clipIndex("crouch"));
        scene::Pose p = s.f->pose;
        const Vec3 hip = translationOf(p.world[kLThigh]), knee = translationOf(p.world[kLCalf]),
                   foot = translationOf(p.world[kLFoot]);
        const Quat footTurn = matrixRotation(p.world[kLFoot]);
        const float thigh = length(knee - hip), shin = length(foot - knee);
        s.f->footLift[0] = c.foot;
        s.f->kneeLift[0] = c.knee;
        EXPECT_EQ(s.f->liftLimbs(p), 0) << c.what;
        const Vec3 hip2 = translationOf(p.world[kLThigh]), knee2 = translationOf(p.world[kLCalf]),
                   foot2 = translationOf(p.world[kLFoot]);
        EXPECT_NEAR(length(hip2 - hip), 0, 1e-5) << c.what;
        EXPECT_NEAR(length(knee2 - hip2), thigh, 1e-4) << c.what;
        EXPECT_NEAR(length(foot2 - knee2), shin, 1e-4) << c.what;
        EXPECT_NEAR(quatAngleDeg(matrixRotation(p.world[kLFoot]), footTurn), 0, 0.1) << c.what;
        if (c.knee > 0) {
            EXPECT_GT(knee2.y, knee.y + 0.01f) << c.what;
            EXPECT_GT(foot2.y, foot.y) << c.what;
        } else if (c.foot < 1) {
            EXPECT_NEAR(foot2.y, foot.y + c.foot, 1e-3) << c.what;
            EXPECT_LT(knee2.z, hip2.z) << "the knee keeps bending forward";
        } else {
            EXPECT_NEAR(length(foot2 - hip2), thigh + shin - 1e-4f, 1e-3) << "stretched to its length";
        }
        // The right leg, not lifted, did not move.
        EXPECT_NEAR(length(translationOf(p.world[kRFoot]) - translationOf(s.f->pose.world[kRFoot])), 0, 1e-5);
    }
    OnStep s(0);
    scene::Pose p = s.f->pose;
    const scene::Pose before = p;
    EXPECT_EQ(s.f->liftLimbs(p), 1e-4f); // no lift: untouched
    EXPECT_EQ(p.world, before.world);
}

TEST(LimbLift, DegenerateLimbsFallBackToTheirPose) {
    // Every joint of the legs and arms on one point: no direction to turn along.
    OnStep s(0);
    for (int node : {kLThigh, kLCalf, kLFoot, kLUpperArm, kLForeArm, kLHand}) s.f->pose.translations[size_t(node)] = {};
    s.f->applyFacing(0);
    scene::Pose p = s.f->pose;
    s.f->footLift[0] = s.f->kneeLift[0] = s.f->handLift[0] = s.f->elbowLift[0] = 0.2f;
    s.f->liftLimbs(p);
    EXPECT_TRUE(finitePose(p));
    EXPECT_EQ(p.rotations, s.f->pose.rotations);
    s.f->liftFeet(true, 0, true);
    s.f->draw(s.w.frame);
    EXPECT_TRUE(finitePose(s.f->drawPose));
}

namespace {

// The biped's left arm or leg with one bone pitched forward, its skin reduced to one point on
// the next bone, over a step floor that covers it, asked to lift that point to the angle A.
struct TurnCase {
    const char* what;
    int limb;          // 0 left arm, 2 left leg
    int bone;          // the bone that turns
    int pointNode;     // the node the point rides on (the next bone)
    int secondNode;    // its group's second joint's node, −1 none
    float pitchDeg;    // how far the bone points below the horizontal
    float needDeg;     // the angle that would bring the point onto its ground
    float round0;      // degrees turned in the first iteration
    float least, most; // degrees turned in all (the second iteration may add to the first)
};

float turnedDeg(const TurnCase& c) {
    FighterWorld w;
    w.addFloor(-5, -5, 5, 5, -1);
    w.addFloor(-5, -5, 5, 5, 0); // the step floor, covering the limb
    auto m = bipModel();
    m->skinSample.clear();
    m->skinGroups.clear();
    scene::SkinPoint pt;
    pt.position = bipJoints()[c.pointNode].world + Vec3{0.05f, 0, 0};
    pt.joints = {uint8_t(jointOfNode(c.pointNode)), 0, 0, 0};
    pt.weights = {1, 0, 0, 0};
    pt.group = 0;
    m->skinSample.push_back(pt);
    scene::SkinGroup g;
    g.first = 0;
    g.count = 1;
    g.joint = jointOfNode(c.pointNode);
    g.secondJoint = c.secondNode >= 0 ? jointOfNode(c.secondNode) : -1;
    g.node = c.pointNode;
    g.radius = 0.05f;
    m->skinGroups.push_back(g);
    TestFighter f(w.world, w.assets(m, {{"anims", nlohmann::json::object()}}));
    // The bone points along −z, pitched down; the joint below it straight on.
    const float pitch = c.pitchDeg * kDeg;
    f.pose.rotations[size_t(c.bone)] = quatFromAxisAngle({1, 0, 0}, -(3.1416f / 2 - pitch));
    f.applyFacing(0);
    scene::Pose p = f.pose;
    const Vec3 P = translationOf(p.world[size_t(c.bone)]);
    const Vec3 point = transformPoint(p.skin[size_t(jointOfNode(c.pointNode))], pt.position);
    const Vec3 off = point - P;
    const float horizontal = std::sqrt(off.x * off.x + off.z * off.z);
    const float angleNow = std::atan2(off.y, horizontal);
    const float target = P.y + horizontal * std::tan(angleNow + c.needDeg * kDeg);
    f.footLiftOn = true;
    for (float& g2 : f.limbGround) g2 = target - 0.005f;
    f.floorHeight = target - 0.005f;
    f.limbStepPlane[c.limb] = 1;
    const int cls = f.bodyClasses.at(0);
    float factors[4] = {1, 1, 1, 1};
    const Vec3 before = normalize(off);
    f.turnLimbBone(p, c.bone, cls, c.limb, factors);
    const Vec3 after = normalize(transformPoint(p.skin[size_t(jointOfNode(c.pointNode))], pt.position) - P);
    return std::acos(std::clamp(dot(before, after), -1.0f, 1.0f)) / kDeg;
}

} // namespace

TEST(StepTurn, EachBoneTurnsWithinItsBudget) {
    const TurnCase cases[] = {
        {"a forearm needing 30 degrees", 0, kLForeArm, kLHand, -1, 0, 30, 30, 30, 40},
        {"an upper arm needing 30 degrees", 0, kLUpperArm, kLForeArm, kLUpperArm, 0, 30, 25, 25, 25},
        {"a thigh needing 60 degrees", 2, kLThigh, kLCalf, -1, 0, 60, 40, 40, 40},
        {"a calf needing 20 degrees", 2, kLCalf, kLFoot, -1, 0, 20, 20, 20, 40},
        {"a forearm needing 80 degrees: half", 0, kLForeArm, kLHand, -1, 30, 80, 20, 20, 40},
        {"a forearm needing 95 degrees: none", 0, kLForeArm, kLHand, -1, 45, 95, 0, 0, 0},
    };
    for (const TurnCase& c : cases) {
        SwitchOverride trace(Switch::TraceStepTurn, "");
        LogCapture log;
        const float turned = turnedDeg(c);
        EXPECT_GE(turned, c.least - 0.05f) << c.what << "\n" << log.all();
        EXPECT_LE(turned, c.most + 0.05f) << c.what << "\n" << log.all();
        const std::string first = log.lines().empty() ? "" : log.lines()[0];
        EXPECT_NE(first.find(fmt::format("round 0 deg {:.1f}", c.needDeg)), std::string::npos)
            << c.what << ": " << first;
        EXPECT_NE(first.find(fmt::format("turned {:.1f}", c.round0)), std::string::npos) << c.what << ": " << first;
    }
}

TEST(StepTurn, TheSkinPushIsLimitedPerPass) {
    struct Case {
        const char* what;
        int node;     // the group whose point lies 0.7 below its ground
        float lifted; // by both passes
        std::vector<int> alsoLifted;
    } cases[] = {
        {"the jaw: the rest of the body", kJaw, 0.6f, {}},
        {"a thigh (a knee)", kLThigh, 0.12f, {}},
        {"a foot and what hangs below it", kLFoot, 0.2f, {kLToe}},
        {"the hips are never pushed", kPelvis, 0, {}},
        {"nor the upper trunk", kSpine1, 0, {}},
    };
    for (const Case& c : cases) {
        OnStep s(0);
        s.f->limbs.leftArm = s.f->limbs.rightArm = s.f->limbs.leftLeg = s.f->limbs.rightLeg = {-1, -1, -1};
        s.f->applyFacing(0);
        scene::Pose p = s.f->pose;
        const auto& groups = s.f->model()->skinGroups;
        float groundY = 0;
        for (size_t g = 0; g < groups.size(); ++g) {
            if (groups[g].node != c.node) continue;
            float lowest = 1e9f;
            for (int i = groups[g].first; i < groups[g].first + groups[g].count; ++i)
                lowest = std::min(lowest, skinnedPosition(s.f->model()->skinSample[size_t(i)], p.skin).y);
            groundY = lowest + 0.7f - 0.005f;
        }
        s.f->footLiftOn = true;
        s.f->floorHeight = groundY;
        for (float& g : s.f->limbGround) g = groundY;
        const std::vector<Mat4> before = p.skin;
        s.f->stepTurn(p);
        EXPECT_NEAR(p.skin[size_t(jointOfNode(c.node))].m[13] - before[size_t(jointOfNode(c.node))].m[13], c.lifted,
                    1e-4)
            << c.what;
        EXPECT_NEAR(p.world[size_t(c.node)].m[13] - s.f->pose.world[size_t(c.node)].m[13], c.lifted, 1e-4) << c.what;
        for (int other : c.alsoLifted)
            EXPECT_NEAR(p.skin[size_t(jointOfNode(other))].m[13] - before[size_t(jointOfNode(other))].m[13], c.lifted,
                        1e-4)
                << c.what;
        for (float lift : s.f->jointLifts) EXPECT_EQ(lift, 0) << "the lifts are 0 between calls";
    }
}

TEST(StepTurn, WithoutTheFittingOrWithAWeaponTheArmsStay) {
    OnStep s(0.2f);
    s.steps(30, s.guard());
    s.f->footLiftOn = false;
    scene::Pose p = s.f->pose;
    s.f->stepTurn(p);
    EXPECT_EQ(p.world, s.f->pose.world);

    // A weapon in hand: the arms are neither turned nor pushed, whatever lies under them.
    s.f->footLiftOn = true;
    s.f->heldWeapon = 1;
    for (float& g : s.f->limbGround) g = 1.3f;
    s.f->floorHeight = 0;
    p = s.f->pose;
    s.f->stepTurn(p);
    for (int node : {kLUpperArm, kLForeArm, kLHand, kRHand})
        EXPECT_EQ(p.world[size_t(node)], s.f->pose.world[size_t(node)]) << node;
}

// The biped fallen on its front as the enemies' falls leave it (the body tipped forward, the
// legs slack, the feet stretched), its shins crossing the front edge of a 0.2 m step a little
// ahead of the knees, so that its feet lie over the step. A body lying there rests its feet on
// the step; a leg that does not lie and reaches over the edge is turned up onto the edge.
TEST(StepTurn, AFallenBodyRestsItsFeetOnAStepItsShinsCross) {
    struct Case {
        const char* what;
        float lie;              // Character::lieTime
        float least, most;      // the feet's lowest skin over the step's top, metres
    } cases[] = {
        {"lying", 1.0f, -0.01f, 0.05f},
        {"about to lie (the fall's end)", -0.1f, -0.01f, 0.05f},
        {"not lying: hooked over the edge", Character::kNotLying, 0.1f, 1.0f},
    };
    for (const Case& c : cases) {
        FighterWorld w;
        w.addFloor(-5, -5, 5, 5, 0);
        w.addFloor(-1, 0.6f, 1, 2, 0.2f);
        TestFighter f(w.world, w.assets(bipModel({}, R"({"heightFromClip":true})")));
        auto lay = [&] {
            f.pose = f.model()->restPose();
            f.pose.translations[kPelvis].y -= 0.72f;
            f.pose.rotations[kPelvis] = quatFromAxisAngle({1, 0, 0}, -1.45f);
            for (int thigh : {kLThigh, kRThigh}) {
                f.pose.rotations[size_t(thigh)] = quatFromAxisAngle({1, 0, 0}, 0.06f);
                f.pose.rotations[size_t(thigh + 1)] = quatFromAxisAngle({1, 0, 0}, -0.1f);
                f.pose.rotations[size_t(thigh + 2)] = quatFromAxisAngle({1, 0, 0}, -1.0f);
            }
            f.applyFacing(0);
            f.bodyPoint = f.bonePosition(f.pelvisBone);
        };
        f.lieTime = c.lie;
        for (int i = 0; i < 80; ++i) { // a second of game steps: the legs' step ground comes up
            lay();
            f.liftFeet(true, 0, true);
        }
        ASSERT_TRUE(f.footLiftOn) << c.what;
        ASSERT_GT(f.limbGround[2], 0.19f) << c.what << ": the step is not under the left foot";
        const float knee = translationOf(f.pose.world[kLCalf]).z, foot = translationOf(f.pose.world[kLFoot]).z;
        ASSERT_LT(knee, 0.45f) << c.what << ": the knee is not before the step's edge";
        ASSERT_GT(foot, 0.55f) << c.what << ": the foot does not lie over the step";
        f.draw(w.frame);
        for (int footNode : {kLFoot, kRFoot}) {
            float lowest = 1e9f;
            for (const scene::SkinGroup& g : f.model()->skinGroups) {
                if (g.node != footNode) continue;
                for (int i = g.first; i < g.first + g.count; ++i)
                    lowest = std::min(lowest, skinnedHeight(f.model()->skinSample[size_t(i)], f.drawPose.skin));
            }
            EXPECT_GE(lowest - 0.2f, c.least) << c.what << ", foot " << footNode;
            EXPECT_LE(lowest - 0.2f, c.most) << c.what << ", foot " << footNode;
        }
    }
}

TEST(LandingLift, TheFloorUnderTheFeetAndTheLowestBone) {
    struct Case {
        const char* what;
        float height, target, lowest, rise;
        float want;
    } cases[] = {
        {"rising fast", 0, 1, 0.1f, 0.5f, 0},
        {"the lowest bone at rest, the step under the lower foot", 0, 1, 0.1f, 0, 0.2f + 0.12f},
        {"a target below the ground", 0.1f, 0.25f, 0.1f, 0, 0.15f},
        {"the lowest bone 0.2 above its rest", 0, 1, 0.3f, 0, 1 - 0.12f},
    };
    for (const Case& c : cases) {
        OnStep s(0.2f);
        s.f->restLowestHeight = 0.1f;
        s.f->position = {0, 0, 0};
        // The right foot held higher than the left, which stands over the step.
        s.f->pose.translations[kRThigh].y += 0.05f;
        s.f->applyFacing(0);
        s.f->bodyPoint = s.f->bonePosition(s.f->pelvisBone);
        EXPECT_NEAR(s.f->footHeight(c.height, c.target, 0.12f, c.lowest, c.rise), c.want, 1e-5) << c.what;
    }
}
