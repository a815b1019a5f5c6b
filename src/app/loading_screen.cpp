/*
 * Keeps an animated page on screen while the main thread loads. LoadingProgress turns a progress
 * report into setProgress, start and yieldToScreen; start prepares a shared GL context and the
 * thread, whose run loop draws frames until stop joins it. Progress and the prompt and moves
 * phases cross between the threads as atomics. With turns on, gpuMutex_ decides whose GL work
 * runs: the main thread brackets its steps with beginLoadTurn and endLoadTurn, and the screen's
 * thread locks it inside draw. The main thread must let go of that mutex before it joins the
 * thread.
 */
#include "app/loading_screen.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/core/text_list.h"
#include "app/device/window.h"
#include "app/game/game_context.h"
#include "app/game/game_flow.h"
#include "app/loop_switches.h"
#include "gl/program.h"
#include "gl/texture_cache.h"
#include "platform/paths.h"
#include "platform/threads.h"
#include "render/bitmap_font.h"
#include "render/draw2d.h"
#include "render/localization.h"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFramePeriod = std::chrono::nanoseconds(16667000); // at most 60 frames a second
constexpr double kSlowFrameSeconds = 0.080;
// Eight frames above 80 ms make at least 0.64 s of crawling before the turns are switched on.
constexpr int kSlowFramesForTurns = 8;

double secondsBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }
double msBetween(Clock::time_point a, Clock::time_point b) { return secondsBetween(a, b) * 1000.0; }

// What the loading screens of one run share: the turns setting and the driver, read once,
// and whether slow frames have taught the run to take turns.
struct RunState {
    bool read = false;
    int setting = -1; // VORN_LOADING_TURNS: -1 unset, 0, 1
    bool amd = false;
    bool strict = false; // the driver's contexts must never work at once
    // Written by the screen's thread in run and read by the next start, after that thread has been
    // joined.
    bool learned = false;
    bool modeLogged = false;
};
RunState& runState() {
    static RunState state;
    return state;
}

// strtod needs a terminated string, hence the copy. Text without a leading number gives 0, so a
// bare "prompt" means 0 seconds of prompt.
float leadingNumber(std::string_view text) { return float(std::strtod(std::string(text).c_str(), nullptr)); }

std::string& pretendedRenderer() {
    static std::string renderer;
    return renderer;
}

// Looks at the first character alone: "0" gives 0, "1" and also "10" give 1, and anything else or
// no value gives -1.
int turnsSetting() {
    const char* t = switches::text(Switch::LoadingTurns);
    return t && t[0] == '0' ? 0 : t && t[0] == '1' ? 1 : -1;
}

} // namespace

namespace loadingtest {
// Clears modeLogged too, so the next start logs its mode again; a pretended renderer stays in
// place.
void forgetRunState() { runState() = RunState{}; }
void pretendRenderer(std::string renderer) { pretendedRenderer() = std::move(renderer); }
} // namespace loadingtest

LoadingShots::LoadingShots(const char* value) {
    if (!value || !*value) return;
    std::string_view v = value;
    size_t at = v.find('@');
    path_ = std::string(v.substr(0, at));
    if (at == std::string_view::npos) {
        points_.push_back(0.5f);
        return;
    }
    numbered_ = true;
    forEachListItem(v.substr(at + 1), [this](std::string_view item) {
        if (item.size() >= 6 && item.starts_with("prompt")) points_.push_back(leadingNumber(item.substr(6)) + 2.0f);
        else if (item.size() >= 4 && item.starts_with("page"))
            points_.push_back(leadingNumber(item.substr(4)) + 1000.0f);
        else points_.push_back(leadingNumber(item));
    });
}

LoadingShots LoadingShots::fromEnvironment() { return LoadingShots(switches::text(Switch::LoadingShot)); }

std::string LoadingShots::pathOf(int n) const {
    if (!numbered_) return path_;
    return numberedShotPath(path_, n).string();
}

// Looks at the next untaken point alone, so a point that is not reached holds back those listed
// after it. A stored 3.5 is due once the prompt has shown for 1.5 seconds, a stored 1002 once the
// page has shown for 2.
std::optional<std::string> LoadingShots::due(float shown, float promptSeconds, float pageSeconds) {
    if (taken_ >= int(points_.size())) return std::nullopt;
    const float p = points_[size_t(taken_)];
    bool reached = false;
    if (p >= 1000.0f) reached = pageSeconds >= 0 && pageSeconds >= p - 1000.0f;
    else if (p >= 2.0f) reached = promptSeconds >= 0 && promptSeconds >= p - 2.0f;
    else reached = shown >= p;
    if (!reached) return std::nullopt;
    // The index is used before it is raised, so numbered files start at 0.
    return pathOf(taken_++);
}

