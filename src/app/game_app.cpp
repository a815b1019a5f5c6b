#include "app/game_app.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <optional>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/frame_clock.h"
#include "app/core/log.h"
#include "app/core/process_end.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/device/audio.h"
#include "app/device/bindings.h"
#include "app/device/input.h"
#include "app/device/window.h"
#include "app/game/app_config.h"
#include "app/game/game_context.h"
#include "app/game/game_state.h"
#include "app/loading_screen.h"
#include "app/main_loop.h"
#include "app/moves_pages.h"
#include "app/pipeline_choice.h"
#include "app/screenshot.h"
#include "app/start_rules.h"
#include "app/start_states.h"
#include "app/video_capture.h"
#include "frontend/user_bindings.h"
#include "gameplay/scripts/stage_extras.h"
#include "gameplay/stage/stage_makers.h"
#include "gl/loader.h"
#include "gl/program_keep.h"
#include "gl/texture_cache.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "remastered/assets/material_library.h"
#include "render/bitmap_font.h"
#include "render/localization.h"
#include "render/world/render_world.h"
#include "scene/model.h"
#include "update/relaunch.h"
#include "update/stats_sender.h"
#include "update/updater.h"

namespace vorn {
namespace {

// The loader's own OpenGL context, deleted once the loader has stopped.
struct OwnedGlContext {
    SDL_GLContext context = nullptr;
    SpareSurface spare; // what the context is current on in an EGL window
    OwnedGlContext() = default;
    OwnedGlContext(const OwnedGlContext&) = delete;
    OwnedGlContext& operator=(const OwnedGlContext&) = delete;
    ~OwnedGlContext() {
        if (context) SDL_GL_DeleteContext(context);
    }
};

// The models read ahead are dropped between the loader and the loader's context: they hold
// buffers made on that context.
struct ModelsAhead {
    ModelsAhead() = default;
    ModelsAhead(const ModelsAhead&) = delete;
    ModelsAhead& operator=(const ModelsAhead&) = delete;
    ~ModelsAhead() { scene::Model::clearAhead(); }
};

std::unique_ptr<gl::Loader> startLoader(Window& window, OwnedGlContext& own) {
    const int workers = gl::Loader::workerCountFor(unsigned(platform::hardwareThreads()));
    if (currentContextsMustTakeTurns()) {
        // Its uploads would run beside the main thread's and the loading screen's work.
        logInfo("loader: {} workers, no GL context of its own (llvmpipe's contexts must never work at once): the "
                "main thread makes its textures",
                workers);
        return std::make_unique<gl::Loader>(nullptr, nullptr, workers);
    }
    own.context = createSharedContext(window);
    if (!own.context)
        logWarn("loader: no GL context of its own ({}): the main thread makes its textures", SDL_GetError());
    // The loader's thread never draws to the window: in an EGL window, where one thread at a
    // time may hold the window's surface, its context is current on a spare one.
    SDL_Window* w = window.sdlWindow;
    if (own.context && window.egl) {
        if (own.spare.make()) w = own.spare.sdlWindow;
        else logWarn("loader: no spare surface for its GL context ({})", SDL_GetError());
    }
    SDL_GLContext c = own.context;
    auto loader = std::make_unique<gl::Loader>(
        [w, c] {
            if (!c) return false;
            if (SDL_GL_MakeCurrent(w, c) == 0) return true;
            logWarn("loader: its GL context cannot be made current on its thread ({}): the main thread makes its "
                    "textures",
                    SDL_GetError());
            return false;
        },
        [w] { SDL_GL_MakeCurrent(w, nullptr); }, workers);
    logInfo("loader: {} workers{}", workers, own.context ? " and a GL context of its own" : "");
    return loader;
}

// "{w}x{h}" of display 0's desktop mode, empty when SDL cannot tell.
std::string desktopText() {
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return {};
    return fmt::format("{}x{}", m.w, m.h);
}

// The first preferred locale as "language-country" (or the language alone).
std::string preferredLocale() {
    SDL_Locale* locales = SDL_GetPreferredLocales();
    std::string out;
    if (locales && locales[0].language) {
        out = locales[0].language;
        if (locales[0].country) out += std::string("-") + locales[0].country;
    }
    SDL_free(locales);
    return out;
}

nlohmann::json statsStartFields(const Settings& settings, const Window& window) {
    const GLubyte* r = glGetString(GL_RENDERER);
    std::string gpu = r ? reinterpret_cast<const char*>(r) : "";
    gpu = gpu.substr(0, gpu.find('/'));
    nlohmann::json fields = {
        {"gpu", gpu},
        {"ramGB", (platform::systemMemoryMB() + 512) / 1024},
        {"cores", platform::hardwareThreads()},
        {"pipeline", settings.renderPipeline},
        {"fullscreen", settings.fullscreen},
        {"mode", fmt::format("{}x{}", window.drawableWidth, window.drawableHeight)},
        {"vsync", settings.vsync},
        {"fpsCap", settings.frameRateCap},
        {"language", settings.language},
    };
    const nlohmann::json& extra = settings.extra.get();
    if (extra.is_object() && extra.contains("modern") && extra["modern"].is_object()) {
        const nlohmann::json& modern = extra["modern"];
        if (modern.contains("upscaleLevel") && modern["upscaleLevel"].is_string())
            fields["upscale"] = modern["upscaleLevel"];
        if (modern.contains("detail") && modern["detail"].is_string()) fields["detail"] = modern["detail"];
    }
    return fields;
}

// The sender keeps the player's identifier; a new one goes into the file at once, with
// none of the run's other changes (those reach it at shutdown).
void keepStatsId(Settings& settings, const std::string& id, bool loaded, const std::filesystem::path& path) {
    if (id == settings.statsId) return;
    settings.statsId = id;
    if (!loaded) return;
    Settings onDisk = defaultSettings();
    if (!loadSettings(onDisk, path)) return;
    onDisk.statsId = id;
    saveSettings(onDisk, path);
}

// One run of the program: the services it makes, in the order they are made and destroyed in
// reverse, and the steps of start-up, the main loop and shutdown.
class AppRun {
public:
    AppRun(const LaunchOptions& options, const StateFactory& factory, const AppConfig& config)
        : options_(options), factory_(factory), config_(config) {}

