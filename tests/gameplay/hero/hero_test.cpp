// The hero on a flat floor with scripted input: its construction from the definition, its
// walk, run, turn and stop, its spacing against walls and boxes, a fall off a ledge, its
// combos against a recording target, being hit, its points and lives, and determinism.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gameplay/hero/hero.h"
#include "gameplay/hero/hero_fixture.h"
#include "gameplay/hero/hero_maker.h"
#include "gameplay/stage/polygonal_gfx.h"
#include "render/effects/gfx_track.h"
#include "render/world/render_world.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using vorn::test::HeroTest;
using vorn::test::RecordingTarget;
using Json = nlohmann::json;

namespace {

void holdUp(int, PlayerInput& in) { in.up = 1; }

// A blow on the hero's head from behind, above power 4: the fall forward.
Blow fallFromBehind(const Hero& h, int32_t id) {
    Blow b;
    b.power = 6;
    b.blowId = id;
    b.angle = h.heading;
    b.pointCount = 1;
    b.points[0] = h.bonePosition(h.headBone);
    b.toleranceSq = 0.1f;
    return b;
}

} // namespace

TEST(HeroStatusNames, AnOrdinalOutsideTheEighteenIsAQuestionMark) {
    EXPECT_STREQ(heroStatusName(HeroStatus::Walking), "Walking");
    EXPECT_STREQ(heroStatusName(HeroStatus::BackJump), "BackJump");
    for (int32_t bad : {-1, kHeroStatuses, 1000}) EXPECT_STREQ(heroStatusName(bad), "?") << bad;
}

TEST(HeroAngles, AFacingIsReducedOnlyAboveHalfATurn) {
    EXPECT_FLOAT_EQ(wrapHalfTurn(3.5f), 3.5f - 6.2832f);
    EXPECT_FLOAT_EQ(wrapHalfTurn(3.1416f), 3.1416f);
}

TEST_F(HeroTest, TheSampleHeroesAreMadeWithTheirTables) {
    for (const char* name : {"max", "alfred", "bruce", "lisa"}) {
        vorn::test::LogCapture log;
        Hero& h = makeHero(name);
        EXPECT_TRUE(log.contains(std::string("hero ") + name + " (player 1) created at (0.00,0.00,0.00) life 100"))
            << log.all();
        for (int32_t slot = 0; slot < kHeroMoves; ++slot)
            EXPECT_GE(h.moveSlots[size_t(slot)], 0) << name << " lacks " << heroMoveName(slot);
        for (int k = 0; k < 5; ++k) EXPECT_GE(h.comboMotions[size_t(k)], 0) << name << " combo motion " << k;
        for (int limb = 0; limb < 8; ++limb) EXPECT_GE(h.limbBone(limb), 0) << limb;
        EXPECT_EQ(h.limbBone(8), h.rHandBone);
        EXPECT_EQ(h.comboCount, 5);
        EXPECT_EQ(h.status(), HeroStatus::Waiting);
        // Standing on the floor: the feet at the floor, the pelvis about a metre above it.
        EXPECT_NEAR(h.bonePosition(h.lFootBone).y, 0.1f, 0.15f) << name;
        EXPECT_GT(h.bonePosition(h.pelvisBone).y, 0.7f) << name;
    }
}

struct ConstructionCase {
    const char* what;
    std::function<void(Json&)> change;
    std::function<void(const Hero&)> check;
};

TEST_F(HeroTest, TheConstructorReadsTheHeroBlock) {
    const ConstructionCase cases[] = {
        {"one limb replaces only the first", [](Json& d) { d["hero"]["limbs"] = {"lHand"}; },
         [](const Hero& h) {
             EXPECT_EQ(h.limbBone(0), h.lHandBone);
             EXPECT_EQ(h.limbBone(1), h.lHandBone);
             EXPECT_EQ(h.limbBone(2), h.rFootBone);
         }},
        {"near without branchNear",
         [](Json& d) {
             d["hero"]["comboLayout"] = {{"near", 4}};
         },
         [](const Hero& h) {
             EXPECT_EQ(h.tables.layout.branchNear, 4);
             EXPECT_EQ(h.tables.layout.branchFar, 0);
         }},
        {"numbers beyond the integer range are held at its ends",
         [](Json& d) {
             d["hero"]["comboLayout"] = {{"near", 1e12}, {"far", -1e12}, {"single", 2.9}};
             d["hero"]["jump"] = {{"blows", {{"moving", {{{"blow", 1e12}}, {{"blow", -1e12}}, {{"blow", 2.5}}}}}}};
         },
         [](const Hero& h) {
             EXPECT_EQ(h.tables.layout.branchNear, std::numeric_limits<int32_t>::max());
             EXPECT_EQ(h.tables.layout.farCombo, std::numeric_limits<int32_t>::min());
             EXPECT_EQ(h.tables.layout.single, 2);
             ASSERT_EQ(h.tables.jump.moving.size(), 3u);
             EXPECT_EQ(h.tables.jump.moving[0].kick, 2);
             EXPECT_EQ(h.tables.jump.moving[1].kick, 0);
             EXPECT_EQ(h.tables.jump.moving[2].kick, 1);
         }},
        {"a small branch divisor",
         [](Json& d) {
             d["hero"]["comboLayout"] = {{"branchDiv", 0.05}};
         },
         [](const Hero& h) { EXPECT_FLOAT_EQ(h.tables.layout.branchDiv, 0.1f); }},
        {"a capital Punch selects the kick", [](Json& d) { d["hero"]["runBlowButton"] = "Punch"; },
         [](const Hero& h) { EXPECT_EQ(h.tables.runBlowButton, kKick); }},
        {"punch selects the punch", [](Json& d) { d["hero"]["runBlowButton"] = "punch"; },
         [](const Hero& h) { EXPECT_EQ(h.tables.runBlowButton, kPunch); }},
        {"an empty moving list",
         [](Json& d) {
             d["hero"]["jump"] = {{"blows", {{"moving", Json::array()}}}};
         },
         [](const Hero& h) {
             EXPECT_TRUE(h.tables.jump.moving.empty());
             EXPECT_EQ(h.tables.jump.standing.size(), 2u);
         }},
        {"jump blows are clamped to the three kicks",
         [](Json& d) {
             d["hero"]["jump"] = {{"blows", {{"standing", {{{"blow", 7}}, {{"blow", 0}}}}}}};
         },
         [](const Hero& h) {
             ASSERT_EQ(h.tables.jump.standing.size(), 2u);
             EXPECT_EQ(h.tables.jump.standing[0].kick, 2);
             EXPECT_EQ(h.tables.jump.standing[1].kick, 0);
         }},
        {"throw 9 is throw 5",
         [](Json& d) {
             d["hero"]["throws"] = {{"extraHitAt", {{"9", 0.5}}}};
         },
         [](const Hero& h) { EXPECT_FLOAT_EQ(h.tables.throws.extraHitAt[5], 0.5f); }},
        {"a hit bone map resets the others",
         [](Json& d) {
             d["hero"]["throws"] = {{"hitBone", {{"1", "lHand"}}}};
         },
         [](const Hero& h) {
             EXPECT_EQ(h.tables.throws.hitBone[1], h.lHandBone);
             EXPECT_EQ(h.tables.throws.hitBone[2], -1);
             EXPECT_EQ(h.tables.throws.hitBone[3], -1);
         }},
        {"the default throw hit bones", [](Json& d) { d["hero"].erase("throws"); },
         [](const Hero& h) {
             EXPECT_EQ(h.tables.throws.hitBone[2], h.rFootBone);
             EXPECT_EQ(h.tables.throws.hitBone[3], h.rHandBone);
         }},
        {"the super blow's two-bone fallback", [](Json& d) { d["hero"].erase("superBlow"); },
         [](const Hero& h) {
             EXPECT_EQ(h.tables.superBlow.bones, (std::vector<int32_t>{h.lFootBone, h.lCalfBone}));
         }},
    };
    for (const ConstructionCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Hero& h = makeHero("max", {}, 0, c.change);
        c.check(h);
    }
}

