// The stage scripts on the generated sample stages: fighters that record the blows the set
// pieces hand them and a stand-in boss that records what its vehicle tells it.
#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/switches.h"
#include "gameplay/enemies/boss_cj100.h"
#include "gameplay/enemies/boss_roger.h"
#include "gameplay/enemies/enemy_maker.h"
#include "gameplay/scripts/stage_extras.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_fixture.h"
#include "gameplay/stage/stage_script.h"
#include "render/world/render_world.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
using nlohmann::json;

namespace {

struct Struck {
    Blow blow;
    float time;
};

struct RecordingHero : FakeHero {
    explicit RecordingHero(StageWorld& w) : FakeHero(w) {}
    int32_t receiveBlow(const Blow& b) override {
        blows.push_back({b, stage ? stage->time : 0.0f});
        return 1;
    }
    std::vector<Struck> blows;
};

// A boss that rides a vehicle: it keeps every phase and placement it is told.
struct StandInBoss : FakeEnemy {
    explicit StandInBoss(StageWorld& w) : FakeEnemy(w) {}
    void setRootTransform(int32_t phase, const Mat4& vehicle) override {
        if (phases.empty() || phases.back() != phase) phases.push_back(phase);
        last = vehicle;
    }
    std::vector<int32_t> phases;
    Mat4 last;
};

Vec3 at(const Mat4& m) { return {m.m[12], m.m[13], m.m[14]}; }

class StageScripts : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        makers.scripts.add("", makeStageScript);
        makers.heroes.add("",
                          [this](StageWorld& w, const std::shared_ptr<CharacterAssets>&, gl::Texture*, int player,
                                 const Vec3& pos, float heading) -> std::unique_ptr<StageHero> {
                              auto h = std::make_unique<RecordingHero>(w);
                              h->playerIndex = player;
                              h->standAt(pos);
                              h->heading = heading;
                              recorded.push_back(h.get());
                              return h;
                          });
    }
    void TearDown() override {
        if (stage) stage->spawning.boss = nullptr;
        stage.reset();
        noEnemies.reset();
    }

    // Loads stage1b without enemies over the generated data, with a remaster root of its own
    // whose rig file holds the text (and nothing else); answers the rig file's path.
    std::filesystem::path loadWithRig(const std::filesystem::path& remaster, const std::string& text) {
        const std::filesystem::path rig = remaster / "gamedata" / "stages" / "stage1b.rig.json";
        std::filesystem::create_directories(rig.parent_path());
        std::ofstream(rig) << text;
        EXPECT_TRUE(sample.open());
        sample.locator.overrideRoot = remaster;
        ctx.assets = &sample.locator;
        SwitchOverride withoutEnemies(Switch::NoEnemies, "1");
        stage = std::make_unique<Stage>(ctx, "stage1b");
        EXPECT_TRUE(stage->load());
        return rig;
    }

    // The generated stage of that id, loaded as the game loads it. Its checkpoints bring in
    // no enemies: the set pieces are the point, and the stand-ins never fall.
    bool loadSample(const std::string& id, bool enemies = false) {
        if (!noEnemies && !enemies) noEnemies = std::make_unique<SwitchOverride>(Switch::NoEnemies, "1");
        if (!sample.open()) return false;
        ctx.assets = &sample.locator;
        stage = std::make_unique<Stage>(ctx, id);
        return stage->load();
    }
    void run(float seconds, float dt = 0.0125f) {
        for (float t = 0; t < seconds; t += dt) stage->update(dt, dt / 0.0125f);
    }

    SampleAssets sample;
    std::unique_ptr<SwitchOverride> noEnemies;
    std::vector<RecordingHero*> recorded;
};

#define LOAD_SAMPLE(id)                                                                                                \
    if (!std::filesystem::exists(sampleData() / "TheVorn" / "assets" / "gamedata" / "stages" /                         \
                                 (std::string(id) + ".json")))                                                         \
        GTEST_SKIP() << "no generated sample data";                                                                    \
    ASSERT_TRUE(loadSample(id))

