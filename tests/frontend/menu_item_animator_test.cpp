/*
 * Steps menu items and dial knobs by whole ticks and checks the offsets, angles and matrices that
 * result. An item is added with its rest matrix and limits and is then given a slide, a turn or a
 * swing; step() carries these out and rebuilds the item's matrix. A running slide holds back the
 * turn, and an unfinished slide or turn keeps the animator busy while a swing does not. The
 * rotateAbout tests fix the direction of rotation that the turn tests rely on. Each test builds
 * its own animator or panel, so they share no state.
 */
#include "frontend/menu_item_animator.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::frontend;

namespace {

constexpr float kPi = 3.14159265358979f;

// Compares all sixteen elements, so a changed translation fails as well as a wrong rotation.
void expectNear(const Mat4& a, const Mat4& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

// Runs steps of one tick until the animator rests (at most n).
int settle(MenuItemAnimator& a, int n = 10000) {
    // The step comes before the check, so a move that was just asked for gets started and the
    // count is at least 1. The step in which the item arrives is counted too. A result of n means
    // that it may not have come to rest.
    int steps = 0;
    do {
        a.step(1);
        ++steps;
    } while (a.busy() && steps < n);
    return steps;
}

} // namespace

TEST(RotateAbout, TurnsTheColumnsByTheTransposedRotationAndKeepsTheTranslation) {
    Mat4 m = translation({3, 4, 5});
    const float a = 0.7f;
    const Mat4 r = rotateAbout(m, {0, 0, 2}, a); // the axis is normalised
    // The first column is R^T (1, 0, 0): the first row of the system's rotation by a about z,
    // which turns +x towards -y; its transpose turns +x towards +y.
    const Mat4 system = axisAngleMatrix({0, 0, 1}, a);
    // Elements 0, 1 and 2 are the first column of the result, while 0, 4 and 8 are the first row
    // of the system's matrix. Equal values across the two show the transposition.
    EXPECT_NEAR(r[0], system[0], 1e-6f);
    EXPECT_NEAR(r[1], system[4], 1e-6f);
    EXPECT_NEAR(r[1], std::sin(a), 1e-6f);
    EXPECT_NEAR(r[4], -std::sin(a), 1e-6f);
    EXPECT_NEAR(r[5], std::cos(a), 1e-6f);
    EXPECT_EQ(r[12], 3);
    EXPECT_EQ(r[13], 4);
    EXPECT_EQ(r[14], 5);
    // Turning back by the same angle gives the start matrix again, which also shows that the
    // longer axis above did not scale anything.
    expectNear(rotateAbout(r, {0, 0, 1}, -a), m);
}

TEST(RotateAbout, AZeroAxisGivesZerosButKeepsTheTranslation) {
    // An axis of length 0 has no direction to normalise. The nine rotation elements become 0
    // instead of NaN.
    const Mat4 r = rotateAbout(translation({1, 2, 3}), {0, 0, 0}, 1);
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_EQ(r[i], 0) << i;
    EXPECT_EQ(r[12], 1);
    EXPECT_EQ(r[14], 3);
}

TEST(MenuItemAnimator, AddStartsHiddenAndStill) {
    MenuItemAnimator a;
    // After the node and the rest matrix come the limits in the order up, down, right, left, far,
    // near, so limits[4] is the far limit 3. The return value is the item's index, counted from 0,
    // and not the node's number.
    const int i = a.add(7, translation({1, 0, 0}), 1, -1, 2, -2, 3, -3);
    EXPECT_EQ(i, 0);
    const MenuItem& it = a.item(i);
    EXPECT_EQ(it.node, 7);
    EXPECT_TRUE(it.hidden);
    EXPECT_EQ(it.hideOther, -1);
    EXPECT_EQ(it.limits[4], 3);
    EXPECT_EQ(it.speedScale, 1.0f);
    a.step(1);
    EXPECT_FALSE(a.busy());
}

TEST(MenuItemAnimator, ASlidePastItsLimitStopsOnItAndTurnsInTheSameStep) {
    MenuItemAnimator a;
    // The right limit of 1.8 is no multiple of the speed 1.0, so the second step has to be cut
    // short. The matrix then holds the rest x plus the offset, 1 + 1.8 = 2.8.
    const int i = a.add(0, translation({1, 0, 0}), 0, 0, 1.8f, 0, 0, 0);
    a.slide(i, MotionRight, 1.0f, true, false);
    // The speed of 10 is far more than the 0.5 to turn, so the turn is done in the first step that
    // allows it and lands on the target without passing it.
    a.turnTo(i, 0, 0.5f, 0, 1.0f, 10, 0, false, false, false, false); // x keeps the slide's speed
    a.step(1);
    EXPECT_FLOAT_EQ(a.item(i).offset[0], 1);
    EXPECT_TRUE(a.busy());
    EXPECT_EQ(a.item(i).angle[1], 0) << "no turn while the slide runs";
    a.step(1); // 2.0 would pass 1.8
    EXPECT_FLOAT_EQ(a.item(i).offset[0], 1.8f);
    EXPECT_FLOAT_EQ(a.item(i).matrix[12], 2.8f);
    EXPECT_EQ(a.item(i).motion, MotionNone);
    EXPECT_FLOAT_EQ(a.item(i).angle[1], 0.5f) << "turned in the step the slide ended";
}

TEST(MenuItemAnimator, SlidesGoAlongTheirAxesToTheirLimits) {
    struct Case {
        int motion;
        int axis;
        float limit;
    } cases[] = {{MotionUp, 1, 1},    {MotionDown, 1, -1}, {MotionRight, 0, 2},
                 {MotionLeft, 0, -2}, {MotionFar, 2, 3},   {MotionNear, 2, -3}};
    for (const Case& c : cases) {
        MenuItemAnimator a;
        const int i = a.add(0, Mat4(), 1, -1, 2, -2, 3, -3);
        // The speed 0.125 doubled is 0.25 a step, which binary floats hold exactly. A limit of 3
        // is thus reached in exactly 12 steps and a limit of 1 in 4, without an extra step from
        // rounding.
        a.item(i).speedScale = 2; // doubles the speed the slide gives
        a.slide(i, c.motion, 0.125f, true, false);
        const int steps = settle(a);
        EXPECT_EQ(steps, int(std::fabs(c.limit) / 0.25f)) << c.motion;
        EXPECT_FLOAT_EQ(a.item(i).offset[size_t(c.axis)], c.limit) << c.motion;
        EXPECT_FLOAT_EQ(a.item(i).matrix[12 + c.axis], c.limit) << c.motion;
    }
}

TEST(MenuItemAnimator, ATurnWithoutASwingKeepsItBusyUntilItArrives) {
    MenuItemAnimator a;
    const int i = a.add(0, Mat4(), 0, 0, 0, 0, 0, 0);
    // A quarter turn is 1.5708, and at 0.02 a step that is 78.54 steps. The 79th is shortened to
    // land on the target.
    a.turnToAtSpeed(i, 0, 0, kPi / 2, 0.02f, true, false, false);
    const int steps = settle(a);
    EXPECT_EQ(steps, int(std::ceil((kPi / 2) / 0.02f)));
    EXPECT_FLOAT_EQ(a.item(i).angle[2], kPi / 2);
    // The transposed rotation by pi/2 about z: +y goes to -x (a bar standing upright lies
    // down with its top to the left).
    const Vec3 y = rotateVector(a.item(i).matrix, {0, 1, 0});
    EXPECT_NEAR(y.x, -1, 1e-5f);
    EXPECT_NEAR(y.y, 0, 1e-5f);
}

// A bar's step down (a positive turn about x) takes its top away from the camera, which
// looks down +z from in front of it: the side below the front one comes to the front.
TEST(MenuItemAnimator, AStepDownTakesTheTopAwayAndBringsTheSideBelowToTheFront) {
    MenuItemAnimator a;
    const int i = a.add(0, Mat4(), 0, 0, 0, 0, 0, 0);
    // turnBy adds to the angle the item has, here 0, so the target is pi/4 about x.
    a.turnBy(i, kPi / 4, 0, 0, 0.09f); // one step of an eight-sided bar
    settle(a);
    const Vec3 top = rotateVector(a.item(i).matrix, {0, 1, 0});
    EXPECT_NEAR(top.z, 0.7071f, 1e-4f) << "the top goes to the back";
    // This is the unit direction halfway between down and towards the camera, the face below the
    // front one on an eight-sided bar. After the turn it points along -z, straight at the camera.
    const Vec3 below = rotateVector(a.item(i).matrix, {0, -0.7071f, -0.7071f});
    EXPECT_NEAR(below.z, -1, 1e-4f) << "the lower front side now faces the camera";
}

TEST(MenuItemAnimator, AnAxisShortOfItsTargetHoldsTheLaterAxes) {
    MenuItemAnimator a;
    const int i = a.add(0, Mat4(), 0, 0, 0, 0, 0, 0);
    // x and z both go to 0.5 at 0.1 a step. y already stands on its target 0, so its speed of 0
    // does not hold z back for ever.
    a.turnTo(i, 0.5f, 0, 0.5f, 0.1f, 0, 0.1f, true, false, false, false);
    a.step(1);
    EXPECT_FLOAT_EQ(a.item(i).angle[0], 0.1f);
    EXPECT_EQ(a.item(i).angle[2], 0);
    // Four more steps bring x from 0.1 to 0.5. z is let go within that fifth step, so it shows 0.1
    // and not 0.
    for (int k = 0; k < 4; ++k) a.step(1);
    EXPECT_FLOAT_EQ(a.item(i).angle[0], 0.5f);
    EXPECT_NEAR(a.item(i).angle[2], 0.1f, 1e-6f) << "z starts in the step x arrives";
}

TEST(MenuItemAnimator, ARockingItemNeverMakesItBusyAndRocksBetweenItsBounds) {
    MenuItemAnimator a;
    const int i = a.add(0, Mat4(), 0, 0, 0, 0, 0, 0);
    // Rocks about x by 0.2 to each side at 0.01 a step. The 400 steps cover a path of about 4.0,
    // several times the 0.8 of one full swing to and fro, so both bounds are met.
    a.swing(i, 0.2f, 0, 0, 0.01f, 0, 0, false);
    float lowest = 0, highest = 0;
    for (int k = 0; k < 400; ++k) {
        // busy() is checked after each step, because whoever waits for the animator to rest would
        // otherwise wait for ever on a rocking item.
        a.step(1);
        EXPECT_FALSE(a.busy()) << k;
        lowest = std::min(lowest, a.item(i).angle[0]);
        highest = std::max(highest, a.item(i).angle[0]);
    }
    EXPECT_NEAR(highest, 0.2f, 1e-5f);
    EXPECT_NEAR(lowest, -0.2f, 1e-5f);
}

TEST(MenuItemAnimator, TurnToWithWrapDropsWholeTurns) {
    MenuItemAnimator a;
    const int i = a.add(0, Mat4(), 0, 0, 0, 0, 0, 0);
    // The angle is set by hand to more than a full turn. The wrap happens inside turnTo itself,
    // before any step: 7.0 - 6.2832 = 0.7168, and -7.0 becomes -0.7168.
    a.item(i).angle[0] = 7.0f;
    a.turnTo(i, 0, 0, 0, 0.09f, 0, 0.02f, false, false, true, false);
    EXPECT_NEAR(a.item(i).angle[0], 7.0f - 2 * kPi, 1e-6f);
    a.item(i).angle[0] = -7.0f;
    a.turnTo(i, 0, 0, 0, 0.09f, 0, 0.02f, false, false, true, false);
    EXPECT_NEAR(a.item(i).angle[0], -7.0f + 2 * kPi, 1e-6f);
    a.item(i).angle[0] = 3.0f; // less than a turn: kept
    a.turnTo(i, 0, 0, 0, 0.09f, 0, 0.02f, false, false, true, false);
    EXPECT_EQ(a.item(i).angle[0], 3.0f);
}

TEST(MenuItemAnimator, APendulumSwingsToTheOtherBoundStopsThereAndSwingsBack) {
    MenuItemAnimator a;
    const int i = a.add(0, Mat4(), 0, 0, 0, 0, 0, 0);
    const float amp = kPi / 20;
    a.swing(i, 0, 0, amp, 0, 0, 0.003f, true);
    // The last flag puts the item on the target at once, so the pendulum begins at its positive
    // bound without a step.
    a.turnTo(i, 0, 0, amp, 0, 0, 0.003f, false, false, false, true);
    EXPECT_FLOAT_EQ(a.item(i).angle[2], amp);
    bool passedZero = false, reachedOther = false, cameBack = false;
    for (int k = 0; k < 2000; ++k) {
        a.step(1);
        const float z = a.item(i).angle[2];
        if (z < 0) passedZero = true;
        // An exact comparison works because the swing is cut to the bound itself and does not stop
        // merely near it.
        if (z == -amp) {
            reachedOther = true;
            EXPECT_EQ(a.item(i).swingVelocity[2], 0) << "stops at the bound";
        }
        // Counts only after the other bound was met, since the item also starts out above 0.
        if (reachedOther && z > 0) cameBack = true;
        EXPECT_GE(z, -amp);
        EXPECT_LE(z, amp);
    }
    EXPECT_TRUE(passedZero);
    EXPECT_TRUE(reachedOther);
    EXPECT_TRUE(cameBack);
}

TEST(MenuItemAnimator, FinishingHidesItselfOrTheOtherItem) {
    MenuItemAnimator a;
    // The down limit is -1 and the speed below 0.5, so the slide needs two steps. Nothing may be
    // hidden after the first of them.
    const int door = a.add(0, Mat4(), 0, -1, 0, 0, 0, 0);
    const int other = a.add(1, Mat4(), 0, 0, 0, 0, 0, 0);
    // Added items start hidden. Without these calls the checks after the slide would pass even if
    // it hid nothing.
    a.show(door);
    a.show(other);
    a.item(door).offset[1] = 0;
    a.slide(door, MotionDown, 0.5f, true, true, other);
    a.step(1);
    EXPECT_FALSE(a.item(door).hidden);
    EXPECT_FALSE(a.item(other).hidden);
    a.step(1);
    EXPECT_TRUE(a.item(door).hidden);
    EXPECT_TRUE(a.item(other).hidden);
    // Both requests are used up when the slide ends, so a later slide of the same item does not
    // hide anything by itself.
    EXPECT_FALSE(a.item(door).hideWhenDone);
    EXPECT_EQ(a.item(door).hideOther, -1);
}

TEST(MenuItemAnimator, JumpTurnsAtOnce) {
    MenuItemAnimator a;
    const int i = a.add(0, translation({0, 1, 0}), 0, 0, 0, 0, 0, 0);
    // The angle and the matrix are written immediately; no step follows. Half a turn about z takes
    // +x to -x, and the rest height of 1 is kept.
    a.jump(i, 0, 0, kPi);
    EXPECT_FLOAT_EQ(a.item(i).angle[2], kPi);
    const Vec3 x = rotateVector(a.item(i).matrix, {1, 0, 0});
    EXPECT_NEAR(x.x, -1, 1e-5f);
    EXPECT_FLOAT_EQ(a.item(i).matrix[13], 1);
}

TEST(MenuDialPanel, TheTwentyFirstKnobIsRefused) {
    MenuDialPanel p;
    p.setup(Mat4(), Mat4(), {0, 0, 1});
    // add returns the new knob's index, 0 to 19. When the panel is full it returns -1 and leaves
    // the list as it was.
    for (int k = 0; k < 20; ++k) EXPECT_EQ(p.add({0, float(k), 0}, 0), k);
    EXPECT_EQ(p.add({0, 0, 0}, 0), -1);
    EXPECT_EQ(p.knobs().size(), 20u);
}

TEST(MenuDialPanel, AKnobTurnsAboutItsOwnPlaceAndLeavesAtTheEndOfItsSlide) {
    MenuDialPanel p;
    p.setup(translation({0, 0, 1}), Mat4(), {0, 0, 1});
    const int k = p.add({1, 2, 3}, 0);
    // The base is the panel's matrix moved by the knob's place: z is 1 + 3 = 4, while x stays 1.
    EXPECT_EQ(p.knobs()[0].base[12], 1);
    EXPECT_EQ(p.knobs()[0].base[14], 4);
    p.setAngle(k, kPi / 2);
    const Mat4& m = p.knobs()[0].knob;
    // The quarter turn changes the rotation part, so element 0 becomes cos(pi/2) = 0, but the
    // knob's own position stays put. A turn about the panel's origin would have moved it.
    EXPECT_NEAR(m[12], 1, 1e-5f);
    EXPECT_NEAR(m[13], 2, 1e-5f);
    EXPECT_NEAR(m[0], 0, 1e-5f);
    p.setAngle(5, 1); // out of range: nothing
    // The distance is 1 at 0.25 a step. The offset counts from the knob's place at x 1, so two
    // steps give 1.5.
    p.slideAll(MotionRight, 1, 0.25f);
    p.step(1);
    p.step(1);
    EXPECT_NEAR(p.knobs()[0].offset[0], 1.5f, 1e-6f);
    EXPECT_NEAR(p.knobs()[0].knob[12], 1.5f, 1e-5f);
    p.step(1);
    p.step(1);
    EXPECT_EQ(p.knobs().size(), 1u) << "travelled exactly its distance";
    // After four steps the knob has travelled exactly 1.0, which is not yet past its distance. The
    // fifth step goes beyond it and removes the knob from the list.
    p.step(1);
    EXPECT_TRUE(p.knobs().empty());
}