TEST_F(HeroTest, TheStartLifeFacingAndPointsComeFromTheSlot) {
    struct Case {
        int32_t slotLife;
        int32_t life;
    };
    // The largest life a slot can hold gives a full life, without overflowing on the way.
    for (const Case c : {Case{95, 100}, Case{50, 58}, Case{100, 100}, Case{INT32_MAX, 100}}) {
        world.slots[0].life = c.slotLife;
        world.slots[0].points = 1234;
        const Hero& h = makeHero();
        EXPECT_EQ(h.life, c.life) << c.slotLife;
        EXPECT_EQ(h.points, 1234);
    }
    EXPECT_FLOAT_EQ(makeHero("max", {}, 3.5f).heading, 3.5f - 6.2832f);
    EXPECT_FLOAT_EQ(makeHero("max", {}, -3.5f).heading, -3.5f);
}

TEST_F(HeroTest, ABrokenHeroBlockLeavesThePlayerWithoutAHero) {
    const std::function<void(Json&)> breaks[] = {
        [](Json& d) { d.erase("hero"); },
        [](Json& d) { d["hero"].erase("jump"); },
        [](Json& d) { d["hero"].erase("jumpKicks"); },
        [](Json& d) {
            d["hero"]["throws"] = {{"extraHitAt", {{"x", 0.5}}}};
        },
        [](Json& d) { d["hero"]["limbs"] = {3}; },
        [](Json& d) {
            d["hero"]["runBlow"] = {{"repeat", {1}}};
        },
    };
    for (size_t i = 0; i < std::size(breaks); ++i) {
        vorn::test::LogCapture log;
        auto assets = assetsOf("max", breaks[i]);
        ASSERT_TRUE(assets);
        auto made = gameplay::makeHero(world, assets, nullptr, 0, {}, 0);
        EXPECT_FALSE(made) << i;
        EXPECT_TRUE(log.contains("character 'max': ")) << i << log.all();
    }
}

struct WalkCase {
    const char* what;
    bool run;
    float speed; // the definition's "walk" or "run", metres a second
    HeroStatus during;
};

TEST_F(HeroTest, WalkingAndRunningMoveTheHeroTheWayTheInputHolds) {
    const WalkCase cases[] = {{"walk", false, 2.2f, HeroStatus::Walking}, {"run", true, 4.5f, HeroStatus::Running}};
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        Hero& h = makeHero();
        const float standing = h.position.y;
        run(40); // a direction held right after a stop runs: wait first
        const Vec3 start = h.position;
        run(120, [&](int, PlayerInput& in) {
            in.up = 1;
            in.run = c.run ? 1 : 0;
        });
        EXPECT_EQ(h.status(), c.during) << h.statusName();
        const float d = horizontalDistance(h.position, start);
        EXPECT_NEAR(d, c.speed * 1.5f, 0.25f * c.speed);
        // "up" goes away from the camera, along -z at camera heading 0, and the hero faces it.
        EXPECT_LT(h.position.z, start.z - c.speed);
        EXPECT_NEAR(h.position.x, start.x, 0.3f);
        EXPECT_NEAR(h.position.y, standing, 0.02f); // on the flat floor
        // Letting go stops him.
        run(80);
        EXPECT_EQ(h.status(), HeroStatus::Waiting) << h.statusName();
        const Vec3 stopped = h.position;
        run(40);
        EXPECT_LT(horizontalDistance(h.position, stopped), 0.05f);
    }
}

TEST_F(HeroTest, ADirectionHeldRightAfterAStopRuns) {
    Hero& h = makeHero();
    run(2, holdUp);
    EXPECT_EQ(h.status(), HeroStatus::Running) << h.statusName();
}

TEST_F(HeroTest, ReversingTheInputTurnsAboutAndWalksBack) {
    Hero& h = makeHero();
    run(60, holdUp);
    const float headingBefore = h.heading;
    const Vec3 atTurn = h.position;
    bool turned = false;
    run(140, [&](int, PlayerInput& in) {
        in.down = 1;
        turned = turned || h.status() == HeroStatus::Turning;
    });
    EXPECT_TRUE(turned);
    EXPECT_NEAR(std::fabs(wrapHalfTurn(h.heading - headingBefore)), 3.1416f, 0.3f);
    EXPECT_GT(h.position.z, atTurn.z + 0.3f); // back towards the camera
}