// Loads stage1b flying the flight file of that text (written into dir), its lines going to
// log: the flight is refused with a warning naming the file, and the 2001 motion flies.
#define LOAD_REFUSED_FLIGHT(dir, name, text, log)                                                                      \
    do {                                                                                                               \
        const std::filesystem::path refusedFile = (dir) / (std::string(name) + ".json");                               \
        std::ofstream(refusedFile) << (text);                                                                          \
        SwitchOverride refusedFlight(Switch::FlightFile, refusedFile.string().c_str());                                \
        LOAD_SAMPLE("stage1b");                                                                                        \
        EXPECT_TRUE((log).contains("stage1b: " + refusedFile.string() + ": ")) << (log).all();                         \
        EXPECT_TRUE((log).contains("(2001's flight)"));                                                                \
        EXPECT_FALSE((log).contains("stage1b: the flight from"));                                                      \
    } while (false)

TEST(StageScriptFactory, NamesAreExactAndAnUnknownOneWarnsOnce) {
    struct Case {
        const char* name;
        bool warns;
    };
    const Case cases[] = {{"", false},        {"stage1b", false}, {"stage2b", false},  {"stage4b", false},
                          {"stage4c", false}, {"stage6b", false}, {"playroom", false}, {"Stage1b", true},
                          {"stage1", true},   {"stage1b ", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::unique_ptr<StageScript> script = makeStageScript(c.name);
        ASSERT_TRUE(script);
        EXPECT_EQ(log.count(std::string("stage script '") + c.name + "' unknown"), c.warns ? 1 : 0) << log.all();
        // A named kind is never the base script.
        const StageScript& made = *script;
        EXPECT_EQ(typeid(made) == typeid(StageScript), c.warns || !*c.name);
    }
}

TEST_F(StageScripts, AStageWithAnUnknownScriptPlaysToItsEnd) {
    makers.scripts.add("", makeStageScript);
    json s = basicStage(json::array({checkpointAt(0, {{"end", true}, {"requireEndPassed", false}})}));
    s["script"] = "disco";
    LogCapture log;
    ASSERT_TRUE(makeStage(s));
    EXPECT_TRUE(log.contains("stage script 'disco' unknown"));
    runUntil([&] { return stage->phase == StagePhase::End; }, 4000);
    EXPECT_EQ(stage->phase, StagePhase::End);
}

TEST_F(StageScripts, TheHelicopterCirclesUntilTheLandingThenTellsTheBossEachPhase) {
    LOAD_SAMPLE("stage1b");
    StandInBoss boss(stage->world);
    stage->spawning.boss = &boss;
    // Before the landing checkpoint it keeps to its circle: 4.5 m up, 5 m round (0, -38).
    for (int i = 0; i < 40; ++i) {
        run(0.25f);
        const Vec3 p = at(boss.last);
        EXPECT_NEAR(p.y, 4.5f, 0.2f);
        EXPECT_NEAR(std::hypot(p.x, p.z + 38), 5, 0.3f) << "at " << stage->world.time;
    }
    EXPECT_EQ(boss.phases, std::vector<int32_t>({0}));
}

TEST_F(StageScripts, AtTheLandingCheckpointTheHelicopterComesDownAndRogerJumps) {
    SwitchOverride checkpoint(Switch::Checkpoint, "3");
    LOAD_SAMPLE("stage1b");
    ASSERT_EQ(recorded.size(), 1u);
    recorded[0]->standAt({0, 0, -39.5f}); // at the start of the checkpoint: no jump yet
    StandInBoss boss(stage->world);
    stage->spawning.boss = &boss;
    run(8);
    EXPECT_EQ(boss.phases, std::vector<int32_t>({0, 1})) << "progress " << stage->route.checkpointProgress;
    // Landed, it tells nothing until Roger is to jump off: then where it stands, the pad.
    SwitchOverride jump(Switch::RogerJumps, "1");
    run(0.1f);
    EXPECT_EQ(boss.phases, std::vector<int32_t>({0, 1, 2}));
    const Vec3 landed = at(boss.last);
    EXPECT_NEAR(landed.x, 0.22f, 0.01f);
    EXPECT_NEAR(landed.y, 1.2f, 0.01f);
    EXPECT_NEAR(landed.z, -51.0f, 0.01f);
}

TEST_F(StageScripts, TheRealRogerHangsFromTheHelicopterUntilItLandsThenJumpsOffAndFights) {
    SwitchOverride checkpoint(Switch::Checkpoint, "3");
    LOAD_SAMPLE("stage1b");
    ASSERT_EQ(recorded.size(), 1u);
    ASSERT_FALSE(stage->roster.characters.empty());
    ASSERT_TRUE(stage->roster.characters[0]) << "the sample's roger";
    ctx.gameplay.rogerLandsInPlace = true;
    recorded[0]->standAt({0, 0, -39.5f});
    makers.enemies.add("", makeStageEnemy);
    CheckpointEnemy entry;
    entry.pos = {0, 0, -46};
    entry.life = 200;
    entry.behaviour = 0;
    LogCapture log;
    StageEnemy* made = stage->spawnEnemy(0, entry);
    Roger* roger = dynamic_cast<Roger*>(made);
    ASSERT_NE(roger, nullptr);
    stage->spawning.boss = roger;
    run(8);
    // He hangs from the helicopter, which has come down onto its pad, and fires at the hero.
    EXPECT_EQ(roger->status, EnemyStatus::Helicopter);
    EXPECT_EQ(roger->helicopterPhase(), 1);
    EXPECT_NEAR(translationOf(roger->rootTransform()).z, -51.0f, 0.1f);
    EXPECT_GT(roger->bodyPoint.y, 0.5f) << "in the helicopter's frame, not on the ground";
    EXPECT_FALSE(roger->framed);
    SwitchOverride jump(Switch::RogerJumps, "1");
    for (int i = 0; i < 400 && roger->status == EnemyStatus::Helicopter; ++i) run(0.0125f);
    EXPECT_EQ(roger->helicopterPhase(), 2);
    EXPECT_NE(roger->status, EnemyStatus::Helicopter);
    EXPECT_TRUE(log.contains("stage1b: boss status 2"));
    EXPECT_TRUE(log.contains("roger lands at ("));
    EXPECT_NEAR(roger->position.z, -51.0f, 1.5f) << "down by the pad";
    EXPECT_LT(roger->position.y, 0.5f);
    run(1);
    EXPECT_TRUE(roger->framed) << "in the fight";
    stage->spawning.boss = nullptr;
}

TEST_F(StageScripts, ABossAtTheLastCheckpointIsFoughtThroughTheBossSectionToTheStagesEnd) {
    if (!std::filesystem::exists(sampleData() / "TheVorn" / "assets" / "gamedata" / "stages" / "stage3c.json"))
        GTEST_SKIP() << "no generated sample data";
    SwitchOverride checkpoint(Switch::Checkpoint, "1");
    settings.musicVolume = 5;
    makers.enemies.add("", makeStageEnemy);
    LogCapture log;
    ASSERT_TRUE(loadSample("stage3c", true));
    ASSERT_EQ(recorded.size(), 1u);
    recorded[0]->standAt({0, 0, 8});
    for (int i = 0; i < 400 && !stage->spawning.boss; ++i) run(0.0125f);
    Cj100* boss = dynamic_cast<Cj100*>(stage->spawning.boss);
    ASSERT_NE(boss, nullptr) << "the boss section's boss is the real Cj100";
    for (int i = 0; i < 800 && !log.contains("stage stage3c: boss music"); ++i) run(0.0125f);
    EXPECT_TRUE(log.contains("stage stage3c: boss music"));
    EXPECT_NE(stage->phase, StagePhase::End) << "not while the boss lives";
    // Knocked out, he blows himself up; once his death has played out the section ends.
    boss->life = 5;
    // The kill's slow motion stretches the fall over many steps.
    for (int i = 0; i < 2000 && boss->status != EnemyStatus::Dying; ++i) {
        if (boss->status != EnemyStatus::IsHit)
            boss->receiveBlow(
                pointBlow(8, 900 + i, boss->boneOnStage(boss->headBone), boss->heading + 3.1416f, 0.3f, false));
        run(0.0125f);
    }
    ASSERT_EQ(boss->status, EnemyStatus::Dying);
    EXPECT_TRUE(log.contains("cj100 self-destructs"));
    for (int i = 0; i < 800 && stage->phase != StagePhase::End; ++i) run(0.0125f);
    EXPECT_TRUE(log.contains("boss defeated"));
    EXPECT_EQ(stage->phase, StagePhase::End);
    EXPECT_TRUE(log.contains("stage stage3c: end (boss section cleared)"));
}

TEST_F(StageScripts, TheVehiclesAreDrawnWhereTheyAreWithTheirTurningParts) {
    struct Case {
        const char* stage;
        Vec3 body; // where the vehicle's body stands at frame 0
    };
    const Case cases[] = {{"stage1b", {5, 4.5f, -38}}, {"stage4c", {4, 0, 12}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        LOAD_SAMPLE(c.stage);
        render::RenderWorld world;
        stage->script->draw(*stage, world);
        // The body and its two rotors or wheel pairs, one part each.
        ASSERT_EQ(world.instances.size(), 3u);
        const Vec3 body = at(world.instances[0].world);
        EXPECT_NEAR(body.x, c.body.x, 0.01f);
        EXPECT_NEAR(body.y, c.body.y, 0.01f);
        EXPECT_NEAR(body.z, c.body.z, 0.01f);
        for (const render::MeshInstance& m : world.instances) EXPECT_TRUE(m.material);
    }
}

TEST_F(StageScripts, TheHelicoptersTestSwitchesHoldStartAndPushItsLanding) {
    struct Case {
        const char* what;
        Switch name;
        const char* value;
        Vec3 expected; // where the helicopter is after two seconds in the first checkpoint
    };
    const Case cases[] = {
        // Frame 50 is half round the circle.
        {"held", Switch::ChopperFrame, "50", {-5, 4.5f, -38}},
        // From frame 110 on it never loops back: it comes down even in the first checkpoint.
        {"from", Switch::ChopperFrom, "110", {0.22f, 1.2f, -51.0f}},
    };
    SwitchOverride jump(Switch::RogerJumps, "1"); // a landed helicopter tells its place
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwitchOverride pin(c.name, c.value);
        LOAD_SAMPLE("stage1b");
        StandInBoss boss(stage->world);
        stage->spawning.boss = &boss;
        run(2);
        const Vec3 p = at(boss.last);
        EXPECT_NEAR(p.x, c.expected.x, 0.02f);
        EXPECT_NEAR(p.y, c.expected.y, 0.02f);
        EXPECT_NEAR(p.z, c.expected.z, 0.02f);
        stage->spawning.boss = nullptr;
    }
    // Without a recorded flight the rig's push moves the landing along the nose (-z).
    const TempDir dir;
    SwitchOverride noFlight(Switch::FlightFile, (dir / "none.json").string().c_str());
    SwitchOverride from(Switch::ChopperFrom, "1250");
    SwitchOverride forward(Switch::LandForward, "2");
    LOAD_SAMPLE("stage1b");
    StandInBoss boss(stage->world);
    stage->spawning.boss = &boss;
    run(4);
    EXPECT_NEAR(at(boss.last).z, -53.0f, 0.05f);
}

// "nan" reads as a number and passes every clamp: the switch is left out, with a word, and
// the helicopter flies as it does without it.
TEST_F(StageScripts, AHelicopterSwitchThatIsNotAFiniteNumberIsLeftOut) {
    std::vector<Vec3> places;
    for (const char* value : {static_cast<const char*>(nullptr), "nan", "inf"}) {
        SCOPED_TRACE(value ? value : "unset");
        SwitchOverride from(Switch::ChopperFrom, value);
        LogCapture log;
        LOAD_SAMPLE("stage1b");
        StandInBoss boss(stage->world);
        stage->spawning.boss = &boss;
        run(2);
        stage->spawning.boss = nullptr;
        for (float v : boss.last.m) EXPECT_TRUE(std::isfinite(v));
        places.push_back(at(boss.last));
        if (value) {
            EXPECT_EQ(log.count(std::string("stage1b: VORN_CHOPPER_FROM=") + value +
                                " is not a finite number: left out"),
                      1)
                << log.all();
        }
    }
    for (size_t i = 1; i < places.size(); ++i) {
        EXPECT_NEAR(places[i].x, places[0].x, 1e-4f);
        EXPECT_NEAR(places[i].y, places[0].y, 1e-4f);
        EXPECT_NEAR(places[i].z, places[0].z, 1e-4f);
    }
}

TEST_F(StageScripts, TheLandedBladesHitOnlyHeroesAboveTheirHeight) {
    SwitchOverride checkpoint(Switch::Checkpoint, "3");
    LOAD_SAMPLE("stage1b");
    ASSERT_EQ(recorded.size(), 1u);
    RecordingHero& hero = *recorded[0];
    StandInBoss boss(stage->world);
    stage->spawning.boss = &boss;
    boss.life = 100;
    hero.standAt({0.5f, 0, -47});
    run(8);
    ASSERT_EQ(boss.phases.back(), 1); // landed
    EXPECT_TRUE(hero.blows.empty());
    hero.standAt({0.5f, 2.0f, -47});
    run(0.1f);
    ASSERT_FALSE(hero.blows.empty());
    const Blow& b = hero.blows.back().blow;
    EXPECT_EQ(b.blowId, 222);
    EXPECT_EQ(b.power, 12);
    EXPECT_NEAR(b.points[0].y, 2.8f, 1e-4f);
}

TEST_F(StageScripts, ABrokenFlightFileWarnsWithTheParsersWordsAndTheBuiltInMotionFlies) {
    const TempDir dir;
    const std::pair<const char*, const char*> files[] = {{"notjson", "{ frames: ["},
                                                         {"short", R"({"frames":[[0,8,-36,0,0,0,1],[1,2,3]]})"},
                                                         {"one", R"({"frames":[[0,8,-36,0,0,0,1]]})"}};
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        LogCapture log;
        LOAD_REFUSED_FLIGHT(dir, name, text, log);
        // The motion of the scene carries it: its first key.
        StandInBoss boss(stage->world);
        stage->spawning.boss = &boss;
        run(0.05f);
        EXPECT_NEAR(at(boss.last).y, 4.5f, 0.1f);
        stage->spawning.boss = nullptr;
    }
}