bool contextsMustTakeTurns(std::string_view renderer) { return renderer.find("llvmpipe") != std::string_view::npos; }

// The setting 0 wins over the driver's name. glGetString gives null when no context is current,
// which counts here as a renderer that needs no turns.
bool currentContextsMustTakeTurns() {
    if (turnsSetting() == 0) return false;
    if (!pretendedRenderer().empty()) return contextsMustTakeTurns(pretendedRenderer());
    const GLubyte* r = glGetString(GL_RENDERER);
    return contextsMustTakeTurns(r ? reinterpret_cast<const char*>(r) : "");
}

bool amdDriverNeedsMainThreadPrograms() {
    const GLubyte* v = glGetString(GL_VENDOR);
    std::string vendor = v ? reinterpret_cast<const char*>(v) : "";
    for (const char* name : {"ATI", "AMD", "Advanced Micro Devices"})
        if (vendor.find(name) != std::string::npos) return true;
    return false;
}

LoadingScreen::Platform LoadingScreen::systemPlatform() {
    Platform p;
    p.startThread = [](std::function<void()> body) { return platform::startThread(std::move(body)); };
    // SDL reports success as 0; makeCurrent turns that into true.
    p.makeCurrent = [](SDL_Window* w, SDL_GLContext c) { return SDL_GL_MakeCurrent(w, c) == 0; };
    return p;
}

LoadingScreen::LoadingScreen(Window& window, Screenshot screenshot, Platform platform)
    : window_(window), screenshot_(std::move(screenshot)), platform_(std::move(platform)) {}

LoadingScreen::~LoadingScreen() {
    // The thread works with context_, so it has to be joined before the context is deleted.
    stop();
    if (context_) SDL_GL_DeleteContext(context_);
}

