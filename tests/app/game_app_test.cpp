// Whole runs of GameApp::run on a display (Xvfb), with test pipelines and states.
#include "app/game_app.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <stb/stb_image.h>

#include <nlohmann/json.hpp>

#include "app/app_run.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/run_game.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

PipelineTraits alpha() { return {"alpha", false, false, {0.8f, 0.1f, 0.1f, 1}}; }
PipelineTraits beta() { return {"beta", true, false, {0.1f, 0.1f, 0.8f, 1}}; }

struct Rgb {
    int r = -1, g = -1, b = -1;
};
// The pixel at the picture's centre; -1s when the file cannot be read.
Rgb centrePixel(const fs::path& file) {
    int w = 0, h = 0, n = 0;
    unsigned char* p = stbi_load(file.string().c_str(), &w, &h, &n, 4);
    if (!p) return {};
    const unsigned char* c = p + (size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4;
    Rgb out{c[0], c[1], c[2]};
    stbi_image_free(p);
    return out;
}
bool reddish(Rgb c) { return c.r > 150 && c.b < 60; }
bool bluish(Rgb c) { return c.b > 150 && c.r < 60; }

nlohmann::json readJson(const fs::path& file) { return nlohmann::json::parse(readFile(file)); }

class GameAppRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "GameApp runs need a display (./check starts Xvfb)";
    }
    std::shared_ptr<StateScript> script = std::make_shared<StateScript>();
    RunJournal journal;
    TempDir dir;
    ScopedEnv audio{"SDL_AUDIODRIVER", std::string("dummy")};
    ScopedEnv appdata{"APPDATA", dir.path().string()};
};

} // namespace

TEST_F(GameAppRun, StartsUpInItsOrderAndShutsDownInReverse) {
    script->quitAfter = 5;
    AppConfig config = testConfig(journal, {alpha(), beta()}, script);
    config.update = {"VornTest", "https://updates.example/", {std::string(64, '0')}};
    config.stats.endpoint = "https://stats.example/";
    config.stats.siteId = "test";
    config.edition.demo = true;
    config.edition.bruce = config.edition.lisa = false;
    config.edition.movesBefore = "stage1";
    config.gameplay = remasterGameplay();
    // A statistics server on this PC that is not there: the events wait for the next start.
    SwitchOverride statsUrl(Switch::StatsUrl, "http://127.0.0.1:1/api/send");
    fs::path settings = writeSettings(dir, "alpha");
    LogCapture log;
    ASSERT_EQ(runApp(config, {"--settings", settings.string(), "--state", "steady"}), 0);

    EXPECT_TRUE(
        linesInOrder(log.lines(), {
                                      "font: panels1.tga in proportion",
                                      "assets: ",
                                      "OpenGL 4.5", // the window and its context (4.6 is not on offer here)
                                      "loader: ",
                                      "render pipeline: alpha",
                                      "audio: SDL2",
                                      "localization: en",
                                      "update: off (not an install",
                                      "stats: http://127.0.0.1:1/api/send on",
                                      "demo: heroes MA--, 4 players, network on, ends after -, moves before stage1",
                                      "gameplay changes:",
                                      "test: enter steady",
                                      // shutdown
                                      "frame time: 5 frames",
                                      "test: exit steady",
                                      "test: state steady destroyed",
                                      "test: pipeline alpha destroyed",
                                  }));
    EXPECT_EQ(log.count("[debug] window: no OpenGL 4.6 core context"), 1);
    EXPECT_EQ(journal.count("exit steady"), 1);
    EXPECT_EQ(journal.count("render alpha"), 5);
}

TEST_F(GameAppRun, AStateTheFlowCannotMakeEndsTheRunWithItsError) {
    script->lobbyFrames = 3;
    script->lobbyAsksTheFlow = true;
    script->lobbyNext = "nosuch";
    AppConfig config = testConfig(journal, {alpha()}, script);
    fs::path settings = writeSettings(dir, "alpha");
    LogCapture log;
    EXPECT_EQ(runApp(config, {"--settings", settings.string(), "--state", "lobby"}), 1);
    EXPECT_TRUE(log.contains("[ERROR] state 'nosuch' cannot be made"));
    EXPECT_EQ(journal.count("update lobby"), 3) << "the run ends in the frame that asked";
    EXPECT_EQ(journal.count("exit lobby"), 1) << "and shuts down as usual";
    EXPECT_TRUE(std::filesystem::exists(settings));

    // A successor the table knows is made and entered by name.
    RunJournal second;
    script->lobbyNext = "steady";
    script->quitAfter = 2;
    AppConfig known = testConfig(second, {alpha()}, script);
    EXPECT_EQ(runApp(known, {"--settings", settings.string(), "--state", "lobby"}), 0);
    EXPECT_EQ(second.count("enter steady"), 1);
}

