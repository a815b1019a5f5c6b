// The depth of field's focus: the play zone's distance, its smoothing and the weight's fade.
#include "remastered/pipeline/dof_focus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/core/switches.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

struct Scene {
    render::Camera camera;
    std::vector<int32_t> entered{0};
    std::vector<render::CheckpointView> views{render::CheckpointView{0, 0, 0, 0, 0}};
    std::vector<Vec3> fighters;
    DofFrame frame;

    // The eye 10 m up looking along target.
    explicit Scene(const Vec3& target = {0, 10, 20}) {
        camera.eye = {0, 10, 0};
        camera.view = lookAt(camera.eye, target, {0, 1, 0});
        frame.step = 1.0f / 60;
        frame.camera = &camera;
        frame.hasInstances = true;
    }
    DofFrame& now() {
        frame.entered = entered;
        frame.views = views;
        frame.fighters = fighters;
        return frame;
    }
};

} // namespace

TEST(DofFocus, LookingLevelWithoutFightersFocusesAt15Metres) {
    Scene s;
    DofFocus f;
    f.update(s.now());
    EXPECT_EQ(f.measured(), 15.0f);
    EXPECT_EQ(f.focus(), 15.0f); // the first frame takes it as it is
}

TEST(DofFocus, TheFloorOfTheCheckpointAlongALowerView) {
    Scene s({0, 0, 10}); // looking down 45 degrees at the floor at height 0
    DofFocus f;
    f.update(s.now());
    EXPECT_NEAR(f.measured(), 10 * std::sqrt(2.0f), 1e-3f);
    // The floor farther than 60 m along the view counts as 60.
    Scene far({0, 9, 10});
    DofFocus g;
    g.update(far.now());
    EXPECT_EQ(g.measured(), 60.0f);
    // The last entered checkpoint outside the views: no zone distance.
    s.entered = {3};
    DofFocus h;
    h.update(s.now());
    EXPECT_EQ(h.measured(), 15.0f);
}

TEST(DofFocus, AFighterBeatsANearerZoneButNotBeyond60Metres) {
    Scene s({0, 0, 10});                      // zone about 14.1 m
    s.fighters = {{0, 10, 100}, {0, 10, 30}}; // 71.7 m along the view: too far; 22.2 m counts
    DofFocus f;
    f.update(s.now());
    EXPECT_NEAR(f.measured(), 30 * std::cos(0.785398f) + 1, 1e-3f);
    // Behind the eye: not counted.
    Scene back;
    back.fighters = {{0, 10, -5}};
    DofFocus g;
    g.update(back.now());
    EXPECT_EQ(g.measured(), 15.0f);
}

TEST(DofFocus, SmoothedAfterTheFirstFrameAndTakenAgainAfterAReset) {
    Scene s;
    DofFocus f;
    f.update(s.now());          // 15
    s.fighters = {{0, 10, 39}}; // 40 m
    f.update(s.now());
    const float a = 1 - std::exp(-2.5f / 60);
    EXPECT_NEAR(f.focus(), 15 + 25 * a, 1e-4f);
    f.requestReset();
    f.update(s.now());
    EXPECT_EQ(f.focus(), 40.0f);
}

TEST(DofFocus, TheWeightRisesAfterHalfASecondAndFadesWhenNotEligible) {
    Scene s;
    DofFocus f;
    for (int i = 0; i < 29; ++i) f.update(s.now()); // under 0.5 s: not yet
    EXPECT_EQ(f.weight(), 0.0f);
    EXPECT_TRUE(f.active());
    for (int i = 0; i < 200; ++i) f.update(s.now());
    EXPECT_EQ(f.weight(), 1.0f);
    // Each of these turns it off: the weight fades to 0.
    struct Case {
        const char* what;
        void (*apply)(DofFrame&);
    };
    const Case cases[] = {
        {"intro title", [](DofFrame& d) { d.introTitle = true; }},
        {"menu", [](DofFrame& d) { d.menuWorld = true; }},
        {"top layer", [](DofFrame& d) { d.topLayer = true; }},
        {"setting", [](DofFrame& d) { d.setting = false; }},
        {"debug view", [](DofFrame& d) { d.debugView = 3; }},
        {"tour", [](DofFrame& d) { d.tourRunning = true; }},
        {"no instances", [](DofFrame& d) { d.hasInstances = false; }},
    };
    for (const Case& c : cases) {
        DofFocus g = f;
        Scene off;
        DofFrame frame = off.now();
        c.apply(frame);
        g.update(frame);
        EXPECT_FALSE(g.active()) << c.what;
        EXPECT_LT(g.weight(), 1.0f) << c.what;
        for (int i = 0; i < 300; ++i) g.update(frame);
        EXPECT_EQ(g.weight(), 0.0f) << c.what;
    }
    Scene none;
    none.entered.clear();
    DofFocus g = f;
    g.update(none.now());
    EXPECT_FALSE(g.active());
}

TEST(DofFocus, TheLogLineEveryTwoSecondsWhenAskedFor) {
    vorn::test::LogCapture log;
    SwitchOverride on(Switch::DofLog, "");
    Scene s;
    DofFocus f;
    for (int i = 0; i < 61 * 4; ++i) f.update(s.now()); // a little over 4 s
    EXPECT_EQ(log.count("modern: depth of field: play zone to 15.0 m (now 15.0), blur from 23.0 m, "), 2) << log.all();
    EXPECT_TRUE(log.contains(", 100 %")) << log.all();
}
