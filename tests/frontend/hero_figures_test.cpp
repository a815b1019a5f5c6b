// The selection's hero figures on the generated hero model, without a window: the guard
// clip's loops, the cross-fade into the selected clip, the mouth, the clip times read from
// the raw file, and the skins a hero has.
#include "frontend/hero_figures.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/core/asset_locator.h"
#include "app/game/game_context.h"
#include "scene/model.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::frontend;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

// One frame at 60 frames a second. Clip times advance in these steps, so the tests that catch a
// clip at its end allow an error of one frame.
constexpr float kDt = 1.0f / 60;

// The remaster's generated hero, read without a GL context.
std::unique_ptr<scene::Model> heroModel(const std::string& name = "max") {
    const auto path = test::sampleData() / "TheVornRemastered" / "assets" / "models" / "characters" / (name + ".glb");
    auto model = std::make_unique<scene::Model>();
    scene::ModelBuffers buffers;
    // A file that cannot be read gives null, which figure() passes on, so the ASSERT_TRUE in each
    // test reports it instead of crashing.
    if (!model->readGltf(path, buffers)) return nullptr;
    return model;
}

// Gives each test its own asset folder, context and log. The context only points at the locator,
// so both live side by side in the fixture and last as long as the figures made from them.
struct Figures : ::testing::Test {
    TempDir dir;
    AssetLocator assets;
    GameContext ctx;
    LogCapture log;

    void SetUp() override {
        // The index lists no textures, so a figure falls back to a skin named after its hero, such
        // as bruce.bmp.
        dir.write("textures/index.json", R"({"textures": {}})");
        ASSERT_TRUE(assets.init(dir.path()));
        ctx.assets = &assets;
    }
    // Null stands for both a missing model and a failed setUp. The hero number must fit the model
    // given: 0 goes with max, 1 with alfred and 2 with bruce. The last argument of setUp is the
    // spot where the figure stands, x 1 and z 2.
    std::unique_ptr<HeroFigures> figure(std::unique_ptr<scene::Model> model, int hero = 0) {
        if (!model) return nullptr;
        auto f = std::make_unique<HeroFigures>();
        if (!f->setUp(ctx, std::move(model), hero, 0.3f, {1, 0, 2})) return nullptr;
        return f;
    }
};

// The w of a unit quaternion is the cosine of half the angle. The absolute value is taken because
// q and -q are the same rotation, and the clamp keeps acos from returning NaN when rounding puts w
// slightly above 1.
float angleOf(const Quat& q) { return 2 * std::acos(std::clamp(std::fabs(q.w), 0.0f, 1.0f)); }

} // namespace

TEST(FigureMouth, OpensAndClosesOverItsRampAtTheIntervalsEnds) {
    const MouthClips clips = {{"selected", {{1.0f, 1.5f}}}, {"empty", {}}};
    struct Case {
        const char* clip;
        float t, k;
    };
    // The ramp lasts 0.08 s inside each end of the interval: at 1.04 the level is 0.04 / 0.08 =
    // 0.5, and at 1.46 it is again 0.5 on the way down. Times outside the interval, a clip without
    // intervals and an unknown clip give 0.
    const Case cases[] = {
        {"selected", 1.0f, 0},  {"selected", 1.04f, 0.5f}, {"selected", 1.08f, 1}, {"selected", 1.25f, 1},
        {"selected", 1.42f, 1}, {"selected", 1.46f, 0.5f}, {"selected", 1.5f, 0},  {"selected", 0.5f, 0},
        {"selected", 2.0f, 0},  {"guard", 1.25f, 0},       {"empty", 1.25f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clip << " at " << c.t);
        EXPECT_NEAR(mouthLevel(clips, c.clip, c.t), c.k, 1e-4f);
    }
}

TEST_F(Figures, TheGuardClipLoopsSixTimesThenRunsOnToItsHitTime) {
    auto f = figure(heroModel());
    ASSERT_TRUE(f) << log.all();
    ASSERT_GE(f->guard().animation, 0);
    // The folder has no gamedata for the hero, so these are the built-in times.
    EXPECT_FLOAT_EQ(f->guard().end, 0.833f);
    EXPECT_FLOAT_EQ(f->guard().hitTime, 6.667f);
    std::vector<float> peaks; // the latest time before each return to the start
    float last = f->guard().time;
    // Eight returns take six loops of 0.833 s, one run of 6.667 s and one more loop, about 12.5 s
    // in all. The limit of 20 s only ends the test if the clip stops returning.
    for (int i = 0; i < 60 * 20 && peaks.size() < 8; ++i) {
        f->animate(kDt);
        // The time falls only when the clip starts over, so the value from the frame before is the
        // peak, at most about one frame short of the real end.
        if (f->guard().time < last) peaks.push_back(last);
        last = f->guard().time;
    }
    ASSERT_EQ(peaks.size(), 8u);
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(peaks[i], 0.833f, kDt + 1e-3f) << "loop " << i;
    EXPECT_NEAR(peaks[6], 6.667f, kDt + 1e-3f) << "the long run after six loops";
    EXPECT_NEAR(peaks[7], 0.833f, kDt + 1e-3f) << "and the count starts again";
}