    // Every start-up step in order; false after a fatal failure (the run's result is then 1).
    bool startUp() {
        readSettings();
        chooseFirstRunDisplay();
        applyStartRules();
        if (!openAssets()) return false;
        if (!openWindow()) return false;
        startLoader();
        if (!makePipeline()) return false;
        startAudio();
        loadInput();
        loadLanguage();
        makeTexturesAndWorld();
        assembleContext();
        makeLoadingScreen();
        startUpdater();
        startStatistics();
        logEdition();
        connectPipeline();
        applyGameplayChanges();
        return enterStartState();
    }

    void runLoop() {
        loop_.emplace(LoopServices{options_, config_, ctx_, window_, *input_, audio_, settings_, assets_,
                                   *localization_, pipeline_, *world_, clock_, *loadingScreen_, movesPages_, font_,
                                   state_, capture_});
        loop_->run();
    }

    // Every shutdown step in order; the run's result: 0, or 1 when the flow asked for a state
    // that could not be made or the replay's capture failed.
    int shutDown(bool& restart) {
        if (std::string summary = loop_->summaryLine(); !summary.empty()) logInfo("{}", summary);
        if (std::string all = loop_->stats().wholeRunLine(); !all.empty()) logInfo("{}", all);
        bool captureFailed = false;
        if (capture_) {
            capture_->finish();
            captureFailed = capture_->failed();
            capture_.reset();
        }
        loadingScreen_->stop();
        state_->exit(ctx_);
        if (stats_) stats_->quit();
        putBackOverrides(settings_, overrides_);
        saveSettings(settings_, settingsFile_);
        audio_.shutdown();
        restart = ctx_.restart;
        stopServices();
        // The rest goes with the run, in the reverse order of the members below.
        return ctx_.missingState.empty() && !captureFailed ? 0 : 1;
    }