TEST_F(GameAppRun, AStateSwitchFrameDrawsNothingAndIsNotCounted) {
    script->lobbyFrames = 5; // the lobby asks for "steady" in its fifth update
    AppConfig config = testConfig(journal, {alpha()}, script);
    fs::path settings = writeSettings(dir, "alpha");
    LogCapture log;
    ASSERT_EQ(runApp(config, {"--settings", settings.string(), "--state", "lobby", "--screenshot",
                              (dir / "end.png").string(), "30"}),
              0);
    EXPECT_EQ(journal.count("update lobby"), 5);
    EXPECT_EQ(journal.count("draw lobby"), 4); // not in the frame of the switch
    EXPECT_EQ(journal.count("render alpha"), 30);
    EXPECT_EQ(journal.count("update steady"), 26); // 30 counted frames, 31 updates in all
    EXPECT_EQ(journal.count("draw steady"), 26);
    EXPECT_TRUE(log.contains("[info ] state -> steady"));
    // The last frame ends at its screenshot, before its cap and present: its time is not
    // known and it stays out of the summary.
    EXPECT_TRUE(log.contains("frame time: 29 frames"));
    // The old state leaves before the new one enters, and it is gone at the switch.
    const int exitLobby = journal.find("exit lobby");
    ASSERT_GE(exitLobby, 0);
    EXPECT_EQ(journal.find("destroy lobby"), exitLobby + 1);
    EXPECT_EQ(journal.find("enter steady"), exitLobby + 2);
    EXPECT_EQ(journal.find("draw lobby", exitLobby), -1);
}

TEST_F(GameAppRun, PipelineCycleAndScriptedScreenshots) {
    AppConfig config = testConfig(journal, {alpha(), beta()}, script);
    fs::path settings = writeSettings(dir, "alpha");
    ScopedEnv cycle("VORN_PIPELINE_CYCLE", std::string("10"));
    fs::path shots = dir / "shots";
    fs::create_directories(shots);
    LogCapture log;
    ASSERT_EQ(runApp(config, {"--settings", settings.string(), "--state", "steady", "--screenshot",
                              (shots / "a.png").string(), "10,20,30"}),
              0);

    // Frames 1-10 alpha, 11-20 beta, 21-30 alpha, and the run ends after frame 30.
    std::vector<std::string> renders;
    for (const auto& e : journal.events())
        if (e.rfind("render ", 0) == 0) renders.push_back(e);
    ASSERT_EQ(renders.size(), 30u);
    for (size_t i = 0; i < renders.size(); ++i)
        EXPECT_EQ(renders[i], (i >= 10 && i < 20) ? "render beta" : "render alpha") << "frame " << i + 1;

    // The next pipeline is made and initialised while the old one exists.
    const int release = journal.find("release alpha");
    ASSERT_GE(release, 0);
    EXPECT_LT(release, journal.find("init beta"));
    EXPECT_LT(journal.find("init beta"), journal.find("destroy alpha"));

    EXPECT_TRUE(reddish(centrePixel(shots / "a_10.png")));
    EXPECT_TRUE(bluish(centrePixel(shots / "a_20.png")));
    EXPECT_TRUE(reddish(centrePixel(shots / "a.png")));
    EXPECT_FALSE(fs::exists(shots / "a_30.png"));
    EXPECT_TRUE(log.contains("[info ] screenshot " + (shots / "a_10.png").string()));
    // The player ended with alpha: the file says so.
    EXPECT_EQ(readJson(settings)["renderPipeline"], "alpha");
}

TEST_F(GameAppRun, QuitOnAStateEntered) {
    AppConfig config = testConfig(journal, {alpha()}, script);
    fs::path settings = writeSettings(dir, "alpha");
    ScopedEnv quitOn("VORN_QUIT_ON", std::string("stage@2,steady"));
    LogCapture log;
    ASSERT_EQ(runApp(config, {"--settings", settings.string(), "--state", "lobby"}), 0);
    EXPECT_TRUE(log.contains("[info ] VORN_QUIT_ON: quitting on state steady (#1)"));
    EXPECT_EQ(journal.count("enter steady"), 1);
    EXPECT_EQ(journal.count("update steady"), 0);
    EXPECT_EQ(journal.count("exit steady"), 1);
    EXPECT_EQ(journal.count("render alpha"), 2); // the lobby's first two frames
}