// The helicopter's files with values no helicopter can have (run under the sanitizers too).
class Stage1bFiles : public StageScripts {};

// Values that no flight can hold (infinite, read from 1e308; negative frames; no rotation)
// are refused as any other error of the file is: with the warning, and the 2001 motion flies.

TEST_F(Stage1bFiles, AFlightWithValuesOutOfRangeIsRefused) {
    const TempDir dir;
    const std::string frame = "[0,8,-36,0,0,0,1]";
    const std::pair<const char*, std::string> files[] = {
        {"far", "{\"frames\":[" + frame + ",[1e308,8,-36,0,0,0,1]]}"},
        {"huge", "{\"frames\":[" + frame + ",[0,8,-36000,0,0,0,1]]}"},
        {"turnless", "{\"frames\":[" + frame + ",[0,8,-36,0,0,0,0]]}"},
        {"length", "{\"frames\":[" + frame + "," + frame + "],\"length\":-5}"},
        {"land", "{\"frames\":[" + frame + "," + frame + "],\"landFrame\":1e308}"},
        {"loop", "{\"frames\":[" + frame + "," + frame + "],\"loopFrame\":-1}"},
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        LogCapture log;
        LOAD_REFUSED_FLIGHT(dir, name, text, log);
        EXPECT_TRUE(log.contains("is out of range")) << log.all();
        EXPECT_FALSE(log.contains("nan")) << log.all();
    }
}

