#pragma once
// The frame loop of the run: events, clock, input and sound bookkeeping, the state's
// update, then either a state switch (a frame that draws nothing and is not counted) or the
// frame proper: render world, stage preparation behind the loading screen, the waits after
// loading, render, screenshots, frame-rate cap, present, statistics.
#include <memory>
#include <optional>

#include "app/app_events.h"
#include "app/core/frame_clock.h"
#include "app/loop_switches.h"
#include "app/pipeline_choice.h"
#include "app/run_stats.h"

namespace vorn {

struct AppConfig;
struct GameContext;
struct LaunchOptions;
struct MovesPages;
struct Settings;
class AssetLocator;
class Audio;
class BitmapFont;
class GameState;
class Input;
class LoadingScreen;
class Localization;
class VideoCapture;
class Window;

// What the loop drives, all owned by the run.
struct LoopServices {
    const LaunchOptions& options;
    const AppConfig& config;
    GameContext& ctx;
    Window& window;
    Input& input;
    Audio& audio;
    Settings& settings;
    AssetLocator& assets;
    Localization& localization;
    PipelinePtr& pipeline;
    render::RenderWorld& world;
    FrameClock& clock;
    LoadingScreen& loadingScreen;
    MovesPages& movesPages;
    BitmapFont& font;
    std::unique_ptr<GameState>& state;
    std::unique_ptr<VideoCapture>& capture;
};

class MainLoop {
public:
    // The preparations before the first frame: the clock starts, the scripted switches are
    // read, the video capture (if any) starts.
    explicit MainLoop(const LoopServices& services);
    ~MainLoop();

    // Frames until the game ends.
    void run();

    // Counted frames only (a state-switch frame is not one).
    int framesDone() const { return n_; }
    const RunStats& stats() const { return stats_; }
    // The summary line's text, empty when no frame was counted.
    std::string summaryLine() const;

private:
    void switchState();
    void prepareStage();
    bool waitsAfterLoading();

    LoopServices s_;
    PipelineSwitcher switcher_;
    AppEventHooks hooks_;
    ScreenshotSchedule schedule_;
    int cycle_ = 0;
    QuitOnList quitList_;
    MinimizeTest minimize_;
    LoadWaits waits_;
    FrameRateCap frameCap_;
    FrameLimiter limiter_;
    RunStats stats_;
    std::optional<PerfMonitor> perf_;
    int n_ = 0;
};

} // namespace vorn