TEST_F(HeroTest, AWallAndABoxKeepTheHeroOff) {
    struct Case {
        const char* what;
        std::function<void()> place;
    };
    const Case cases[] = {
        {"a wall across the way at z -2",
         [&] {
             WallSegment w;
             ASSERT_TRUE(w.set(-10, -2, 10, -2, -5, 5, 0));
             world.planes.addWall(0, w);
         }},
        {"a box of 1 across the way from z -2",
         [&] {
             PropBox b;
             b.centreX = 0, b.centreZ = -3, b.halfX = 3, b.halfZ = 1, b.height = 1, b.bottomY = 0;
             world.planes.addBox(b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.planes.clear();
        flatFloor();
        c.place();
        Hero& h = makeHero();
        run(300, holdUp);
        EXPECT_GT(h.position.z, -2.0f);
        EXPECT_LT(h.position.z, -1.0f); // he got there
        EXPECT_LT(h.bodyPoint.z + 0.0f, h.position.z + 0.5f);
    }
}

TEST_F(HeroTest, WalkingOffALedgeFallsToTheFloorBelow) {
    world.planes.clear();
    flatFloor(20, -1, 20); // a high floor up to z -1 ...
    world.planes.floors[0].y = 2;
    gameplay::FloorRect low; // ... and a low one beyond
    low.set(-1, -20, -20, 20, -20, 20, -1, -20, -1, 0);
    world.planes.addFloor(low);
    Hero& h = makeHero("max", {0, 2, 0});
    const float lift = h.position.y - 2; // the definition's "translationY"
    bool fell = false;
    run(300, [&](int, PlayerInput& in) {
        in.up = 1;
        fell = fell || h.height.falling;
    });
    EXPECT_TRUE(fell);
    EXPECT_LT(h.position.z, -2);
    EXPECT_NEAR(h.position.y, lift, 0.05f);
}

TEST_F(HeroTest, PunchesRunAComboThatLandsOnATarget) {
    Hero& h = makeHero();
    RecordingTarget& t = addTarget({0, 0, -0.8f});
    run(10);
    // The punch pressed again and again: the first blow lands, then the ones after it.
    run(160, [](int i, PlayerInput& in) { in.punch = (i / 6) % 2 == 0 ? 1 : 0; });
    ASSERT_FALSE(t.blows.empty());
    EXPECT_GE(t.blows.size(), 2u);
    for (size_t i = 1; i < t.blows.size(); ++i) EXPECT_NE(t.blows[i].blowId, t.blows[i - 1].blowId);
    EXPECT_GT(h.points, 0);
    EXPECT_LT(t.life, t.fullLife);
}

// The combos play clips that the hero adds to the definition's own; the model's motion blur and
// mouth ranges of those clips' names hold for them as for any other clip.
TEST_F(HeroTest, AComboPlaysTheModelsBlurAndMouthOfItsClip) {
    Hero& h = makeHero();
    ASSERT_TRUE(h.hasMotionBlur);
    ASSERT_TRUE(h.mouthRanges.count("combo1")) << "the sample hero shouts in his first combo";
    ASSERT_TRUE(h.motionBlurRanges.count("combo2")) << "and blurs the last blow of his second";
    // The strongest of each while the combo's clip plays.
    auto punches = [&](int combo, float& blur, float& mouth) {
        bool played = false;
        run(80, [&](int i, PlayerInput& in) {
            in.punch = (i / 6) % 2 == 0 ? 1 : 0;
            if (h.currentClip != h.comboMotions[size_t(combo)]) return;
            played = true;
            mouth = std::max(mouth, h.mouthWeight(h.currentClip, h.currentClipTime));
            blur = std::max(blur, h.motionBlurWeight);
        });
        return played;
    };
    float blur = 0, mouth = 0;
    // No enemy near: the far combo, the first (its clip "combo1").
    run(10);
    ASSERT_TRUE(punches(0, blur, mouth));
    EXPECT_GT(mouth, 0);
    // An enemy near that takes every blow: the near combo, the second, to its last blow.
    addTarget({0, 0, -0.8f});
    run(40);
    blur = mouth = 0;
    ASSERT_TRUE(punches(1, blur, mouth));
    EXPECT_GT(blur, 0.5f);
}

TEST_F(HeroTest, ATargetOutOfReachTakesNoBlow) {
    makeHero();
    RecordingTarget& t = addTarget({0, 0, -6});
    run(160, [](int i, PlayerInput& in) { in.punch = (i / 6) % 2 == 0 ? 1 : 0; });
    EXPECT_TRUE(t.blows.empty());
    EXPECT_EQ(hero->points, 0);
}

TEST_F(HeroTest, BlowsInSeriesFellTheHero) {
    Hero& h = makeHero();
    run(40);
    bool wasHit = false, fell = false;
    for (int i = 0; i < 12 && !fell; ++i) {
        Blow b;
        b.power = 6;
        b.blowId = 500 + i;
        b.angle = h.heading + 3.1416f;
        b.pointCount = 1;
        b.points[0] = h.bonePosition(h.headBone);
        b.toleranceSq = 0.1f;
        h.receiveBlow(b);
        for (int k = 0; k < 30; ++k) {
            run(1);
            wasHit = wasHit || h.status() == HeroStatus::IsHit;
            fell = fell || h.hurt.hitKind >= 4;
        }
    }
    EXPECT_TRUE(wasHit);
    EXPECT_TRUE(fell);
    EXPECT_LT(h.life, 100);
}

TEST_F(HeroTest, ABlowOutOfReachDoesNotHurt) {
    Hero& h = makeHero();
    run(40);
    Blow b;
    b.power = 6;
    b.blowId = 9;
    b.pointCount = 1;
    b.points[0] = h.bonePosition(h.headBone) + Vec3{0, 0, 3};
    EXPECT_EQ(h.receiveBlow(b), 0);
    EXPECT_EQ(h.life, 100);
}

TEST_F(HeroTest, PointsGiveOneExtraLifePerCallAtEach300000) {
    Hero& h = makeHero();
    world.slots[0].lives = 3;
    h.addPoints(299999);
    EXPECT_EQ(world.slots[0].lives, 3);
    h.addPoints(1);
    EXPECT_EQ(world.slots[0].lives, 4);
    EXPECT_EQ(world.slots[0].points, 300000);
    h.addPoints(900000); // three multiples passed in one call: still one life
    EXPECT_EQ(world.slots[0].lives, 5);
    EXPECT_EQ(h.points, 1200000);
}

TEST_F(HeroTest, TheLastLifeLostStartsTheDeath) {
    Hero& h = makeHero();
    world.slots[0].lives = 2;
    EXPECT_FALSE(h.loseLife());
    EXPECT_EQ(h.life, 100);
    EXPECT_EQ(world.slots[0].lives, 1);
    EXPECT_TRUE(h.loseLife());
    EXPECT_EQ(h.status(), HeroStatus::Dying);
    run(120);
    EXPECT_TRUE(h.done);
}

TEST_F(HeroTest, TheSameInputFromOneSeedGivesTheSameSteps) {
    struct StepRecord {
        Vec3 position;
        int32_t life;
        HeroStatus status;
    };
    auto script = [](int i, PlayerInput& in) {
        in.up = i < 80;
        in.right = i > 40 && i < 120;
        in.run = i > 60 && i < 100;
        in.punch = i > 130 && (i / 5) % 2 == 0;
        in.jump = i > 200 && i < 204;
        in.kick = i > 215 && i < 218;
    };
    std::vector<StepRecord> first;
    uint32_t firstRandom = 0;
    for (int pass = 0; pass < 2; ++pass) {
        world.rngState = 77;
        world.time = 0;
        targets.clear();
        world.enemies.clear();
        Hero& h = makeHero();
        addTarget({1, 0, -2});
        for (int i = 0; i < 300; ++i) {
            run(1, [&](int, PlayerInput& in) { script(i, in); });
            if (pass == 0) {
                first.push_back({h.position, h.life, h.status()});
                continue;
            }
            const StepRecord& r = first[size_t(i)];
            ASSERT_EQ(h.position.x, r.position.x) << i;
            ASSERT_EQ(h.position.y, r.position.y) << i;
            ASSERT_EQ(h.position.z, r.position.z) << i;
            ASSERT_EQ(h.life, r.life) << i;
            ASSERT_EQ(h.status(), r.status) << i;
        }
        // The voices drew from the stage's sequence, with no sound device, the same way.
        if (pass == 0) firstRandom = world.rngState;
        else EXPECT_EQ(world.rngState, firstRandom);
        EXPECT_NE(world.rngState, 77u);
    }
}

TEST_F(HeroTest, UpWalksAwayFromTheCameraWhereverItLooks) {
    struct Case {
        float cameraHeading; // as the stage writes it: the eye-to-target heading plus a quarter turn
        Vec3 away;           // the direction from the eye to the target
    };
    for (const Case c : {Case{1.571f, {0, 0, -1}}, Case{1.571f + 3.1416f, {0, 0, 1}}, Case{3.1416f, {-1, 0, 0}}}) {
        world.cameraHeading = c.cameraHeading;
        Hero& h = makeHero();
        run(40);
        const Vec3 start = h.position;
        run(80, holdUp);
        const Vec3 moved = h.position - start;
        EXPECT_GT(moved.x * c.away.x + moved.z * c.away.z, 1.0f) << c.cameraHeading;
        EXPECT_LT(std::fabs(moved.x * c.away.z - moved.z * c.away.x), 0.3f) << c.cameraHeading;
    }
}

TEST_F(HeroTest, TheSuperBlowCostsLifeAndNeedsMoreLifeThanItsCost) {
    struct Case {
        int32_t life;
        bool starts;
        int32_t after;
    };
    // The sample definitions keep the default cost of 6.
    for (const Case c : {Case{100, true, 94}, Case{7, true, 1}, Case{6, false, 6}}) {
        Hero& h = makeHero();
        run(40);
        h.life = c.life;
        bool superBlow = false;
        run(3, [&](int i, PlayerInput& in) { in.superBlow = i == 0; });
        superBlow = h.status() == HeroStatus::SuperBlow;
        EXPECT_EQ(superBlow, c.starts) << c.life << " " << h.statusName();
        EXPECT_EQ(h.life, c.after) << c.life;
        if (c.starts) {
            run(200);
            EXPECT_EQ(h.status(), HeroStatus::Waiting) << h.statusName();
        }
    }
}

namespace {

// The stage's weapon services for one weapon of a kind lying at the hero's feet; the shots
// are kept.
struct WeaponServices : StageServices {
    int kind = 5, ammo = 3;
    bool taken = false;
    std::vector<int> shots;
    int propHit(const Blow&) override { return -1; }
    int powerUpNear(const Vec3&) override { return -1; }
    int takePowerUp(int, StageHero&) override { return 0; }
    int weaponNear(const Vec3& p, WeaponInfo& out, int k) override {
        if (taken || (k >= 0 && k != kind)) return -1;
        out.id = 1, out.kind = kind, out.ammo = ammo, out.position = p, out.length = 0.4f;
        return 1;
    }
    int pickUpWeapon(int id, Character*, const std::string&, WeaponInfo& out) override {
        if (taken || id != 1) return 0;
        taken = true;
        out.id = 1, out.kind = kind, out.ammo = ammo, out.length = 0.4f;
        return 1;
    }
    void releaseWeapon(int, int, float, int, Character*) override { taken = false; }
    int nearestFreeWeapon(const Vec3&, Vec3&) override { return -1; }
    void fireShot(int type, const Vec3&, const Vec3&, float, int) override { shots.push_back(type); }
    void explode(int, const Vec3&) override {}
};

} // namespace

TEST_F(HeroTest, GunsFireTheirShotsThroughTheStage) {
    struct Case {
        int kind;
        int ammo;
        std::vector<int> shots; // what one punch fires
    };
    // The bazooka one missile, the machine gun bullets every 0.15 s while its clip's window
    // is open and shots are left, the pistol one bullet.
    const Case cases[] = {{5, 3, {0}}, {7, 3, {2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        WeaponServices services;
        services.kind = c.kind;
        services.ammo = c.ammo;
        world.services = &services;
        Hero& h = makeHero();
        run(40);
        h.grabNearbyWeapon(c.kind);
        ASSERT_EQ(h.heldWeapon, c.kind);
        run(120, [](int i, PlayerInput& in) { in.punch = i < 2; });
        EXPECT_EQ(services.shots, c.shots);
        EXPECT_EQ(h.weapon.shots, c.ammo - 1);
        world.services = nullptr;
    }
    WeaponServices services;
    services.kind = 6;
    services.ammo = 2;
    world.services = &services;
    Hero& h = makeHero();
    run(40);
    h.grabNearbyWeapon(6);
    ASSERT_EQ(h.heldWeapon, 6);
    run(200, [](int i, PlayerInput& in) { in.punch = i < 100; });
    // Bullets while the punch is held, never more than the shots it had.
    EXPECT_FALSE(services.shots.empty());
    EXPECT_LE(services.shots.size(), 2u);
    for (int type : services.shots) EXPECT_EQ(type, 1);
    EXPECT_EQ(h.weapon.shots, 0);
    world.services = nullptr;
}

TEST_F(HeroTest, ALandedBlowAndARunDrawTheirEffects) {
    // Two untextured frames of every gfx type.
    render::GfxSet frames;
    for (auto& type : frames.frames) type.resize(2);
    world.gfxFrames = &frames;
    Hero& h = makeHero();
    RecordingTarget& t = addTarget({0, 0, -0.8f});
    run(10);
    size_t sparks = 0, blows = 0;
    for (int i = 0; i < 60 && t.blows.empty(); ++i) {
        run(1, [&](int, PlayerInput& p) { p.punch = i < 3; });
    }
    ASSERT_FALSE(t.blows.empty());
    run(2);
    render::RenderWorld drawn;
    h.draw(drawn);
    for (const render::DynamicMesh& m : drawn.dynamicMeshes) sparks += m.kind == render::EffectKind::HitSpark ? 1 : 0;
    blows = drawn.blows.size();
    EXPECT_GT(sparks, 0u);
    ASSERT_EQ(blows, 1u);
    EXPECT_EQ(drawn.blows[0].fighter, render::FighterIdentity(&h));
    EXPECT_LT(horizontalDistance(drawn.blows[0].position, t.bodyPoint), 1.0f);

    // Standing still nothing of the kind is drawn once the spark is over.
    run(200);
    render::RenderWorld later;
    h.draw(later);
    EXPECT_TRUE(later.blows.empty());
    for (const render::DynamicMesh& m : later.dynamicMeshes) EXPECT_NE(m.kind, render::EffectKind::HitSpark);
    const size_t still = later.dynamicMeshes.size();

    // A run raises dust at the feet.
    targets.clear();
    world.enemies.clear();
    run(10, [](int, PlayerInput& p) {
        p.up = 1;
        p.run = 1;
    });
    render::RenderWorld running;
    h.draw(running);
    EXPECT_GT(running.dynamicMeshes.size(), still);
}

TEST_F(HeroTest, WalkingIntoAnEnemyHoldsItForHoldBlowsUntilTheStickPullsBack) {
    Hero& h = makeHero();
    RecordingTarget& t = addTarget({0, 0, -1.6f});
    run(40);
    vorn::test::LogCapture log;
    for (int i = 0; i < 200 && h.status() != HeroStatus::Holding; ++i) run(1, holdUp);
    ASSERT_EQ(h.status(), HeroStatus::Holding) << h.statusName();
    EXPECT_TRUE(log.contains("hero holds - (front)")) << log.all();
    EXPECT_EQ(h.heldEnemy(), &t);
    ASSERT_FALSE(t.takes.empty());
    EXPECT_EQ(t.takes.back().power, 0); // the grab itself asks nothing more
    EXPECT_LT(t.takes.back().distanceSq, t.takes.back().grabReachSq);

    // One punch in the hold: the first blow of the hold combo reaches the held one as a take
    // with power, and the hold goes on since the combo broke off before its last blow.
    const int32_t pointsBefore = h.points;
    run(80, [](int i, PlayerInput& in) { in.punch = i < 2; });
    EXPECT_EQ(t.holdBlowsLanded, 1);
    EXPECT_EQ(h.points, pointsBefore + 3 * 8); // the answer 4 scores power x 8
    EXPECT_TRUE(log.contains("hero hold blow 0 of combo 3: power 3")) << log.all();
    EXPECT_EQ(h.status(), HeroStatus::Holding) << h.statusName();

    // The stick held away lets go.
    for (int i = 0; i < 60 && h.status() == HeroStatus::Holding; ++i) run(1, [](int, PlayerInput& in) { in.down = 1; });
    EXPECT_EQ(h.status(), HeroStatus::Waiting) << h.statusName();
    EXPECT_FALSE(t.held);
    EXPECT_EQ(t.takes.back().power, -1);
    EXPECT_TRUE(log.contains("hero max lets go (the stick back ")) << log.all();
}

TEST_F(HeroTest, AnEnemyThatDoesNotAnswerIsNotHeld) {
    Hero& h = makeHero();
    RecordingTarget& t = addTarget({0, 0, -1.6f});
    t.answerTakes = false;
    run(40);
    run(120, holdUp);
    EXPECT_NE(h.status(), HeroStatus::Holding);
    EXPECT_FALSE(t.takes.empty()) << "it was asked";
    EXPECT_EQ(h.heldEnemy(), nullptr);
}

TEST_F(HeroTest, WeaponAnimationsOutsideTheSixBlowsKeepTheirDefaults) {
    const Hero& h = makeHero("max", {}, 0, [](Json& d) { d["hero"]["weaponAnims"] = {5, 9, -1}; });
    EXPECT_EQ(h.chooseWeaponAnim(0), 5);
    EXPECT_EQ(h.chooseWeaponAnim(1), 0); // the default for kind 1
    EXPECT_EQ(h.chooseWeaponAnim(2), 1); // the default for kind 2
    EXPECT_EQ(h.chooseWeaponAnim(6), 4); // not in the array
    EXPECT_EQ(h.chooseWeaponAnim(9), 0); // no such kind
}

// Empty arrays are valid: they replace nothing. Anything else that is not an array is refused.
TEST_F(HeroTest, EmptyComboEndAndWeaponAnimationArraysKeepTheDefaults) {
    const Hero& plain = makeHero();
    const std::array<std::vector<gameplay::BeamDef>, 3> ends = plain.tables.beams.comboEnd;
    const std::array<int32_t, 9> anims = plain.tables.weaponAnims;
    const Hero& h = makeHero("max", {}, 0, [](Json& d) {
        d["hero"]["beams"] = {{"comboEnd", Json::array()}};
        d["hero"]["weaponAnims"] = Json::array();
    });
    EXPECT_EQ(h.tables.weaponAnims, anims);
    for (size_t k = 0; k < 3; ++k) {
        ASSERT_EQ(h.tables.beams.comboEnd[k].size(), ends[k].size()) << k;
        for (size_t i = 0; i < ends[k].size(); ++i) EXPECT_EQ(h.tables.beams.comboEnd[k][i].limb, ends[k][i].limb);
    }
    for (const char* key : {"comboEnd", "weaponAnims"}) {
        vorn::test::LogCapture log;
        auto assets = assetsOf("max", [key](Json& d) {
            if (std::string(key) == "comboEnd") d["hero"]["beams"] = {{"comboEnd", {{"beam", 1}}}};
            else d["hero"]["weaponAnims"] = {{"sword", 2}};
        });
        ASSERT_TRUE(assets);
        EXPECT_FALSE(gameplay::makeHero(world, assets, nullptr, 0, {}, 0)) << key;
        EXPECT_TRUE(log.contains("character 'max': ")) << key << log.all();
    }
}

TEST_F(HeroTest, AReversedStickAndAPunchThrowTheHeldEnemy) {
    Hero& h = makeHero();
    RecordingTarget& t = addTarget({0, 0, -1.6f});
    run(40);
    for (int i = 0; i < 200 && h.status() != HeroStatus::Holding; ++i) run(1, holdUp);
    ASSERT_EQ(h.status(), HeroStatus::Holding) << h.statusName();
    vorn::test::LogCapture log;
    run(2, [](int i, PlayerInput& in) {
        in.down = 1;
        in.punch = i == 1;
    });
    EXPECT_EQ(h.status(), HeroStatus::Taking) << h.statusName();
    EXPECT_TRUE(log.contains("hero throws (type 1)")) << log.all();
    run(200);
    bool thrown = false;
    for (const TakeInfo& take : t.takes) thrown = thrown || take.type == h.tables.throws.enemyTakingType[1];
    EXPECT_TRUE(thrown);
    EXPECT_EQ(h.status(), HeroStatus::Waiting) << "the throw ends";
    EXPECT_EQ(h.hold.throwType, 0);
    EXPECT_FALSE(h.inHoldJump);
}

TEST_F(HeroTest, AJumpRisesAndLandsAndABackJumpGoesBackwards) {
    struct Case {
        const char* what;
        bool back;
        HeroStatus during;
    };
    for (const Case c : {Case{"jump", false, HeroStatus::Jump}, Case{"back jump", true, HeroStatus::BackJump}}) {
        SCOPED_TRACE(c.what);
        Hero& h = makeHero();
        run(40);
        const Vec3 start = h.position;
        const Vec3 pelvisStart = h.bonePosition(h.pelvisBone);
        float highest = pelvisStart.y;
        bool during = false;
        for (int i = 0; i < 240; ++i) {
            run(1, [&](int, PlayerInput& in) {
                in.jump = !c.back && i < 2;
                in.backJump = c.back && i < 2;
            });
            during = during || h.status() == c.during;
            highest = std::max(highest, h.bonePosition(h.pelvisBone).y);
        }
        EXPECT_TRUE(during);
        EXPECT_EQ(h.status(), HeroStatus::Waiting) << h.statusName();
        EXPECT_NEAR(h.position.y, start.y, 0.02f) << "landed on the floor";
        if (!c.back) {
            EXPECT_GT(highest, pelvisStart.y + 0.2f) << "the body went up";
        }
        // Facing -z: a back jump goes towards +z.
        if (c.back) {
            EXPECT_GT(h.position.z, start.z + 0.3f);
        }
    }
}

// A jump taken off a step: the floor under him drops while the jump clip carries him, so at
// its end hit he is still the step's height above the floor. He falls from there and lands,
// whatever the step time: at 1/60 s the clip reaches its end hit exactly, and a fall that
// waited for the clip to be strictly past it held him in the air for good, drifting on.
TEST_F(HeroTest, AJumpOffAStepComesDownAtAnyStepTime) {
    for (const float step : {1 / 80.0f, 1 / 60.0f, 1 / 50.0f}) {
        SCOPED_TRACE(step);
        world.planes.clear();
        world.step = step;
        flatFloor(20, -1, 20); // the step, 0.2 m high, up to z -1 ...
        world.planes.floors[0].y = 0.2f;
        gameplay::FloorRect low; // ... and the floor beyond it
        low.set(-1, -20, -20, 20, -20, 20, -1, -20, -1, 0);
        world.planes.addFloor(low);
        Hero& h = makeHero("max", {0, 0.2f, -0.6f});
        const float lift = h.position.y - 0.2f; // the definition's "translationY"
        run(int(0.5f / step));
        ASSERT_EQ(h.status(), HeroStatus::Waiting) << h.statusName();
        bool jumped = false;
        int airborne = 0;
        run(int(3 / step), [&](int i, PlayerInput& in) {
            in.up = i < int(0.6f / step);
            in.jump = i >= 2 && i < 4;
            jumped = jumped || h.status() == HeroStatus::Jump;
            airborne += h.status() == HeroStatus::Jump ? 1 : 0;
        });
        EXPECT_TRUE(jumped);
        EXPECT_NE(h.status(), HeroStatus::Jump) << "still in the jump " << airborne * step << " s on";
        EXPECT_LT(h.position.z, -1.2f) << "over the step's edge";
        EXPECT_GT(h.position.z, -4.0f) << "no drift on through the air";
        EXPECT_NEAR(h.position.y, lift, 0.02f) << "down on the floor below the step";
    }
}

TEST_F(HeroTest, AKickInAJumpPlaysAJumpKickWithItsBlow) {
    Hero& h = makeHero();
    RecordingTarget& t = addTarget({0, 0, -1.0f});
    run(40);
    bool kicked = false;
    run(200, [&](int i, PlayerInput& in) {
        in.jump = i < 2;
        in.kick = i >= 20 && i < 22;
        kicked = kicked || (h.status() == HeroStatus::Jump && h.control.moveCode >= kJumpKick1 &&
                            h.control.moveCode <= kJumpKick3);
    });
    EXPECT_TRUE(kicked);
    EXPECT_GT(t.asked, 0) << "the kick's blow went out";
    EXPECT_FALSE(t.blows.empty()) << "and reached the one in front";
    EXPECT_EQ(h.status(), HeroStatus::Waiting) << h.statusName();
}

TEST_F(HeroTest, ARunBlowDrawsItsBeams) {
    render::GfxSet frames;
    for (auto& type : frames.frames) type.resize(2);
    world.gfxFrames = &frames;
    Hero& h = makeHero();
    run(40);
    run(40, [](int, PlayerInput& in) {
        in.up = 1;
        in.run = 1;
    });
    ASSERT_EQ(h.status(), HeroStatus::Running) << h.statusName();
    run(12, [](int i, PlayerInput& in) {
        in.up = 1;
        in.kick = i == 0;
    });
    EXPECT_EQ(h.status(), HeroStatus::RunBlow) << h.statusName();
    render::RenderWorld drawn;
    h.draw(drawn);
    size_t beams = 0;
    for (const render::DynamicMesh& m : drawn.dynamicMeshes) beams += m.kind == render::EffectKind::BlowTrail ? 1 : 0;
    EXPECT_GT(beams, 0u);
    EXPECT_FALSE(drawn.trailRibbons.empty());
}

TEST_F(HeroTest, TheSecondBlowOfAComboFollowsOnlyWhenTheFirstLanded) {
    auto presses = [](int i, PlayerInput& in) { in.punch = (i / 6) % 2 == 0; };
    {
        SCOPED_TRACE("out of reach");
        Hero& h = makeHero();
        RecordingTarget& t = addTarget({0, 0, -2.5f});
        run(40);
        run(40, presses);
        ASSERT_FALSE(t.askedIds.empty());
        for (int32_t id : t.askedIds) EXPECT_EQ(id, h.comboBlowId(0, 0)) << "only the far combo's first blow";
        EXPECT_TRUE(t.blows.empty());
    }
    targets.clear();
    world.enemies.clear();
    {
        SCOPED_TRACE("in reach");
        Hero& h = makeHero();
        RecordingTarget& t = addTarget({0, 0, -0.8f});
        run(40);
        vorn::test::LogCapture log;
        run(100, presses);
        std::string ids;
        for (const Blow& b : t.blows) ids += std::to_string(b.blowId) + " ";
        ASSERT_GE(t.blows.size(), 2u) << ids;
        EXPECT_EQ(t.blows[0].blowId, h.comboBlowId(1, 0)) << ids; // the near combo's first blow
        for (size_t i = 1; i < t.blows.size(); ++i) EXPECT_NE(t.blows[i].blowId, t.blows[i - 1].blowId) << ids;
        // Its last blow is the finisher, with its light.
        EXPECT_TRUE(log.contains("hero max finisher light (combo 1, t ")) << log.all();
    }
}

// Alfred's finisher starts his own shell at the striking hand, and his step grows it by the
// stage's tick (some 160 times over its 0.6 s) while it fades. The sample ring it grows is also
// the weapons' pick-up marker, which pulses up to 3 times its size round a lying weapon, so
// both sizes have to make sense: a ring a metre across was a hoop across the whole street.
TEST_F(HeroTest, AlfredsFinisherShellIsARingRoundTheBlowAndTheMarkerRoundAWeapon) {
    render::GfxSet frames;
    for (auto& type : frames.frames) type.resize(2);
    world.gfxFrames = &frames;
    Hero& h = makeHero("alfred");
    ASSERT_TRUE(h.gfx.shells && h.gfx.shells->model) << "alfred's pool holds the sample ring";
    const PolygonalGfx& pool = *h.gfx.shells;
    ASSERT_EQ(pool.shells.size(), 1u);
    EXPECT_GE(3 * pool.radius, 0.2f) << "the marker at its largest is seen round a weapon";
    EXPECT_LE(3 * pool.radius, 0.6f) << "the marker at its largest keeps to the weapon's place";

    addTarget({0, 0, -0.8f});
    run(40);
    vorn::test::LogCapture log;
    for (int i = 0; i < 400 && !pool.shells[0].active; ++i)
        run(1, [i](int, PlayerInput& in) { in.punch = (i / 6) % 2 == 0; });
    ASSERT_TRUE(pool.shells[0].active) << "no finisher started the shell: " << log.all();
    EXPECT_TRUE(log.contains("hero alfred finisher light"));
    int drawn = 0, halfway = 0;
    for (int step = 0; step < 80 && pool.shells[0].active; ++step) {
        render::RenderWorld out;
        h.draw(out);
        const bool shown = std::any_of(out.instances.begin(), out.instances.end(), [](const render::MeshInstance& m) {
            return m.kind == render::InstanceKind::Shell;
        });
        drawn += shown ? 1 : 0;
        const float age = pool.shells[0].age, reach = pool.radius * pool.shells[0].scale;
        if (age >= 0.29f && age <= 0.31f) {
            ++halfway;
            EXPECT_TRUE(shown);
            EXPECT_GE(reach, 0.5f) << "half faded, the ring is seen round the blow";
            EXPECT_LE(reach, 2.0f) << "half faded, the ring keeps to the fight, not the street";
        }
        run(1);
    }
    EXPECT_GE(drawn, 40) << "the shell shows for its 0.6 s";
    EXPECT_FALSE(pool.shells[0].active) << "and then ends";
    EXPECT_GE(halfway, 1);
}

TEST_F(HeroTest, AHitHeroIgnoresTheSameBlowAgain) {
    Hero& h = makeHero();
    run(40);
    auto blowAtHead = [&](int32_t id) {
        Blow b;
        b.power = 2;
        b.blowId = id;
        b.angle = h.heading + 3.1416f;
        b.pointCount = 1;
        b.points[0] = h.bonePosition(h.headBone);
        return b;
    };
    ASSERT_NE(h.receiveBlow(blowAtHead(7)), 0);
    run(30);
    ASSERT_EQ(h.status(), HeroStatus::IsHit) << h.statusName();
    const int32_t life = h.life;
    EXPECT_EQ(h.receiveBlow(blowAtHead(7)), 0);
    EXPECT_EQ(h.life, life);
    run(10);
    EXPECT_NE(h.receiveBlow(blowAtHead(8)), 0);
    EXPECT_LT(h.life, life);
}

// A fall cannot be broken off by a combo: the hero goes down, rises, and only then takes
// blows again, however hard the player punches meanwhile.
TEST_F(HeroTest, PunchingThroughAFallStillRisesAndTheNextBlowLands) {
    Hero& h = makeHero();
    run(40);
    auto blowFromBehind = [&](int32_t id) { return fallFromBehind(h, id); };
    ASSERT_NE(h.receiveBlow(blowFromBehind(21)), 0);
    ASSERT_EQ(h.status(), HeroStatus::IsHit);
    ASSERT_GE(h.hurt.hitKind, 4);
    bool rose = false;
    int steps = 0;
    for (; steps < 800 && h.status() != HeroStatus::Waiting && h.status() != HeroStatus::Walking; ++steps) {
        run(1, [](int, PlayerInput& in) { in.punch = 1; });
        run(1);
        rose = rose || h.status() == HeroStatus::Rising;
    }
    EXPECT_TRUE(rose) << "left the fall as " << h.statusName();
    EXPECT_LT(h.hurt.hitKind, 4);
    run(40);
    const int32_t life = h.life;
    EXPECT_NE(h.receiveBlow(blowFromBehind(22)), 0);
    EXPECT_LT(h.life, life);
}

// A fall taken in the air (here while dropping in, as a continued player does) comes down:
// the sample's fall clips carry no hit markers, so the clip waits at its start, and the body
// must fall from there rather than hang where the blow found it.
TEST_F(HeroTest, AFallTakenInTheAirComesDownAndRises) {
    Hero& h = makeHero();
    run(40);
    h.position.y += 1.5f;
    run(2);
    ASSERT_GT(h.position.y, h.height.floorHeight + 1.0f) << "in the air";
    Blow b;
    b.power = 6; // above 4 from behind: a fall
    b.blowId = 31;
    b.angle = h.heading;
    b.pointCount = 1;
    b.points[0] = h.bonePosition(h.headBone);
    b.toleranceSq = 0.1f;
    ASSERT_NE(h.receiveBlow(b), 0);
    ASSERT_EQ(h.status(), HeroStatus::IsHit);
    ASSERT_GE(h.hurt.hitKind, 4);
    bool rose = false;
    for (int steps = 0; steps < 600 && !rose; ++steps) {
        run(1);
        rose = h.status() == HeroStatus::Rising;
    }
    EXPECT_TRUE(rose) << "still " << h.statusName() << " at height " << h.position.y;
    EXPECT_LT(h.position.y, h.height.floorHeight + 0.2f);
}

// The stick asks for the facing that the pad's direction the stick is pushed to asks for:
// up (the stick's y grows downwards) walks away from the camera, left to the left.
TEST(HeroInput, TheStickPointsWhereThePadsSameDirectionDoes) {
    struct Case {
        const char* what;
        int8_t stickX, stickY;
        uint8_t up, down, left, right;
    };
    const Case cases[] = {
        {"up", 0, -127, 1, 0, 0, 0},        {"down", 0, 127, 0, 1, 0, 0},
        {"left", -127, 0, 0, 0, 1, 0},      {"right", 127, 0, 0, 0, 0, 1},
        {"up and left", -90, -90, 1, 0, 1, 0}, {"down and right", 90, 90, 0, 1, 0, 1},
    };
    for (float yaw : {0.0f, 2.5f}) {
        for (const Case& c : cases) {
            PlayerInput stick{}, pad{};
            stick.stickX = c.stickX;
            stick.stickY = c.stickY;
            pad.up = c.up, pad.down = c.down, pad.left = c.left, pad.right = c.right;
            float fromStick = 0, fromPad = 0;
            ASSERT_TRUE(inputDirection(stick, true, yaw, fromStick)) << c.what;
            ASSERT_TRUE(inputDirection(pad, true, yaw, fromPad)) << c.what;
            EXPECT_NEAR(wrapHalfTurn(fromStick - fromPad), 0.0f, 0.002f) << c.what << " at yaw " << yaw;
        }
    }
}

// Standing, walking or waiting, the pose filter's clock runs on and its memory of a fallen
// pose is let go.
TEST_F(HeroTest, UpOnHisFeetThePoseFiltersClockRunsAndItsMemoryIsEmptied) {
    Hero& h = makeHero();
    h.filterScratch = {1, 2, 3};
    run(40);
    EXPECT_NEAR(h.lieClock, 40 * 0.0125f, 1e-4f);
    EXPECT_TRUE(h.filterScratch.empty());
    EXPECT_EQ(h.lieTime, Character::kNotLying);
    EXPECT_EQ(h.riseTime, -1);
    run(40, holdUp);
    EXPECT_NEAR(h.lieClock, 80 * 0.0125f, 1e-4f);
}

// A turn about on a prop's top cross-fades the drawn pose over 0.15 s where it starts and
// where it ends; on the stage's own floor it does not.
TEST_F(HeroTest, ATurnAboutOnAPropsTopCrossFadesItsPose) {
    for (const int owner : {-1, 4}) {
        SCOPED_TRACE(owner < 0 ? "the stage's floor" : "a prop's top");
        world.planes.clear();
        FloorRect top;
        top.set(owner, -20, -20, 20, -20, 20, 20, -20, 20, 0.5f);
        world.planes.addFloor(top);
        Hero& h = makeHero("max", {0, 0.5f, 0});
        ASSERT_TRUE(h.heightFromClip);
        run(60, holdUp);
        h.fadeRequested = false;
        int started = -1, ended = -1;
        run(200, [&](int i, PlayerInput& in) {
            in.down = 1;
            if (h.fadeRequested) {
                (started < 0 ? started : ended) = i;
                EXPECT_FLOAT_EQ(h.fadeLength, 0.15f);
                h.fadeRequested = false;
            }
        });
        if (owner < 0) {
            EXPECT_EQ(started, -1);
        } else {
            EXPECT_GE(started, 0) << "no fade as the turn began";
            EXPECT_GT(ended, started) << "no fade as the turn ended";
        }
    }
}

// A fall taken in the air falls as its bones say until the body has come down onto the
// floor; only then does it stand on its clip's own height, through its rise and into a
// death. A throw starts afresh: the last fall's landing does not hold the thrown body.
TEST_F(HeroTest, AFallStandsOnItsClipOnlyOnceItHasComeDownOntoTheFloor) {
    Hero& h = makeHero();
    ASSERT_TRUE(h.heightFromClip);
    run(40);
    h.position.y += 1.5f;
    run(2);
    ASSERT_NE(h.receiveBlow(fallFromBehind(h, 41)), 0);
    ASSERT_GE(h.hurt.hitKind, 4);
    int airSteps = 0, airClipSteps = 0, clipSteps = 0;
    for (int steps = 0; steps < 600 && h.status() == HeroStatus::IsHit; ++steps) {
        const bool inAir = h.position.y > h.height.floorHeight + 0.2f;
        airSteps += inAir;
        airClipSteps += inAir && h.onClipHeight();
        clipSteps += h.onClipHeight();
        run(1);
    }
    EXPECT_GT(airSteps, 10) << "the fall began in the air";
    EXPECT_EQ(airClipSteps, 0) << "steps on its clip in the air";
    EXPECT_GT(clipSteps, 0) << "never stood on its clip after coming down";
    ASSERT_EQ(h.status(), HeroStatus::Rising) << h.statusName();
    EXPECT_TRUE(h.height.clipFloor);

    // Held, then thrown by the one it holds: the throw's body is not on its clip at once.
    for (int i = 0; i < 200 && h.status() != HeroStatus::Waiting; ++i) run(1);
    addTarget({h.position.x, 0, h.position.z - 1.6f});
    h.heading = h.control.wantedFacing = 0;
    for (int i = 0; i < 200 && h.status() != HeroStatus::Holding; ++i) run(1, holdUp);
    ASSERT_EQ(h.status(), HeroStatus::Holding) << h.statusName();
    TakeInfo counter;
    counter.type = 0;
    counter.power = 5;
    counter.angle = 3.1416f;
    h.receiveTake(counter);
    ASSERT_EQ(h.status(), HeroStatus::Taked) << h.statusName();
    EXPECT_FALSE(h.onClipHeight()) << "a new throw stands on the last fall's landing";

    // A death after a fall lies on the clip it came down on.
    world.slots[0].lives = 1;
    Hero& d = makeHero("max", {4, 0, 0});
    run(40);
    Blow fatal = fallFromBehind(d, 42);
    fatal.power = 500;
    ASSERT_NE(d.receiveBlow(fatal), 0);
    for (int i = 0; i < 600 && d.status() == HeroStatus::IsHit; ++i) run(1);
    ASSERT_EQ(d.status(), HeroStatus::Dying) << d.statusName();
    EXPECT_TRUE(d.onClipHeight());
}