void LoadingScreen::start(const LoadingScreenSetup& setup) {
    // Makes repeated calls cheap: while the thread runs, the setup passed in is ignored and the
    // thread keeps the copy it began with.
    if (thread_.joinable() || disabled_ || !setup.pipeline) return;
    if (switches::on(Switch::LoadingThreadOff)) {
        logInfo("loading screen: off (VORN_LOADING_THREAD_OFF)");
        disabled_ = true;
        return;
    }
    // The context outlives a load: later starts use it again, and the destructor deletes it.
    if (!context_) {
        const auto t0 = Clock::now();
        context_ = createSharedContext(window_);
        if (!context_) {
            logWarn("loading screen: no second GL context ({}): none drawn", SDL_GetError());
            disabled_ = true;
            return;
        }
        logInfo("loading screen: its GL context in {:.0f} ms", msBetween(t0, Clock::now()));
    }

    // What the thread draws with is made here and flushed, so that its context sees it.
    setup.pipeline->createLoadingFrames();
    glFlush();

    RunState& rs = runState();
    // Asked at the first start, while the main context is still current on this thread.
    if (!rs.read) {
        rs.read = true;
        rs.setting = turnsSetting();
        rs.amd = amdDriverNeedsMainThreadPrograms();
        rs.strict = currentContextsMustTakeTurns();
    }
    strict_ = rs.strict;
    // Strict mode implies turns, and so does the setting 1; an unset setting leaves it to the
    // driver check or to what an earlier load learned. The setting 0 leaves turns off, because
    // currentContextsMustTakeTurns answers false for it as well.
    turns_ = strict_ || rs.setting == 1 || (rs.setting == -1 && (rs.amd || rs.learned));
    // Switching over in mid-load is left open only when the setting is unset and turns are not on
    // yet.
    adaptiveTurns_ = rs.setting == -1 && !turns_;
    slowFrames_ = 0;
    if (!rs.modeLogged) {
        rs.modeLogged = true;
        const char* mode = rs.setting == 0   ? "drawn with the load's GPU work (VORN_LOADING_TURNS=0)"
                           : rs.strict       ? "the GPU in strict turns with the load (llvmpipe's contexts must "
                                               "never work at once)"
                           : rs.setting == 1 ? "the GPU in turns with the load (VORN_LOADING_TURNS=1)"
                           : rs.amd          ? "the GPU in turns with the load (AMD's driver)"
                                             : "drawn with the load's GPU work, in turns if its frames crawl";
        logInfo("loading screen: {}", mode);
    }

    framesDrawn_ = 0;
    turnCount_ = 0;
    turnTotalMs_ = 0;
    turnLongestMs_ = 0;
    // The previous stop left this true; a new thread would end after its first look at it.
    stopRequested_ = false;
    // An EGL surface can be current on one thread at a time, so the main context moves to the
    // spare surface before the screen's thread claims the window's.
    if (window_.egl) {
        SDL_GLContext main = SDL_GL_GetCurrentContext();
        if (!spare_.make() || !main || SDL_GL_MakeCurrent(spare_.sdlWindow, main) != 0) {
            logWarn("loading screen: the window's surface cannot be handed to its thread ({}): none drawn",
                    SDL_GetError());
            // A failed move may leave the main context without its window; the load still needs it
            // there.
            if (main) SDL_GL_MakeCurrent(window_.sdlWindow, main);
            disabled_ = true;
            return;
        }
        // Non-null marks that takeBackTheWindow has something to undo.
        mainOnSpare_ = main;
    }

    // Reset before the thread exists, so no lock is needed here.
    ready_ = 0;
    std::string threadError;
    if (strict_) {
        // The work of the main thread's context so far is finished before the screen's
        // context first works; from now on the main thread holds the GPU but in its turns.
        glFinish();
        // Locked before the thread starts, so the screen's context cannot work until the main
        // thread first hands over or calls loadWorkDone.
        gpuMutex_.lock();
        mainHoldsGpu_ = true;
    }
    try {
        thread_ = platform_.startThread([this, setup] { run(setup); });
    } catch (const std::system_error& e) {
        // Undoes the two preparations above: the strict lock and the move to the spare surface.
        loadWorkDone();
        takeBackTheWindow();
        // The load itself does not need the screen: it goes on without one.
        logError("loading screen: its thread did not start ({}): the load goes on without a loading screen", e.what());
        disabled_ = true;
        return;
    }
    {
        std::unique_lock lock(readyMutex_);
        // The thread gives this answer before it asks for the GPU, so waiting here with gpuMutex_
        // held in strict mode cannot deadlock. The predicate also covers an answer given before
        // the wait began.
        readyChanged_.wait(lock, [this] { return ready_ != 0; });
        threadError = threadError_;
    }
    if (ready_ < 0) {
        // On failure run returns right after its answer, so this join is short and the window's
        // surface is free to be taken back.
        thread_.join();
        loadWorkDone();
        takeBackTheWindow();
        logError("loading screen: its GL context cannot be made current on its thread ({}): the load goes on "
                 "without a loading screen",
                 threadError);
        disabled_ = true;
    }
}

void LoadingScreen::takeBackTheWindow() {
    // Null outside EGL windows, where the main context never left the window. Callers join the
    // thread first, or come here when it did not start, so the surface is not in use there.
    if (!mainOnSpare_) return;
    if (SDL_GL_MakeCurrent(window_.sdlWindow, mainOnSpare_) != 0)
        logError("loading screen: the window's surface not taken back from its thread ({})", SDL_GetError());
    mainOnSpare_ = nullptr;
}

void LoadingScreen::setProgress(float progress, int chapterOfLoad) {
    chapter = chapterOfLoad;
    if (progress == 0.0f) {
        target_ = 0.0f;
        return;
    }
    // With the target at 0.6, a report of 0.4 leaves 0.6 and one of 1.3 gives 1.
    target_ = std::max(std::min(progress, 1.0f), target_.load());
}

void LoadingScreen::beginLoadTurn() {
    if (!thread_.joinable() || !turns_) return;
    // Stamped before the lock is taken, so in ordinary turns the logged time of a turn includes
    // the wait for a frame in progress.
    turnStart_ = Clock::now();
    if (mainHoldsGpu_) return; // strict turns: held since the start
    gpuMutex_.lock();
    mainHoldsGpu_ = true;
}

