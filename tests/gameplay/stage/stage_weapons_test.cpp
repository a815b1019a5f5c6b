/*
 * Covers weapons that lie, are held, thrown or dropped, and the shots that fly from them. The
 * first group drives the weapon store alone, over a flat floor, with fighters that record blows
 * and services that record what the store asks for. The second group reaches the same store
 * through a running stage: its file, its actions, its props and its heroes. In both, a weapon is
 * picked up before it can be released, and each update moves weapons and shots by one step.
 * Flight, falling and fading are therefore counted in ticks of 0.0125 s unless a test sets a
 * longer step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/game/game_context.h"
#include "gameplay/stage/stage_weapons.h"
#include "stage_fixture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
using nlohmann::json;

namespace {

constexpr float kPi = 3.14159265f;
// As a reach, infinity squared is still infinity, so a fighter with it feels a blow at whatever
// finite distance. Tests use it to prove that a blow was never sent.
constexpr float kFar = std::numeric_limits<float>::infinity();

// Fighters that feel a blow whose point comes within their reach of their body point, and
// keep every blow they felt.
struct ReachEnemy : StageEnemy {
    ReachEnemy(StageWorld& w, const Vec3& at, float reach_) : StageEnemy(&w), reach(reach_) {
        position = at;
        // One unit over the feet, the height at which the tests hold and fire things. A blow aimed
        // at the feet is therefore 1 away and misses a reach of 0.5.
        bodyPoint = at + Vec3{0, 1, 0};
        characterName = "grunt";
    }
    void update() override {}
    int32_t receiveBlow(const Blow& b) override {
        const Vec3 d = b.points[0] - bodyPoint;
        // Strictly nearer than the reach counts. Written as a negated test, it also refuses a
        // distance that is not a number. The return of 1 tells the weapon that it struck and 0
        // lets it fly on.
        if (!(dot(d, d) < reach * reach)) return 0;
        felt.push_back(b);
        return 1;
    }
    void draw(render::RenderWorld&) override {}
    void forgetHero(StageHero*) override {}
    std::string statusName() const override { return "guard"; }
    float reach;
    std::vector<Blow> felt;
};

struct ReachHero : StageHero {
    ReachHero(StageWorld& w, const Vec3& at, float reach_) : StageHero(&w), reach(reach_) {
        position = at;
        bodyPoint = at + Vec3{0, 1, 0};
        modelOrigin = at + Vec3{0, 1, 0}; // the hand the tests' weapons are held in
    }
    void update() override {}
    int32_t receiveBlow(const Blow& b) override {
        const Vec3 d = b.points[0] - bodyPoint;
        if (!(dot(d, d) < reach * reach)) return 0;
        felt.push_back(b);
        return 1;
    }
    void draw(render::RenderWorld&) override {}
    void updateStartPhase() override {}
    void forgetEnemy(StageEnemy*) override {}
    std::string statusName() const override { return "standing"; }
    float reach;
    std::vector<Blow> felt;
};

// The stage's services as the weapons use them: props that answer what the test says, and
// the explosions asked for.
struct RecordingServices : StageServices {
    // propAnswer decides what a flying thing meets: -1 for no prop, which is the default, and 0 or
    // more for a hit. The blow is kept in either case.
    int propHit(const Blow& b) override {
        propBlows.push_back(b);
        return propAnswer;
    }
    int powerUpNear(const Vec3&) override { return -1; }
    int takePowerUp(int, StageHero&) override { return -1; }
    int weaponNear(const Vec3&, WeaponInfo&, int) override { return -1; }
    int pickUpWeapon(int, Character*, const std::string&, WeaponInfo&) override { return 0; }
    void releaseWeapon(int, int, float, int, Character*) override {}
    int nearestFreeWeapon(const Vec3&, Vec3&) override { return -1; }
    void fireShot(int, const Vec3&, const Vec3&, float, int) override {}
    void explode(int kind, const Vec3& at) override { explosions.push_back({float(kind), at}); }
    struct Explosion {
        float kind;
        Vec3 at;
    };
    int propAnswer = -1;
    std::vector<Blow> propBlows;
    std::vector<Explosion> explosions;
};

class WeaponsTest : public ::testing::Test {
protected:
    // The world gets its context, services and floor before attach. The floor is a square of 40
    // units at height 0, so nothing thrown here leaves it within the few seconds a test runs.
    WeaponsTest() {
        world.context = &ctx;
        world.services = &services;
        setStep(0.0125f);
        FloorRect floor;
        floor.set(-1, -20, -20, 20, -20, 20, 20, -20, 20, 0);
        world.planes.addFloor(floor);
        w.attach(world);
    }
    void setStep(float dt) {
        world.step = dt;
        // The step measured in ticks: 1 for 0.0125 s and 10 for 0.125 s.
        world.tickRatio = dt / 0.0125f;
    }
    void wallAlongX(float z) {
        WallSegment wall;
        wall.set(-20, z, 20, z, 0, 3, 0.02f);
        world.planes.addWall(0, wall);
    }
    ReachHero& hero(const Vec3& at, float reach = 0.5f) {
        // Each fighter sits in its own allocation, so the returned reference and the plain pointer
        // in the world stay good when the vector grows. Whoever clears one list must clear the
        // other too.
        heroes.push_back(std::make_unique<ReachHero>(world, at, reach));
        world.heroes.push_back(heroes.back().get());
        return *heroes.back();
    }
    ReachEnemy& enemy(const Vec3& at, float reach = 0.5f) {
        enemies.push_back(std::make_unique<ReachEnemy>(world, at, reach));
        world.enemies.push_back(enemies.back().get());
        return *enemies.back();
    }
    // Runs ticks until the predicate holds or the ticks are spent; the ticks run.
    template <class Done>
    int ticksUntil(Done done, int most) {
        // The predicate is asked before each tick, so the count excludes the moment it became
        // true. A return of most can mean that it never held, which is why tests compare it or
        // check the state afterwards.
        for (int i = 0; i < most; ++i) {
            if (done()) return i;
            w.update();
        }
        return most;
    }
    // The weapon of the id (null when it is gone).
    Weapon* weapon(int id) {
        // The first weapon with the id. The pointer goes into the store's list, so tests ask again
        // after ticks instead of keeping it.
        for (Weapon& x : w.weapons)
            if (x.id == id) return &x;
        return nullptr;
    }
    // Takes the weapon into the hero's hand and lets it go.
    void takeAndRelease(ReachHero& h, int id, WeaponRelease how, float angle = 0) {
        WeaponInfo info;
        ASSERT_EQ(w.pickUp(id, &h, -1, info), 1);
        // The ammunition handed out by the pick-up goes back with the release, so the weapon keeps
        // its count.
        w.release(id, int(how), angle, info.ammo, &h);
    }

    GameContext ctx;
    StageWorld world;
    RecordingServices services;
    std::vector<std::unique_ptr<ReachHero>> heroes;
    std::vector<std::unique_ptr<ReachEnemy>> enemies;
    Weapons w;
};

TEST_F(WeaponsTest, NewWeaponsCarryTheirKindsAmmunition) {
    const int ammo[kWeaponKinds] = {0, 0, 0, 0, 0, 4, 150, 6, 0};
    // Ids start at 10, apart from the kinds, so a mix-up of the two shows: id 16 below is kind 6.
    for (int k = 0; k < kWeaponKinds; ++k) w.add(k, 10 + k, {0, 0, 0});
    ASSERT_EQ(w.weapons.size(), size_t(kWeaponKinds));
    for (int k = 0; k < kWeaponKinds; ++k) {
        const Weapon& x = w.weapons[size_t(k)];
        EXPECT_EQ(x.ammo, ammo[k]) << k;
        EXPECT_EQ(x.state, WeaponState::Lying);
        EXPECT_EQ(x.dropsLeft, 3);
        EXPECT_TRUE(x.marker);
    }
    ReachHero& h = hero({0, 0, 0});
    WeaponInfo info;
    ASSERT_EQ(w.pickUp(16, &h, -1, info), 1);
    EXPECT_EQ(info.kind, 6);
    EXPECT_EQ(info.ammo, 150);
    EXPECT_FLOAT_EQ(info.length, 0.44f);
}

// Valid kinds run from 0 to 8 and valid shot types from 0 to 3, so the values just outside each
// end are refused without a trace. The loops then go beyond the list sizes with valid values,
// where only the count can refuse them.
TEST_F(WeaponsTest, KindsAndTypesOutsideTheTablesAndFullListsAreRefused) {
    w.add(-1, 1, {});
    w.add(9, 1, {});
    w.fire(-1, {}, {1, 0, 0}, 0, -1);
    w.fire(4, {}, {1, 0, 0}, 0, -1);
    EXPECT_TRUE(w.weapons.empty());
    EXPECT_TRUE(w.shots.empty());
    for (int i = 0; i < 105; ++i) w.add(i % kWeaponKinds, i, {});
    EXPECT_EQ(w.weapons.size(), kMaxWeapons);
    for (int i = 0; i < 45; ++i) w.fire(2, {0, 5, 0}, {0, 1, 0}, 0, -1);
    EXPECT_EQ(w.shots.size(), kMaxShots);
    EXPECT_EQ(w.shots.back().serial, 40);
}

// The distance is |dx| + |dy| + |dz|, with a limit between 1.6 and 1.75. The last place is 0.65 +
// 0.6 + 0.5 = 1.75 away and too far, though in a straight line it would be only about 1.02. A kind
// of -1 accepts whatever lies there.
TEST_F(WeaponsTest, AWeaponIsNearWithinTheSumOfDistancesAndOnlyWhileItLies) {
    w.add(2, 7, {1, 0, 1});
    struct Case {
        Vec3 at;
        int kind;
        int id;
    } cases[] = {
        {{1, 0, 1}, -1, 7},
        {{1, 0, 1}, 2, 7},
        {{1, 0, 1}, 3, -1},
        {{2.6f, 0, 1}, -1, 7},
        {{2.75f, 0, 1}, -1, -1},
        {{1.5f, 0.6f, 1.5f}, -1, 7},
        {{1.65f, 0.6f, 1.5f}, -1, -1},
    };
    for (const Case& c : cases) {
        WeaponInfo info;
        EXPECT_EQ(w.near(c.at, info, c.kind), c.id) << c.at.x << "," << c.at.y << "," << c.at.z << " kind " << c.kind;
    }
    ReachHero& h = hero({0, 0, 0});
    WeaponInfo info;
    ASSERT_EQ(w.pickUp(7, &h, -1, info), 1);
    EXPECT_EQ(w.near({1, 0, 1}, info, -1), -1) << "a held weapon is not free";
    EXPECT_EQ(w.pickUp(7, &h, -1, info), 0) << "nor can it be taken twice";
    Vec3 where;
    EXPECT_EQ(w.nearestFree({0, 0, 0}, where), -1);
}

TEST_F(WeaponsTest, TheNearestFreeWeaponCountsOnlyTheGroundPlaneAndTakesTheFirstOnTies) {
    w.add(1, 1, {3, 0, 0});
    w.add(4, 2, {0, 9, -2}); // high above: height does not count
    w.add(5, 3, {-2, 0, 0});
    Vec3 where;
    // The return value is the kind, not the id as with near. Kinds 4 and 5 are both 2 away on the
    // ground and the one added first wins.
    EXPECT_EQ(w.nearestFree({0, 0, 0}, where), 4);
    EXPECT_EQ(where, (Vec3{0, 9, -2}));
    EXPECT_EQ(w.nearestFree({2.5f, 0, 0}, where), 1);
}

// The weapon states: what each release leads to, and how long a weapon lies.
TEST_F(WeaponsTest, WeaponStatesAfterEachRelease) {
    ReachHero& h = hero({0, 0, 0});
    struct Case {
        WeaponRelease how;
        WeaponState right; // just after the release
        WeaponState later; // 3.1 s later
        int dropsLeft;     // then
        float y;           // then
    } cases[] = {
        {WeaponRelease::Dropped, WeaponState::Lying, WeaponState::Lying, 2, 0.15f},
        {WeaponRelease::Falls, WeaponState::Falling, WeaponState::Lying, 2, 0.15f},
        {WeaponRelease::Thrown, WeaponState::Thrown, WeaponState::Vanishing, 3, 1.0f},
    };
    for (const Case& c : cases) {
        w.weapons.clear();
        w.add(0, 1, {0, 0, 0});
        takeAndRelease(h, 1, c.how, kPi / 2);
        Weapon* x = weapon(1);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->state, c.right) << int(c.how);
        EXPECT_EQ(x->position, (Vec3{0, 1, 0})) << "it leaves the hand where the hand is";
        EXPECT_EQ(x->bone, -1);
        // 250 ticks are 3.125 s: past the three seconds of flight but within the half second of
        // fading, so the weapon can still be looked up.
        ticksUntil([] { return false; }, 250);
        x = weapon(1);
        ASSERT_NE(x, nullptr) << int(c.how);
        EXPECT_EQ(x->state, c.later) << int(c.how);
        EXPECT_EQ(x->dropsLeft, c.dropsLeft) << int(c.how);
        EXPECT_NEAR(x->position.y, c.y, 1e-4f) << int(c.how);
    }
}

TEST_F(WeaponsTest, AnAddedWeaponNeverTimesOutButADroppedOneVanishesAfterTwoMinutes) {
    // 0.125 has an exact binary form, so the sums of many steps carry no rounding and the limit
    // falls on one known tick: 960 * 0.125 = 120 s.
    setStep(0.125f);
    ReachHero& h = hero({0, 0, 0});
    w.add(3, 1, {0, 0.15f, 0});
    w.add(3, 2, {4, 0.15f, 0});
    takeAndRelease(h, 2, WeaponRelease::Dropped);
    ticksUntil([] { return false; }, 959); // 119.875 s on the floor
    ASSERT_NE(weapon(2), nullptr);
    EXPECT_EQ(weapon(2)->state, WeaponState::Lying);
    w.update();
    ASSERT_NE(weapon(2), nullptr);
    EXPECT_EQ(weapon(2)->state, WeaponState::Vanishing);
    // Four steps make exactly half a second and the weapon is still there; the fifth goes over and
    // removes it.
    ticksUntil([] { return false; }, 4);
    EXPECT_NE(weapon(2), nullptr) << "it fades for half a second";
    w.update();
    EXPECT_EQ(weapon(2), nullptr);
    ticksUntil([] { return false; }, 1500);
    ASSERT_NE(weapon(1), nullptr);
    EXPECT_EQ(weapon(1)->state, WeaponState::Lying) << "the one laid by the stage lies on";
}

// Each landing takes one from dropsLeft: 2 after the first throw, 1 after the second, 0 after the
// third, and at 0 it vanishes instead of lying. It must lie before it can be taken for the next
// throw, so the loop waits for that.
TEST_F(WeaponsTest, AWeaponThrownThreeTimesVanishesAsItLandsTheThirdTime) {
    ReachHero& h = hero({0, 0, 0});
    wallAlongX(-0.53f); // thrown at heading 0 it flies along -z into this wall
    w.add(8, 1, {0, 0, 0});
    for (int throwNumber = 1; throwNumber <= 3; ++throwNumber) {
        takeAndRelease(h, 1, WeaponRelease::Thrown, 0);
        const int ticks = ticksUntil(
            [&] {
                const Weapon* x = weapon(1);
                return !x || x->state == WeaponState::Lying || x->state == WeaponState::Vanishing;
            },
            400);
        ASSERT_LT(ticks, 400);
        const Weapon* x = weapon(1);
        ASSERT_NE(x, nullptr);
        EXPECT_GT(x->position.z, -0.53f) << "the wall stopped it";
        if (throwNumber < 3) {
            EXPECT_EQ(x->state, WeaponState::Lying) << throwNumber;
            EXPECT_EQ(x->dropsLeft, 3 - throwNumber);
            EXPECT_TRUE(x->marker);
        } else {
            EXPECT_EQ(x->state, WeaponState::Vanishing);
            EXPECT_EQ(x->dropsLeft, 0);
        }
    }
}

TEST_F(WeaponsTest, AThrownWeaponStrikesTheFirstEnemyItReachesButNeverItsThrower) {
    ctx.gameplay.shotLifeBar = true;
    // With an endless reach the thrower would feel its own sword on the first tick if it were
    // asked, so its empty list shows that it is passed over.
    ReachHero& thrower = hero({0, 0, 0}, kFar);
    thrower.playerIndex = 1;
    ReachEnemy& target = enemy({0, 0, -3});
    w.add(4, 1, {0, 0, 0});
    LogCapture log;
    takeAndRelease(thrower, 1, WeaponRelease::Thrown, 0);
    ticksUntil([&] { return weapon(1)->state != WeaponState::Thrown; }, 200);
    // One blow and no more: striking turns the flight into a fall, and a falling weapon does not
    // strike again.
    ASSERT_EQ(target.felt.size(), 1u);
    const Blow& b = target.felt[0];
    EXPECT_EQ(b.power, 10);
    EXPECT_TRUE(b.blood) << "a sword cuts";
    EXPECT_EQ(b.blowId, 0);
    EXPECT_EQ(weapon(1)->state, WeaponState::Falling);
    EXPECT_TRUE(thrower.felt.empty());
    EXPECT_EQ(thrower.opponent, &target);
    // The slot belongs to the player: 160 for index 1, 0 for index 0. The log counts players from
    // 1, so it says player 2.
    EXPECT_EQ(target.lifeBarSlot, 160);
    EXPECT_TRUE(log.contains("grunt's life bar under player 2 (shot)")) << log.all();
    EXPECT_TRUE(log.contains("weapon 1 (type 4) thrown")) << log.all();
}

TEST_F(WeaponsTest, AThrownWeaponThatHitsAPropFalls) {
    ReachHero& h = hero({0, 0, 0});
    w.add(0, 1, {0, 0, 0});
    // Every blow now meets a prop, so the first tick must already end the flight.
    services.propAnswer = 0;
    takeAndRelease(h, 1, WeaponRelease::Thrown, 0);
    w.update();
    EXPECT_EQ(weapon(1)->state, WeaponState::Falling);
    ASSERT_EQ(services.propBlows.size(), 1u);
    EXPECT_EQ(services.propBlows[0].power, 6);
    EXPECT_FALSE(services.propBlows[0].blood);
}

TEST_F(WeaponsTest, OnlyTheHandThatHoldsAWeaponLetsItGo) {
    ReachHero& a = hero({0, 0, 0});
    ReachHero& b = hero({3, 0, 0});
    // Two weapons share the id 5 on purpose. The pick-up takes the first; a release by the wrong
    // fighter must neither free that one nor move on to the second.
    w.add(0, 5, {0, 0, 0});
    w.add(1, 5, {3, 0, 0});
    WeaponInfo info;
    ASSERT_EQ(w.pickUp(5, &a, -1, info), 1);
    w.release(5, int(WeaponRelease::Thrown), 0, 0, &b);
    EXPECT_EQ(w.weapons[0].state, WeaponState::Held);
    EXPECT_EQ(w.weapons[1].state, WeaponState::Lying);
    EXPECT_EQ(w.weapons[1].position, (Vec3{3, 0, 0}));
    w.release(5, int(WeaponRelease::Dropped), 0, 0, &a);
    EXPECT_EQ(w.weapons[0].state, WeaponState::Lying);
}

TEST_F(WeaponsTest, AFighterThatLeavesLetsItsWeaponFallAndIsForgotten) {
    ReachHero& h = hero({2, 0, 2});
    w.add(5, 1, {0, 0, 0});
    w.add(0, 2, {0, 0, 0});
    WeaponInfo info;
    // The weapon is about 2.8 away from the hero and is taken all the same: pickUp goes by the id
    // and does not check the distance, which is left to near.
    ASSERT_EQ(w.pickUp(1, &h, -1, info), 1);
    ASSERT_EQ(w.pickUp(2, &h, -1, info), 1);
    w.release(2, int(WeaponRelease::Thrown), 0, 0, &h);
    // The held weapon falls from where the hand is, (2, 1, 2). The thrown one keeps flying but
    // loses its pointer to the fighter, which would otherwise outlive it.
    w.releaseHeldBy(&h);
    EXPECT_EQ(w.weapons[0].state, WeaponState::Falling);
    EXPECT_EQ(w.weapons[0].position, (Vec3{2, 1, 2}));
    EXPECT_EQ(w.weapons[0].holder, nullptr);
    EXPECT_EQ(w.weapons[1].state, WeaponState::Thrown);
    EXPECT_EQ(w.weapons[1].holder, nullptr) << "the thrower is forgotten";
}

// The machine gun's spread: three draws of the stage generator added to the unit direction.
TEST_F(WeaponsTest, MachineGunBulletsSpreadByThreeDrawsOfTheStageGenerator) {
    struct Case {
        uint32_t seed;
        Vec3 dir;
    } cases[] = {{1, {1, 0, 0}}, {12345, {0, 0, -2}}, {987654321, {3, 4, 0}}};
    for (const Case& c : cases) {
        world.rngState = c.seed;
        StageWorld copy;
        copy.rngState = c.seed;
        // A second world with the same seed foretells the draws. Each is its own declarator and so
        // runs in this order; as arguments of one call their order would not be fixed.
        const int r1 = stageRandom(copy), r2 = stageRandom(copy), r3 = stageRandom(copy);
        const Vec3 unit = normalize(c.dir);
        // Each axis spreads from -0.1 to just under 0.1, in steps of 0.01 on x, 0.005 on y and
        // 0.0025 on z. A draw of 47 on x gives 47 % 20 = 7, so 0.07 - 0.1 = -0.03.
        const Vec3 want{unit.x + float(r1 % 20) / 100 - 0.1f, unit.y + float(r2 % 40) / 200 - 0.1f,
                        unit.z + float(r3 % 80) / 400 - 0.1f};
        w.shots.clear();
        w.fire(1, {0, 1, 0}, c.dir, 0, -1);
        ASSERT_EQ(w.shots.size(), 1u);
        const Shot& s = w.shots[0];
        EXPECT_NEAR(s.direction.x, want.x, 1e-6f) << c.seed;
        EXPECT_NEAR(s.direction.y, want.y, 1e-6f) << c.seed;
        EXPECT_NEAR(s.direction.z, want.z, 1e-6f) << c.seed;
        EXPECT_EQ(world.rngState, copy.rngState) << "exactly three draws";
        EXPECT_TRUE(s.flash);
    }
    // Some spread leaves the direction off unit length; the pistol's bullet has none.
    world.rngState = 1;
    w.shots.clear();
    w.fire(1, {0, 1, 0}, {1, 0, 0}, 0, -1);
    EXPECT_GT(std::fabs(length(w.shots[0].direction) - 1), 1e-3f);
    const uint32_t before = world.rngState;
    w.fire(2, {0, 1, 0}, {0, 0, 5}, 0, -1);
    EXPECT_EQ(w.shots[1].direction, (Vec3{0, 0, 1}));
    EXPECT_EQ(world.rngState, before);
}

TEST_F(WeaponsTest, AShotIsTurnedSoThatItsModelsXAxisPointsAlongItsFlight) {
    const Vec3 dirs[] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 2, 3}, {0.3f, -0.2f, -1}};
    for (const Vec3& d : dirs) {
        w.shots.clear();
        w.fire(0, {}, d, 0, -1);
        const Vec3 x = rotateVector(w.shots[0].orientation, {1, 0, 0});
        const Vec3 u = normalize(d);
        EXPECT_NEAR(x.x, u.x, 1e-5f);
        EXPECT_NEAR(x.y, u.y, 1e-5f);
        EXPECT_NEAR(x.z, u.z, 1e-5f);
    }
    w.shots.clear();
    w.fire(0, {}, {-1, 0, 0}, 0, -1);
    // The turn is built from the vector half way between +x and the flight. For -x the two cancel
    // to zero, so the matrix is left at its default.
    EXPECT_EQ(w.shots[0].orientation, Mat4{}) << "straight against +x: no half-vector";
}

// The owner is -1, nobody's. Each bullet starts 1 unit from its target's body point and flies away
// from the other fighter, so each list can hold only its own bullet's blow.
TEST_F(WeaponsTest, BulletsHurtHeroesAsWellAsEnemies) {
    ReachEnemy& e = enemy({0, 0, 3});
    ReachHero& h = hero({0, 0, -3});
    w.fire(2, {0, 1, 2}, {0, 0, 1}, 0.5f, -1);
    w.fire(2, {0, 1, -2}, {0, 0, -1}, 0.5f, -1);
    ticksUntil([&] { return w.shots.empty(); }, 40);
    ASSERT_EQ(e.felt.size(), 1u);
    ASSERT_EQ(h.felt.size(), 1u);
    EXPECT_EQ(e.felt[0].power, 10);
    EXPECT_TRUE(e.felt[0].blood);
    EXPECT_LT(e.felt[0].blowId, 1000);
    // The angle given to fire travels with the bullet into the blow.
    EXPECT_FLOAT_EQ(h.felt[0].angle, 0.5f);
}

TEST_F(WeaponsTest, ABulletThatReachesTheFloorEndsThereItsImpactRaised) {
    w.fire(2, {0, 0.2f, 0}, {0, -1, 0}, 0, -1);
    w.update(); // its next point, 0.02 up, lies under the floor's 0.03
    EXPECT_TRUE(w.shots.empty());
    ASSERT_NE(w.sparks, nullptr);
    // The bullet moves 0.18 a tick, from 0.2 down to 0.02, and the impact is shown 0.7 above that
    // point, at 0.72.
    EXPECT_NEAR(w.sparks->position.y, 0.2f + 0.7f - 0.18f, 1e-5f);
    EXPECT_EQ(w.sparks->count(), 3) << "three sparks off the floor";
    EXPECT_TRUE(services.explosions.empty());
}

// A zero vector must not be normalised into something that is not a number; the shot keeps it and
// stands still. Both shots run out on the same tick, 3 / 0.0125 = 240, and only the missile
// explodes.
TEST_F(WeaponsTest, AShotWithoutDirectionWaitsWhereItWasFiredUntilItExpires) {
    w.fire(2, {0, 1, 0}, {0, 0, 0}, 0, -1);
    w.fire(0, {1, 1, 0}, {0, 0, 0}, 0, -1);
    ASSERT_EQ(w.shots.size(), 2u);
    EXPECT_EQ(w.shots[1].direction, (Vec3{0, 0, 0}));
    const int ticks = ticksUntil([&] { return w.shots.size() < 2; }, 400);
    EXPECT_NEAR(ticks, 240, 1) << "3 s of 12.5 ms ticks";
    ASSERT_EQ(services.explosions.size(), 1u) << "the missile blasts where it waited";
    EXPECT_EQ(services.explosions[0].at, (Vec3{1, 1, 0}));
    EXPECT_TRUE(w.shots.empty());
}

// A bomb bounces off floors and walls, never strikes in flight and blasts after 3 s.
TEST_F(WeaponsTest, ABombBouncesOffTheFloorAndWalls) {
    struct Case {
        Vec3 from, dir;
        bool wall;
        Vec3 wantDir; // after the tick
        bool moved;
    } cases[] = {
        // Down onto the floor: x and z kept at 0.7, y turned up at 0.6; it is set just over it.
        {{0, 0.05f, 0}, {0, -1, 0}, false, {0, 0.6f, 0}, true},
        // Into a wall across z = 0.03: x and z back at 0.6; it does not move.
        {{0, 1, 0}, {0, 0, 1}, true, {0, 0, -0.6f}, false},
    };
    for (const Case& c : cases) {
        world.planes.clear();
        FloorRect floor;
        floor.set(-1, -20, -20, 20, -20, 20, 20, -20, 20, 0);
        world.planes.addFloor(floor);
        if (c.wall) wallAlongX(0.03f);
        w.shots.clear();
        w.fire(3, c.from, c.dir, 0, -1);
        w.update();
        ASSERT_EQ(w.shots.size(), 1u);
        const Shot& s = w.shots[0];
        EXPECT_NEAR(s.direction.x, c.wantDir.x, 1e-5f);
        // Gravity takes 1.2 * 0.0125 = 0.015 off y after the bounce: 0.6 becomes 0.585. The
        // position below still uses the full 0.6, so the move comes before gravity within a tick.
        EXPECT_NEAR(s.direction.y, c.wantDir.y - 1.2f * 0.0125f, 1e-5f);
        EXPECT_NEAR(s.direction.z, c.wantDir.z, 1e-5f);
        // Set to 0.06 over the floor, then moved by one step of the new direction: 0.06 + 0.042 =
        // 0.102.
        if (c.moved) EXPECT_NEAR(s.position.y, 0.06f + 0.07f * 0.6f, 1e-5f);
        else EXPECT_EQ(s.position, c.from);
    }
}

TEST_F(WeaponsTest, ABombStrikesAPropWithoutPowerAndBouncesOff) {
    // This enemy would feel a blow from anywhere, so its empty list proves that the flying bomb
    // asks no fighter.
    ReachEnemy& e = enemy({0, 0, 0.5f}, kFar);
    services.propAnswer = 0;
    w.fire(3, {0, 1, 0}, {1, 0, 0}, 0, -1);
    w.update();
    ASSERT_EQ(services.propBlows.size(), 1u);
    EXPECT_EQ(services.propBlows[0].power, 0);
    EXPECT_EQ(services.propBlows[0].blowId, 1999);
    // A prop sends the bomb back at 0.8 of its speed, where a wall leaves 0.6.
    EXPECT_NEAR(w.shots[0].direction.x, -0.8f, 1e-6f);
    EXPECT_TRUE(e.felt.empty()) << "a bomb in flight strikes no fighter";
}

// The blasts reach the fighters within the type's radius, point at each and hit from the
// blast's side, then explode.
TEST_F(WeaponsTest, BlastsReachTheFightersWithinTheirRadius) {
    struct Case {
        int type;
        float distance;
        // The missile's radius lies between 2.2 and 2.25 and the bomb's between 2.95 and 3.05. The
        // enemies have endless reach, so the blast's own radius alone decides.
        bool struck;
    } cases[] = {{0, 2.2f, true}, {0, 2.25f, false}, {3, 2.95f, true}, {3, 3.05f, false}};
    for (const Case& c : cases) {
        enemies.clear();
        // The world holds plain pointers to the enemies just destroyed, so its list is emptied
        // with them.
        world.enemies.clear();
        services.explosions.clear();
        ReachEnemy& e = enemy({c.distance, 0, 0}, kFar);
        Shot s;
        s.type = c.type;
        s.position = {0, 0, 0};
        Blow b;
        b.power = 15;
        w.blast(s, b);
        ASSERT_EQ(e.felt.size(), c.struck ? 1u : 0u) << c.type << " at " << c.distance;
        // The explosion is asked for once whether or not a fighter was near enough.
        ASSERT_EQ(services.explosions.size(), 1u);
        EXPECT_EQ(services.explosions[0].kind, 0);
        if (!c.struck) continue;
        const Blow& f = e.felt[0];
        EXPECT_EQ(f.blowId, 1998);
        EXPECT_FLOAT_EQ(f.toleranceSq, 0.3f);
        EXPECT_FALSE(f.blood);
        EXPECT_EQ(f.points[0], e.position);
        // The enemy stands along +x, heading pi/2 from the blast; adding pi turns the blow to come
        // from the blast's side.
        EXPECT_NEAR(f.angle, kPi / 2 + kPi, 1e-5f);
    }
}

TEST_F(WeaponsTest, AMissileBlastsOnTheFirstFighterItHits) {
    // Its body point 1 over its feet: the flight's blow and the blast's (at its feet) both reach.
    ReachEnemy& e = enemy({0, 0, 3}, 1.1f);
    w.fire(0, {0, 1, 0}, {0, 0, 1}, 0, 0);
    ticksUntil([&] { return w.shots.empty(); }, 200);
    ASSERT_EQ(e.felt.size(), 2u) << "the missile's own blow, then its blast";
    EXPECT_EQ(e.felt[0].power, 15);
    EXPECT_EQ(e.felt[0].blowId, 1999);
    EXPECT_EQ(e.felt[1].blowId, 1998);
    ASSERT_EQ(services.explosions.size(), 1u);
    // The missile comes into reach at z 3 - 1.1 = 1.9, and the first step beyond that is where it
    // blasts. The tolerance covers the length of a step.
    EXPECT_NEAR(services.explosions[0].at.z, 1.95f, 0.1f);
}

TEST_F(WeaponsTest, ABombBlastsAfterThreeSecondsWithItsOwnPower) {
    ReachEnemy& e = enemy({0.5f, 0, 0}, kFar);
    // Without a direction the bomb only falls and bounces under gravity near the enemy, so the
    // single blow it feels is the blast at 240 ticks, with the bomb's power of 10 and not the
    // missile's 15.
    w.fire(3, {0, 0.5f, 0}, {0, 0, 0}, 0, -1);
    const int ticks = ticksUntil([&] { return w.shots.empty(); }, 400);
    EXPECT_NEAR(ticks, 240, 1);
    ASSERT_EQ(e.felt.size(), 1u);
    EXPECT_EQ(e.felt[0].power, 10);
    EXPECT_EQ(services.explosions.size(), 1u);
}

TEST_F(WeaponsTest, ShotLifeBarsNeedTheGameplayChangeAndAPlayer) {
    ReachHero& h = hero({0, 0, 0});
    h.playerIndex = 0;
    ReachEnemy& e = enemy({0, 0, 3});
    w.shotLifeBar(0, &e);
    EXPECT_EQ(h.opponent, nullptr) << "the change is off";
    ctx.gameplay.shotLifeBar = true;
    w.shotLifeBar(-1, &e);
    EXPECT_EQ(h.opponent, nullptr) << "nobody's shot";
    LogCapture log;
    // The second call names the same opponent again, so it must not log another line.
    w.shotLifeBar(0, &e);
    w.shotLifeBar(0, &e);
    EXPECT_EQ(h.opponent, &e);
    EXPECT_EQ(e.lifeBarSlot, 0);
    EXPECT_EQ(log.count("life bar under player 1 (shot)"), 1) << log.all();
}

// The weapons on a running stage: laid from its file, by its actions and by its props, and
// reached through its services.
class StageWeapons : public StageTest {
protected:
    void load(json extra) {
        json cp0 = checkpointAt(0);
        // The prop belongs to checkpoint 0 by its index. It has a life of 5, so one blow of 10
        // breaks it, and its result of 17 leaves a weapon of kind 6.
        cp0["props"] = {0};
        json s = basicStage(json::array({cp0, checkpointAt(10)}));
        s["props"] = json::array({{{"pos", {2, 0, 4}},
                                   {"half", {0.5, 0.5}},
                                   {"height", 1},
                                   {"life", 5},
                                   {"breakable", true},
                                   {"result", 17},
                                   {"anims", {{0, 10}, {10, 30}}}}});
        // A key in extra replaces the whole entry of the base document and is not merged into it.
        for (auto& [k, v] : extra.items()) s[k] = v;
        play(s);
        lastPropScan() = 0;
    }
};

TEST_F(StageWeapons, UnknownKindsInTheStageFileAreWarnedWithTheFileAndKeyAndSkipped) {
    LogCapture log;
    load({{"weapons", json::array({{{"type", 0}, {"pos", {1, 0, 1}}, {"id", 1}},
                                   {{"type", 12}, {"pos", {1, 0, 2}}, {"id", 2}},
                                   {{"type", -1}, {"pos", {1, 0, 3}}, {"id", 3}},
                                   {{"type", 8}, {"pos", {1, 0, 4}}, {"id", 4}}})}});
    // Kinds 0 and 8 are the two ends of the valid range. The skipped entries leave no gaps, so the
    // fourth entry of the file is the second weapon here, while the warnings count by the file's
    // own order.
    ASSERT_EQ(stage->weapons.weapons.size(), 2u);
    EXPECT_EQ(stage->weapons.weapons[0].id, 1);
    EXPECT_EQ(stage->weapons.weapons[1].kind, 8);
    EXPECT_TRUE(log.contains("t1.json at \"weapons[1].type\": weapon kind 12 does not exist; the entry is skipped"))
        << log.all();
    EXPECT_TRUE(log.contains("t1.json at \"weapons[2].type\": weapon kind -1 does not exist")) << log.all();
}

// An entry that lacks its type is an error in the file's form and stops the load; a type with an
// unknown number only costs that one entry.
TEST_F(StageWeapons, AnEntryWithoutItsTypeFailsTheLoadNamingTheKey) {
    LogCapture log;
    json cp0 = checkpointAt(0);
    json s = basicStage(json::array({cp0}));
    s["weapons"] = json::array({{{"pos", {1, 0, 1}}, {"id", 1}}});
    EXPECT_FALSE(makeStage(s));
    EXPECT_TRUE(log.contains("weapons[0]")) << log.all();
}

TEST_F(StageWeapons, ActionsLayKnownKindsAndWarnOfOthers) {
    LogCapture log;
    load(json::object());
    // The known kind comes first and the unknown one after it in the same action list: the second
    // is dropped with a warning and the first remains.
    stage->runAction(json::array({{{"op", "addWeapon"}, {"type", 5}, {"id", 77}, {"pos", {0, 0, 2}}},
                                  {{"op", "addWeapon"}, {"type", 9}, {"id", 78}, {"pos", {0, 0, 2}}}}));
    ASSERT_EQ(stage->weapons.weapons.size(), 1u);
    EXPECT_EQ(stage->weapons.weapons[0].ammo, 4);
    EXPECT_TRUE(log.contains("action 'addWeapon' names weapon kind 9, which does not exist; it is skipped"))
        << log.all();
}

TEST_F(StageWeapons, ABrokenPropDropsItsWeaponUnderItsOwnNumber) {
    load(json::object());
    Blow b;
    b.power = 10;
    b.points[0] = {2, 0.5f, 4};
    EXPECT_EQ(stage->propHit(b), 500);
    ASSERT_EQ(stage->weapons.weapons.size(), 1u);
    const Weapon& w = stage->weapons.weapons[0];
    EXPECT_EQ(w.kind, 6);
    // The weapon takes the prop's index as its id, here 0. Zero is therefore a valid answer from
    // weaponNear below, and only -1 means that nothing was found.
    EXPECT_EQ(w.id, 0);
    EXPECT_EQ(w.ammo, 150);
    WeaponInfo info;
    EXPECT_EQ(stage->weaponNear({2, 0, 4.5f}, info, 6), 0);
    EXPECT_EQ(stage->weaponNear({2, 0, 4.5f}, info, 5), -1);
    Vec3 where;
    EXPECT_EQ(stage->nearestFreeWeapon({0, 0, 0}, where), 6);
    EXPECT_EQ(where, (Vec3{2, 0, 4}));
}

TEST_F(StageWeapons, BulletsBreakAPropWhichDropsItsWeapon) {
    makeHeroes = false; // the test's fighters answer every blow: none stands in the way here
    load(json::object());
    // The bullet starts 1.5 from the prop's near side, at x 1.5. At 0.18 a tick it needs about
    // nine ticks, well inside the limit of 40.
    stage->fireShot(2, {0, 0.5f, 4}, {1, 0, 0}, 0, 0);
    runUntil([&] { return !stage->weapons.weapons.empty(); }, 40);
    ASSERT_EQ(stage->weapons.weapons.size(), 1u) << "the prop broke and dropped its machine gun";
    EXPECT_TRUE(stage->props[0].broken);
    EXPECT_TRUE(stage->weapons.shots.empty());
}

TEST_F(StageWeapons, AThrownWeaponThatBreaksAPropFallsBesideTheWeaponTheBreakDrops) {
    makeHeroes = false;
    load(json::object());
    // This fighter is known to the stage's weapons only as a holder; it is not in the heroes list,
    // so nothing in the stage steps it or strikes it.
    ReachHero thrower(stage->world, {2, 0, 2}, 0.5f);
    thrower.modelOrigin = {2, 0.5f, 2};
    stage->weapons.add(4, 5, {2, 0, 2});
    WeaponInfo info;
    ASSERT_EQ(stage->pickUpWeapon(5, &thrower, "rHand", info), 1);
    stage->releaseWeapon(5, int(WeaponRelease::Thrown), kPi, 0, &thrower); // along +z, at the prop
    // The break adds a weapon to the list in the middle of the sword's own step, and the sword
    // must still be found and set falling afterwards.
    runUntil([&] { return stage->weapons.weapons.size() > 1; }, 40);
    ASSERT_EQ(stage->weapons.weapons.size(), 2u) << "the sword broke the prop, which dropped its gun";
    EXPECT_EQ(stage->weapons.weapons[0].state, WeaponState::Falling) << "and the sword fell";
    EXPECT_EQ(stage->weapons.weapons[1].kind, 6);
}

TEST_F(StageWeapons, AHeroTakesAWeaponByItsBoneNameAndLetsGoOfItAsItLeaves) {
    load(json::object());
    ASSERT_FALSE(heroes.empty());
    FakeHero& h = *heroes[0];
    h.standAt({-2, 0, 4});
    h.modelOrigin = {-2, 1, 4};
    stage->weapons.add(0, 5, {-2, 0, 4});
    stage->weapons.add(3, 6, {-2, 0, 4});
    WeaponInfo info;
    ASSERT_EQ(stage->pickUpWeapon(5, &h, "rHand", info), 1);
    // -1 is no bone: the pick-up succeeds although the name rHand is unknown to this hero.
    EXPECT_EQ(stage->weapons.weapons[0].bone, -1) << "a fighter without that bone holds it at its origin";
    ASSERT_EQ(stage->pickUpWeapon(6, &h, "rHand", info), 1);
    EXPECT_FLOAT_EQ(info.length, 0.3f);
    stage->releaseWeapon(6, int(WeaponRelease::Thrown), 0, 0, &h);
    EXPECT_EQ(stage->weapons.weapons[1].state, WeaponState::Thrown);
    // Marking the hero done makes the next update remove it, and the weapons must let go of it in
    // that same step, since both still point at it.
    h.done = true;
    stage->update(0.0125f, 1);
    EXPECT_EQ(stage->weapons.weapons[0].state, WeaponState::Falling) << "what it held falls";
    EXPECT_EQ(stage->weapons.weapons[0].holder, nullptr);
    EXPECT_EQ(stage->weapons.weapons[1].holder, nullptr) << "and its throw is nobody's";
}

TEST_F(StageWeapons, LayingItemsPutsEveryWeaponKindBesideTheFirstHeroAndLogsThem) {
    LogCapture log;
    SwitchOverride lay(Switch::LayItems, "1");
    load(json::object());
    ASSERT_FALSE(heroes.empty());
    // Moved before the items are laid, so the places below follow from (1, 0, 2) and not from the
    // hero's start.
    heroes[0]->standAt({1, 0, 2});
    runUntil([&] { return stage->itemsLaid; }, 200);
    ASSERT_EQ(stage->weapons.weapons.size(), size_t(kWeaponKinds));
    for (int k = 0; k < kWeaponKinds; ++k) {
        const Weapon& w = stage->weapons.weapons[size_t(k)];
        EXPECT_EQ(w.kind, k);
        EXPECT_EQ(w.id, 9500 + k);
        // A row along x, 0.3 apart, from -0.2 for kind 0 to 2.2 for kind 8, with kind 4 straight
        // in front of the hero at x 1. The row lies 1.6 ahead: 2 + 1.6 = 3.6.
        EXPECT_NEAR(w.position.x, 1 - 1.2f + 0.3f * float(k), 1e-5f);
        EXPECT_NEAR(w.position.z, 3.6f, 1e-5f);
        EXPECT_TRUE(log.contains("weapon " + std::to_string(9500 + k) + " (type " + std::to_string(k) + ") at"))
            << log.all();
    }
}

} // namespace