TEST_F(Figures, SelectingCrossFadesIntoTheSelectedClipWithThePelvisKeptInPlace) {
    auto f = figure(heroModel());
    ASSERT_TRUE(f);
    ASSERT_GE(f->selectedClip().animation, 0);
    // Twenty frames are 0.33 s, inside the first loop of 0.833 s, so the fade starts from a moving
    // pose and not from the clip's start.
    for (int i = 0; i < 20; ++i) f->animate(kDt); // mid-loop
    const Vec3 before = f->pelvisPosition();
    f->select(ctx);
    EXPECT_TRUE(f->selected());
    EXPECT_FLOAT_EQ(f->blend(), 0);
    // Read before any animate call: selecting by itself must not make the figure jump sideways.
    // The height is not compared.
    const Vec3 after = f->pelvisPosition();
    EXPECT_NEAR(after.x, before.x, 1e-4f);
    EXPECT_NEAR(after.z, before.z, 1e-4f);
    const float guardAt = f->guard().time;
    // Fifteen frames are 0.25 s and give a blend of 0.5, so the whole fade takes 0.5 s and the
    // next fifteen frames complete it.
    for (int i = 0; i < 15; ++i) f->animate(kDt);
    EXPECT_NEAR(f->blend(), 0.5f, 1e-4f) << "half way after a quarter of a second";
    for (int i = 0; i < 15; ++i) f->animate(kDt);
    EXPECT_FLOAT_EQ(f->blend(), 1);
    EXPECT_FLOAT_EQ(f->guard().time, guardAt) << "the guard clip stands while the selected one plays";
    // Two more seconds carry the clip to its end. It then stays there instead of looping like the
    // guard clip, which the extra frame below confirms.
    for (int i = 0; i < 120; ++i) f->animate(kDt);
    EXPECT_NEAR(f->selectedClip().time, f->selectedClip().end, kDt) << "the selected clip holds at its end";
    const float held = f->selectedClip().time;
    f->animate(kDt);
    EXPECT_FLOAT_EQ(f->selectedClip().time, held);
}

TEST_F(Figures, TheJawMovesWithTheSelectedLineAndNotWithoutAJawNode) {
    auto f = figure(heroModel());
    ASSERT_TRUE(f);
    ASSERT_GE(f->jaw(), 0) << "the remaster's hero has mouth data";
    f->select(ctx);
    float widest = 0;
    // The mouth opens only for parts of the line, so the widest angle over 1.5 s is kept rather
    // than the one at a fixed frame.
    for (int i = 0; i < 90; ++i) {
        f->animate(kDt);
        widest = std::max(widest, angleOf(f->pose().rotations[size_t(f->jaw())]));
    }
    EXPECT_NEAR(widest, 0.35f, 0.01f) << "the mouth opens to its angle during the line";

    auto model = heroModel();
    ASSERT_TRUE(model);
    const int jaw = model->findNode("BIP01 JAW");
    ASSERT_GE(jaw, 0);
    // Renaming makes the figure's search for its jaw fail, but the node keeps its index. The test
    // can therefore still watch the rotation at that index, which it looked up before the model
    // was moved away.
    model->nodes[size_t(jaw)].name = "BIP01 CHIN";
    auto mute = figure(std::move(model));
    ASSERT_TRUE(mute);
    EXPECT_EQ(mute->jaw(), -1);
    // Taken before select, as the pose that the node has to keep through the whole line.
    const Quat rest = mute->pose().rotations[size_t(jaw)];
    mute->select(ctx);
    for (int i = 0; i < 90; ++i) {
        mute->animate(kDt);
        EXPECT_NEAR(angleOf(mute->pose().rotations[size_t(jaw)]), angleOf(rest), 1e-4f);
    }
}