// The rig's hubs and its landing push are held to what a helicopter can have: a value out of
// range is refused with the warning (the hubs count only when both were read), and so is a
// push the switch gives out of range.
TEST_F(Stage1bFiles, ARigWithValuesOutOfRangeIsRefused) {
    const TempDir remaster;
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {R"({"fans":[[0.1,1e308,0],[0,0,5]]})", "a coordinate of \"fans\"[0] inf is out of range"},
        {R"({"fans":[[0.1,0.4,0],[0,0,5]],"landForward":-2})", "\"landForward\" -2 is out of range"},
        {R"({"fans":[[0.1,0.4,0],[0,0,5]],"landForward":1e308})", "\"landForward\" inf is out of range"},
    };
    if (!std::filesystem::exists(sampleData() / "TheVorn")) GTEST_SKIP() << "no generated sample data";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        const std::filesystem::path rig = loadWithRig(remaster.path(), c.text);
        EXPECT_TRUE(log.contains("[WARN ] stage1b: " + rig.string() + ": " + c.why)) << log.all();
        EXPECT_FALSE(log.contains("rotor pivots from"));
    }
    SwitchOverride forward(Switch::LandForward, "-3");
    LogCapture log;
    loadWithRig(remaster.path(), R"({"fans":[[0.1,0.4,0],[0,0,5]],"landForward":1})");
    EXPECT_TRUE(log.contains("[WARN ] stage1b: VORN_LAND_FORWARD -3 is out of range (0 to 10000): not used"))
        << log.all();
    EXPECT_TRUE(log.contains("lands 1.00 m further along its nose")) << log.all();
}