void LoadingScreen::endLoadTurn() {
    // Tests the lock's flag and not turns_: the screen's thread can switch turns_ on between the
    // two calls, and then beginLoadTurn locked nothing that could be released here.
    if (!mainHoldsGpu_) return;
    ++turnCount_;
    const double held = msBetween(turnStart_, Clock::now());
    turnTotalMs_ += held;
    turnLongestMs_ = std::max(turnLongestMs_, held);
    if (strict_) handOver();
    else releaseGpu(false);
}

void LoadingScreen::releaseGpu(bool finish) {
    if (finish) glFinish();
    else glFlush();
    mainHoldsGpu_ = false;
    // Both values are read before the unlock. A frame finished right after it then already differs
    // from the noted count, and the wait below ends at once.
    const uint64_t noted = framesDrawn_;
    const bool waiting = loaderWaiting_;
    gpuMutex_.unlock();
    if (waiting) {
        std::unique_lock lock(frameMutex_);
        // A mutex promises no fairness: without this wait the main thread could lock again before
        // the waiting thread gets its frame. The 100 ms limit keeps a stuck frame from holding up
        // the load.
        frameDrawn_.wait_for(lock, std::chrono::milliseconds(100), [&] { return framesDrawn_ != noted; });
    }
}

void LoadingScreen::handOver() {
    // Finished and not just flushed, so that no work of the main context is still running when the
    // screen's context begins.
    releaseGpu(true);
    gpuMutex_.lock();
    mainHoldsGpu_ = true;
}

void LoadingScreen::yieldToScreen() {
    // Does nothing once loadWorkDone has released the GPU, so a late progress report does not take
    // it back.
    if (strict_ && mainHoldsGpu_) handOver();
}

void LoadingScreen::loadWorkDone() {
    if (!strict_ || !mainHoldsGpu_) return;
    glFinish();
    mainHoldsGpu_ = false;
    gpuMutex_.unlock();
}

void LoadingScreen::stop() {
    if (thread_.joinable()) {
        // The screen's thread may be waiting for gpuMutex_; joining it with the mutex still held
        // would never return. This covers strict mode alone: in ordinary turns the caller must
        // have ended its turn with endLoadTurn before stop.
        loadWorkDone();
        stopRequested_ = true;
        thread_.join();
        takeBackTheWindow();
        if (turnCount_ > 0)
            logInfo("loading screen: {} frames drawn, the load's GPU work in {} turns between them ({:.0f} ms, the "
                    "longest {:.0f} ms)",
                    framesDrawn_.load(), turnCount_, turnTotalMs_, turnLongestMs_);
        else logInfo("loading screen: {} frames drawn with the load's GPU work", framesDrawn_.load());
    }
    target_ = 0.0f;
    promptPhase = false;
    movesPhase = false;
    // Emptied after the join, because the thread calls it without a lock.
    movesDrawer = nullptr;
}

void LoadingScreen::draw(const std::function<void()>& frame) {
    if (!turns_) {
        // Without turns nobody waits on frameDrawn_, so the counter needs neither mutex nor
        // notification.
        frame();
        ++framesDrawn_;
        return;
    }
    std::unique_lock gpu = takeGpu();
    frame();
    if (strict_) glFinish(); // done before the main thread's context works again
    {
        // The count changes under the mutex that releaseGpu waits with; otherwise the wake-up
        // could fall between its check and its sleep and be lost.
        std::lock_guard lock(frameMutex_);
        ++framesDrawn_;
    }
    // Released before the notification, so that the woken main thread can take the GPU straight
    // away.
    gpu.unlock();
    frameDrawn_.notify_all();
}

std::unique_lock<std::mutex> LoadingScreen::takeGpu() {
    // Raised before blocking on the mutex: releaseGpu reads it to decide whether a frame is worth
    // waiting for.
    loaderWaiting_ = true;
    std::unique_lock gpu(gpuMutex_);
    loaderWaiting_ = false;
    return gpu;
}