TEST_F(GameAppRun, TheSettingsKeepWhatOnlyTheCommandLineAndAWindowedStateAsked) {
    script->quitAfter = 3;
    script->musicVolume = 4; // a change of the player's during the run reaches the file
    AppConfig config = testConfig(journal, {alpha(), beta()}, script);
    config.windowedStates = {"ste"};
    fs::path settings = writeSettings(dir, "beta", R"({"fullscreen": true, "musicVolume": 9})");
    LogCapture log;
    ASSERT_EQ(runApp(config, {"--settings", settings.string(), "--state", "steady", "--pipeline", "alpha"}), 0);
    EXPECT_TRUE(log.contains("[info ] window: steady runs in a window (AppConfig::windowedStates)"));
    EXPECT_FALSE(log.contains("fullscreen at the desktop"));
    EXPECT_EQ(journal.count("render alpha"), 3);
    nlohmann::json written = readJson(settings);
    EXPECT_EQ(written["renderPipeline"], "beta");
    EXPECT_EQ(written["fullscreen"], true);
    EXPECT_EQ(written["musicVolume"], 4);
}

// A pipeline the build does not offer, named on the command line, stands in for the
// settings' choice for this run only: the build's first pipeline is made, with the warning,
// and the settings file keeps the player's own pipeline.
TEST_F(GameAppRun, AnUnknownPipelineOnTheCommandLineFallsBackForTheRunOnly) {
    script->quitAfter = 2;
    AppConfig config = testConfig(journal, {alpha(), beta()}, script);
    fs::path settings = writeSettings(dir, "beta");
    LogCapture log;
    ASSERT_EQ(runApp(config, {"--settings", settings.string(), "--state", "steady", "--pipeline", "nosuch"}), 0);
    EXPECT_TRUE(log.contains("[WARN ] render pipeline 'nosuch' unavailable, using 'alpha'")) << log.all();
    EXPECT_TRUE(log.contains("[info ] render pipeline: alpha"));
    EXPECT_EQ(journal.count("render beta"), 0);
    EXPECT_EQ(journal.count("render alpha"), 2);
    EXPECT_EQ(readJson(settings)["renderPipeline"], "beta");
}

TEST_F(GameAppRun, APipelineSwitchedDuringTheRunIsKeptDespiteTheCommandLine) {
    script->quitAfter = 3;
    PipelineTraits gamma{"gamma", false, false, {0.1f, 0.8f, 0.1f, 1}};
    AppConfig config = testConfig(journal, {alpha(), beta(), gamma}, script);
    fs::path settings = writeSettings(dir, "alpha");
    ScopedEnv cycle("VORN_PIPELINE_CYCLE", std::string("2"));
    ASSERT_EQ(runApp(config, {"--settings", settings.string(), "--state", "steady", "--pipeline", "beta"}), 0);
    EXPECT_EQ(journal.count("render beta"), 2);
    EXPECT_EQ(journal.count("render gamma"), 1);
    EXPECT_EQ(readJson(settings)["renderPipeline"], "gamma");
}

TEST_F(GameAppRun, AMissingSettingsFileNamedOnTheCommandLineIsWrittenAtTheEnd) {
    script->quitAfter = 1;
    AppConfig config = testConfig(journal, {alpha()}, script);
    config.firstRunDisplay = [this](Settings&, const std::vector<DisplayMode>&, DisplayMode) {
        journal.add("first run");
    };
    fs::path settings = dir / "new" / "settings.json";
    LogCapture log;
    ASSERT_EQ(runApp(config, {"--settings", settings.string(), "--state", "steady", "--windowed"}), 0);
    EXPECT_TRUE(log.contains("[info ] settings: defaults (" + settings.string() + " not found)"));
    EXPECT_EQ(journal.count("first run"), 0); // not a first run: the file was named
    EXPECT_TRUE(fs::exists(settings));
}