TEST_F(StageScripts, ABrokenRigFileWarnsAndTheBuiltInPivotsStay) {
    const TempDir remaster;
    const char* texts[] = {"[1, 2", R"({"fans":[[0.1,0.4]]})"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        if (!std::filesystem::exists(sampleData() / "TheVorn")) GTEST_SKIP() << "no generated sample data";
        LogCapture log;
        const std::filesystem::path rig = loadWithRig(remaster.path(), text);
        EXPECT_TRUE(log.contains("stage1b: " + rig.string() + ": ")) << log.all();
        EXPECT_FALSE(log.contains("rotor pivots from"));
        // Without the recorded flight the scene's own motion flies it.
        EXPECT_TRUE(log.contains("stage1b: helicopter rig (1300 frames)"));
    }
}

TEST_F(StageScripts, TheDemolitionBallHitsOnlyInItsSwingsWindow) {
    LOAD_SAMPLE("stage4b");
    ASSERT_EQ(recorded.size(), 1u);
    ASSERT_FALSE(stage->scenery.externMeshes.empty());
    RecordingHero& hero = *recorded[0];
    hero.standAt({0.145f, 0, -17.0f});
    std::vector<float> framesHit;
    size_t seen = 0;
    for (int i = 0; i < 1200; ++i) {
        stage->update(0.0125f, 1);
        if (hero.blows.size() > seen) {
            seen = hero.blows.size();
            framesHit.push_back(stage->scenery.externMeshes[0].loopFrame);
            EXPECT_EQ(hero.blows.back().blow.blowId, 110);
        }
    }
    ASSERT_FALSE(framesHit.empty());
    for (float f : framesHit) {
        EXPECT_GT(f, 3);
        EXPECT_LT(f, 40);
    }
    // The ball hangs 2.7 m from the pivot.
    const Vec3 ball = hero.blows.back().blow.points[0];
    EXPECT_NEAR(std::hypot(ball.y - 4.091f, ball.z + 17.038f), 2.7f, 0.01f);
}

