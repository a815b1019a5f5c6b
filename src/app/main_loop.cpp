/*
 * Drives the game frame by frame until the state asks to quit, the window closes, a capture fails
 * or a scripted switch ends the run. Each pass polls events and updates the state, then either
 * swaps in the state it asked for or builds the render world, prepares the stage, draws, captures
 * and presents. The scripted switches hang on n_, which holds the frames finished so far until it
 * is raised after rendering, and this frame's own number from there on. The perf marks in
 * FrameMarks are filled along the way and reach the statistics only at the end of a full pass.
 */
#include "app/main_loop.h"

#include <GL/glew.h>

#include <string_view>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/device/audio.h"
#include "app/device/input.h"
#include "app/device/window.h"
#include "app/game/app_config.h"
#include "app/game/game_context.h"
#include "app/launch_options.h"
#include "app/loading_screen.h"
#include "app/moves_pages.h"
#include "app/screenshot.h"
#include "app/video_capture.h"
#include "platform/paths.h"
#include "render/localization.h"
#include "update/stats_sender.h"

namespace vorn {

// waits_ is built from schedule_ and quitList_, which works because the class declares both before
// it: members are initialised in declaration order. The objects behind services must outlive the
// loop, as s_ and the hooks keep using them.
MainLoop::MainLoop(const LoopServices& services)
    : s_(services),
      switcher_(services.config, services.settings, services.pipeline, services.world,
                [screen = &services.loadingScreen] { screen->stop(); }),
      schedule_(ScreenshotSchedule::fromEnvironment(services.options)),
      cycle_(pipelineCycleFromEnvironment()),
      quitList_(QuitOnList::fromEnvironment()),
      minimize_(MinimizeTest::fromEnvironment()),
      waits_(LoadWaits::fromEnvironment(schedule_.named(), quitList_.active())),
      frameCap_(FrameRateCap::recordingFromEnvironment()) {
    s_.clock.start();
    n_ = 0;
    schedule_.logDrawBefore();
    hooks_.input = [input = &s_.input](const SDL_Event& e) { input->handleEvent(e); };
    hooks_.screenshot = [](const std::string& path) { writeScreenshot(path); };
    hooks_.switchPipeline = [this] { switcher_.switchToNext(); };
    if (switches::set(Switch::Perf))
        perf_.emplace(s_.clock.counter, switches::set(Switch::PerfSplit), PerfMonitor::stallFromEnv());
    s_.capture = startVideoCapture();
    if (perf_) perf_->restart(s_.clock.counter.now());
}

MainLoop::~MainLoop() = default;

std::string MainLoop::summaryLine() const { return stats_.summaryLine(s_.settings.frameRateCap); }

// exit runs while the old state still exists, and the move empties nextState, so the next pass
// does not switch again unless a new request is made. stageId is cleared before enter, so an id
// set there survives.
void MainLoop::switchState() {
    GameContext& ctx = s_.ctx;
    s_.state->exit(ctx);
    s_.state = std::move(ctx.nextState); // the old state goes now
    logInfo("state -> {}", s_.state->name());
    ctx.stageId.clear();
    s_.state->enter(ctx);
}

// Calls the pipeline until it reports done, with each call inside its own load turn of the loading
// screen. A stage that is ready at the first call draws no progress.
void MainLoop::prepareStage() {
    render::IRenderPipeline& pipeline = *s_.pipeline;
    LoadingScreen& screen = s_.loadingScreen;
    float progress = 1.0f;
    auto step = [&] {
        screen.beginLoadTurn();
        bool done = pipeline.prepareStage(s_.world, progress);
        screen.endLoadTurn();
        return done;
    };
    bool done = step();
    bool repeated = false;
    while (!done) {
        repeated = true;
        // Preparation fills the last 60 percent of the bar: a progress of 0.5 draws 0.4 + 0.3 =
        // 0.7.
        if (s_.ctx.drawLoadingProgress) s_.ctx.drawLoadingProgress(0.4f + 0.6f * progress);
        done = step();
    }
    if (repeated && s_.ctx.drawLoadingProgress) s_.ctx.drawLoadingProgress(1.0f);
}

// False comes only from the two key waits and makes run leave the loop. loadWorkDone is called on
// every path, even when nothing waits.
bool MainLoop::waitsAfterLoading() {
    LoadingScreen& screen = s_.loadingScreen;
    screen.loadWorkDone();
    if (!screen.running() || !waits_.waitForKey || screen.chapter < 0) return true;
    // A run started straight into a stage does not wait in its first frame unless told to.
    if (!waits_.forceWait && n_ == 0 && !s_.options.state.empty()) return true;
    if (!waitKeyAfterLoading(screen, s_.window, s_.input)) return false;
    const EditionLimits& edition = s_.ctx.edition();
    // An empty movesBefore is ruled out first: switchState clears stageId, and two empty strings
    // would match.
    if (edition.demo && !edition.movesBefore.empty() && edition.movesBefore == s_.ctx.stageId)
        return showMovesPages(s_.movesPages, s_.assets, s_.settings, s_.localization, screen, s_.font, s_.window,
                              s_.input);
    return true;
}

void MainLoop::run() {
    GameContext& ctx = s_.ctx;
    const PerfCounter& counter = s_.clock.counter;
    while (!ctx.quit) {
        FrameMarks m;
        m.t0 = counter.now();
        // A close request is only remembered here. The loop is left at the end of the frame, or
        // right after a state switch.
        const bool running = s_.window.pumpEvents([this](const SDL_Event& e) { handleAppEvent(e, hooks_); });
        if (s_.capture) s_.capture->checkWindowSize(s_.window);
        m.t1 = counter.now();
        const float dt = s_.clock.tick(1.0f);
        s_.input.update();
        s_.audio.reapFinished();
        m.t2 = counter.now();
        s_.world.frameSeconds = dt;
        setLogFrame(n_ + 1);
        s_.state->update(ctx, dt, s_.clock.ticks);
        if (ctx.stats) ctx.stats->addFrameTime(dt, std::string_view(s_.state->name()) == "stage");
        m.t3 = counter.now();

        // A switch pass ends before n_ is raised, so scripted frame numbers do not shift, and the
        // new state gets an update before its first render.
        if (ctx.nextState) {
            switchState();
            const bool quitNow = quitList_.active() && quitList_.entered(s_.state->name());
            if (perf_) perf_->restart(counter.now());
            if (quitNow || !running) break;
            continue;
        }

        if (pipelineCycleDue(cycle_, n_)) switcher_.switchToNext();
        minimize_.run(s_.window, n_);

        render::RenderWorld& world = s_.world;
        world.clear();
        world.brightness = s_.settings.brightness;
        world.contrast = s_.settings.contrast;
        s_.state->render(ctx);
        const int width = s_.window.drawableWidth, height = s_.window.drawableHeight;
        s_.pipeline->setDrawableSize(width, height);
        prepareStage();
        if (!waitsAfterLoading()) break;
        // The loading screen's thread draws through the pipeline, so it has to stop before render
        // uses the same pipeline here.
        s_.loadingScreen.stop();

        // In the fifth counted frame n_ is still 4 here, so drawn is asked about 5; after the
        // increment the screenshot tests see 5 as well.
        const bool drawn = schedule_.drawn(n_ + 1);
        if (drawn) s_.pipeline->render(world, width, height);
        if (s_.pipeline->firstRunDetail(s_.settings) && ctx.applyPipelineSettings) ctx.applyPipelineSettings();
        m.t4 = counter.now();
        ++n_;

        if (!ctx.shotRequest.empty()) {
            // A state's request names a file the game chose or one a side window named: never
            // written through a link, which could lead anywhere.
            writeScreenshot(ctx.shotRequest, platform::Links::Refuse);
            ctx.shotRequest.clear();
        }
        for (const auto& path : schedule_.listedShotsAt(n_)) writeScreenshot(path);
        // Leaves before present and the statistics, so this last frame counts in n_ but not in
        // stats_.
        if (schedule_.isLast(n_)) {
            writeScreenshot(schedule_.file());
            break;
        }
        bool captured = false;
        if (s_.capture && ctx.replayFrame && drawn) {
            if (!s_.capture->captureFrame(width, height)) break;
            captured = true;
        }

        const int cap = frameCap_.capFor(s_.settings);
        // Hands the queued GL commands to the driver before the limiter sleeps, so the GPU can
        // work during the wait.
        if (cap > 0) glFlush();
        m.tc0 = counter.now();
        limiter_.wait(cap);
        m.tc1 = counter.now();
        m.ts = perf_ ? perf_->beforePresent(n_) : 0;
        // When present returns false the window does the swap. An undrawn frame does neither, so
        // no new picture is shown.
        if (drawn && !s_.pipeline->present(s_.settings.vsync)) s_.window.swap();
        s_.audio.releaseHeldSounds();
        if (captured) {
            s_.capture->writeFrameSound(s_.audio);
            const int limit = s_.capture->frameLimit();
            if (limit > 0 && s_.capture->framesSent() >= limit) {
                logInfo("VORN_CAPTURE_FRAMES: {} frames captured, quitting", s_.capture->framesSent());
                break;
            }
        }

        m.end = counter.now();
        stats_.add(counter, m);
        if (perf_) perf_->afterFrame(m, n_, s_.state->name(), width, height);
        if (!running) break;
    }
}

} // namespace vorn