// The product's settings file is there but cannot be read (a folder stands in its place):
// no first run, no "not found", and nothing replaces it at shutdown.
TEST_F(GameAppRun, AnUnreadableSettingsFileIsNoFirstRunAndIsLeftAlone) {
    script->quitAfter = 1;
    AppConfig config = testConfig(journal, {alpha()}, script);
    config.firstRunDisplay = [this](Settings&, const std::vector<DisplayMode>&, DisplayMode) {
        journal.add("first run");
    };
    const fs::path productSettings = dir / config.productFolder / "settings.json";
    fs::create_directories(productSettings);
    LogCapture log;
    ASSERT_EQ(runApp(config, {"--state", "steady", "--windowed"}), 0);
    EXPECT_TRUE(
        log.contains("[WARN ] settings: " + productSettings.string() + " cannot be read (a folder, not a file)"))
        << log.all();
    EXPECT_FALSE(log.contains("not found)"));
    EXPECT_FALSE(log.contains("settings: the first run"));
    EXPECT_EQ(journal.count("first run"), 0);
    EXPECT_TRUE(log.contains("settings: " + productSettings.string() + " not written (")) << log.all();
    EXPECT_TRUE(fs::is_directory(productSettings));
}

// A first run: no settings file in the product folder (or VORN_FIRST_RUN with a named one).
// The display hook chooses from the display's modes before the window exists, the GPU hook
// after the loader, before the pipeline; a later run with the written file is no first run.
TEST_F(GameAppRun, AFirstRunAsksTheFirstRunHooksInTheirOrder) {
    script->quitAfter = 1;
    AppConfig config = testConfig(journal, {alpha()}, script);
    config.firstRunDisplay = [this](Settings& s, const std::vector<DisplayMode>& modes, DisplayMode desktop) {
        journal.add(
            fmt::format("first run display ({} modes, desktop {}x{})", modes.size(), desktop.width, desktop.height));
        s.windowWidth = 320;
        s.windowHeight = 240;
        s.vsync = false;
    };
    config.firstRunGpu = [this](Settings&) { journal.add("first run gpu"); };
    const fs::path productSettings = dir / config.productFolder / "settings.json";
    {
        LogCapture log;
        ASSERT_EQ(runApp(config, {"--state", "steady", "--windowed"}), 0);
        EXPECT_TRUE(linesInOrder(log.lines(), {"settings: defaults (" + productSettings.string() + " not found)",
                                               "settings: the first run", "loader: ", "render pipeline: alpha"}));
        EXPECT_EQ(journal.countPrefix("first run display ("), 1);
        EXPECT_NE(journal.find("first run gpu"), -1);
        EXPECT_LT(journal.find("first run gpu"), journal.find("make alpha")) << "the GPU choice comes first";
        ASSERT_TRUE(fs::exists(productSettings));
        EXPECT_EQ(readJson(productSettings)["windowWidth"], 320) << "the display hook's choice is kept";
    }
    {
        RunJournal again;
        AppConfig second = config;
        second.firstRunDisplay = [&again](Settings&, const std::vector<DisplayMode>&, DisplayMode) {
            again.add("first run");
        };
        second.firstRunGpu = [&again](Settings&) { again.add("first run"); };
        LogCapture log;
        ASSERT_EQ(runApp(second, {"--state", "steady", "--windowed"}), 0);
        EXPECT_FALSE(log.contains("settings: the first run"));
        EXPECT_EQ(again.count("first run"), 0);
    }
    {
        // A named file that does not exist is a first run only with VORN_FIRST_RUN, whatever its value.
        ScopedEnv firstRun("VORN_FIRST_RUN", std::string("0"));
        RunJournal third;
        AppConfig named = config;
        named.firstRunGpu = [&third](Settings&) { third.add("first run gpu"); };
        LogCapture log;
        ASSERT_EQ(runApp(named, {"--settings", (dir / "other.json").string(), "--state", "steady", "--windowed"}), 0);
        EXPECT_TRUE(log.contains("settings: the first run"));
        EXPECT_EQ(third.count("first run gpu"), 1);
    }
}