TEST_F(StageScripts, TheBulldozerLoopsAt360BeforeTheFourthCheckpoint) {
    LOAD_SAMPLE("stage4c");
    ASSERT_EQ(recorded.size(), 1u);
    RecordingHero& hero = *recorded[0];
    // Near the loop the camera is close and the bulldozer drives at 25 frames a second.
    hero.standAt({0, 0, 9});
    for (int i = 0; i < 4000 && stage->route.currentCheckpoint < 4; ++i) stage->update(0.0125f, 1);
    ASSERT_EQ(stage->route.currentCheckpoint, 4);
    // Every blow came from the loop round (0, 12), none from the drive out to the park, and
    // the loop went round more than once: it started again from frame 0.
    ASSERT_FALSE(hero.blows.empty());
    float turned = 0, last = 0;
    for (size_t i = 0; i < hero.blows.size(); ++i) {
        const Vec3& p = hero.blows[i].blow.points[0];
        EXPECT_NEAR(std::hypot(p.x, p.z - 12), 4, 0.3f) << "at " << hero.blows[i].time;
        const float a = std::atan2(p.z - 12, p.x);
        if (i > 0) turned += std::fabs(std::remainder(a - last, 6.2831853f));
        last = a;
    }
    EXPECT_GT(turned, 6.2831853f);
}