TEST_F(Figures, TheRawFileSetsTheClipTimesAndABrokenOneKeepsTheDefaults) {
    // Written before the figure is made, since setUp reads it. The file carries the display name
    // Alfred while the model is called alfred. Entry 0 sets the guard clip and entry 38 the
    // selected one; entry 7 and the entry without an index change neither. The guard entry names
    // no start, so its start stays 0.
    dir.write("gamedata/raw/characters/Alfred.raw.json",
              R"({"anims": [{"index": 0, "end": 0.5, "hitTime": 2}, {"index": 38, "start": 0.1, "end": 1.2},
                            {"index": 7, "end": 9}, {"end": 9}]})");
    auto f = figure(heroModel("alfred"), 1);
    ASSERT_TRUE(f);
    EXPECT_FLOAT_EQ(f->guard().start, 0);
    EXPECT_FLOAT_EQ(f->guard().end, 0.5f);
    EXPECT_FLOAT_EQ(f->guard().hitTime, 2);
    EXPECT_FLOAT_EQ(f->selectedClip().start, 0.1f);
    EXPECT_FLOAT_EQ(f->selectedClip().end, 1.2f);
    // The clip's time begins at the start read from the file, not at 0.
    EXPECT_FLOAT_EQ(f->selectedClip().time, 0.1f);

    // A text where a number belongs makes the file unreadable. The new figure gets the default
    // 0.833, not the 0.5 read for the one before.
    dir.write("gamedata/raw/characters/Alfred.raw.json", R"({"anims": [{"index": 0, "end": "long"}]})");
    f = figure(heroModel("alfred"), 1);
    ASSERT_TRUE(f);
    EXPECT_TRUE(log.contains("frontend: Alfred gamedata unreadable (")) << log.all();
    EXPECT_FLOAT_EQ(f->guard().end, 0.833f);

    // A pipe that nobody writes to is refused at once and said; the defaults stay.
    std::filesystem::remove(dir / "gamedata/raw/characters/Alfred.raw.json");
    // The old file had to go first, because mkfifo fails on an existing path. Opening a pipe for
    // reading normally waits for a writer, so without a check of the file type this test would
    // hang.
    ASSERT_EQ(::mkfifo((dir / "gamedata/raw/characters/Alfred.raw.json").c_str(), 0644), 0);
    f = figure(heroModel("alfred"), 1);
    ASSERT_TRUE(f);
    // The log still holds the message of the broken file above, so the full reason is compared
    // here.
    EXPECT_TRUE(log.contains("frontend: Alfred gamedata unreadable (cannot be read (not a regular file))"))
        << log.all();
    EXPECT_FLOAT_EQ(f->guard().end, 0.833f);
}

TEST_F(Figures, AFigureStandsWithItsPelvisOverItsSpotAndItsFootOnTheLift) {
    auto f = figure(heroModel("bruce"), 2);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->skin(), "bruce.bmp");
    const Vec3 p = f->pelvisPosition();
    // x and z are those of the spot passed in by figure().
    EXPECT_NEAR(p.x, 1, 1e-4f);
    EXPECT_NEAR(p.z, 2, 1e-4f);
    const int foot = f->model().findNode("BIP01 L FOOT");
    ASSERT_GE(foot, 0);
    // Element 13 is the height in the node's world matrix.
    EXPECT_NEAR(f->pose().world[size_t(foot)][13], 0.1f, 1e-4f) << "Bruce's figure lift";
}

TEST(SelectionSkins, AreTheHerosBmpTexturesWithoutItsIntroPicture) {
    TempDir dir;
    // A skin starts with the hero's name and ends in .bmp. This leaves out max_eyes.tga and
    // maxine.png by their endings, alfred.bmp by its hero, and maxintro.bmp as the intro picture.
    dir.write("textures/index.json", R"({"textures": {
        "max.bmp": {"png": "max.png"}, "maxintro.bmp": {"png": "a.png"}, "max_eyes.tga": {"png": "b.png"},
        "max2.bmp": {"png": "c.png"}, "maxine.png": {"png": "d.png"}, "alfred.bmp": {"png": "e.png"}}})");
    AssetLocator assets;
    ASSERT_TRUE(assets.init(dir.path()));
    SelectionPictures max;
    max.load(assets, "max");
    EXPECT_EQ(max.names(), (std::vector<std::string>{"max.bmp", "max2.bmp"}));
    // The list starts at its first name, max.bmp. next() moves on and returns the new name,
    // wrapping after the last; previous() wraps from the first to the last.
    EXPECT_EQ(max.next(), "max2.bmp");
    EXPECT_EQ(max.next(), "max.bmp");
    EXPECT_EQ(max.previous(), "max2.bmp");
    EXPECT_EQ(max.previous(), "max.bmp");
    SelectionPictures lisa;
    lisa.load(assets, "lisa");
    EXPECT_EQ(lisa.names(), (std::vector<std::string>{"lisa.bmp"})) << "a hero without textures wears its name";
    EXPECT_EQ(lisa.next(), "lisa.bmp");

    dir.write("textures/index.json",
              R"({"textures": {"max.bmp": {"png": "a.png"}, "maxintro.bmp": {"png": "b.png"}}})");
    AssetLocator only;
    ASSERT_TRUE(only.init(dir.path()));
    // Loading again replaces the earlier list, so max2.bmp is gone.
    max.load(only, "max");
    EXPECT_EQ(max.names(), (std::vector<std::string>{"max.bmp"})) << "the intro picture is never a skin";
}

TEST_F(Figures, TheMouthTraceLogsEachPassOfASelectedFigure) {
    vorn::test::ScopedEnv trace("VORN_TRACE_MOUTH", "1");
    auto f = figure(heroModel());
    ASSERT_TRUE(f);
    f->animate(kDt);
    EXPECT_FALSE(log.contains("selection mouth")) << "not before it is chosen";
    f->select(ctx);
    // One line is written for each animate call after the selection. The first shows the clip time
    // after a single frame, 1/60 s, printed as 0.017.
    for (int i = 0; i < 3; ++i) f->animate(kDt);
    EXPECT_EQ(log.count("selection mouth max t "), 3);
    EXPECT_TRUE(log.contains("selection mouth max t 0.017 k ")) << log.all();
}
