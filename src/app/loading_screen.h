#pragma once
// The loading page drawn while the main thread is busy loading a stage: a thread of its
// own, on a second OpenGL context that shares the main one's objects, draws an eased bar
// (then a blinking prompt, or a moves page) through the render pipeline's loading-frame
// operations at up to 60 frames a second. A pipeline that draws no loading screens gets
// none. In turns mode the frames and the main thread's preparation steps take the GPU in
// turns. Where the driver's contexts must never work at once (contextsMustTakeTurns), the
// turns are strict: the main thread holds the GPU through the whole load, handing it over
// at each progress report and preparation step, and either side finishes its GPU work
// before it hands over.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include "app/device/window.h"
#include "app/pipeline_choice.h"

namespace vorn {

class BitmapFont;
class Localization;
struct GameContext;
struct Settings;
namespace gl {
class Texture;
class TextureCache;
} // namespace gl

// What a loading screen is started with (copied into its thread).
struct LoadingScreenSetup {
    render::IRenderPipeline* pipeline = nullptr; // not owned
    const gl::Texture* barTexture = nullptr;
    const BitmapFont* font = nullptr;
    bool keepAspect = true;
    bool vsync = true;
    float brightness = 0;
    float contrast = 1;
    std::string prompt;  // shown, blinking, while a key is awaited
    float delayMs = 250; // a load shorter than this shows nothing
};

// VORN_LOADING_SHOT: "path", or "path@p1,p2,...". A point below 2 is a shown progress,
// "promptS" the prompt shown for S seconds, "pageS" the moves page shown for S seconds.
class LoadingShots {
public:
    LoadingShots() = default;
    explicit LoadingShots(const char* value); // null: no shots
    static LoadingShots fromEnvironment();

    bool any() const { return !points_.empty(); }
    const std::vector<float>& points() const { return points_; }
    // The file of the next point when it is reached (at most one a frame, in list order);
    // a negative time means that phase is not showing.
    std::optional<std::string> due(float shown, float promptSeconds, float pageSeconds);
    int taken() const { return taken_; }
    // The file of shot n: the path itself for a lone point without "@", else numbered.
    std::string pathOf(int n) const;

private:
    std::string path_;
    std::vector<float> points_;
    bool numbered_ = false;
    int taken_ = 0;
};

// True when the OpenGL vendor is ATI / AMD (asked with the main context current).
bool amdDriverNeedsMainThreadPrograms();

// True for Mesa's llvmpipe: a buffer or texture update on any of its contexts looks through
// the work every context of the process has queued, without those contexts' locks, while
// their rasterising threads free it. Two of its contexts working at once can read freed
// memory, so there the contexts take turns (the loading screen's) or there is no second one
// (the loader's). The renderer as GL_RENDERER names it.
bool contextsMustTakeTurns(std::string_view renderer);
// The same for the context current on the calling thread, unless VORN_LOADING_TURNS=0.
bool currentContextsMustTakeTurns();

class LoadingScreen {
public:
    using Screenshot = std::function<void(const std::string& path)>;
    using MovesDrawer = std::function<void(render::RenderWorld&, int& width, int& height, float& seconds)>;

    // How the screen starts its thread and makes its context current there; tests replace
    // them to see a failure.
    struct Platform {
        std::function<std::thread(std::function<void()>)> startThread;
        std::function<bool(SDL_Window*, SDL_GLContext)> makeCurrent;
    };
    static Platform systemPlatform();

    LoadingScreen(Window& window, Screenshot screenshot, Platform platform = systemPlatform());
    ~LoadingScreen();
    LoadingScreen(const LoadingScreen&) = delete;
    LoadingScreen& operator=(const LoadingScreen&) = delete;