// The setup is the thread's own copy, but the pipeline, texture and font it points to must live
// until stop has joined the thread.
void LoadingScreen::run(LoadingScreenSetup setup) {
    const bool current = platform_.makeCurrent(window_.sdlWindow, context_);
    {
        std::lock_guard lock(readyMutex_);
        // SDL keeps its error text per thread, so the main thread could not read this one itself.
        if (!current) threadError_ = SDL_GetError();
        ready_ = current ? 1 : -1;
    }
    readyChanged_.notify_all();
    if (!current) return;
    // The swap interval belongs to the current context, so it is set here after the context has
    // become current on this thread.
    SDL_GL_SetSwapInterval(setup.vsync ? 1 : 0);

    render::IRenderPipeline& pipeline = *setup.pipeline;
    // In strict turns the thread's context works only while it holds the GPU.
    std::unique_lock<std::mutex> strictGpu;
    if (strict_) strictGpu = takeGpu();
    // When this fails no frame is drawn, but the closing steps below still run and release the
    // context.
    const bool begun = pipeline.beginLoadingFrame();
    if (strict_) {
        glFinish();
        strictGpu.unlock();
    }
    if (begun) {
        LoadingShots shots = LoadingShots::fromEnvironment();
        render::RenderWorld world;
        const Clock::time_point t0 = Clock::now();
        Clock::time_point previous = t0;
        float shown = 0;
        bool drawnAny = false;
        std::optional<Clock::time_point> promptStart, pageStart;

        auto present = [&] {
            // False from the pipeline means that it did not present the frame itself, so the
            // window swaps.
            if (!pipeline.presentLoadingFrame(setup.vsync, window_.drawableWidth, window_.drawableHeight))
                window_.swap();
        };
        auto prepareWorld = [&] {
            world.clear();
            world.clearColor = {0, 0, 0, 1};
            world.keepAspect = setup.keepAspect;
            world.brightness = setup.brightness;
            world.contrast = setup.contrast;
        };

        for (;;) {
            const Clock::time_point now = Clock::now();
            // Read once per pass, so that a stop arriving in mid-frame still gets one last frame
            // with the bar at its target.
            const bool stopping = stopRequested_;
            // The delay counts only until the first frame, and a prompt cuts it short. A stop
            // during it ends the loop with nothing drawn.
            if (!drawnAny && !promptPhase && msBetween(t0, now) < setup.delayMs) {
                if (stopping) break;
                std::this_thread::sleep_until(now + kFramePeriod);
                continue;
            }
            // Passes spent in the delay do not move previous, so the first frame's step covers the
            // whole delay. After 250 ms the easing below closes 1 - exp(-1), about 63 %, of the
            // gap at once.
            const float dt = float(secondsBetween(previous, now));
            previous = now;

            // The first frame is left out because its step includes the delay. A single frame
            // within the limit sets the count back to 0.
            if (adaptiveTurns_ && drawnAny && !turns_) {
                slowFrames_ = dt > kSlowFrameSeconds ? slowFrames_ + 1 : 0;
                if (slowFrames_ >= kSlowFramesForTurns) {
                    turns_ = true;
                    // Kept for the run, so later loads with the setting unset begin in turns.
                    runState().learned = true;
                    logWarn("loading screen: {} frames in a row over {:.0f} ms apart with the load drawing at the "
                            "same time: the GPU in turns from now on",
                            kSlowFramesForTurns, kSlowFrameSeconds * 1000.0);
                }
            }

            if (movesPhase) {
                if (!pageStart) pageStart = now;
                float pageTime = float(secondsBetween(*pageStart, now));
                prepareWorld();
                int width = window_.drawableWidth, height = window_.drawableHeight;
                // pageTime goes in by reference: a value the drawer changes is the one the shots
                // below are measured against.
                if (movesDrawer) movesDrawer(world, width, height, pageTime);
                draw([&] {
                    pipeline.drawOverlayFrame(world, window_.drawableWidth, window_.drawableHeight);
                    // Read before due raises it, so the log shows the number used in the file
                    // name.
                    const int number = shots.taken();
                    // The bar counts as full here, so leftover progress points up to 1 come due
                    // one per frame, while prompt points stay unreached.
                    if (auto path = shots.due(1.0f, -1.0f, pageTime)) {
                        logInfo("loading shot {}: {} of the page at {:.3f} s", number, *path, pageTime);
                        // Taken before present, because a buffer swap leaves the back buffer's
                        // contents undefined.
                        if (screenshot_) screenshot_(*path);
                    }
                    present();
                });
            } else {
                const float target = target_;
                // Exponential easing that does not depend on the frame rate: at 60 frames a second
                // a step closes 1 - exp(-4 / 60), about 6 %, of the remaining gap. On a stop, or
                // after a reset to a lower target, the bar jumps instead.
                if (!stopping && shown <= target) shown += (target - shown) * (1.0f - std::exp(-4.0f * dt));
                else shown = target;
                const bool prompt = promptPhase && !setup.prompt.empty();
                float promptTime = -1;
                if (prompt) {
                    if (!promptStart) promptStart = now;
                    promptTime = float(secondsBetween(*promptStart, now));
                    // A prompt means that loading is over, so the bar is full wherever the easing
                    // had got to.
                    shown = 1.0f;
                }
                prepareWorld();
                world.overlayState.chapter = chapter;
                world.overlayState.loading = true;
                world.overlayState.time = float(secondsBetween(t0, now));
                std::string_view label =
                    prompt ? (blinkOn(promptTime) ? std::string_view(setup.prompt) : "") : "LOADING";
                if (setup.font) drawLoadingBar(world, setup.barTexture, *setup.font, shown, label, 1.0f);
                draw([&] {
                    pipeline.drawOverlayFrame(world, window_.drawableWidth, window_.drawableHeight);
                    const int number = shots.taken();
                    if (auto path = shots.due(shown, promptTime, -1.0f)) {
                        logInfo("loading shot {}: {} at {:.0f} %, chapter {}, map time {:.3f} s", number, *path,
                                shown * 100.0f, world.overlayState.chapter, world.overlayState.time);
                        if (screenshot_) screenshot_(*path);
                    }
                    logDebug("loading {:.0f} % at {:.0f} ms", shown * 100.0f, msBetween(t0, now));
                    present();
                });
            }
            drawnAny = true;
            if (stopping) break;
            // In strict turns a frame's time went mostly into waiting for the GPU: a whole
            // period off it lets the main thread take the GPU back before the next one.
            if (strict_) std::this_thread::sleep_for(kFramePeriod);
            else std::this_thread::sleep_until(now + kFramePeriod);
        }
    }

    // Held until run returns, so the closing GL calls and the release of the context stay within
    // the turn. takeGpu is not used, so the main thread does not wait for a frame that will not
    // come.
    if (strict_) strictGpu = std::unique_lock(gpuMutex_);
    if (begun) pipeline.endLoadingFrame();
    glFinish();
    if (GLenum error = glGetError(); error != GL_NO_ERROR) logError("loading screen: GL error {:#x}", error);
    if (int built = gl::programsBuiltOnThisThread(); built != 0)
        logError("loading screen: {} GL program(s) built on its thread (AMD's older drivers crash there)", built);
    // A context can be current on one thread at a time; letting go lets the next load's thread
    // take it, and frees the window's surface for the main thread.
    SDL_GL_MakeCurrent(window_.sdlWindow, nullptr);
}