// The first run's GPU hook may choose the pipeline: the run starts it and the file keeps it for
// the runs after. A "--pipeline" on a first run still names that run's own, and the file still
// gets the hook's choice.
TEST_F(GameAppRun, AFirstRunsPipelineChoiceIsSavedAndTheCommandLineStillNamesTheRunsOwn) {
    script->quitAfter = 1;
    AppConfig config = testConfig(journal, {alpha(), beta()}, script);
    config.firstRunGpu = [](Settings& s) { s.renderPipeline = "beta"; };
    const fs::path productSettings = dir / config.productFolder / "settings.json";
    {
        LogCapture log;
        ASSERT_EQ(runApp(config, {"--state", "steady", "--windowed"}), 0);
        EXPECT_TRUE(log.contains("[info ] render pipeline: beta")) << log.all();
        EXPECT_EQ(readJson(productSettings)["renderPipeline"], "beta");
    }
    {
        RunJournal again;
        AppConfig second = testConfig(again, {alpha(), beta()}, script);
        LogCapture log;
        ASSERT_EQ(runApp(second, {"--state", "steady", "--windowed"}), 0);
        EXPECT_TRUE(log.contains("[info ] render pipeline: beta")) << "a later run keeps it";
    }
    fs::remove(productSettings);
    {
        LogCapture log;
        ASSERT_EQ(runApp(config, {"--state", "steady", "--windowed", "--pipeline", "alpha"}), 0);
        EXPECT_TRUE(log.contains("[info ] render pipeline: alpha")) << log.all();
        EXPECT_EQ(readJson(productSettings)["renderPipeline"], "beta");
    }
}

// The fatal start-up failures end the run with 1, saving nothing.
TEST_F(GameAppRun, FatalStartUpFailuresEndWithOne) {
    fs::path settings = dir / "unsaved.json";
    struct Case {
        const char* what;
        std::function<void(AppConfig&, std::vector<std::string>&)> arrange;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"no asset root",
         [&](AppConfig&, std::vector<std::string>& args) {
             args.insert(args.end(), {"--assets", (dir / "nothing").string()});
         },
         "[ERROR] missing "},
        {"no pipeline",
         [](AppConfig& c, std::vector<std::string>&) {
             std::vector<std::string> names;
             for (const auto& e : c.pipelines.entries()) names.push_back(e.name);
             for (const auto& n : names)
                 c.pipelines.add(n, [](const Settings&) { return std::unique_ptr<render::IRenderPipeline>(); });
         },
         "render pipeline 'alpha' unavailable"},
        {"unknown start state",
         [](AppConfig&, std::vector<std::string>& args) {
             args.insert(args.end(), {"--state", "nosuch"});
         },
         "[ERROR] unknown start state 'nosuch'"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RunJournal j;
        AppConfig config = testConfig(j, {beta(), alpha()}, script);
        std::vector<std::string> args{"--settings", settings.string(), "--pipeline", "alpha", "--state", "steady"};
        k.arrange(config, args);
        LogCapture log;
        EXPECT_EQ(runApp(config, args), 1);
        EXPECT_TRUE(log.contains(k.line));
        EXPECT_FALSE(fs::exists(settings));
        EXPECT_EQ(j.countPrefix("enter"), 0);
        EXPECT_EQ(j.countPrefix("make"), j.countPrefix("destroy"));
    }
}

TEST_F(GameAppRun, NoWindowEndsWithOne) {
    AppConfig config = testConfig(journal, {alpha()}, script);
    fs::path settings = writeSettings(dir, "alpha");
    SDL_Quit(); // so that the video subsystem must start again, on a display that is not there
    {
        ScopedEnv display("DISPLAY", std::string(":4711"));
        ScopedEnv driver("SDL_VIDEODRIVER", std::string("x11"));
        LogCapture log;
        EXPECT_EQ(runApp(config, {"--settings", settings.string(), "--state", "steady"}), 1);
        EXPECT_TRUE(log.contains("[ERROR] SDL_Init failed"));
    }
    SDL_Quit();
    EXPECT_EQ(journal.countPrefix("make"), 0);
}

TEST_F(GameAppRun, AnEscapingErrorEndsWithTwoThroughRunGame) {
    AppConfig config = testConfig(journal, {alpha()}, script);
    fs::path settings = writeSettings(dir, "alpha");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path()); // the log file goes beside the test's files
    LogCapture log;
    const std::string settingsArg = settings.string();
    const char* argv[] = {"vorn", "--settings", settingsArg.c_str(), "--state", "thrower"};
    const int result = runGame(5, argv, config);
    fs::current_path(cwd);
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(log.contains("[ERROR] fatal: the state could not begin"));
    EXPECT_EQ(journal.count("exit thrower"), 0); // never entered fully, never left
    EXPECT_EQ(journal.count("destroy thrower"), 1);
    EXPECT_EQ(journal.count("destroy alpha"), 1);
    EXPECT_NE(readFile(dir / "vorntest.log").find("fatal: the state could not begin"), std::string::npos);
}