TEST_F(StageScripts, StartingAtTheFourthCheckpointTheStageWaitsForTheBulldozer) {
    SwitchOverride checkpoint(Switch::Checkpoint, "4");
    LOAD_SAMPLE("stage4c");
    LogCapture log;
    // Frames 0 to 70 at 25 a second, then 10 a second far from the camera: past 260 after
    // about 22 s.
    run(15);
    EXPECT_EQ(stage->route.currentCheckpoint, 4);
    run(20);
    EXPECT_EQ(stage->route.currentCheckpoint, 5);
    EXPECT_FALSE(log.contains("bulldozer snapped"));
}

TEST_F(StageScripts, TheDiscoBlinksItsLampsAndTheStrobeTakesOver) {
    SwitchOverride checkpoint(Switch::Checkpoint, "1");
    LOAD_SAMPLE("stage2b");
    // Which of the stage's lights are switched on: the lamps are lights 1 to 4, the strobe 5.
    const std::vector<uint8_t>& on = stage->lighting.lightSwitches;
    ASSERT_GE(on.size(), 6u);
    // Lamps 3 and 4 of the list (lights 3 and 4) blink every 0.3 s; the strobe is off.
    int changes = 0;
    uint8_t was = on[3];
    for (int i = 0; i < 400; ++i) {
        stage->update(0.0125f, 1);
        if (on[3] != was) ++changes;
        was = on[3];
        EXPECT_FALSE(on[5]);
    }
    EXPECT_GE(changes, 12);
    LogCapture log;
    for (int i = 0; i < 2000 && !log.contains("stage2b: strobe"); ++i) stage->update(0.0125f, 1);
    ASSERT_TRUE(log.contains("stage2b: strobe"));
    int flashes = 0;
    uint8_t strobe = on[5];
    for (int i = 0; i < 320; ++i) {
        stage->update(0.0125f, 1);
        if (on[5] && !strobe) ++flashes;
        strobe = on[5];
        for (size_t k = 1; k <= 4; ++k) EXPECT_FALSE(on[k]);
    }
    // Five seconds of 0.05 s on and 0.15 s off, four of them here.
    EXPECT_GE(flashes, 18);
    EXPECT_LE(flashes, 22);
}

} // namespace