void initLoadingFont(BitmapFont& font, const gl::Texture* atlas) {
    font.init(atlas, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ*?_@.-", 1, 1, 1, 25, 8, 12, 256, 256);
}

LoadingProgress::LoadingProgress(PipelinePtr& pipeline, gl::TextureCache& textures, BitmapFont& font,
                                 LoadingScreen& screen, GameContext& ctx, render::RenderWorld& world,
                                 Settings& settings, Localization& localization)
    : pipeline_(pipeline),
      textures_(textures),
      font_(font),
      screen_(screen),
      ctx_(ctx),
      world_(world),
      settings_(settings),
      localization_(localization) {}

void LoadingProgress::operator()(float progress) {
    if (!pipeline_ || !pipeline_->drawsLoadingScreen()) return;
    // A missing texture is looked for again at the next report; once it is found, the font is
    // built a single time.
    if (!bar_) {
        bar_ = textures_.get("panels1.tga");
        if (bar_) initLoadingFont(font_, bar_);
    }
    // Set before start, so that the thread's first frame already has this target and chapter.
    screen_.setProgress(progress, chapterOfStage(ctx_.stageId));
    LoadingScreenSetup setup;
    setup.pipeline = pipeline_.get();
    setup.barTexture = bar_;
    setup.font = &font_;
    setup.keepAspect = world_.keepAspect;
    setup.vsync = settings_.vsync;
    setup.brightness = settings_.brightness;
    setup.contrast = settings_.contrast;
    setup.prompt = localization_.text("menu.press_any_key_to_continue");
    // With no stage id yet, a load under 250 ms shows nothing; with one, the page appears at once.
    setup.delayMs = ctx_.stageId.empty() ? 250.0f : 0.0f;
    screen_.start(setup);
    screen_.yieldToScreen();
    // The main thread is busy loading: the window must still answer its events.
    SDL_PumpEvents();
}

} // namespace vorn
