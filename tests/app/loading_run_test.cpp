// The loading screen, the waits after loading and the moves page in whole runs of
// GameApp::run, with a test pipeline that draws loading screens.
#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include <stb/stb_image.h>

#include "app/app_run.h"
#include "app/loading_screen.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

// Draws loading screens; a new stage takes ten preparation steps.
PipelineTraits loadingPipeline(int steps = 10, int stepMs = 30) {
    return {"drawer", false, true, {0.2f, 0.2f, 0.2f, 1}, steps, stepMs};
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    bool ok() const { return width > 0; }
    // How many pixels in the rectangle (picture coordinates, top row 0) are brighter than
    // the threshold in some channel.
    int litIn(int x0, int y0, int x1, int y1, int threshold = 60) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
                const unsigned char* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                n += p[0] > threshold || p[1] > threshold || p[2] > threshold;
            }
        return n;
    }
};
Picture readPicture(const fs::path& file) {
    Picture p;
    int n = 0;
    unsigned char* data = stbi_load(file.string().c_str(), &p.width, &p.height, &n, 4);
    if (!data) return {};
    p.rgba.assign(data, data + size_t(p.width) * size_t(p.height) * 4);
    stbi_image_free(data);
    return p;
}

// The number that the pattern's group catches in the first line that mentions the text;
// -1 when there is none.
double numberIn(const LogCapture& log, const std::string& text, const char* pattern) {
    for (const auto& line : log.lines()) {
        if (line.find(text) == std::string::npos) continue;
        std::smatch m;
        if (std::regex_search(line, m, std::regex(pattern))) return std::stod(m[1]);
    }
    return -1;
}

class LoadingRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "GameApp runs need a display (./check starts Xvfb)";
        script->lobbyFrames = 2;
        script->lobbyNext = "stage";
        script->quitAfter = 2;
        loadingtest::forgetRunState(); // the turns switch is read once per process
    }
    int run(const PipelineTraits& traits, const AppConfig* custom = nullptr) {
        AppConfig config = custom ? *custom : testConfig(journal, {traits}, script);
        fs::path settings = writeSettings(dir, traits.name, R"({"windowWidth": 640, "windowHeight": 480})");
        return runApp(config, {"--settings", settings.string(), "--state", "lobby"});
    }
    std::shared_ptr<StateScript> script = std::make_shared<StateScript>();
    RunJournal journal;
    TempDir dir;
    ScopedEnv audio{"SDL_AUDIODRIVER", std::string("dummy")};
};

} // namespace

// A demo run into the stage before which the moves page shows: the bar fills while the
// stage loads, then the prompt blinks until a key, then the moves page until a key.
TEST_F(LoadingRun, ShotsOfTheBarThePromptAndTheMovesPage) {
    AppConfig config = testConfig(journal, {loadingPipeline()}, script);
    config.edition.demo = true;
    config.edition.movesBefore = "stage1";
    const fs::path shots = dir / "shots" / "load.png";
    fs::create_directories(shots.parent_path());
    ScopedEnv shot("VORN_LOADING_SHOT", shots.string() + "@0.25,prompt1,page0.5");
    // Each poll of a wait is one input update, 5 ms or more apart: the first key comes
    // 1.5 s or more into the prompt, the second as long into the moves page.
    ScopedEnv keys("VORN_KEYS", std::string("300:Return:3,600:Return:3"));
    LogCapture log;
    ASSERT_EQ(run(loadingPipeline(), &config), 0);

    EXPECT_TRUE(log.contains("[info ] loading screen: its GL context in "));
    EXPECT_TRUE(linesInOrder(log.lines(),
                             {
                                 "test: enter stage",
                                 "loading shot 0: " + (dir / "shots" / "load_0.png").string() + " at ",
                                 "loading: done, waiting for a key (chapter 0)",
                                 "loading shot 1: " + (dir / "shots" / "load_1.png").string() + " at 100 %",
                                 "loading: a key after",
                                 "moves: page moves_en.png (",
                                 "moves: shown, waiting for a key",
                                 "loading shot 2: " + (dir / "shots" / "load_2.png").string() + " of the page at 0.5",
                                 "moves: a key after",
                                 "loading screen: ",
                             }));
    const double barPercent = numberIn(log, "loading shot 0:", " at ([0-9]+) %");
    EXPECT_GE(barPercent, 25);
    EXPECT_LE(barPercent, 50);
    EXPECT_GE(numberIn(log, "loading: a key after", "after ([0-9]+) ms"), 1000);
    EXPECT_GE(numberIn(log, "moves: a key after", "after ([0-9]+) ms"), 600);
    EXPECT_EQ(journal.count("render drawer"), 3); // the lobby's frame, then two of the stage

    // The bar: filled from its left end to about a quarter; the prompt: a line of text over
    // the full bar; the page: the picture over the whole window.
    const Picture bar = readPicture(dir / "shots" / "load_0.png");
    const Picture prompt = readPicture(dir / "shots" / "load_1.png");
    const Picture page = readPicture(dir / "shots" / "load_2.png");
    ASSERT_TRUE(bar.ok() && prompt.ok() && page.ok());
    EXPECT_EQ(bar.width, 640);
    // Virtual (200..440, 400..412) is the same in pixels at 640 x 480; the label's line
    // ends at 376.
    EXPECT_GT(bar.litIn(202, 402, 250, 410), 300);    // filled at its left end
    EXPECT_EQ(bar.litIn(300, 403, 430, 409), 0);      // empty beyond a quarter
    EXPECT_EQ(bar.litIn(0, 0, 640, 360), 0);          // nothing above the label
    EXPECT_GT(prompt.litIn(402, 403, 438, 409), 150); // full to its right end
    EXPECT_GT(prompt.litIn(150, 362, 490, 378), 100); // the prompt's line above it
    EXPECT_GT(page.litIn(0, 0, 640, 380), 640 * 380 / 2);
}