namespace {

// The last boss's section on a small stage: three plain kinds and the boss, a wave
// checkpoint whose spawn entries name no kind (so that only the waves bring anyone in) and
// the boss's checkpoint as the fourth.
json reinforcementStage() {
    json places = json::array();
    for (int i = 0; i < 3; ++i) places.push_back({{"type", 9}, {"pos", {-2 + 2 * i, 0, 6}}, {"life", 10}});
    json checkpoints = json::array();
    for (int k = 0; k < 4; ++k) {
        json c = checkpointAt(0, {{"never", true}});
        c["enemies"] = places;
        checkpoints.push_back(c);
    }
    json s = basicStage(checkpoints);
    s["script"] = "stage6b";
    s["enemies"] = {"billy", "bob", "brush", "mrdrug"};
    s["boss"] = {{"checkpoint", 3}, {"type", 3}, {"director", "script"}};
    s["camera"]["keys"].push_back({{"start", {0, 3, 24}}, {"end", {0, 3, 34}}});
    return s;
}

class Reinforcements : public StageScripts {
protected:
    // Steps until the game phase, then for the seconds given.
    void playFor(float seconds) {
        runUntil([&] { return stage->phase == StagePhase::Game; }, 20000);
        run(seconds);
    }
};

TEST_F(Reinforcements, WavesEveryTwentySecondsSizedByThePlayersAndThoseStanding) {
    ASSERT_TRUE(makeStage(reinforcementStage()));
    StandInBoss boss(stage->world);
    boss.framed = true;
    stage->spawning.boss = &boss;
    playFor(19.9f);
    EXPECT_EQ(stage->liveEnemies(), 0);
    // One hero, none standing: 2 - 0 + 1 = 3 rounds over three entries: entries 1 and 2
    // come in, the third round only draws.
    run(0.2f);
    ASSERT_EQ(stage->liveEnemies(), 2);
    EXPECT_FLOAT_EQ(enemies[0]->position.x, 0);
    EXPECT_FLOAT_EQ(enemies[1]->position.x, 2);
    for (const FakeEnemy* e : enemies)
        EXPECT_TRUE(e->characterName == "billy" || e->characterName == "bob" || e->characterName == "brush")
            << e->characterName;
    // Two standing: 2 - 2 + 1 = 1, from entry 1.
    run(20);
    ASSERT_EQ(stage->liveEnemies(), 3);
    EXPECT_FLOAT_EQ(enemies[2]->position.x, 0);
    // Three standing: none.
    run(20);
    EXPECT_EQ(stage->liveEnemies(), 3);
}

TEST_F(Reinforcements, TheFallenBossesCheckpointKnocksDownTheRestThenEnds) {
    SwitchOverride checkpoint(Switch::Checkpoint, "3");
    ASSERT_TRUE(makeStage(reinforcementStage()));
    StandInBoss boss(stage->world);
    boss.framed = true;
    stage->spawning.boss = &boss;
    playFor(20.2f);
    ASSERT_EQ(stage->liveEnemies(), 2);
    boss.framed = false; // defeated
    run(0.0125f);
    for (const FakeEnemy* e : enemies) {
        EXPECT_LE(e->life, 0);
        EXPECT_TRUE(e->stageKill);
    }
    EXPECT_NE(stage->phase, StagePhase::End);
    // With one enemy left on the stage (the boss himself) the stage ends.
    stage->world.enemies.resize(1);
    LogCapture log;
    run(0.0125f);
    EXPECT_EQ(stage->phase, StagePhase::End);
    EXPECT_TRUE(log.contains("stage6b: Mr Drug defeated, end"));
}

TEST_F(Reinforcements, TheCameraLiftComesWithTheBossesCheckpointWhateverTheMusicVolume) {
    for (int volume : {0, 10}) {
        SCOPED_TRACE(volume);
        settings.musicVolume = volume;
        SwitchOverride checkpoint(Switch::Checkpoint, "3");
        ASSERT_TRUE(makeStage(reinforcementStage()));
        Vec3 target{0, 1, 0};
        stage->script->adjustCameraTarget(*stage, target);
        EXPECT_FLOAT_EQ(target.y, 4);
        run(3.2f);
        target = {0, 1, 0};
        stage->script->adjustCameraTarget(*stage, target);
        EXPECT_FLOAT_EQ(target.y, 1);
        stage.reset();
    }
}

} // namespace
