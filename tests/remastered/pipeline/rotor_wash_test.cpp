// The rotor wash's rings: their period, life, cap and look.
#include "remastered/pipeline/rotor_wash.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/core/switches.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// Makes n rotors 10 apart along x, each with ground height 1.5. Their strength of 1.7 lies above 1
// on purpose, so that clamping shows; n = 0 gives a world without rotors.
render::RenderWorld rotors(int n) {
    render::RenderWorld w;
    for (int i = 0; i < n; ++i) w.rotorWash.push_back({{float(i) * 10, 20, 3}, 1.5f, 1.7f});
    return w;
}

} // namespace

TEST(RotorWash, OneRotorARingEveryPeriodFourOrFiveAtATime) {
    vorn::test::LogCapture log;
    RotorWash wash;
    const render::RenderWorld world = rotors(1);
    size_t most = 0, least = 100;
    for (int frame = 0; frame <= 300; ++frame) {
        const float t = float(frame) / 60;
        wash.update(world, t);
        // Counting starts after 1.5 s, once the first rings have outlived their 1.28 s. From then
        // on 1.28 / 0.30 = 4.27 periods fit into a life, so the count swings between 4 and 5.
        if (t > 1.5f) {
            most = std::max(most, wash.rings.size());
            least = std::min(least, wash.rings.size());
        }
    }
    EXPECT_FLOAT_EQ(wash.ringLife(), 1.28f);
    EXPECT_EQ(most, 5u);
    EXPECT_EQ(least, 4u);
    const RotorRing& r = wash.rings.back();
    EXPECT_EQ(r.strength, 1.0f); // clamped
    EXPECT_EQ(r.groundHeight, 1.5f);
    EXPECT_GE(r.phase, 0.0f);
    EXPECT_LT(r.phase, 97.0f);
    // The rotor stands at x = 0 and z = 3, so the phase is 37.13 * birth + 234.699 wrapped at 97;
    // a birth at 0 would give 40.699.
    EXPECT_FLOAT_EQ(r.phase, std::fmod(std::fabs(12.9898f * 0 + 37.13f * r.birth + 78.233f * 3), 97.0f));
    EXPECT_EQ(log.count("modern: rotor wash under (0.00,20.00,3.00), ground 1.50, strength 1.00, a ring every 0.30 s"),
              1)
        << log.all();
}

TEST(RotorWash, ThreeRotorsNeverMoreThanSixRings) {
    RotorWash wash;
    const render::RenderWorld world = rotors(3);
    wash.update(world, 0);
    EXPECT_EQ(wash.rings.size(), 3u);
    wash.update(world, 0.1f); // not yet time
    EXPECT_EQ(wash.rings.size(), 3u);
    wash.update(world, 0.31f);
    EXPECT_EQ(wash.rings.size(), 6u);
    // The three births at 0.62 s would make nine rings, none of them older than 1.28 s, so it is
    // the cap and not age that removes the first three.
    wash.update(world, 0.62f);
    ASSERT_EQ(wash.rings.size(), 6u);
    EXPECT_FLOAT_EQ(wash.rings.front().birth, 0.31f); // the oldest gave way
}

TEST(RotorWash, NoRotorResetsTheTimerAndTheRingsRunOut) {
    RotorWash wash;
    wash.update(rotors(1), 0);
    wash.update(rotors(0), 0.1f);
    EXPECT_EQ(wash.rings.size(), 1u);
    // Only 0.15 s have passed since the first ring, half a period; without the reset at 0.1 s no
    // ring would be born here.
    wash.update(rotors(1), 0.15f); // the next rotor gets a ring on its first frame
    EXPECT_EQ(wash.rings.size(), 2u);
    // An update without rotors still ages the rings: those born at 0 and 0.15 s are both past
    // their life at 2 s.
    wash.update(rotors(0), 2.0f);
    EXPECT_TRUE(wash.rings.empty());
}

TEST(RotorWash, TheLookSwitch) {
    {
        SwitchOverride look(Switch::RotorWash, "0,2.5");
        RotorWash wash;
        wash.update(rotors(1), 0);
        EXPECT_TRUE(wash.rings.empty()); // strength 0: no new rings
    }
    {
        SwitchOverride look(Switch::RotorWash, "0.3,1,2,0.01");
        RotorWash wash;
        wash.update(rotors(1), 0);
        wash.update(rotors(1), 0.04f);
        EXPECT_EQ(wash.rings.size(), 1u); // a period below 0.05 s counts as 0.05 s
        wash.update(rotors(1), 0.051f);
        EXPECT_EQ(wash.rings.size(), 2u);
        EXPECT_FLOAT_EQ(wash.ringLife(), 3.2f);
    }
    vorn::test::LogCapture log;
    // Text without numbers leaves the strength at 0.3 and rings are still born, with one line in
    // the log.
    SwitchOverride look(Switch::RotorWash, "strong");
    RotorWash wash;
    wash.update(rotors(1), 0);
    EXPECT_EQ(wash.look[0], 0.3f);
    EXPECT_EQ(wash.rings.size(), 1u);
    EXPECT_EQ(log.count("VORN_ROTOR_WASH \"strong\" holds no numbers"), 1) << log.all();
}