TEST_F(LoadingRun, InTurnsTheFramesNeverOverlapThePreparationSteps) {
    // Asked for by the switch, the frames take turns with the preparation steps; on llvmpipe,
    // whose contexts must never work at once, with the rest of the load's work too, and the
    // loader has no context of its own.
    struct Case {
        const char* renderer;
        const char* setting; // VORN_LOADING_TURNS, null: unset
        const char* line;
        bool strict;
    };
    const Case cases[] = {
        {"a test renderer", "1", "[info ] loading screen: the GPU in turns with the load (VORN_LOADING_TURNS=1)",
         false},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", nullptr,
         "[info ] loading screen: the GPU in strict turns with the load (llvmpipe's contexts must never work at once)",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderer);
        loadingtest::forgetRunState();
        loadingtest::pretendRenderer(c.renderer);
        RunJournal caseJournal;
        AppConfig config = testConfig(caseJournal, {loadingPipeline(10, 20)}, script);
        std::optional<ScopedEnv> turns;
        if (c.setting) turns.emplace("VORN_LOADING_TURNS", std::string(c.setting));
        ScopedEnv noWait("VORN_LOAD_WAIT", std::string("0"));
        LogCapture log;
        ASSERT_EQ(run(loadingPipeline(10, 20), &config), 0);
        loadingtest::pretendRenderer("");
        EXPECT_TRUE(log.contains(c.line)) << log.all();
        EXPECT_TRUE(std::regex_search(
            log.all(), std::regex(R"(loading screen: \d+ frames drawn, the load's GPU work in 10 turns between them)")));
        EXPECT_FALSE(log.contains("loading: done, waiting for a key"));
        EXPECT_EQ(log.contains("no GL context of its own (llvmpipe's contexts must never work at once)"), c.strict);

        bool inStep = false, inFrame = false, inLoadWork = false;
        int framesBetweenSteps = 0, steps = 0, loadWorks = 0, framesInLoadWork = 0, framesBetweenLoadWorks = 0;
        for (const auto& e : caseJournal.events()) {
            if (e == "step begin") {
                EXPECT_FALSE(inFrame) << "a preparation step began during a loading frame";
                inStep = true;
                ++steps;
            } else if (e == "step end") {
                inStep = false;
            } else if (e == "load work begin") {
                if (inFrame) ++framesInLoadWork;
                inLoadWork = true;
                ++loadWorks;
            } else if (e == "load work end") {
                inLoadWork = false;
            } else if (e == "frame begin") {
                EXPECT_FALSE(inStep) << "a loading frame began during a preparation step";
                if (inLoadWork) ++framesInLoadWork;
                inFrame = true;
                if (steps > 0 && steps < 10) ++framesBetweenSteps;
                if (loadWorks > 0 && loadWorks < script->loadReports && steps == 0) ++framesBetweenLoadWorks;
            } else if (e == "frame end") {
                inFrame = false;
            }
        }
        EXPECT_EQ(steps, 10);
        // After each step the main thread waits for the frame the thread was waiting to draw.
        EXPECT_GE(framesBetweenSteps, 5);
        if (c.strict) {
            // The state's own load work too: the frames come only between its reports.
            EXPECT_EQ(framesInLoadWork, 0);
            EXPECT_GE(framesBetweenLoadWorks, 3);
        }
    }
}

TEST_F(LoadingRun, APipelineWithoutLoadingScreensLoadsWithoutOne) {
    PipelineTraits plain{"plain", false, false, {0.2f, 0.2f, 0.2f, 1}, 3, 5};
    LogCapture log;
    ASSERT_EQ(run(plain), 0);
    EXPECT_FALSE(log.contains("loading screen:"));
    EXPECT_FALSE(log.contains("loading: done"));
    EXPECT_EQ(journal.count("step begin"), 3);
    EXPECT_EQ(journal.countPrefix("frame"), 0);
}

TEST_F(LoadingRun, AStageOutsideTheStoryIsNotAwaited) {
    script->stageId = "playroom"; // no chapter
    LogCapture log;
    ASSERT_EQ(run(loadingPipeline(3, 10)), 0);
    EXPECT_TRUE(log.contains("loading screen: "));
    EXPECT_FALSE(log.contains("loading: done"));
}

TEST_F(LoadingRun, TheLoadGoesOnWhenTheLoadingScreenIsOff) {
    ScopedEnv off("VORN_LOADING_THREAD_OFF", std::string("1"));
    LogCapture log;
    ASSERT_EQ(run(loadingPipeline(4, 5)), 0);
    EXPECT_EQ(log.count("[info ] loading screen: off (VORN_LOADING_THREAD_OFF)"), 1);
    EXPECT_EQ(journal.count("step begin"), 4);
    EXPECT_FALSE(log.contains("loading: done"));
    EXPECT_EQ(journal.countPrefix("frame"), 0);
}