    // Main thread: starts the thread unless it runs or the screen is off for the run.
    void start(const LoadingScreenSetup& setup);
    // Any thread: 0 resets the bar; other values only move it forward, up to 1.
    void setProgress(float progress, int chapter);
    // Main thread, around each preparation step.
    void beginLoadTurn();
    void endLoadTurn();
    // Main thread, at a progress report: in strict turns, hands the GPU over for a frame.
    void yieldToScreen();
    // Main thread, once the load's GPU work is over (a prompt or the moves pages may follow):
    // in strict turns the frames no longer wait for the main thread.
    void loadWorkDone();
    // Main thread: ends the thread (if any) and resets the per-load state.
    void stop();

    bool running() const { return thread_.joinable(); }
    bool disabled() const { return disabled_; }
    bool turnsOn() const { return turns_; }
    bool strictTurns() const { return strict_; }
    float targetProgress() const { return target_; }
    uint64_t framesDrawn() const { return framesDrawn_; }

    std::atomic<int> chapter{-1};
    std::atomic<bool> promptPhase{false};
    std::atomic<bool> movesPhase{false};
    MovesDrawer movesDrawer; // set before movesPhase, emptied only once the thread is joined

private:
    using Clock = std::chrono::steady_clock;
    void run(LoadingScreenSetup setup);
    // One frame; in turns mode under the GPU lock, waking the main thread after it.
    void draw(const std::function<void()>& frame);

    // In an EGL window the screen's thread takes the window's surface, and the main thread's
    // context goes on meanwhile on a spare one: puts it back on the window.
    void takeBackTheWindow();

    Window& window_;
    Screenshot screenshot_;
    Platform platform_;
    SDL_GLContext context_ = nullptr;
    SpareSurface spare_;
    SDL_GLContext mainOnSpare_ = nullptr; // the main thread's context while it is on spare_
    bool disabled_ = false;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<float> target_{0};
    std::mutex gpuMutex_;
    std::mutex frameMutex_;
    std::condition_variable frameDrawn_;
    std::atomic<bool> loaderWaiting_{false};
    std::atomic<bool> mainHoldsGpu_{false};
    std::atomic<uint64_t> framesDrawn_{0};
    std::atomic<bool> turns_{false};
    bool strict_ = false;
    // Lets the GPU go (its work finished or only flushed), waiting at most 100 ms for the
    // screen's next frame when its thread waits for the GPU.
    void releaseGpu(bool finish);
    // Strict turns: hands the GPU to the screen's thread for a frame, then takes it back.
    void handOver();
    // The screen's thread: waits for the GPU, telling the main thread meanwhile that it waits.
    std::unique_lock<std::mutex> takeGpu();
    bool adaptiveTurns_ = false;
    int slowFrames_ = 0;
    int turnCount_ = 0;
    double turnTotalMs_ = 0;
    double turnLongestMs_ = 0;
    Clock::time_point turnStart_;
    // The thread's answer whether its context became current: 0 not yet, 1 yes, -1 no.
    std::mutex readyMutex_;
    std::condition_variable readyChanged_;
    int ready_ = 0;
    std::string threadError_;
};

// The context's drawLoadingProgress: starts and feeds the loading screen while the current
// pipeline draws loading screens. Holds the bar texture once found and builds its font.
class LoadingProgress {
public:
    LoadingProgress(PipelinePtr& pipeline, gl::TextureCache& textures, BitmapFont& font, LoadingScreen& screen,
                    GameContext& ctx, render::RenderWorld& world, Settings& settings, Localization& localization);

    void operator()(float progress);

private:
    PipelinePtr& pipeline_;
    gl::TextureCache& textures_;
    BitmapFont& font_;
    LoadingScreen& screen_;
    GameContext& ctx_;
    render::RenderWorld& world_;
    Settings& settings_;
    Localization& localization_;
    const gl::Texture* bar_ = nullptr;
};

// The letters of the loading bar's font over "panels1.tga".
void initLoadingFont(BitmapFont& font, const gl::Texture* atlas);

namespace loadingtest {
// For tests: read VORN_LOADING_TURNS and the driver again, and forget a learned turns mode.
void forgetRunState();
// For tests: the renderer the next start takes for the driver's (empty: the driver's own).
void pretendRenderer(std::string renderer);
} // namespace loadingtest

} // namespace vorn
