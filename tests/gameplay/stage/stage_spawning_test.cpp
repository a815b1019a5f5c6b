// Who comes onto a stage and where: the heroes' line-up rules and the start behind a wall,
// players without credits, the enemies scaled by the difficulty, the list cut by the number
// of heroes, and the second wave's two clocks.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gameplay/stage/stage.h"
#include "stage_fixture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
using nlohmann::json;

namespace {

// Holds the two helpers behind these cases. Call players before load: load builds the stage from
// the slots as they stand, one hero for each slot that can play. Cases that loop clear heroes or
// enemies themselves before building the next stage.
class StageSpawningTest : public StageTest {
protected:
    // n players, each with a hero and credits.
    void players(int n) {
        // Slots from n upward get an empty hero name and active false, so a loop that goes from
        // two players to one leaves nobody over from the round before.
        ctx.players = n;
        const char* names[4] = {"max", "alfred", "bruce", "lisa"};
        for (int i = 0; i < 4; ++i) {
            ctx.slots[i].hero = i < n ? names[i] : "";
            ctx.slots[i].active = i < n;
        }
    }
    // The stage loaded and its heroes placed (the start phase keeps everyone where they are).
    void load(json s) {
        // This replaces the whole timing object of the document, not just one key. The ASSERT in a
        // helper only returns from the helper, so callers check heroes.size() before they index.
        s["timing"] = {{"startStage", 1000000}};
        ASSERT_TRUE(makeStage(s));
    }
};

// VORN_HERO_START gives each player's start as x,z[,heading[,y]]: the order the switch table
// and the README state.
TEST_F(StageSpawningTest, TheHeroStartSwitchReadsXZHeadingAndHeight) {
    // Pieces are split by semicolons, one per player. The first gives only x and z, the second all
    // four values, and the third lacks its z, which drops the whole piece: the 9 is not used as an
    // x.
    ScopedEnv start("VORN_HERO_START", "1.5,7;-2,4,0.5,0.3;9");
    players(3);
    json s = basicStage(json::array({checkpointAt(0)}));
    s["players"]["spawn"] = {{"x", 0}, {"y", 0.1}, {"z", 0}, {"direction", 0.25}};
    load(s);
    ASSERT_EQ(heroes.size(), 3u);
    EXPECT_EQ(heroes[0]->position, (Vec3{1.5f, 0.1f, 7})) << "x and z; the spawn's height";
    EXPECT_FLOAT_EQ(heroes[0]->heading, 0.25f) << "the spawn's heading";
    EXPECT_EQ(heroes[1]->position, (Vec3{-2, 0.3f, 4}));
    EXPECT_FLOAT_EQ(heroes[1]->heading, 0.5f);
    // Three players on the default rule: x = 0 - 3/2 + 2 = 0.5 for index 2.
    EXPECT_EQ(heroes[2]->position, (Vec3{0.5f, 0.1f, 0})) << "a piece without z: the line-up's place";
}

// The default rule centres the row on the index: x - players/2 + index, so 10 with two players
// gives 9 and 10. The rule xMinusIndexPlusOne gives x - (index + 1), so 9 and 8. The vector rule
// adds offset, index times perIndex and players times perPlayers: for index 0 of three, x = 0 + 0
// - 1.5 and z = 0 + 2.
TEST_F(StageSpawningTest, TheLineUpRulesPlaceEachPlayersHero) {
    struct Case {
        const char* name;
        int players;
        json spawn;
        std::vector<Vec3> places;
    };
    const Case cases[] = {
        {"default rule", 2, {{"x", 10}, {"y", 0.1}, {"z", 3}}, {{9, 0.1f, 3}, {10, 0.1f, 3}}},
        {"x minus index plus one",
         2,
         {{"x", 10}, {"y", 0.1}, {"z", 3}, {"rule", "xMinusIndexPlusOne"}},
         {{9, 0.1f, 3}, {8, 0.1f, 3}}},
        {"vector rule",
         3,
         {{"x", 0}, {"y", 0}, {"z", 0}, {"perIndex", {1, 0}}, {"offset", {0, 2}}, {"perPlayers", {-0.5, 0}}},
         {{-1.5f, 0, 2}, {-0.5f, 0, 2}, {0.5f, 0, 2}}},
        {"one player, default rule", 1, {{"x", 4}, {"y", 0}, {"z", -1}}, {{3.5f, 0, -1}}},
    };
    for (const Case& c : cases) {
        heroes.clear();
        players(c.players);
        json s = basicStage(json::array({checkpointAt(0)}));
        s["players"]["spawn"] = c.spawn;
        load(s);
        ASSERT_EQ(heroes.size(), c.places.size()) << c.name;
        for (size_t i = 0; i < c.places.size(); ++i) {
            // The order of the list is checked along with the places, as the expected places are
            // listed by player index.
            EXPECT_EQ(heroes[i]->playerIndex, int(i)) << c.name;
            EXPECT_NEAR(heroes[i]->position.x, c.places[i].x, 1e-5f) << c.name << " hero " << i;
            EXPECT_NEAR(heroes[i]->position.y, c.places[i].y, 1e-5f) << c.name << " hero " << i;
            EXPECT_NEAR(heroes[i]->position.z, c.places[i].z, 1e-5f) << c.name << " hero " << i;
        }
    }
}

TEST_F(StageSpawningTest, AStartBehindAWallMovesWhereTheStartPointSeesIt) {
    // The start point is (2, 0); one player on the "x minus index plus one" rule starts at
    // (1, 0), and a wall across x = 1.5 stands between them.
    struct Case {
        const char* name;
        json walls;
        float x, z;
        const char* line;
    };
    // A wall from a to b on the ground plane, standing from y0 up to 10. The default of -10 puts
    // it across the height of the start; the last case raises the foot to 3.
    auto wall = [](float ax, float az, float bx, float bz, float y0 = -10) {
        return json{{"a", {ax, az}}, {"b", {bx, bz}}, {"y", {y0, 10}}};
    };
    // The mirror point is the start point plus its distance from the blocked place: 2 + (2 - 1) =
    // 3, with no wall between 2 and 3. In the second case four walls box the start point in, 0.4
    // away along x and 0.3 along z, so neither (1, 0) nor (3, 0) is seen from it and the hero
    // lands on the start point itself.
    const Case cases[] = {
        {"the mirror point through the start", json::array({wall(1.5, -5, 1.5, 5)}), 3, 0,
         "player spawn (1.00,0.00) is behind a wall: moved to (3.00,0.00)"},
        {"seen from nowhere: the start point",
         json::array({wall(1.6, -5, 1.6, 5), wall(2.4, -5, 2.4, 5), wall(-5, 0.3, 5, 0.3), wall(-5, -0.3, 5, -0.3)}), 2,
         0, "player spawn (1.00,0.00) is behind a wall: moved to the start point"},
        {"a wall above the start's band does not count", json::array({wall(1.5, -5, 1.5, 5, 3)}), 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        // A new capture for each case: the last one checks that no move was logged, which a line
        // kept from an earlier case would spoil.
        LogCapture log;
        heroes.clear();
        players(1);
        json cp = checkpointAt(0);
        cp["vplanes"] = c.walls;
        json s = basicStage(json::array({cp}));
        s["players"]["spawn"] = {{"x", 2}, {"y", 0}, {"z", 0}, {"rule", "xMinusIndexPlusOne"}};
        load(s);
        ASSERT_EQ(heroes.size(), 1u) << c.name;
        EXPECT_NEAR(heroes[0]->position.x, c.x, 1e-5f) << c.name;
        EXPECT_NEAR(heroes[0]->position.z, c.z, 1e-5f) << c.name;
        // The else belongs to this if although neither branch has braces, because the googletest
        // macros are built to block an ambiguous else.
        if (c.line) EXPECT_TRUE(log.contains(c.line)) << c.name << "\n" << log.all();
        else EXPECT_FALSE(log.contains("is behind a wall")) << c.name;
    }
}

TEST_F(StageSpawningTest, APlayerWithoutCreditsGetsNoHeroAndTheNextKeepsItsIndex) {
    players(3);
    // Slot 1 has played before and has nothing left; the others start fresh.
    ctx.slots[1].life = 0;
    // Life 0 on the last life with no credits is what shuts the player out; a slot with credits
    // left is another case.
    ctx.slots[1].lives = 1;
    ctx.slots[1].credits = 0;
    load(basicStage(json::array({checkpointAt(0)})));
    ASSERT_EQ(heroes.size(), 2u);
    EXPECT_EQ(heroes[0]->playerIndex, 0);
    // The place in the heroes list and the player index part here: the second hero is player 2, so
    // code must go by playerIndex to find the slot.
    EXPECT_EQ(heroes[1]->playerIndex, 2);
    // A fresh slot gets the full life and the settings' lives and credits.
    EXPECT_EQ(stage->world.slots[2].life, 100);
    EXPECT_EQ(stage->world.slots[2].credits, startingCredits(settings));
    EXPECT_EQ(stage->world.slots[1].credits, 0);
}

// A life of 50 becomes 25, 45 and 87 on difficulties 0, 1 and 3, while a stupidity of 8 becomes 5,
// 3 and 2: harder settings raise the one and lower the other. The loop reads the scaled values
// from the spawn log; the part after it calls the spawner by hand to count one enemy per call.
TEST_F(StageSpawningTest, EachEnemyComesInScaledByTheDifficultyOneAStep) {
    struct Case {
        int difficulty, life, stupidity;
        const char* line;
    };
    const Case cases[] = {
        {1, 50, 8, "life 45 behaviour 0 stupidity 3"},
        {0, 50, 8, "life 25 behaviour 0 stupidity 5"},
        {3, 50, 8, "life 87 behaviour 0 stupidity 2"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        enemies.clear();
        settings.difficulty = c.difficulty;
        json cp = checkpointAt(0, {{"never", true}});
        cp["enemies"] = json::array({{{"type", 0}, {"pos", {1, 0, 5}}, {"life", c.life}, {"stupidity", c.stupidity}},
                                     {{"type", 0}, {"pos", {-1, 0, 5}}, {"life", c.life}}});
        json s = basicStage(json::array({cp}));
        s["enemies"] = {"grunt"};
        play(s);
        // The list comes in one enemy a step, not all at once.
        EXPECT_EQ(enemies.size(), 2u);
        EXPECT_TRUE(log.contains("spawn grunt (type 0) at (1.0,0.0,5.0) " + std::string(c.line)))
            << "difficulty " << c.difficulty << "\n"
            << log.all();
    }
    enemies.clear();
    settings.difficulty = 1;
    json cp = checkpointAt(0, {{"never", true}});
    cp["enemies"] = json::array({{{"type", 0}, {"pos", {1, 0, 5}}}, {{"type", 0}, {"pos", {-1, 0, 5}}}});
    json s = basicStage(json::array({cp}));
    s["enemies"] = {"grunt"};
    s["timing"] = {{"startStage", 1000000}};
    // The stage is built but not stepped, so the calls below are what brings the enemies in.
    ASSERT_TRUE(makeStage(s));
    stage->spawnWaiting();
    EXPECT_EQ(enemies.size(), 1u);
    stage->spawnWaiting();
    EXPECT_EQ(enemies.size(), 2u);
    // -1 marks the list as spent; a further call must leave the enemies as they are.
    EXPECT_EQ(stage->spawning.waitingSpawn, -1);
    stage->spawnWaiting();
    EXPECT_EQ(enemies.size(), 2u) << "a spent list brings nobody more";
}

TEST_F(StageSpawningTest, TheDivisorCutsTheListByTheHeroesInPlay) {
    for (int n : {1, 2}) {
        enemies.clear();
        heroes.clear();
        players(n);
        json cp = checkpointAt(0, {{"never", true}});
        json list = json::array();
        for (int i = 0; i < 7; ++i) list.push_back({{"type", 0}, {"pos", {-3 + i, 0, 5}}});
        cp["enemies"] = list;
        json s = basicStage(json::array({cp}));
        s["enemies"] = {"grunt"};
        // The key is the number of heroes, the value the divisor: one hero meets 7 / 2 = 3
        // enemies, rounded down. Two heroes have no entry and meet all seven.
        s["difficulty"] = {{"evilCountDivisor", {{"1", 2}}}};
        play(s);
        // The condition never holds, so this runs to its limit, which leaves room for seven
        // enemies at one a step and for an eighth that should not come.
        runUntil([] { return false; }, 20);
        EXPECT_EQ(enemies.size(), n == 1 ? 3u : 7u) << n << " heroes";
    }
}

TEST_F(StageSpawningTest, ASecondWaveComesEarlyOnceTheCheckpointIsClear) {
    for (bool cleared : {true, false}) {
        LogCapture log;
        enemies.clear();
        json cp = checkpointAt(0, {{"never", true}});
        cp["enemies"] = json::array({{{"type", 0}, {"pos", {1, 0, 5}}}, {{"type", 0}, {"pos", {-1, 0, 5}}}});
        // Two clocks for the same wave: 20 s after the checkpoint begins, or 5 s once its enemies
        // are gone. Whichever runs out first brings it.
        cp["wave"] = {{"after", 20}, {"afterClear", 5}, {"count", 2}};
        json s = basicStage(json::array({cp}));
        s["enemies"] = {"grunt"};
        play(s);
        ASSERT_EQ(enemies.size(), 2u);
        // Both enemies are marked done before the clock is read, so the cleared case measures the
        // five seconds from here. In the other case they stay alive and only the long clock can
        // fire.
        if (cleared) enemies[0]->done = enemies[1]->done = true;
        const float entered = stage->world.time;
        runUntil([&] { return log.contains("second wave"); }, 2000);
        ASSERT_TRUE(log.contains("second wave")) << log.all();
        const float after = stage->world.time - entered;
        if (cleared) EXPECT_NEAR(after, 5, 0.2f);
        else EXPECT_NEAR(after, 20, 0.2f);
    }
}

} // namespace