    // The statistics sender and the updater stop before anything else goes (also after a
    // start state that cannot be made).
    void stopServices() {
        setProcessEndHook(nullptr);
        ctx_.stats = nullptr;
        if (stats_) stats_->shutdown();
        stats_.reset();
        ctx_.updater = nullptr;
        if (updater_) updater_->stop();
        updater_.reset();
    }

private:
    // The defaults with the build's changes, the fonts' metrics, then the settings file; a
    // missing file is a first run unless "--settings" named it.
    void readSettings() {
        settings_ = defaultSettings();
        if (config_.adjustDefaults) config_.adjustDefaults(settings_);
        settingsFile_ = !options_.settings.empty() ? options_.settings : settingsPath(config_.productFolder);
        for (const auto& font : config_.fontFiles)
            if (!loadFontMetrics(font)) logWarn("font: {} not read: those letters stay monospaced", font.string());
        const SettingsFile read = readSettingsFile(settings_, settingsFile_);
        loaded_ = read == SettingsFile::Loaded;
        // A file that is there but cannot be read is no first run: its own warning said so,
        // and the writer leaves it alone.
        if (!loaded_ && read != SettingsFile::Unreadable) {
            logInfo("settings: defaults ({} not found)", settingsFile_.string());
            firstRun_ = options_.settings.empty() || switches::set(Switch::FirstRun);
        }
    }

    void chooseFirstRunDisplay() {
        if (!firstRun_ || !config_.firstRunDisplay) return;
        logInfo("settings: the first run");
        if (initVideo()) config_.firstRunDisplay(settings_, window_.displayModes(), window_.desktopSize());
    }

    // The command line and the build's rules over the settings, remembering what shutdown puts back.
    void applyStartRules() {
        overrides_.savedPipeline = settings_.renderPipeline;
        if (!options_.pipeline.empty()) {
            overrides_.pipelineGiven = true;
            settings_.renderPipeline = options_.pipeline;
        }
        const bool namedSettings = !options_.settings.empty();
        if (config_.fullscreenFirst && !namedSettings && !settings_.videoModeSaved) settings_.fullscreen = true;
        if (config_.widescreenOnly && !namedSettings) settings_.widescreen = true;
        if (config_.fixedPicture) {
            settings_.brightness = 0.0f;
            settings_.contrast = 1.0f;
        }
        overrides_.savedFullscreen = settings_.fullscreen;
        overrides_.forcedWindowed = heldInWindow(options_, config_);
        overrides_.fullscreenGiven = options_.fullscreen;
        if (overrides_.forcedWindowed) {
            settings_.fullscreen = false;
            if (!options_.windowed) logInfo("window: {} runs in a window (AppConfig::windowedStates)", options_.state);
        } else if (options_.fullscreen) {
            settings_.fullscreen = true;
        }
    }

    bool openAssets() {
        if (!assets_.init(!options_.assets.empty() ? options_.assets : config_.classicRoot)) return false;
        if (!config_.remasterRoot.empty()) {
            if (switches::set(Switch::NoHeroOverlay))
                logInfo("assets: overlay {} off (VORN_NO_HERO_OVERLAY)", config_.remasterRoot.string());
            else assets_.overrideRoot = config_.remasterRoot;
        }
        const bool classicOffered = offersPipeline(config_, "classic");
        assets_.wantOriginals = classicOffered;
        if (!assets_.overrideRoot.empty() && !classicOffered)
            logInfo("assets: no classic pipeline - the 2001 originals not loaded");
        return true;
    }

    bool openWindow() {
        if (!createWindow(window_, windowOptionsFrom(settings_, config_.windowTitle, !options_.screenshotFile.empty())))
            return false;
        keepProgramsOnThisDriver();
        return true;
    }

    // A software rasteriser compiles a program at its first draws, for that program object
    // only: minutes for the modern pipeline's. Its objects stay with the context from one
    // pipeline switch to the next, so that a switch back compiles nothing.
    void keepProgramsOnThisDriver() {
        const GLubyte* r = glGetString(GL_RENDERER);
        const std::string renderer = r ? reinterpret_cast<const char*>(r) : "";
        if (!remastered::softwareRasteriser(renderer)) return;
        programKeep_.emplace();
        logInfo("programs: the modern pipeline's kept with the context from one pipeline to the next ({} compiles "
                "them at their first draws)",
                renderer);
    }

    void startLoader() {
        if (!switches::set(Switch::LoaderOff)) loader_ = vorn::startLoader(window_, loaderContext_);
    }

    bool makePipeline() {
        if (firstRun_ && config_.firstRunGpu) {
            // The hook chooses what the file is to hold (it may choose the pipeline too);
            // "--pipeline" still names this run's.
            settings_.renderPipeline = overrides_.savedPipeline;
            config_.firstRunGpu(settings_);
            overrides_.savedPipeline = settings_.renderPipeline;
            if (overrides_.pipelineGiven) settings_.renderPipeline = options_.pipeline;
        }
        pipeline_ = choosePipeline(config_, settings_.renderPipeline, settings_);
        if (!pipeline_) return false;
        settings_.renderPipeline = pipeline_->name();
        overrides_.startPipeline = settings_.renderPipeline;
        return true;
    }

    void startAudio() {
        audio_.start();
        audio_.setMusicLevel(settings_.musicVolume);
    }

    void loadInput() {
        input_.emplace();
        if (!loadBindings(*input_, assets_.gamedataPath("input_default.json"))) logWarn("input: no default bindings");
    }

    void loadLanguage() {
        localization_.emplace();
        localization_->load(assets_.root / "lang", settings_.language);
    }

    void makeTexturesAndWorld() {
        textures_.emplace(assets_);
        world_.emplace();
        takePipelineValues(*world_, pipeline_.get());
    }

    // The context points to the services, the configuration and the tables of states and
    // stage makers; the user's bindings go over the defaults.
    void assembleContext() {
        ctx_.window = &window_;
        ctx_.assets = &assets_;
        ctx_.audio = &audio_;
        ctx_.input = &*input_;
        ctx_.textures = &*textures_;
        ctx_.settings = &settings_;
        ctx_.localization = &*localization_;
        ctx_.clock = &clock_;
        ctx_.world = &*world_;
        ctx_.settingsPath = settingsFile_;
        ctx_.config = &config_;
        ctx_.states = &states_;
        ctx_.stageMakers = &stageMakers_;
        loadUserBindings(ctx_);
    }

    void makeLoadingScreen() {
        loadingScreen_.emplace(window_, [](const std::string& path) { writeScreenshot(path); });
        loadingProgress_.emplace(pipeline_, *textures_, font_, *loadingScreen_, ctx_, *world_, settings_,
                                 *localization_);
        ctx_.drawLoadingProgress = [this](float progress) { (*loadingProgress_)(progress); };
    }

    void startUpdater() {
        updater_ = update::makeUpdater(config_.update, update::updateInstallDir(), settings_.updateChannel,
                                       settings_.language);
        if (!updater_) return;
        updater_->setStartOutcome(options_.updateOutcome);
        if (!updater_->usable()) return;
        ctx_.updater = updater_.get();
        if (settings_.checkUpdates) updater_->start();
        else logInfo("update: the checks are off (CHECK FOR UPDATES)");
    }

    void startStatistics() {
        const std::string version =
            updater_ && !updater_->installedVersion().empty() ? updater_->installedVersion() : std::string("dev");
        stats_ =
            update::makeStatsSender(config_.stats, !update::updateInstallDir().empty(), settingsFile_.parent_path(),
                                    config_.productFolder, version, settings_.statsId, settings_.sendStats);
        if (!stats_) return;
        ctx_.stats = stats_.get();
        keepStatsId(settings_, stats_->clientId(), loaded_, settingsFile_);
        stats_->setScreenAndLanguage(desktopText(), preferredLocale());
        stats_->start(statsStartFields(settings_, window_));
        // A run that a tool ends at once (the review tour) still tells the statistics it quit.
        setProcessEndHook([this] {
            if (!stats_) return;
            stats_->quit();
            stats_->shutdown();
        });
    }

    void logEdition() {
        if (std::string line = demoEditionLine(ctx_.edition(), ctx_.maxPlayers()); !line.empty()) logInfo("{}", line);
    }

    // What states reach of the current pipeline without holding it, and the menu's warm budget.
    void connectPipeline() {
        ctx_.applyPipelineSettings = applyPipelineSettingsCallable(pipeline_, settings_);
        const float warmBudget = menuWarmBudget(!options_.screenshotFile.empty());
        ctx_.preloadStep = preloadStepCallable(pipeline_, warmBudget);
        ctx_.warmAtOnce = warmBudget >= 1e8f;
    }

    void applyGameplayChanges() {
        ctx_.gameplay = gameplayInEffect(config_.gameplay, switches::set(Switch::NoGameplayChanges),
                                         switches::text(Switch::GameplayOff));
        if (std::string changes = gameplayChangesText(ctx_.gameplay); !changes.empty())
            logInfo("gameplay changes:{}", changes);
    }

    bool enterStartState() {
        const std::string startName = options_.state.empty() ? std::string("intro") : options_.state;
        state_ = factory_(ctx_, startName);
        if (!state_) {
            logError("unknown start state '{}'", startName);
            stopServices();
            return false;
        }
        state_->enter(ctx_);
        return true;
    }

    const LaunchOptions& options_;
    const StateFactory& factory_;
    const AppConfig& config_;

    // Destroyed in the reverse order: the moves pages, the state, the loading screen, the
    // context, the render world, the texture cache, the language table, the input, the audio,
    // the pipeline, the loader, the models read ahead, the loader's context, the asset
    // locator, the programs kept, the window and the settings.
    Settings settings_;
    std::filesystem::path settingsFile_;
    bool loaded_ = false;
    bool firstRun_ = false;
    RunOverrides overrides_;
    Window window_;
    std::optional<gl::ProgramKeep> programKeep_; // after the last pipeline, before the context
    AssetLocator assets_;
    OwnedGlContext loaderContext_;
    ModelsAhead modelsAhead_;
    std::unique_ptr<gl::Loader> loader_;
    PipelinePtr pipeline_;
    Audio audio_;
    std::optional<Input> input_;
    std::optional<Localization> localization_;
    std::optional<gl::TextureCache> textures_;
    FrameClock clock_;
    std::optional<render::RenderWorld> world_;
    const StateTable states_ = gameStates(config_);
    const gameplay::StageMakers stageMakers_ = gameplay::stageMakersOfThisBuild();
    GameContext ctx_;
    std::optional<LoadingScreen> loadingScreen_;
    BitmapFont font_;
    std::optional<LoadingProgress> loadingProgress_;
    std::unique_ptr<update::Updater> updater_;
    std::unique_ptr<update::StatsSender> stats_;
    std::unique_ptr<GameState> state_;
    MovesPages movesPages_;
    std::unique_ptr<VideoCapture> capture_;
    std::optional<MainLoop> loop_;
};

} // namespace

int GameApp::run(const LaunchOptions& options, const StateFactory& factory, const AppConfig& config) {
    AppRun app(options, factory, config);
    if (!app.startUp()) return 1;
    app.runLoop();
    return app.shutDown(restart);
}

} // namespace vorn
